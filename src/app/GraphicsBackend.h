#pragma once

namespace quimo {

// Chooses how every Qt Quick window draws, before the first one is made.
// Qt Quick draws through OpenGL and, when no OpenGL context can be made on
// the display (no GL driver, GLX missing, a broken driver), shows each window
// as an empty black block rather than falling back by itself: so the
// software renderer is chosen then, and said in one log line. A renderer the
// person chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left as chosen.
// Needs the QGuiApplication made.
void chooseGraphicsBackend();

} // namespace quimo

#pragma once

class QString;

namespace quimo {

// Chooses how every Qt Quick window draws, before the first one is made.
// Qt Quick draws through OpenGL and, when no OpenGL context can be made on
// the display (no GL driver, GLX missing, a broken driver), shows each window
// as an empty black block rather than falling back by itself: so the
// software renderer is chosen then, and said in one log line. A renderer the
// person chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left as chosen.
// OpenGL that Mesa draws on the processor (llvmpipe and its kin, as in a
// virtual machine, a remote session or a virtual X server) crashes in the
// driver when two windows' render threads swap their frames at once (the
// main window and the banner): there every window is drawn on the main
// thread, one at a time, unless QSG_RENDER_LOOP names another way.
// Needs the QGuiApplication made.
void chooseGraphicsBackend();

// Whether an OpenGL renderer's name (GL_RENDERER) is one of Mesa's software rasterizers.
bool isSoftwareRasterizer(const QString &renderer);

// The GL drivers keep compiled shaders in a cache under ~/.cache, some of it
// a file they map into memory: a store into a page of it that the disk has
// no room for ends the program with SIGBUS, in the render thread, whatever
// Quimo does. So on a disk with little room left under the cache folder the
// drivers' caches (and Qt's own) are turned off for the run, said in one log
// line; shaders are then compiled afresh at each start, which costs a
// moment and no more. A cache the person set up (its folder or its switch
// named in the environment) is left as set. (The disk can still fill up
// during a run; a start on a full disk is what this keeps whole.) Before the application object
// is made: the drivers read these when the display is opened.
void guardShaderCaches();

} // namespace quimo

#include "GraphicsBackend.h"

#include "core/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quimo {

namespace {

// Whether a context can be made and made current here, which is what the
// scene graph's first frame needs; making it alone succeeds on drivers that
// then refuse every surface.
bool openGLWorks()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

} // namespace

void chooseGraphicsBackend()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return;
    if (openGLWorks())
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Log::info(QStringLiteral("Graphics"), QStringLiteral("OpenGL unavailable, drawing with the software renderer"));
}

} // namespace quimo

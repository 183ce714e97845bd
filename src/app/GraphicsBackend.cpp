#include "GraphicsBackend.h"

#include "core/AppPaths.h"
#include "core/DiskSpace.h"
#include "core/FileSizeText.h"
#include "core/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <vector>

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

// Below this much room the disk counts as nearly full: more than the caches
// grow by in a run (a few megabytes), with room to spare for what the rest of
// the system writes meanwhile.
constexpr qint64 kShaderCacheRoom = 128 * 1000 * 1000;

} // namespace

void guardShaderCaches()
{
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString cache = configured.startsWith(QLatin1Char('/')) ? configured : AppPaths::home() + QStringLiteral("/.cache");
    const auto free = DiskSpace::freeBytes(cache);
    if (!free || *free >= kShaderCacheRoom)
        return;
    // Mesa's switch under its current and its older name, unless its cache
    // was set up by hand; NVIDIA's switch; Qt's own. Mesa's is the one that
    // maps its file.
    struct Cache {
        std::vector<const char *> chosenBy; // set by the person: left alone
        std::vector<std::pair<const char *, const char *>> off;
    };
    const Cache caches[] = {
        {{"MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR"},
         {{"MESA_SHADER_CACHE_DISABLE", "true"}, {"MESA_GLSL_CACHE_DISABLE", "true"}}},
        {{"__GL_SHADER_DISK_CACHE"}, {{"__GL_SHADER_DISK_CACHE", "0"}}},
        {{"QT_DISABLE_SHADER_DISK_CACHE"}, {{"QT_DISABLE_SHADER_DISK_CACHE", "1"}}},
    };
    bool turnedOff = false;
    for (const Cache &c : caches) {
        if (std::any_of(c.chosenBy.begin(), c.chosenBy.end(), [](const char *name) { return qEnvironmentVariableIsSet(name); }))
            continue;
        for (const auto &[name, value] : c.off)
            qputenv(name, value);
        turnedOff = true;
    }
    if (turnedOff)
        Log::info(QStringLiteral("Graphics"), QStringLiteral("%1 free on the disk of %2: the shader caches are off for this run")
                                                  .arg(FileSizeText::text(*free), cache));
}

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

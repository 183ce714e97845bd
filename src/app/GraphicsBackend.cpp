#include "GraphicsBackend.h"

#include "core/AppPaths.h"
#include "core/DiskSpace.h"
#include "core/FileSizeText.h"
#include "core/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace quimo {

namespace {

// The renderer's name when a context can be made and made current here,
// which is what the scene graph's first frame needs (making it alone
// succeeds on drivers that then refuse every surface); nothing otherwise.
std::optional<QString> openGLRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromUtf8(name) : QString();
    context.doneCurrent();
    return renderer;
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
    const std::optional<QString> renderer = openGLRenderer();
    if (!renderer) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Log::info(QStringLiteral("Graphics"), QStringLiteral("OpenGL unavailable, drawing with the software renderer"));
        return;
    }
    if (isSoftwareRasterizer(*renderer) && qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) {
        // Read when the first window is made.
        qputenv("QSG_RENDER_LOOP", "basic");
        Log::info(QStringLiteral("Graphics"),
                  QStringLiteral("OpenGL drawn in software (%1): windows are drawn one at a time").arg(*renderer));
    }
}

bool isSoftwareRasterizer(const QString &renderer)
{
    static const char *const names[] = {"llvmpipe", "softpipe", "software rasterizer", "swrast"};
    return std::any_of(std::begin(names), std::end(names),
                       [&renderer](const char *name) { return renderer.contains(QLatin1String(name), Qt::CaseInsensitive); });
}

} // namespace quimo

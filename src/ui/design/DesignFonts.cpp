#include "DesignFonts.h"

#include "core/Log.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QThreadPool>

namespace quimo::DesignFonts {

namespace {

const QString kFamily = QStringLiteral("Inter");

QString &loadedFamily()
{
    static QString family;
    return family;
}

// The family fontconfig gives for "sans-serif" here, or that generic name itself
// when it names none.
QString desktopSansSerif()
{
    const QString generic = QStringLiteral("sans-serif");
    const QString family = QFontInfo(QFont(generic)).family();
    return family.isEmpty() ? generic : family;
}

} // namespace

QStringList defaultFontFolders()
{
    return {QStringLiteral("/usr/share/fonts/opentype/inter"), QStringLiteral("/usr/share/fonts/truetype/inter")};
}

QString loadInterfaceFont(const QStringList &folders)
{
    // The font database takes calls from any thread; this lock keeps a second
    // caller waiting until the first one's answer is in.
    static QMutex mutex;
    static bool tried = false;
    const QMutexLocker lock(&mutex);
    if (tried || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return loadedFamily();
    tried = true;
    // Installed for the desktop, the family comes with all its weights from
    // the system's font list: reading each face again would only slow the start.
    if (QFontDatabase::families().contains(kFamily)) {
        loadedFamily() = kFamily;
        return loadedFamily();
    }
    // Every upright weight, so that heavy and semibold text is drawn from its own
    // face rather than synthesised, and widths stay the same everywhere.
    for (const QString &folder : folders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("Inter-*.otf"), QStringLiteral("Inter-*.ttf")},
                                                         QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &file : files) {
            if (file.contains(QLatin1String("Italic")))
                continue;
            const int id = QFontDatabase::addApplicationFont(QDir(folder).filePath(file));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!families.isEmpty() && loadedFamily().isEmpty())
                loadedFamily() = families.first();
        }
        if (!loadedFamily().isEmpty())
            break;
    }
    if (loadedFamily().isEmpty()) {
        // Named, not left empty: an empty family in an italic or bold font
        // matches no face at all and every letter is drawn as a box, where a
        // named family is found (or slanted and emboldened from its upright face).
        loadedFamily() = desktopSansSerif();
        Log::info(QStringLiteral("Design"),
                  QStringLiteral("the Inter typeface is not installed; using the desktop's sans-serif, %1").arg(loadedFamily()));
    }
    return loadedFamily();
}

void beginLoadingInterfaceFont()
{
    QThreadPool::globalInstance()->start([] { loadInterfaceFont(); });
}

QString interfaceFamily()
{
    return loadedFamily();
}

int nearestWeightAtMost(int weight)
{
    const QString family = loadedFamily();
    if (family.isEmpty())
        return weight;
    int best = -1;
    for (const QString &style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style))
            continue;
        const int face = QFontDatabase::weight(family, style);
        if (face == weight)
            return weight;
        if (face < weight && face > best)
            best = face;
    }
    return best > 0 ? best : weight;
}

} // namespace quimo::DesignFonts

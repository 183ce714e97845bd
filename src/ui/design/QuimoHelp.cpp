#include "QuimoHelp.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <atomic>

namespace quimo {
namespace {

std::atomic<bool> registered{false};
QString bookSource = QStringLiteral(":/Quimo/Design/help");

} // namespace

QuimoHelp::QuimoHelp(QObject *parent) : QObject(parent) {}

QUrl QuimoHelp::guideURL()
{
    static const QUrl url(QStringLiteral(QUIMO_GUIDE_URL));
    return url;
}

QString QuimoHelp::bookIndexPath()
{
    return AppPaths::dataDir() + QStringLiteral("/Help/index.html");
}

bool QuimoHelp::registerBook()
{
    if (registered.load())
        return true;
    bool ok = QFile::exists(bookSource + QStringLiteral("/index.html"));
    if (ok) {
        const QString target = AppPaths::dataDir() + QStringLiteral("/Help");
        ok = AppPaths::ensureDir(target, 0700);
        const QStringList pages = QDir(bookSource).entryList(QDir::Files);
        for (const QString &page : pages) {
            if (!ok)
                break;
            QFile in(bookSource + QLatin1Char('/') + page);
            if (!in.open(QIODevice::ReadOnly)) {
                ok = false;
                break;
            }
            const QByteArray bytes = in.readAll();
            // Unchanged since the last launch: nothing to write.
            QFile existing(target + QLatin1Char('/') + page);
            if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
                continue;
            QSaveFile out(target + QLatin1Char('/') + page);
            ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
        }
    }
    registered.store(ok);
    Log::info(QStringLiteral("Help book registration"), ok ? QStringLiteral("ready") : QStringLiteral("unavailable"));
    return ok;
}

void QuimoHelp::openBook()
{
    if (registerBook()) {
        Log::info(QStringLiteral("Opening bundled Help"), kBookName);
        QDesktopServices::openUrl(QUrl::fromLocalFile(bookIndexPath()));
        return;
    }
    Log::info(QString(), QStringLiteral("Help book registration failed; opening online guide"));
    QDesktopServices::openUrl(guideURL());
}

void QuimoHelp::setBookSourceForTesting(const QString &resourceDirectory)
{
    bookSource = resourceDirectory;
    registered.store(false);
}

void QuimoHelp::resetRegistrationForTesting()
{
    registered.store(false);
}

} // namespace quimo

/*
 * Copies the bundled help pages into the data folder and hands pages to the desktop launcher.
 * Opening the book registers it first, then opens the copied index, or the online guide when
 * registration fails. The launcher holds the problem text; this object passes it on together with
 * its change signal. The registration flag and the source folder are shared by the whole process.
 */
#include "QuimoHelp.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "platform/DesktopLauncher.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QSaveFile>

#include <atomic>

namespace quimo {
namespace {

std::atomic<bool> registered{false};
QString bookSource = QStringLiteral(":/Quimo/Design/help");

} // namespace

QuimoHelp::QuimoHelp(QObject *parent) : QObject(parent)
{
    connect(&DesktopLauncher::shared(), &DesktopLauncher::problemChanged, this, &QuimoHelp::openProblemChanged);
}

QuimoHelp &QuimoHelp::shared()
{
    static QuimoHelp help;
    return help;
}

QuimoHelp *QuimoHelp::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise own what a singleton factory returns and delete it, but this
    // object is a function-local static.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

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
    // Without an index page nothing is copied, and the result is false.
    bool ok = QFile::exists(bookSource + QStringLiteral("/index.html"));
    if (ok) {
        const QString target = AppPaths::dataDir() + QStringLiteral("/Help");
        ok = AppPaths::ensureDir(target, 0700);
        // Lists the files directly in the source folder; pages in subfolders are not copied.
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
            // QSaveFile replaces the page at commit, so a failed write leaves the earlier copy
            // whole.
            QSaveFile out(target + QLatin1Char('/') + page);
            ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
        }
    }
    // A failure stores false, so the next call tries again; after a success, later calls return
    // before touching the disk.
    registered.store(ok);
    Log::info(QStringLiteral("Help book registration"), ok ? QStringLiteral("ready") : QStringLiteral("unavailable"));
    return ok;
}

void QuimoHelp::openBook()
{
    if (registerBook()) {
        Log::info(QStringLiteral("Opening bundled Help"), kBookName);
        DesktopLauncher::shared().open(QUrl::fromLocalFile(bookIndexPath()), DesktopLauncher::Kind::Page,
                                       QStringLiteral("the help"));
        return;
    }
    Log::info(QString(), QStringLiteral("Help book registration failed; opening online guide"));
    openGuide();
}

void QuimoHelp::openGuide()
{
    DesktopLauncher::shared().open(guideURL(), DesktopLauncher::Kind::Page, QStringLiteral("the help"));
}

void QuimoHelp::openPage(const QUrl &url)
{
    DesktopLauncher::shared().open(url, DesktopLauncher::Kind::Page);
}

QString QuimoHelp::openProblem() const
{
    return DesktopLauncher::shared().problem();
}

void QuimoHelp::dismissOpenProblem()
{
    DesktopLauncher::shared().dismissProblem();
}

void QuimoHelp::setBookSourceForTesting(const QString &resourceDirectory)
{
    bookSource = resourceDirectory;
    // Without this, a book registered earlier would make registerBook return before reading the
    // new source.
    registered.store(false);
}

void QuimoHelp::resetRegistrationForTesting()
{
    registered.store(false);
}

} // namespace quimo

#include "QuimoHelp.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QDesktopServices>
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

QuimoHelp::QuimoHelp(QObject *parent)
    : QObject(parent), m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

QuimoHelp &QuimoHelp::shared()
{
    static QuimoHelp help;
    return help;
}

QuimoHelp *QuimoHelp::create(QQmlEngine *, QJSEngine *)
{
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
        open(QUrl::fromLocalFile(bookIndexPath()), bookIndexPath());
        return;
    }
    Log::info(QString(), QStringLiteral("Help book registration failed; opening online guide"));
    openGuide();
}

void QuimoHelp::openGuide()
{
    open(guideURL(), guideURL().toString());
}

void QuimoHelp::open(const QUrl &url, const QString &shownAs)
{
    // The desktop's launcher answers false when it finds nothing to open the
    // page with (no xdg-open): without a word on screen the click would do nothing.
    const QString problem = m_opener(url) ? QString() : kNothingOpensText.arg(shownAs);
    if (!problem.isEmpty())
        Log::info(QStringLiteral("Help"), QStringLiteral("nothing opened %1: no launcher").arg(url.toString()));
    if (problem != m_openProblem) {
        m_openProblem = problem;
        emit openProblemChanged();
    }
}

void QuimoHelp::dismissOpenProblem()
{
    if (m_openProblem.isEmpty())
        return;
    m_openProblem.clear();
    emit openProblemChanged();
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

void QuimoHelp::setOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    m_opener = std::move(opener);
}

} // namespace quimo

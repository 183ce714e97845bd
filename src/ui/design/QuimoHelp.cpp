#include "QuimoHelp.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>

namespace quimo {
namespace {

std::atomic<bool> registered{false};
QString bookSource = QStringLiteral(":/Quimo/Design/help");

} // namespace

QuimoHelp::QuimoHelp(QObject *parent) : QObject(parent) {}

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
    // The desktop's launcher is run here rather than through the desktop
    // services, which report success as soon as xdg-open starts: one that
    // runs and finds no browser would leave the click doing nothing. The
    // page is one argument of the program, never a line for a shell.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        Log::info(QStringLiteral("Help"), QStringLiteral("nothing opened %1: no launcher").arg(url.toString()));
        setOpenProblem(kNothingOpensText.arg(shownAs));
        return;
    }
    // Not parented and not deleted while it runs: a launcher that waits for
    // the browser it started must not take the browser down when Quimo quits.
    auto *process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QPointer<QuimoHelp> self(this);
    const auto failed = [self, url, shownAs](const QString &why) {
        Log::info(QStringLiteral("Help"), QStringLiteral("nothing opened %1: xdg-open %2").arg(url.toString(), why));
        if (self)
            self->setOpenProblem(kLauncherFailedText.arg(shownAs, QStringLiteral("it ") + why));
    };
    connect(process, &QProcess::finished, process, [process, failed, self](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            failed(QStringLiteral("stopped before it finished"));
        else if (code != 0)
            failed(QStringLiteral("ended with status %1").arg(code));
        else if (self)
            self->setOpenProblem({});
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed(QStringLiteral("could not start"));
        process->deleteLater();
    });
    process->start();
}

void QuimoHelp::setOpenProblem(const QString &problem)
{
    if (problem == m_openProblem)
        return;
    m_openProblem = problem;
    emit openProblemChanged();
}

void QuimoHelp::dismissOpenProblem()
{
    setOpenProblem({});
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

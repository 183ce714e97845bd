#include "DesktopLauncher.h"

#include "core/Log.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace quimo {
namespace {

// The item's name in the person's words, and where to open it by hand.
struct Words {
    QString name;
    QString byHand;
};

Words wordsFor(DesktopLauncher::Kind kind)
{
    switch (kind) {
    case DesktopLauncher::Kind::Folder:
        return {QStringLiteral("the folder"), QStringLiteral("in your file manager")};
    case DesktopLauncher::Kind::File:
        return {QStringLiteral("the file"), QStringLiteral("from your file manager")};
    case DesktopLauncher::Kind::Page:
        break;
    }
    return {QStringLiteral("the page"), QStringLiteral("in your browser")};
}

} // namespace

DesktopLauncher::DesktopLauncher(QObject *parent) : QObject(parent) {}

DesktopLauncher &DesktopLauncher::shared()
{
    static DesktopLauncher launcher;
    return launcher;
}

bool DesktopLauncher::open(const QUrl &url, Kind kind, const QString &what)
{
    const Words words = wordsFor(kind);
    const QString name = what.isEmpty() ? words.name : what;
    const QString byHand = words.byHand;
    // The item as the person would type it: a local path, or the address.
    const QString shownAs = url.isLocalFile() ? url.toLocalFile() : url.toString();
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        Log::info(QStringLiteral("Desktop"), QStringLiteral("nothing opened %1: no launcher").arg(url.toString()));
        setProblem(kNothingOpensText.arg(name, shownAs, byHand));
        return false;
    }
    // Not parented and not deleted while it runs: a launcher that waits for
    // the program it started must not take it down when Quimo quits. The item
    // is one argument of the program, never a line for a shell.
    auto *process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QPointer<DesktopLauncher> self(this);
    const auto failed = [self, url, name, shownAs, byHand](const QString &logged, const QString &shown) {
        Log::info(QStringLiteral("Desktop"), QStringLiteral("nothing opened %1: xdg-open %2").arg(url.toString(), logged));
        if (self)
            self->setProblem(kLauncherFailedText.arg(name, shownAs, byHand, shown));
    };
    connect(process, &QProcess::finished, process, [process, failed, self](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            failed(QStringLiteral("stopped before it finished"), QStringLiteral("stopped before it finished"));
        else if (code != 0)
            failed(QStringLiteral("ended with status %1").arg(code),
                   QStringLiteral("ended with an error (status %1)").arg(code));
        else if (self)
            self->setProblem({});
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed(QStringLiteral("could not start"), QStringLiteral("could not start"));
        process->deleteLater();
    });
    process->start();
    return true;
}

void DesktopLauncher::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void DesktopLauncher::dismissProblem()
{
    setProblem({});
}

} // namespace quimo

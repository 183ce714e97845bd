#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace quimo {

// Hands a page, a folder or a file to the desktop's launcher (xdg-open) and
// keeps what went wrong when nothing opened it, for the main window to show
// until the person dismisses it. The launcher is run here rather than through
// the desktop services, which say nothing when it is missing and report
// success as soon as it starts: one that runs and finds nothing to open the
// item with would leave the click doing nothing. One object for the process;
// main thread.
class DesktopLauncher : public QObject
{
    Q_OBJECT

public:
    // What is opened, for the person's words.
    enum class Kind { Page, Folder, File };

    // When the desktop has no launcher. %1 is what was opened ("the help",
    // "the folder"), %2 the item to open by hand, %3 where ("in your browser").
    static inline const QString kNothingOpensText = QStringLiteral(
        "Quimo couldn’t open %1: nothing on this computer opens files, folders or web pages (xdg-open is missing). "
        "Install the package xdg-utils (sudo apt install xdg-utils) and try again, or open %2 %3.");
    // When the launcher ran and did not open the item; %4 says how it ended.
    static inline const QString kLauncherFailedText = QStringLiteral(
        "Quimo couldn’t open %1: xdg-open %4. "
        "Check the default applications in your desktop’s Settings and try again, or open %2 %3.");

    static DesktopLauncher &shared();

    // Starts the launcher on `url`; true when it started (a later failure
    // still ends in `problem`). `what` names the item in the person's words;
    // empty: "the page", "the folder" or "the file" by `kind`.
    bool open(const QUrl &url, Kind kind, const QString &what = {});

    QString problem() const { return m_problem; }
    void dismissProblem();

signals:
    void problemChanged();

private:
    explicit DesktopLauncher(QObject *parent = nullptr);
    void setProblem(const QString &problem);

    QString m_problem;
};

} // namespace quimo

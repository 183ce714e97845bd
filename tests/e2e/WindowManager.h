#pragma once

// A window manager (openbox) on the test's X display, as a desktop has one,
// and the small X tools that ask it about windows.

#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

namespace quimo::test {

// What a program prints, once it has finished (nothing if it hangs).
inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Why a test of windows under openbox cannot run here (no display, or
// openbox, wmctrl or one of these tools missing), or "".
inline QString windowManagerMissing(const QStringList &tools = {})
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X display (run under a virtual X server)");
    for (const QString &tool : QStringList{QStringLiteral("openbox"), QStringLiteral("wmctrl")} + tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("needs %1").arg(tool);
    return {};
}

// The environment the real program starts in on the test's X display: the X
// platform, no service address, and the renderer the program picks itself,
// or `quickBackend` when given, as a person may set it.
inline QProcessEnvironment displayEnvironment(const QString &quickBackend = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QStringLiteral("QSG_RHI_BACKEND"));
    env.remove(QStringLiteral("QSG_RENDER_LOOP"));
    env.remove(QStringLiteral("QUIMO_SERVICE_URL"));
    if (!quickBackend.isEmpty())
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), quickBackend);
    return env;
}

// openbox on the test's display for as long as the object lives.
class WindowManager
{
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    // Starts it; true once it answers for the desktop. Where it does not,
    // what it said is shown.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        const auto answers = [] {
            return run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains(QStringLiteral("Openbox"));
        };
        // One that ended at once (on a busy machine it has been seen not to
        // reach a display the test itself reaches) is started again.
        QByteArray said;
        const bool up = QTest::qWaitFor(
            [&] {
                if (m_process.state() == QProcess::NotRunning) {
                    said += m_process.readAll();
                    m_process.start(QStringLiteral("openbox"), {});
                    return false;
                }
                return m_process.state() == QProcess::Running && answers();
            },
            30000);
        if (!up)
            qWarning().noquote() << "openbox did not take the desktop:" << said + m_process.readAll();
        return up;
    }

private:
    QProcess m_process;
};

// A window the window manager keeps: its X id, the process that made it,
// where it is on the screen, and its title.
struct ManagedWindow {
    QString id;
    qint64 pid = 0;
    QRect box;
    QString title;
};

// The windows the window manager keeps now (the mapped ones; popups that
// bypass it are not among them).
inline QList<ManagedWindow> managedWindows()
{
    QList<ManagedWindow> windows;
    // Each line: id, desktop, process, x, y, width, height, host, title.
    for (const QString &line : run(QStringLiteral("wmctrl"), {QStringLiteral("-lpG")}).split(u'\n')) {
        const QStringList parts = line.simplified().split(u' ');
        if (parts.size() >= 8)
            windows.append({parts[0], parts[2].toLongLong(),
                            QRect(parts[3].toInt(), parts[4].toInt(), parts[5].toInt(), parts[6].toInt()), parts.mid(8).join(u' ')});
    }
    return windows;
}

inline QList<ManagedWindow> windowsOf(qint64 pid)
{
    QList<ManagedWindow> windows = managedWindows();
    windows.removeIf([pid](const ManagedWindow &window) { return window.pid != pid; });
    return windows;
}

// The program's main window (its title names the program), once it is mapped.
inline std::optional<ManagedWindow> mainWindowOf(qint64 pid)
{
    for (const ManagedWindow &window : windowsOf(pid))
        if (window.title.contains(QStringLiteral("Quimo")))
            return window;
    return std::nullopt;
}

} // namespace quimo::test

// In a test's initTestCase: skips the test where `manager` cannot run (see
// windowManagerMissing, with the further tools given), else starts it.
#define QUIMO_START_WINDOW_MANAGER(manager, ...)                                              \
    do {                                                                                       \
        if (const QString missing = ::quimo::test::windowManagerMissing({__VA_ARGS__});       \
            !missing.isEmpty())                                                                \
            QSKIP(qPrintable(missing));                                                        \
        QVERIFY((manager).start());                                                            \
    } while (false)

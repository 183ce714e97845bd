#pragma once

// A window manager (openbox) on the test's X display, as a desktop has one,
// and the small X tools that ask it about windows.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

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
inline QString windowManagerMissing(const QStringList &tools)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X display (run under a virtual X server)");
    for (const QString &tool : QStringList{QStringLiteral("openbox"), QStringLiteral("wmctrl")} + tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("needs %1").arg(tool);
    return {};
}

// Starts openbox; true once it answers for the desktop.
inline bool startOpenbox(QProcess &manager)
{
    manager.start(QStringLiteral("openbox"), {});
    return manager.waitForStarted()
           && QTest::qWaitFor(
               [] { return run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains(QStringLiteral("Openbox")); }, 15000);
}

} // namespace quimo::test

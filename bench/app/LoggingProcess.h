#pragma once

// A program started for a benchmark, its output read as it comes, so that
// the time until a line of its log can be taken. It runs offscreen unless
// QT_QPA_PLATFORM says otherwise, and is ended when this goes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

class LoggingProcess
{
public:
    explicit LoggingProcess(const QString &program, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
    }
    ~LoggingProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(10'000);
    }

    // Reads until `marker` shows up at or after `from`; false after
    // `timeoutMs` or when the program ended first.
    bool waitFor(const QByteArray &marker, qsizetype from = 0, int timeoutMs = 30'000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_output.indexOf(marker, from) < 0) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(5);
            m_output += m_process.readAll();
        }
        return true;
    }

    // Keeps reading for `ms`, as the program goes on with its work.
    void readFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            m_process.waitForReadyRead(10);
            m_output += m_process.readAll();
        }
    }

    const QByteArray &output() const { return m_output; }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

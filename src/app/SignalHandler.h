#pragma once

#include <QObject>

namespace quimo {

// Turns SIGINT and SIGTERM into a Qt signal on the main thread (signalfd), so the
// application quits through its normal path.
class SignalHandler : public QObject
{
    Q_OBJECT
public:
    // Call first thing in main(), before any thread exists.
    static void blockTerminationSignals();

    explicit SignalHandler(QObject *parent = nullptr);
    ~SignalHandler() override;

signals:
    void terminationRequested(int signalNumber);

private:
    int m_fd = -1;
};

} // namespace quimo

#pragma once

#include <QObject>

class QSocketNotifier;

namespace quimo {

// Tells when the mount table changes. The kernel marks /proc/self/mountinfo
// with an exceptional condition (POLLPRI) after every mount, unmount and
// remount; this watches for that on the main thread.
class MountWatcher : public QObject
{
    Q_OBJECT
public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;

    // False when the mount table could not be opened for watching.
    bool isWatching() const { return m_fd >= 0; }

signals:
    void mountsChanged();

private:
    void onActivated();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quimo

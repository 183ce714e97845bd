#pragma once

#include "FileAccessPolicy.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace quimo {

class MountWatcher;

// Keeps the access policy's two volume registries current, and tells whether
// the user's main folders and drives can actually be listed. One instance,
// on the main thread.
class FileAccessService : public QObject
{
    Q_OBJECT
public:
    // The outcome of an availability check.
    struct Check {
        int available = 0;             // locations that could be listed
        int unavailable = 0;           // home folders that could not (== unavailableFolders.size())
        QStringList unavailableFolders; // their names, in check order
        QStringList unavailableDrives;  // drives that could not be listed, in check order

        QString message() const;
        bool operator==(const Check &) const = default;
    };

    enum class LocationResult { Readable, Missing, Blocked };
    using Probe = std::function<LocationResult(const QString &path)>;

    static FileAccessService &shared();

    // Installs the mount-table and application-activation observers once and
    // runs a first refresh; a later call only replaces the callback.
    void start(std::function<void()> onChange);
    // Starts a new discovery; an unfinished earlier one is dropped when it ends.
    void refresh();
    // Refreshes published so far (each one that wrote the registries).
    quint64 refreshGeneration() const { return m_published; }
    bool isStarted() const { return m_watcher != nullptr; }

    // The connected drives: removable local file systems, sorted by mount path.
    static std::vector<FileAccessPolicy::Volume> discoverVolumes();
    // Every removable drive with a UUID, loop and network ones included.
    static std::vector<FileAccessPolicy::Volume> discoverExclusionVolumes();

    static Check checkLocations(const std::vector<FileAccessPolicy::Exclusion> &exclusions);
    static Check evaluateLocations(const QString &home, const std::vector<FileAccessPolicy::Volume> &volumes,
                                   const std::vector<FileAccessPolicy::Exclusion> &exclusions, const Probe &probe);
    static LocationResult probeLocation(const QString &path);

    // There is no system pane that grants whole-disk access on Linux: nothing
    // is opened and the answer is false.
    static bool openFullDiskAccess();

signals:
    // After every refresh that was published (changed or not).
    void refreshed();

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    explicit FileAccessService(QObject *parent = nullptr);

    MountWatcher *m_watcher = nullptr;
    std::function<void()> m_onChange;
    quint64 m_started = 0;   // refreshes begun
    quint64 m_published = 0; // refreshes that wrote the registries
};

} // namespace quimo

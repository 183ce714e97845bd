#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quimo {

struct RecordData;
class PersistentRecord;

enum class ObservationPhase { willSet, didSet };

// The observers of one record object's fields. A record object is used on one
// thread at a time (its context's), so the registrar needs no lock; callbacks
// run synchronously on the writing thread.
class ObservationRegistrar
{
public:
    using Callback = std::function<void(int field, ObservationPhase phase)>;

    // field -1 observes every field.
    int addObserver(int field, Callback callback);
    void removeObserver(int id);
    bool hasObservers() const { return !m_observers.empty(); }

    void notify(int field, ObservationPhase phase);

private:
    struct Entry {
        int id;
        int field;
        Callback callback;
    };
    std::vector<Entry> m_observers;
    int m_nextId = 1;
};

// Removes its observers when destroyed or reset. Move-only.
class ObservationToken
{
public:
    ObservationToken() = default;
    ObservationToken(ObservationToken &&) noexcept = default;
    ObservationToken &operator=(ObservationToken &&other) noexcept;
    ObservationToken(const ObservationToken &) = delete;
    ObservationToken &operator=(const ObservationToken &) = delete;
    ~ObservationToken();

    void reset();
    bool isActive() const;

private:
    friend class Observation;
    struct Registration {
        std::weak_ptr<RecordData> record;
        int observerId;
    };
    std::shared_ptr<std::vector<Registration>> m_registrations;
};

class Observation
{
public:
    // Calls `callback` before and after every write of the field named by
    // `keyPath` on this record object, also when the written value equals the
    // old one. Relationship fields notify when membership changes.
    static ObservationToken observe(const PersistentRecord &record, const QString &keyPath,
                                    std::function<void(ObservationPhase)> callback);

    // Runs `body`, remembers every field that it read (on any record object),
    // and calls `onChange` once, after the first later write of any of them.
    static ObservationToken withTracking(const std::function<void()> &body, std::function<void()> onChange);

    // Called by every observed read.
    static void recordAccess(const std::shared_ptr<RecordData> &record, int field);
};

} // namespace quimo

/*
 * Runs callbacks around writes to a record's fields, and turns the fields read during a function
 * call into observers that fire once. Reads arrive through recordAccess, which adds them to the
 * list t_tracking points at; withTracking then registers an observer for each entry. Tokens hold
 * records only weakly, so watching a record does not keep it alive.
 */
#include "Observation.h"

#include "PersistentRecord.h"
#include "RecordData.h"

#include <algorithm>

namespace quimo {

namespace {

struct Access {
    std::weak_ptr<RecordData> record;
    int field;
};

// The list of the innermost withTracking running on this thread; while null, reads are not
// remembered.
thread_local std::vector<Access> *t_tracking = nullptr;

} // namespace

int ObservationRegistrar::addObserver(int field, Callback callback)
{
    const int id = m_nextId++;
    m_observers.push_back({id, field, std::move(callback)});
    return id;
}

void ObservationRegistrar::removeObserver(int id)
{
    std::erase_if(m_observers, [id](const Entry &e) { return e.id == id; });
}

void ObservationRegistrar::notify(int field, ObservationPhase phase)
{
    if (m_observers.empty())
        return;
    // Callbacks may add or remove observers; work on a copy and skip removed ones.
    const std::vector<Entry> snapshot = m_observers;
    // The copy also keeps a callback alive while it removes its own entry, as the one in
    // withTracking does. An observer added during this round is first called by the next notify.
    for (const auto &e : snapshot) {
        if (e.field != -1 && e.field != field)
            continue;
        const bool stillThere = std::any_of(m_observers.begin(), m_observers.end(), [&](const Entry &x) { return x.id == e.id; });
        if (stillThere)
            e.callback(field, phase);
    }
}

ObservationToken &ObservationToken::operator=(ObservationToken &&other) noexcept
{
    if (this != &other) {
        reset();
        m_registrations = std::move(other.m_registrations);
    }
    return *this;
}

ObservationToken::~ObservationToken()
{
    reset();
}

void ObservationToken::reset()
{
    if (!m_registrations)
        return;
    // Taken out of the token first, so a second reset finds nothing to do.
    auto regs = std::move(m_registrations);
    for (const auto &r : *regs)
        if (auto rec = r.record.lock())
            rec->registrar.removeObserver(r.observerId);
    regs->clear();
}

bool ObservationToken::isActive() const
{
    // A withTracking that has fired empties the shared list, so its token answers false although
    // it still holds that list.
    return m_registrations && !m_registrations->empty();
}

ObservationToken Observation::observe(const PersistentRecord &record, const QString &keyPath,
                                      std::function<void(ObservationPhase)> callback)
{
    ObservationToken token;
    const auto &data = record.data();
    if (!data)
        return token;
    const int field = data->entity->fieldIndex(keyPath);
    if (field < 0)
        return token;
    token.m_registrations = std::make_shared<std::vector<ObservationToken::Registration>>();
    const int id = data->registrar.addObserver(field, [callback](int, ObservationPhase phase) { callback(phase); });
    token.m_registrations->push_back({data, id});
    return token;
}

ObservationToken Observation::withTracking(const std::function<void()> &body, std::function<void()> onChange)
{
    std::vector<Access> accesses;
    // A nested call puts its own list in place and the outer one back afterwards, so reads in an
    // inner body do not count for the outer one.
    std::vector<Access> *outer = t_tracking;
    t_tracking = &accesses;
    body();
    t_tracking = outer;

    ObservationToken token;
    auto regs = std::make_shared<std::vector<ObservationToken::Registration>>();
    token.m_registrations = regs;
    std::weak_ptr<std::vector<ObservationToken::Registration>> weakRegs = regs;
    // A field read twice gets two observers; the shared flag still lets onChange run only once.
    auto fired = std::make_shared<bool>(false);
    for (const auto &a : accesses) {
        auto rec = a.record.lock();
        if (!rec)
            continue;
        const int id = rec->registrar.addObserver(a.field, [weakRegs, fired, onChange](int, ObservationPhase phase) {
            if (phase != ObservationPhase::didSet || *fired)
                return;
            *fired = true;
            // One change ends the tracking: drop every registration first, so
            // onChange may start a new tracking pass.
            if (auto r = weakRegs.lock()) {
                auto copy = *r;
                r->clear();
                for (const auto &reg : copy)
                    if (auto rr = reg.record.lock())
                        rr->registrar.removeObserver(reg.observerId);
            }
            onChange();
        });
        regs->push_back({rec, id});
    }
    return token;
}

void Observation::recordAccess(const std::shared_ptr<RecordData> &record, int field)
{
    if (t_tracking)
        t_tracking->push_back({record, field});
}

} // namespace quimo

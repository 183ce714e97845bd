#pragma once

#include "core/Async.h"

#include <QList>

#include <mutex>
#include <vector>

namespace quimo::test {

// A clock for retry tests: every sleep is recorded and, unless the clock is
// holding, ends at once with time moved forward by its length. A holding
// clock keeps sleepers waiting until they are cancelled or released.
class RecordingClock final : public Clock
{
public:
    Duration now() const override;
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override;

    // The requested waits, in seconds, in order.
    QList<double> waits() const;
    void clear();
    void setHolding(bool holding);
    int holdingSleepers() const;
    // Ends every held sleep as elapsed.
    void release();

private:
    mutable std::mutex m_mutex;
    Duration m_now{0};
    QList<double> m_waits;
    bool m_holding = false;
    std::vector<OneShot<bool>> m_held;
};

} // namespace quimo::test

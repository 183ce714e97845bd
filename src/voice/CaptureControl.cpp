/*
 * Holds the finish and cancel flags of one capture, which are polled under a mutex, and a bounded
 * byte queue that has a mutex of its own. A request only sets state here; the capture notices it
 * when it next looks. Once a finish time is set it stays, so timing lines measure from the first
 * request.
 */
#include "CaptureControl.h"

#include "core/Log.h"

#include <QUuid>

#include <time.h>

namespace quimo {

QString CaptureControl::rawValue(Mode mode)
{
    return mode == Mode::manual ? QStringLiteral("manual") : QStringLiteral("auto");
}

CaptureControl::CaptureControl(Mode mode)
    : m_mode(mode), m_traceID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

double CaptureControl::uptimeSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void CaptureControl::requestFinish()
{
    {
        std::lock_guard lock(m_lock);
        m_state.finishRequested = true;
        if (!m_state.finishAt)
            m_state.finishAt = uptimeSeconds();
    }
    // Logged after the lock is released: logTiming takes the same non-recursive mutex through
    // finishAt and would deadlock inside the block.
    logTiming(QStringLiteral("stop_pressed"));
}

void CaptureControl::cancel()
{
    std::lock_guard lock(m_lock);
    m_state.cancelRequested = true;
}

bool CaptureControl::finishRequested() const
{
    std::lock_guard lock(m_lock);
    return m_state.finishRequested;
}

bool CaptureControl::cancelRequested() const
{
    std::lock_guard lock(m_lock);
    return m_state.cancelRequested;
}

std::optional<double> CaptureControl::finishAt() const
{
    std::lock_guard lock(m_lock);
    return m_state.finishAt;
}

void CaptureControl::logTiming(const QString &phase) const
{
    const auto at = finishAt();
    if (!at)
        return;
    Log::timingFields(QStringLiteral("capture=%1 phase=%2 since_stop_ms=%3")
                          .arg(m_traceID, phase)
                          .arg((uptimeSeconds() - *at) * 1000.0, 0, 'f', 0));
}

void PcmByteQueue::append(const QByteArray &bytes)
{
    std::lock_guard lock(m_lock);
    m_bytes.append(bytes);
    // With the default cap of 98304, appending 1000 bytes to 98000 gives 99000, so the oldest 696
    // go.
    if (m_bytes.size() > m_maxBytes)
        m_bytes.remove(0, m_bytes.size() - m_maxBytes);
}

std::optional<QByteArray> PcmByteQueue::drain()
{
    std::lock_guard lock(m_lock);
    if (m_bytes.isEmpty())
        return std::nullopt;
    return std::exchange(m_bytes, QByteArray());
}

qsizetype PcmByteQueue::size() const
{
    std::lock_guard lock(m_lock);
    return m_bytes.size();
}

} // namespace quimo

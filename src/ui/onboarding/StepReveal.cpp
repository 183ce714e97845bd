/*
 * Turns `revealed` on by one of two routes, both ending in reveal(): start() calls it directly
 * under reduced motion, or arms a single-shot timer whose timeout does. The m_started latch keeps
 * a second start() from arming the timer again.
 */
#include "StepReveal.h"

namespace quimo::onboarding {

StepReveal::StepReveal(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kDefaultDelayMs);
    // Reduced motion may have been turned on during the pause.
    connect(&m_pause, &QTimer::timeout, this, [this] { reveal(!m_reduceMotion); });
}

void StepReveal::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

void StepReveal::setDelayMs(int ms)
{
    if (ms == m_pause.interval())
        return;
    // Changed during the pause, the interval makes QTimer begin its wait again with the new
    // length.
    m_pause.setInterval(ms);
    emit delayMsChanged();
}

void StepReveal::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_reduceMotion)
        reveal(false);
    else
        m_pause.start();
}

void StepReveal::reveal(bool animated)
{
    if (animated != m_animated) {
        m_animated = animated;
        emit animatedChanged();
    }
    m_revealed = true;
    emit revealedChanged();
}

} // namespace quimo::onboarding

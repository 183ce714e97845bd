#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quimo::onboarding {

// A screen's entrance: `revealed` turns true once the screen is up. Under
// reduced motion it turns at once and nothing moves; otherwise it waits a
// short pause so the screen's own slide-in lands first, and the content then
// comes in together with one spring (`animated`).
class StepReveal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(int delayMs READ delayMs WRITE setDelayMs NOTIFY delayMsChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    // Whether the change of `revealed` runs as an animation; decided when
    // it changes, and announced before it.
    Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)

public:
    static constexpr int kDefaultDelayMs = 150;

    explicit StepReveal(QObject *parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    int delayMs() const { return m_pause.interval(); }
    void setDelayMs(int ms);
    bool revealed() const { return m_revealed; }
    bool animated() const { return m_animated; }

    // Once per screen; later calls change nothing.
    Q_INVOKABLE void start();

signals:
    void reduceMotionChanged();
    void delayMsChanged();
    void revealedChanged();
    void animatedChanged();

private:
    void reveal(bool animated);

    QTimer m_pause;
    bool m_reduceMotion = false;
    bool m_started = false;
    bool m_revealed = false;
    bool m_animated = false;
};

} // namespace quimo::onboarding

#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace quimo::mainui {

// Gives back what a screen left behind once the person has settled on the
// next one. A visit to a long list frees its blocks all over the
// allocator's heaps, which the process keeps as its own until told
// otherwise: a while after the last switch (so that a person going from tab
// to tab pays nothing, and one who stays has started to read), the heaps
// give their free pages back to the system.
class ScreenMemory : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ScreenMemory(QObject *parent = nullptr);

    // A screen was left: what it held is given back after a quiet spell.
    Q_INVOKABLE void screenLeft();

    // The quiet spell after the last switch.
    static constexpr int kQuietMs = 5000;

private:
    void release();

    QTimer m_quiet;
};

} // namespace quimo::mainui

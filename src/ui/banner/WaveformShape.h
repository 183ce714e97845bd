#pragma once

#include "BannerModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// The live waveform's bar heights and countdown bar, for a waveform shown
// where no banner is (the chat composer's dictation): the same shapes the
// banner's model gives its own waveform.
class WaveformShape : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WaveformShape(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE double barHeight(double level, int index, double t, bool idlePulse) const
    {
        return BannerText::waveformBarHeight(level, index, t, idlePulse);
    }
    Q_INVOKABLE bool levelActive(double level) const { return BannerText::waveformActive(level); }
    Q_INVOKABLE double countdownFraction(double secondsLeft) const { return BannerText::countdownFraction(secondsLeft); }
};

} // namespace quimo

#pragma once

#include "arrival/BannerPresentation.h"

#include <QList>
#include <QString>

class QQmlEngine;
class QQuickWindow;

namespace quimo {

// One sample banner for the developer gallery and the benchmarks: every
// state with callbacks that only log, and the capture values it shows.
struct BannerSample {
    QString name;
    BannerUpdate update;
    QString transcript;
    float audioLevel = 0.0f;
    bool manualCapture = false;
};

QList<BannerSample> bannerSamples();

// A window listing every sample's card, one under another in two columns.
// The caller owns the window; `engine` must outlive it.
QQuickWindow *makeBannerSampleSheet(QQmlEngine &engine);

} // namespace quimo

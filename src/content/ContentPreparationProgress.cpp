/*
 * Works out the percentage left for the preparation views and keeps, in the settings store,
 * whether a run still counts as the initial preparation.
 */
#include "ContentPreparationProgress.h"

#include "core/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace quimo {

std::optional<int> ContentPreparationProgress::remainingPercent() const
{
    if (phase != Phase::processing || estimatedTotal < 1 || checked >= estimatedTotal)
        return std::nullopt;
    // With 999 of 1000 checked the share is 0.1, which rounds up to 1, so 0 is never returned.
    const double share = double(estimatedTotal - checked) * 100.0 / double(estimatedTotal);
    return std::clamp(int(std::ceil(share)), 1, 100);
}

UserDefaults &ContentPreparationNoticeState::store() const
{
    return defaults ? *defaults : UserDefaults::standard();
}

bool ContentPreparationNoticeState::begin(int existingDocumentCount) const
{
    const QString stored = store().stringValue(kKey);
    if (stored == QLatin1String("completed"))
        return false;
    // A first preparation cut short stays initial at the next run, whatever the document count.
    if (stored == QLatin1String("started"))
        return true;
    store().setValue(kKey, existingDocumentCount != 0 ? QStringLiteral("completed") : QStringLiteral("started"));
    return existingDocumentCount == 0;
}

void ContentPreparationNoticeState::markCompleted() const
{
    store().setValue(kKey, QStringLiteral("completed"));
}

} // namespace quimo

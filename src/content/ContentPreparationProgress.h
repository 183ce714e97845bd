#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quimo {

class UserDefaults;

// The state of the content indexer's current run, as the preparation views
// draw it.
struct ContentPreparationProgress {
    enum class Phase { idle, discovering, processing, finishing };

    quint64 generation = 0;
    bool isInitialPreparation = false;
    Phase phase = Phase::idle;
    int checked = 0;
    int estimatedTotal = 0;
    int skipped = 0;

    // The share still to do while files are being visited, 1...100, rounded up.
    std::optional<int> remainingPercent() const;

    bool operator==(const ContentPreparationProgress &) const = default;
};

// The persisted record of whether the first full preparation of the user's
// content ever completed: absent, "started" or "completed".
struct ContentPreparationNoticeState {
    static inline const QString kKey = QStringLiteral("quimo.initialContentPreparationNotice");

    UserDefaults *defaults = nullptr; // the standard store when null

    // Whether the run that starts now is the initial preparation; the first
    // decision is recorded.
    bool begin(int existingDocumentCount) const;
    void markCompleted() const;

private:
    UserDefaults &store() const;
};

} // namespace quimo

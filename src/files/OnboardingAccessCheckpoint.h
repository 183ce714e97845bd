#pragma once

#include "FileAccessPolicy.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quimo {

class UserDefaults;

// The onboarding choices made so far, kept across a restart of the
// application in the middle of the access step.
struct OnboardingAccessCheckpoint {
    QString name;
    QString about;
    bool contentAccess = false;
    QStringList paths;
    std::vector<FileAccessPolicy::Exclusion> exclusions;

    // Where the flow was and what was chosen after the access step, so that a
    // restart in the middle of the first run goes on from there. Absent in a
    // checkpoint saved only for a trip to the desktop's settings: the flow then
    // resumes at the access step. Before the content-access step is answered,
    // `contentAccess` is written as false and means nothing.
    struct Progress {
        QString step;
        QStringList history;
        std::optional<bool> broadAccess; // present once the access step was answered
        std::optional<QStringList> inboxDraft;
        QStringList inboxes;
        bool inboxOfferShown = false;
        int stashLifeDays = 30;
        bool resumeSettings = false;
        bool operator==(const Progress &) const = default;
    };
    std::optional<Progress> progress;

    static inline const QString kDefaultsKey = QStringLiteral("quimo.onboarding.accessCheckpoint.v1");

    // Writes the checkpoint as JSON data, replacing any earlier one; nothing is
    // written when it cannot be encoded.
    void save(UserDefaults &defaults) const;
    // The stored checkpoint while onboarding is incomplete; nothing when
    // onboarding is complete (the store is then not read), when none is stored
    // or when it does not decode (it is left in place).
    static std::optional<OnboardingAccessCheckpoint> load(const UserDefaults &defaults, bool completed);

    std::optional<QByteArray> encode() const;
    static std::optional<OnboardingAccessCheckpoint> decode(const QByteArray &data);

    bool operator==(const OnboardingAccessCheckpoint &) const = default;
};

} // namespace quimo

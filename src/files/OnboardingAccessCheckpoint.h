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

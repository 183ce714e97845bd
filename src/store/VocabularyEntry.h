#pragma once

#include "core/Json.h"

#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace quimo {

class UserDefaults;

// One word of the user's speech vocabulary with the forms the recogniser
// mishears it as. The whole list is stored as a JSON array of
// {"id", "target", "variants"} objects in a data value under "voiceVocabulary".
struct VocabularyEntry {
    QUuid id = QUuid::createUuid();
    QString target;
    QStringList variants;

    bool operator==(const VocabularyEntry &) const = default;

    static inline const QString kDefaultsKey = QStringLiteral("voiceVocabulary");

    struct PromptForm {
        QString target;
        QStringList variants;
        bool operator==(const PromptForm &) const = default;
    };
    // The trimmed target and the trimmed, case-insensitively de-duplicated
    // variants; nothing when either is empty.
    std::optional<PromptForm> normalizedForPrompt() const;

    json toJson() const;
    static std::optional<VocabularyEntry> fromJson(const json &object);
    static std::optional<QByteArray> encodeList(const std::vector<VocabularyEntry> &list);
    // Nullopt when any element is malformed: one bad entry empties the list.
    static std::optional<std::vector<VocabularyEntry>> decodeList(const QByteArray &bytes);

    // The stored list, empty when absent or undecodable. Never fails.
    static std::vector<VocabularyEntry> loadFromDefaults();
    static std::vector<VocabularyEntry> loadFrom(const UserDefaults &defaults);

    // The prompt form of a list: entries that normalise to nothing are left out.
    static json promptForm(const std::vector<VocabularyEntry> &list);
};

size_t qHash(const VocabularyEntry &entry, size_t seed = 0);

} // namespace quimo

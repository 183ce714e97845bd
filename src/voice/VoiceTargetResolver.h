#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

// Local check whether a spoken instruction names exactly one known folder:
// every meaningful word must match a component of that folder's path (equal,
// contained, or within a small edit distance), and no other folder may do as
// well. Pure; lengths and distances count user-perceived characters.
namespace VoiceTargetResolver {

// "VOICE TARGET: <folder> (matched \"<instruction>\")", or nothing.
std::optional<QString> resolve(const QString &transcript, const QStringList &folders);

QStringList tokenize(const QString &text);
QStringList componentize(const QString &folderLine);
// Edit distance over grapheme clusters compared by canonical equivalence.
int levenshtein(const QString &a, const QString &b);
int countMatches(const QStringList &words, const QStringList &components);

} // namespace VoiceTargetResolver
} // namespace quimo

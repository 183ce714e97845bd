#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

class UserDefaults;

// The stored list of inbox folders, read in one place for everyone who needs
// it (the settings, the arrival engine, the access gate, the folder scans).
namespace InboxList {

inline const QString kKey = QStringLiteral("inboxPath");
// The inbox of a user who never chose one.
inline const QString kDefault = QStringLiteral("~/Downloads");

// The folders as the user's spelling keeps them ("~" not expanded): JSON data
// holding an array of strings (what the settings write), an older plain array
// of strings, or one non-empty path. Nothing when the key is absent or holds
// anything else (broken JSON, a list with something other than a string, an
// empty text, a number): what no readable list means is for the caller to
// say, since a default inbox is right for what is watched and shown, and
// wrong for what is approved.
std::optional<QStringList> stored(const UserDefaults &defaults);

// Data holding a JSON array of strings, the form the settings write every
// stored path list in; nothing for anything else (a list with something
// other than a string is not one we wrote, and none of it is taken).
std::optional<QStringList> jsonStrings(const QByteArray &data);

} // namespace InboxList
} // namespace quimo

#pragma once

#include <QtGlobal>

namespace quimo {

class UserDefaults;

// A process-wide counter of changes to content access. Work that may read or
// send file contents takes the epoch when it starts and drops its result when
// the epoch has moved on meanwhile (the user changed what may be read).
namespace ContentAccessEpoch {

quint64 current();
// Moves to the next epoch and returns it.
quint64 advance();
bool isCurrent(quint64 epoch);

// Advances the epoch whenever one of the settings that decide content access
// is written in `defaults` (switch, do-not-read list, approved folders, inbox
// folders, access mode, exclusions). Safe to call more than once.
void followSettings(UserDefaults &defaults);

} // namespace ContentAccessEpoch
} // namespace quimo

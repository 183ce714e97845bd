#pragma once

#include <QString>

namespace quimo {

class Clock;

// The process-wide table of our own writes into folders that may be inboxes.
// Whatever creates, moves or renames something into such a folder registers
// the destination just before it writes, so that the inbox watcher does not
// take our own work for an arrival; a write that did not happen is forgotten.
// One registration hides one appearance of its path, and only for 120 s.
//
// Paths are keyed lexically: made absolute, "." and ".." segments and repeated
// "/" removed, links not resolved (registration and lookup use the same rule).
// Thread-safe; every operation holds one lock for its whole body.
namespace SelfWrites {

inline constexpr int kLifetimeSeconds = 120;

void expect(const QString &path);
void forget(const QString &path);
// Drops every registration 120 s old or older, then removes the path's
// registration; true when it was still there.
bool consume(const QString &path);

// The key of a path under the rule above.
QString key(const QString &path);

// The clock that dates registrations (null: the system's continuous clock).
void setClockForTesting(Clock *clock);

} // namespace SelfWrites
} // namespace quimo

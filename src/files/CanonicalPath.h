#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

// The one notion of path identity. A canonical path is absolute, standardised
// (no ".", no repeated or trailing "/"), has every symbolic link of its
// existing part resolved, and never holds "..".
namespace CanonicalPath {

// How two paths are compared. Exact compares bytes: ext4 keeps an NFC and an
// NFD spelling of the same name apart, so anything that grants access must not
// treat them as one. Equivalent also matches canonically equivalent Unicode
// and, on vfat/exfat removable drives, names that differ only in case; it may
// only ever make a refusal wider.
enum class Match { Exact, Equivalent };

// The canonical path, or nothing when the path is empty, has a ".." component,
// or runs through a symbolic link that does not resolve (dangling or looping):
// such a path is refused, never treated as a missing name to append.
std::optional<QString> canonicalize(const QString &path);

// True when the canonical path equals the canonical form of one of the roots or
// lies below it. Roots that cannot be canonicalised never match.
bool isInside(const QString &path, const QStringList &roots, Match match = Match::Exact);
// The same for a path that is already canonical (the roots are still resolved).
bool isInsideCanonical(const QString &canonical, const QStringList &roots, Match match = Match::Exact);

// Plain prefix test on texts taken as they are: `path` equals `root` or begins
// with it followed by "/" (no second "/" when the root already ends with one).
bool isWithin(const QString &path, const QString &root, Match match = Match::Exact);

// "~" expanded, made absolute against the current folder, "." and repeated or
// trailing "/" removed; no link resolution. Empty for an empty path.
QString standardize(const QString &path);

bool hasDotDotComponent(const QString &path);

// A path handed in from outside the process (a bus call, the hand-off file, a
// caller's argument), as a plain absolute path or a local file:// URL, turned
// into the text that names exactly the file meant. Nothing when its bytes do
// not survive the trip through text: bytes that are not UTF-8 (a URL's
// percent escapes included) would be decoded into U+FFFD and then name a
// different file, so a path holding U+FFFD is refused too (it cannot be told
// from a name that lost its bytes on the way), as is one holding a NUL or a
// lone surrogate. No link resolution and no existence test.
std::optional<QString> fromOutside(const QString &pathOrUrl);

// A folder a screen was given (typed, dropped or picked) as a path, a "~/..."
// path or a file:// URL: "~" expanded and the text cleaned ("." and ".."
// folded as text, no link resolved). Nothing when it is not absolute or holds
// a NUL. The screens' one reading of such text; the gate judges it after.
std::optional<QString> fromScreen(const QString &pathOrUrl);

} // namespace CanonicalPath
} // namespace quimo

#pragma once

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

namespace quimo {

class CheckedPath;

// Describes one file from the file system and what the desktop records about
// it (download addresses, tags, image size), read in process. The same
// attribute values feed the metadata object of the file tools, the prompt
// summary of an arriving file, and the "mdls" answers of the command tool.
namespace FileMetadataReader {

// One attribute value: absent (printed "(null)"), text, whole number or list.
using Value = std::variant<std::monostate, QString, qint64, QStringList>;

// The attributes asked for, in order: the base list, then the content ones.
QStringList baseAttributes();
QStringList contentAttributes();

// Every fact below is read from the file opened where the gate found it
// (CheckedPath::openFile, or openFolder for a folder), never by its path
// again: a folder on the way swapped for a link meanwhile leads nowhere else.

// The attribute lines the metadata tool prints for one file, one
// "name = value" per attribute ("kMDItem..." names; lists in parentheses over
// several lines; unknown names and what Linux cannot know "(null)"); nothing
// when the file cannot be opened where the gate found it.
std::optional<QString> attributeText(const CheckedPath &checked, const QStringList &names);

// The file's metadata object (never fails; unknown facts are left out, and
// only the names are given of a file that cannot be opened).
json metadataObject(const CheckedPath &checked, bool includeContentHints, bool includeHistoryHint);

struct PromptSummary {
    QString summary;
    std::optional<QString> sourceDomain;
};
// The lines an arriving file's sort message carries about it (created, type,
// source, size, the history line): read from the file system and its
// attributes only, never from the file's contents. The path is one the
// watcher gave, "~" expanded already; it passes the gate's deny test here.
PromptSummary promptSummary(const QString &path, bool includeHistoryHint);

std::optional<QString> sourceDomain(const QString &path);

// A download address as it may leave the machine: scheme, host and path only
// (no user name or password, port kept, no query or fragment). Nothing when
// it does not parse as an address with a scheme.
std::optional<QString> shareableAddress(const QString &address);

// The history line for a download domain: where most earlier downloads from
// it now live, within the approved folders, or nothing.
std::optional<QString> historyHint(const QString &sourceDomain);

} // namespace FileMetadataReader
} // namespace quimo

#pragma once

#include "DurableSortMove.h"

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quimo::agent {

// The one short line the user sees for each tool call of a running turn, and
// the key under which calls that would read alike are grouped.
struct Narration {
    QString label;
    QString bucket;
    bool operator==(const Narration &) const = default;
};

namespace ToolNarration {

// The wording draw: an index below the given count. The default is the
// system's random source; tests fix it.
using Draw = std::function<int(int count)>;

// The call's own "status", cleaned: its first line, runs of white space made
// one space, filtered for banned phrases, at most 72 characters.
std::optional<QString> narratedStatus(const json &input);
// The narration built from the tool's name and arguments; none for
// "respond" and unknown tools. Commands are read with `reader` (the file
// tools' command reading); without one a command has no words.
std::optional<Narration> describeToolCall(const QString &name, const json &input, const CommandReader *reader,
                                          const Draw &draw = {});
// The status when the call has one, else the described narration.
std::optional<Narration> narrate(const QString &name, const json &input, const CommandReader *reader,
                                 const Draw &draw = {});

QStringList tokenizeShellSegment(const QString &command, const CommandReader *reader);
std::optional<QString> mkdirFolderName(const QString &command, const CommandReader *reader);
std::optional<QString> renameName(const QString &path);
std::optional<QString> destFolderName(const QString &command, const CommandReader *reader);
std::optional<QString> globPhrase(const QString &pattern);
std::optional<QString> globNoun(const QString &pattern);
// Display cleaning of a name taken from the arguments.
QString clean(const QString &name);

} // namespace ToolNarration
} // namespace quimo::agent

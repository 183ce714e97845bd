#pragma once

#include "RawEnum.h"

namespace quimo {

// What a history row records.
enum class HistoryAction { move, rename, makeFolder, trash };

// What caused the operation. (`auto` is a C++ keyword: the case is `auto_`;
// its raw text is "auto".)
// `voice` and `typed`: the user's own instruction, spoken or typed.
enum class RoutingTrigger { voice, auto_, drop, rule, inbox, llm, stash, folderSorter, typed };

// How certain the filing decision was.
enum class ConfidenceLevel { high, medium, low };

// The status of the last identity capture or search of a history row's file.
enum class HistoryFileIdentityStatus { current, relocated, missing, ambiguous, outsideScope };

template <>
struct RawEnumTraits<HistoryAction> {
    static constexpr const char *typeName = "HistoryAction";
    static const QStringList &rawValues();
};
template <>
struct RawEnumTraits<RoutingTrigger> {
    static constexpr const char *typeName = "RoutingTrigger";
    static const QStringList &rawValues();
};
template <>
struct RawEnumTraits<ConfidenceLevel> {
    static constexpr const char *typeName = "ConfidenceLevel";
    static const QStringList &rawValues();
};
template <>
struct RawEnumTraits<HistoryFileIdentityStatus> {
    static constexpr const char *typeName = "HistoryFileIdentityStatus";
    static const QStringList &rawValues();
};

inline size_t qHash(HistoryAction v, size_t seed = 0) { return rawValueHash(v, seed); }
inline size_t qHash(RoutingTrigger v, size_t seed = 0) { return rawValueHash(v, seed); }
inline size_t qHash(ConfidenceLevel v, size_t seed = 0) { return rawValueHash(v, seed); }
inline size_t qHash(HistoryFileIdentityStatus v, size_t seed = 0) { return rawValueHash(v, seed); }

// The journal markers that a history row's `ruleType` holds while it journals
// a multi-step operation.
namespace JournalMarker {
inline const QString chatTransaction = QStringLiteral("chat_transaction");
inline const QString chatUndoPending = QStringLiteral("chat_undo_pending");
inline const QString stashTrash = QStringLiteral("stash_trash");
// A file put into the Stash whose History row is written and whose move has
// not been settled yet.
inline const QString stashMove = QStringLiteral("stash_move");
} // namespace JournalMarker

// The `ruleType` of the rows the project folder tree writes for its own
// changes (an undo of one of them carries the folder's rules along), and of
// the row of a file moved into the inbox by a drop or a file-manager hand-off
// (its undo takes the file back where the person had it).
namespace HistoryMark {
inline const QString folderTree = QStringLiteral("folder_tree");
inline const QString handedIn = QStringLiteral("handed_in");
} // namespace HistoryMark

} // namespace quimo

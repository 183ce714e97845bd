#pragma once

#include "arrival/ChatRequest.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quimo::chatui {

// The chat screen's decisions that need no view: each one a plain function
// of its inputs, so that the view model stays a thin layer over the engine.
namespace ChatScreenRules {

inline constexpr int kThreadCap = 25;
inline constexpr int kCountFrom = 20;
inline constexpr int kTextLimit = 1000;
inline constexpr double kFreshStartSeconds = 20.0;

// Spaces and tabs removed at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString &text);

// "Hello, <first word of the name>." with the name as the name display shows
// it, or "Hello." for a blank name.
QString greeting(const QString &userName);
// One line of the empty state's second row, drawn at random; with three or
// more files waiting in the inbox the clutter lines join the draw.
QString greetingQuip(int inboxFileCount);
QStringList greetingQuips(int inboxFileCount);

// The steps of the guided first conversation.
enum class FirstChatStep {
    organization, direction, folder, inspecting, suggestion, preference, sorting, interrupted, lesson, finished,
    complete
};

// The first-chat controls under the transcript. Each pill does one of these.
enum class FirstChatAction { answer, inspectHomeFolder, pickFolder, runSort, backToWork };
struct FirstChatPill {
    QString title;
    FirstChatAction action = FirstChatAction::answer;
    bool operator==(const FirstChatPill &) const = default;
};
struct FirstChatControls {
    QString busyText;                      // a busy line instead of pills, when set
    QList<QList<FirstChatPill>> rows;      // rows of pills, top to bottom
    bool ready = false;                    // the "You're ready" label above the rows
    bool operator==(const FirstChatControls &) const = default;
};
// What fits the guide's state; nothing at all during its sort.
FirstChatControls firstChatControls(bool busy, std::optional<FirstChatStep> step);

// "just now", "<n>m ago", "<n>h ago" or "<n>d ago".
QString relativeAge(const QDateTime &date, const QDateTime &now);

// What stands in the way of putting the open thread away after a pause.
struct RotationState {
    std::optional<QDateTime> leftAt;
    QDateTime now;
    bool requestPending = false;
    bool threadEmpty = false;
    bool busy = false; // a turn or a summary roll-over runs
    bool flowOpen = false;
    QString composerText;
    bool filesAttached = false;
};
// Whether the open thread is put away for a fresh one: away strictly longer
// than 20 seconds and nothing pending, running, typed, attached or open.
bool shouldRotate(const RotationState &state);

// "21/25" from 20 user messages on; empty below.
QString countText(int userMessageCount);
bool showsCount(int userMessageCount);
bool atCap(int userMessageCount);

// The composer's placeholder for a thread that has messages or not.
QString placeholder(bool threadEmpty);
// A plain message can go: no turn runs and there is text (not only spaces
// or tabs) or a file.
bool canSend(bool loading, const QString &text, bool filesAttached);
// The text cut to the composer's limit of 1000 characters (characters as the
// user sees them: an emoji or a letter with its combining accent is one).
QString limited(const QString &text);
// The composer's text holds the limit's 1000 characters or more.
bool atLimit(const QString &text);

// What an edit of the composer's text keeps: typed or pasted text goes in
// only as far as the limit leaves room, so keys past it are dropped and the
// rest of the text stays as it was. `cursor` is -1 when the edit fits.
struct KeptEdit {
    QString text;
    int cursor = -1;
};
// `before` is the text before the edit, `after` the text the field made of
// it, `cursorAfter` the field's cursor after the edit (just past the text
// it put in).
KeptEdit keptEdit(const QString &before, const QString &after, int cursorAfter);

// The composer's text for a handed-over file that has no conversation to adopt.
QString openingQuestion(const QString &filename, const std::optional<QString> &autoSortReply);
// The composer's text after "reference this file" in a bubble.
QString referenceText(const QString &filename);

// The session row subtitle of a stored thread and of the open one.
QString storedSubtitle(const QDateTime &lastActivity, qint64 messageCount, const QDateTime &now);
QString currentSubtitle(qint64 messageCount);

// A new project's colour when the user chose none: one of six, picked by the
// wrapping sum of the name's code points (as stored, not normalised).
QString projectColor(const QString &seed);
// The colours a new project may take, in order.
QStringList projectPalette();
// A new project's folder when the user chose none: `home`/Projects/ and the
// name's runs of letters and digits (any script) joined by "_", or
// "Untitled". Nothing on disk is looked at.
QString defaultProjectRootPath(const QString &name, const QString &home);

} // namespace ChatScreenRules
} // namespace quimo::chatui

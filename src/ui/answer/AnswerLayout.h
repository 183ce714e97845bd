#pragma once

#include "service/Presentation.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quimo {

// Where a structured answer is drawn: the floating banner or a chat message.
enum class PresentationContext { banner, chat };

// The layout rules of the answer views, as plain functions over the decoded
// presentation values, so the views only draw what these decide.
namespace AnswerLayout {

inline constexpr int kChatHeroMaxWidth = 280;
inline constexpr int kLongTextLimit = 600;
inline constexpr int kBreakdownCap = 8;
inline constexpr int kBreakdownBanner = 3;
inline constexpr int kBreakdownChat = 5;
inline constexpr int kGroupCap = 4;
inline constexpr int kGroupItemCap = 8;
inline constexpr int kGroupCollapsed = 3;
inline const QString kShortenedNote = QStringLiteral("Shortened — tap Continue for the rest.");

// What a presentation draws, first rule that matches.
enum class Kind { nothing, fileHero, folderHero, rows, groups, answer, cards };

struct Plan {
    Kind kind = Kind::nothing;
    // fileHero / folderHero: the one entry; rows: every row in drawing order.
    QList<PresentationFile> files;
    QList<PresentationFolder> folders;
    bool foldersFirst = false;
    std::optional<PresentationAnswer> answer;
    QList<PresentationCard> cards;
};

Plan plan(const Presentation &presentation, PresentationContext context);
QString kindName(Kind kind);

// Names and places read from the path text alone (no "~" expansion, no test
// that anything exists there).
QString lastComponent(const QString &path);
QString parentPath(const QString &path);
QString extension(const QString &path);
// The real name made safe to show: control and direction-changing characters,
// which could make one name look like another, are shown as U+FFFD.
QString visibleName(const QString &name);

// One file or folder of an answer as its views draw it: "name" (the label when
// the service gave one, else the file name), "realName" (the file name a click
// acts on, made visible), "labelled" (the label differs from the real name, so
// the row shows both), "parent", "extension", "path", "isFolder", "icon".
QVariantMap entry(const QString &path, const std::optional<QString> &label, bool isFolder);

// The hero of an answer card: its band (0: 42 points, 1: 30, 2: 21, 3: 14) by
// its length in characters.
int heroBand(const QString &hero);

struct Cut {
    QString text;
    bool cut = false;
};
// At most 600 characters: a longer text is cut at its last space within the
// first 600 and marked with "…".
Cut cutLongText(const QString &text);
// Whether the card draws its hero or its body shortened, with the note that
// asks for the rest.
bool answerShortened(const PresentationAnswer &answer);

// Whether the total only repeats the hero's figure ("$", "," and surrounding
// white space ignored).
bool totalRepeatsHero(const QString &totalValue, const std::optional<QString> &hero);

// How many breakdown rows show and how many stay behind the more control.
struct BreakdownCounts {
    int capped = 0;
    int visible = 0;
    int hidden = 0;
};
BreakdownCounts breakdownCounts(int rows, PresentationContext context, bool expanded);

// A group's visible rows and its more line: "button" (text, accessibility
// label) while rows are folded away, "note" for files beyond the list only.
struct GroupCounts {
    int visible = 0;
    QString moreKind; // "", "button", "note"
    QString moreText;
    QString moreAccessible;
};
GroupCounts groupCounts(const PresentationGroup &group, bool expanded);

// The answer card, group list and cards as the QML views read them.
QVariantMap answerMap(const PresentationAnswer &answer);
QVariantList groupList(const QList<PresentationGroup> &groups);
QVariantMap cardMap(const PresentationCard &card);
QString listMarker(const CardBlock &block, int index);

} // namespace AnswerLayout
} // namespace quimo

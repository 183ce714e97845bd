/*
 * Turns a decoded presentation into what the answer views draw. plan() picks the kind of layout,
 * while answerMap(), groupList() and cardMap() flatten the values into string-keyed maps for QML
 * and apply the limits on length and count on the way. Names, parents and MIME types come from the
 * path text, so no named file is opened. The map keys are a contract with the QML views: renaming
 * one here needs the same change there.
 */
#include "AnswerLayout.h"

#include "core/FileName.h"
#include "ui/design/PathText.h"
#include "ui/design/TextLength.h"

#include <QMimeDatabase>

namespace quimo::AnswerLayout {
namespace {

// Empty text is treated like missing text, so the two look the same to the views.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Reduces a figure to comparable text: " $1,234.50 " becomes "1234.50". No number is parsed, so
// "1234.5" still differs from it.
QString normalisedFigure(QString text)
{
    text = text.trimmed();
    text.remove(QLatin1Char('$'));
    text.remove(QLatin1Char(','));
    return text;
}

} // namespace

Plan plan(const Presentation &p, PresentationContext context)
{
    Plan out;
    const QString &mode = p.mode;
    if (mode == QLatin1String("files") || mode == QLatin1String("folders")) {
        // Only a chat message draws groups. A banner with the same presentation goes on to the
        // flat lists below. The plan carries just the kind here, so the caller takes the groups
        // from the presentation itself.
        if (context == PresentationContext::chat && p.groups && !p.groups->isEmpty()) {
            out.kind = Kind::groups;
            return out;
        }
        // Both lists are kept whichever of the two modes is set; the mode only decides which comes
        // first.
        out.files = p.files.value_or(QList<PresentationFile>());
        out.folders = p.folders.value_or(QList<PresentationFolder>());
        const qsizetype n = out.files.size() + out.folders.size();
        // One entry in total makes a hero and two or more make rows, so one file plus one folder
        // is already rows. With none, the kind stays nothing.
        if (n == 1)
            out.kind = out.files.isEmpty() ? Kind::folderHero : Kind::fileHero;
        else if (n >= 2)
            out.kind = Kind::rows;
        out.foldersFirst = mode == QLatin1String("folders");
        return out;
    }
    if (mode == QLatin1String("answer")) {
        // An answer mode without a renderable answer leaves the kind at nothing, so answer is set
        // whenever the kind is answer.
        out.answer = p.renderableAnswer();
        if (out.answer)
            out.kind = Kind::answer;
        return out;
    }
    // A cards mode with a missing or empty list, like an unknown mode, falls through to a plan
    // that draws nothing.
    if (mode == QLatin1String("cards") && p.cards && !p.cards->isEmpty()) {
        out.kind = Kind::cards;
        out.cards = *p.cards;
    }
    return out;
}

QString kindName(Kind kind)
{
    // There is no default case, so a compiler that checks switches can report a Kind added without
    // a name.
    switch (kind) {
    case Kind::nothing: return QStringLiteral("nothing");
    case Kind::fileHero: return QStringLiteral("fileHero");
    case Kind::folderHero: return QStringLiteral("folderHero");
    case Kind::rows: return QStringLiteral("rows");
    case Kind::groups: return QStringLiteral("groups");
    case Kind::answer: return QStringLiteral("answer");
    case Kind::cards: return QStringLiteral("cards");
    }
    return QStringLiteral("nothing");
}

QString lastComponent(const QString &path)
{
    return PathText::lastComponent(path);
}

QString parentPath(const QString &path)
{
    return PathText::parentPath(path);
}

QString extension(const QString &path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden file, not an extension: ".bashrc" gives "", "a.tar.gz"
    // gives "gz". Searching the last component keeps a dot in a folder name out of it.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString visibleName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    // Works on whole code points, because a character outside the basic plane takes two QChars and
    // neither half has the right category alone. Other_Format also covers the zero width joiner,
    // so a joined emoji in a file name shows U+FFFD between its parts.
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (FileName::isDirectionControl(c) || category == QChar::Other_Control || category == QChar::Other_Format)
            out.append(QChar(QChar::ReplacementCharacter));
        else
            out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

QVariantMap entry(const QString &path, const std::optional<QString> &label, bool isFolder)
{
    // An example answer's source has the placeholder path "/dev/null": it
    // names no file, so the label alone is shown, with no real name beside it.
    const bool placeholder = path == QLatin1String("/dev/null") && label.has_value();
    const QString real = placeholder ? *label : visibleName(lastComponent(path));
    const QString name = label ? *label : real;
    QString mime = QStringLiteral("inode/directory");
    if (!isFolder) {
        // By the name only: nothing is read on the main thread.
        static const QMimeDatabase db;
        mime = db.mimeTypeForFile(lastComponent(path), QMimeDatabase::MatchExtension).name();
    }
    // "path" stays exactly as given, because actions need the true name, while "realName" is only
    // for display. "labelled" is false when the label equals the visible name, so a label "a.pdf"
    // for /docs/a.pdf is not shown twice.
    return {
        {QStringLiteral("path"), path},
        {QStringLiteral("name"), name},
        {QStringLiteral("realName"), real},
        {QStringLiteral("labelled"), label.has_value() && *label != real},
        {QStringLiteral("parent"), parentPath(path)},
        {QStringLiteral("extension"), extension(path)},
        {QStringLiteral("isFolder"), isFolder},
        {QStringLiteral("icon"), QStringLiteral("image://fileicon/") + mime},
    };
}

int heroBand(const QString &hero)
{
    // The limits are inclusive and count characters, not QChars: 12 is still band 0, 13 is band 1,
    // 45 is band 2 and 46 is band 3.
    const qsizetype n = TextLength::characterCount(hero);
    if (n <= 12)
        return 0;
    if (n <= 25)
        return 1;
    if (n <= 45)
        return 2;
    return 3;
}

Cut cutLongText(const QString &text)
{
    // Exactly 600 characters pass whole; the cut starts at 601.
    if (TextLength::characterCount(text) <= kLongTextLimit)
        return {text, false};
    QString prefix = TextLength::firstCharacters(text, kLongTextLimit);
    // Cutting at the last space avoids ending inside a word. A text with no space in its first 600
    // characters keeps all of them. Only the plain space counts, not a line break.
    const qsizetype space = prefix.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        prefix.truncate(space);
    return {prefix + QChar(0x2026), true};
}

bool answerShortened(const PresentationAnswer &answer)
{
    // This must stay the same test as in answerMap(), or the note would disagree with what the
    // card draws. Breakdown rows that are folded away do not count as shortening.
    const bool heroCut = answer.hero && heroBand(*answer.hero) == 3 && cutLongText(*answer.hero).cut;
    return heroCut || cutLongText(answer.body.value_or(QString())).cut;
}

bool totalRepeatsHero(const QString &totalValue, const std::optional<QString> &hero)
{
    // "$1,200" and "1200" count as the same figure. A missing hero is compared as empty text.
    return normalisedFigure(totalValue) == normalisedFigure(hero.value_or(QString()));
}

BreakdownCounts breakdownCounts(int rows, PresentationContext context, bool expanded)
{
    BreakdownCounts out;
    // Ten rows are capped to 8 first. A banner then shows 3 and hides 5, whatever expanded says; a
    // chat shows 5 and hides 3, or all 8 once expanded. Rows past the cap are not in hidden.
    out.capped = std::min(rows, kBreakdownCap);
    if (context == PresentationContext::banner)
        out.visible = std::min(out.capped, kBreakdownBanner);
    else
        out.visible = expanded ? out.capped : std::min(out.capped, kBreakdownChat);
    out.hidden = out.capped - out.visible;
    return out;
}

GroupCounts groupCounts(const PresentationGroup &group, bool expanded)
{
    GroupCounts out;
    const int capped = std::min<int>(group.items.size(), kGroupItemCap);
    out.visible = expanded ? capped : std::min(capped, kGroupCollapsed);
    const int hidden = capped - out.visible;
    // A missing, zero or negative count all mean that there are no further files.
    const qint64 extra = group.moreCount && *group.moreCount > 0 ? *group.moreCount : 0;
    if (hidden >= 1) {
        out.moreKind = QStringLiteral("button");
        // With 8 items and a moreCount of 4, the folded group shows 3 and reads "+ 9 more": 5
        // folded away plus 4 outside the list. Expanded, nothing is hidden and the note reads "+ 4
        // more in folder".
        out.moreText = QStringLiteral("+ %1 more").arg(hidden + extra);
        // The spoken text counts only the rows that the button reveals. The label is filled in
        // last, since a "%1" inside it would be replaced by any later arg().
        out.moreAccessible = QStringLiteral("Show %1 more files in %2").arg(hidden).arg(group.label);
    } else if (extra >= 1) {
        out.moreKind = QStringLiteral("note");
        out.moreText = QStringLiteral("+ %1 more in folder").arg(extra);
    }
    return out;
}

namespace {

QVariantMap rowMap(const BreakdownRow &row)
{
    // Serves the breakdown rows and the total alike, so a row without a label is also called
    // "Total".
    return {
        {QStringLiteral("label"), row.label.value_or(QStringLiteral("Total"))},
        {QStringLiteral("value"), row.value},
        {QStringLiteral("emphasis"), row.emphasis.value_or(false)},
    };
}

QVariantMap sourceMap(const CardSource &source)
{
    // A source is treated as a file even if its path names a folder.
    QVariantMap out = entry(source.path, source.label, false);
    return out;
}

} // namespace

QVariantMap answerMap(const PresentationAnswer &a)
{
    QVariantMap out;
    out[QStringLiteral("context")] = present(a.context) ? *a.context : QString();
    // The hero keys exist only when hasHero is true, so a reader must test that first; "total" and
    // "source" follow hasTotal and hasSource in the same way.
    out[QStringLiteral("hasHero")] = present(a.hero);
    if (present(a.hero)) {
        const int band = heroBand(*a.hero);
        // A hero over the 600 character limit is far beyond 45, so it is in band 3 by then and the
        // lower bands never need a cut.
        const Cut hero = band == 3 ? cutLongText(*a.hero) : Cut{*a.hero, false};
        out[QStringLiteral("hero")] = hero.text;
        out[QStringLiteral("heroCut")] = hero.cut;
        out[QStringLiteral("heroBand")] = band;
    }
    out[QStringLiteral("mono")] = a.mono.value_or(false);
    out[QStringLiteral("subtext")] = present(a.subtext) ? *a.subtext : QString();
    const Cut body = cutLongText(a.body.value_or(QString()));
    out[QStringLiteral("body")] = body.text;
    out[QStringLiteral("bodyCut")] = body.cut;
    QVariantList rows;
    const QList<BreakdownRow> breakdown = a.breakdown.value_or(QList<BreakdownRow>());
    // Passes on every row up to the cap, folded ones included; breakdownCounts() tells how many of
    // them show.
    for (qsizetype i = 0; i < breakdown.size() && i < kBreakdownCap; ++i)
        rows.append(rowMap(breakdown.at(i)));
    out[QStringLiteral("rows")] = rows;
    out[QStringLiteral("hasBreakdown")] = !breakdown.isEmpty() || a.total.has_value();
    // With a hero of "$42" and a total of "42", the total line is left out.
    const bool showTotal = a.total && !totalRepeatsHero(a.total->value, a.hero);
    out[QStringLiteral("hasTotal")] = showTotal;
    if (showTotal)
        out[QStringLiteral("total")] = rowMap(*a.total);
    out[QStringLiteral("hasSource")] = a.source.has_value();
    if (a.source)
        out[QStringLiteral("source")] = sourceMap(*a.source);
    return out;
}

QVariantList groupList(const QList<PresentationGroup> &groups)
{
    QVariantList out;
    // Groups after the fourth are dropped without a note, and so are items after the eighth within
    // a group.
    for (qsizetype i = 0; i < groups.size() && i < kGroupCap; ++i) {
        const PresentationGroup &g = groups.at(i);
        const bool emphasis = g.emphasis.value_or(false);
        QVariantList items;
        for (qsizetype j = 0; j < g.items.size() && j < kGroupItemCap; ++j)
            items.append(entry(g.items.at(j).path, g.items.at(j).label, false));
        // Both states are worked out ahead, so folding needs no new call. The open state has no
        // spoken text, because expanding leaves no hidden rows and therefore no button.
        const GroupCounts folded = groupCounts(g, false);
        const GroupCounts open = groupCounts(g, true);
        out.append(QVariantMap{
            {QStringLiteral("label"), g.label},
            {QStringLiteral("header"), g.label.toUpper()},
            {QStringLiteral("accessibleLabel"),
             emphasis ? g.label + QStringLiteral(", needs attention") : g.label},
            {QStringLiteral("emphasis"), emphasis},
            {QStringLiteral("items"), items},
            {QStringLiteral("foldedVisible"), folded.visible},
            {QStringLiteral("foldedMoreKind"), folded.moreKind},
            {QStringLiteral("foldedMoreText"), folded.moreText},
            {QStringLiteral("foldedMoreAccessible"), folded.moreAccessible},
            {QStringLiteral("openMoreKind"), open.moreKind},
            {QStringLiteral("openMoreText"), open.moreText},
        });
    }
    return out;
}

QString listMarker(const CardBlock &block, int index)
{
    // The index counts from zero, so the first ordered item is "1.".
    return block.ordered.value_or(false) ? QStringLiteral("%1.").arg(index + 1) : QStringLiteral("•");
}

QVariantMap cardMap(const PresentationCard &card)
{
    // Each block gets the same set of keys whatever its type, with empty text or an empty list for
    // absent values, so a view can read them without testing for the key.
    QVariantList blocks;
    for (const CardBlock &b : card.blocks) {
        QVariantList items;
        const QList<QString> list = b.items.value_or(QList<QString>());
        for (int i = 0; i < list.size(); ++i)
            items.append(QVariantMap{{QStringLiteral("marker"), listMarker(b, i)}, {QStringLiteral("text"), list.at(i)}});
        blocks.append(QVariantMap{
            // Only the four exact names select a layout; the view draws nothing for any other.
            {QStringLiteral("type"), b.isDrawn() ? b.type : QString()},
            {QStringLiteral("label"), present(b.label) ? b.label->toUpper() : QString()},
            {QStringLiteral("value"), b.value.value_or(QString())},
            {QStringLiteral("text"), b.text.value_or(QString())},
            {QStringLiteral("heading"), present(b.heading) ? b.heading->toUpper() : QString()},
            {QStringLiteral("items"), items},
        });
    }
    QVariantMap out{
        {QStringLiteral("title"), present(card.title) ? *card.title : QString()},
        {QStringLiteral("subtitle"), present(card.subtitle) ? *card.subtitle : QString()},
        {QStringLiteral("image"), card.image.value_or(QString())},
        {QStringLiteral("blocks"), blocks},
        {QStringLiteral("hasSource"), card.source.has_value()},
    };
    // Added only when there is a source, in step with hasSource above.
    if (card.source)
        out[QStringLiteral("source")] = sourceMap(*card.source);
    return out;
}

} // namespace quimo::AnswerLayout

/*
 * Turns plain values handed in by the caller into the chat screen's texts and yes-or-no decisions,
 * from the greeting to a new project's folder. No result depends on an earlier call, and the
 * current time and the home folder come in as arguments. Sending and rotation share one idea of a
 * blank composer, and the counter and the cap share one limit, so the counter goes away at the
 * very count where the cap starts. Text length is measured in characters, with the cheaper count
 * of UTF-16 units tried first.
 */
#include "ChatScreenRules.h"

#include "chat/ChatGreetings.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/TextLength.h"

#include <QRandomGenerator>

#include <array>

namespace quimo::chatui::ChatScreenRules {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

// Unlike QString::trimmed, this leaves line breaks in place, so a text holding just a newline is
// not blank for canSend or shouldRotate. For a text of blanks alone, start reaches end and the
// result is empty.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString greeting(const QString &userName)
{
    const QString trimmed = userName.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Hello.");
    // Only the plain space splits, and SkipEmptyParts drops the gaps of repeated spaces: "Mary
    // Ann" greets "Mary".
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    // The name is the person's own words: shown as every outside name is.
    return QStringLiteral("Hello, ") + NameDisplay::text(words.isEmpty() ? trimmed : words.first()) + u'.';
}

QStringList greetingQuips(int inboxFileCount)
{
    return chat::ChatGreetings::candidates(inboxFileCount);
}

QString greetingQuip(int inboxFileCount)
{
    return chat::ChatGreetings::pick(inboxFileCount);
}

// Units are cut off, not rounded: 119 seconds give "1m ago" and 7199 give "1h ago". A date later
// than now gives a negative age, which reads "just now".
QString relativeAge(const QDateTime &date, const QDateTime &now)
{
    const double elapsed = double(date.msecsTo(now)) / 1000.0;
    if (elapsed < 90)
        return QStringLiteral("just now");
    if (elapsed < 3600)
        return QString::number(qint64(elapsed / 60)) + QStringLiteral("m ago");
    if (elapsed < 86400)
        return QString::number(qint64(elapsed / 3600)) + QStringLiteral("h ago");
    return QString::number(qint64(elapsed / 86400)) + QStringLiteral("d ago");
}

// The pause must be strictly longer than kFreshStartSeconds, and a clock set back gives a negative
// pause that never rotates. Unsent text, attachments, an open flow, a running turn or a waiting
// request each keep the thread open.
bool shouldRotate(const RotationState &s)
{
    if (!s.leftAt)
        return false;
    const double away = double(s.leftAt->msecsTo(s.now)) / 1000.0;
    if (away <= kFreshStartSeconds)
        return false;
    return !s.requestPending && !s.threadEmpty && !s.busy && !s.flowOpen && trimSpacesAndTabs(s.composerText).isEmpty()
        && !s.filesAttached;
}

bool showsCount(int userMessageCount)
{
    return userMessageCount >= kCountFrom && userMessageCount < kThreadCap;
}

QString countText(int userMessageCount)
{
    if (!showsCount(userMessageCount))
        return {};
    return QStringLiteral("%1/%2").arg(userMessageCount).arg(kThreadCap);
}

bool atCap(int userMessageCount)
{
    return userMessageCount >= kThreadCap;
}

QString placeholder(bool threadEmpty)
{
    return threadEmpty ? QStringLiteral("Message Quimo...") : QStringLiteral("Reply...");
}

bool canSend(bool loading, const QString &text, bool filesAttached)
{
    return !loading && (!trimSpacesAndTabs(text).isEmpty() || filesAttached);
}

QString limited(const QString &text)
{
    // No text of fewer units can hold more characters.
    if (text.size() <= kTextLimit)
        return text;
    return TextLength::firstCharacters(text, kTextLimit);
}

// A character can take several UTF-16 units, so reaching the limit in units is necessary but not
// enough; the character count decides.
bool atLimit(const QString &text)
{
    return text.size() >= kTextLimit && TextLength::characterCount(text) >= kTextLimit;
}

// Trims what was put in rather than the end of the text. With a limit of 5, pasting "XYZ" into
// "abcd" after "ab" gives "abXcd" with the cursor at 3. A cursor of -1 means the edit fits and
// stands as it is.
KeptEdit keptEdit(const QString &before, const QString &after, int cursorAfter)
{
    if (after.size() <= kTextLimit || TextLength::characterCount(after) <= kTextLimit)
        return {after, -1};
    // The field put its text in just before the cursor; what follows the
    // cursor is the end of the text before the edit.
    const qsizetype tail = after.size() - qBound(0, cursorAfter, int(after.size()));
    // When the text after the cursor is not the end of the old text, the edit was no plain
    // insertion, so the whole text is cut from its end instead.
    if (tail > before.size() || !before.endsWith(QStringView(after).right(tail))) {
        const QString cut = limited(after);
        return {cut, int(std::min<qsizetype>(cursorAfter, cut.size()))};
    }
    const QStringView head = QStringView(before).left(before.size() - tail);
    const QStringView typedTo = QStringView(after).left(after.size() - tail);
    // The common beginning marks where the edit started; anything left of head after it was
    // replaced, which frees room. With a limit of 5, replacing "bc" in "abcd" by "XYZW" keeps "a"
    // and "d" and leaves room for "XYZ".
    qsizetype start = 0;
    while (start < head.size() && start < typedTo.size() && head[start] == typedTo[start])
        ++start;
    // Never start the put-in text inside a character.
    while (start > 0 && start < typedTo.size() && (typedTo[start].isLowSurrogate() || typedTo[start].category() == QChar::Mark_NonSpacing))
        --start;
    const QString kept = after.left(start) + after.right(tail);
    const qsizetype room = kTextLimit - TextLength::characterCount(kept);
    const QString put = TextLength::firstCharacters(typedTo.mid(start).toString(), std::max<qsizetype>(room, 0));
    const QString text = after.left(start) + put + after.right(tail);
    // Counts need not add up where pieces join, since text put between two parts can split what
    // counted as one character. The result is therefore counted again.
    if (TextLength::characterCount(text) > kTextLimit) {
        const QString cut = limited(text);
        return {cut, int(std::min<qsizetype>(start, cut.size()))};
    }
    return {text, int(start + put.size())};
}

QString openingQuestion(const QString &filename, const std::optional<QString> &autoSortReply)
{
    if (!autoSortReply)
        return QStringLiteral("About ") + filename;
    return QStringLiteral("The file ") + filename + QStringLiteral(" was sorted. ") + *autoSortReply
         + QStringLiteral(" What else should I do with it?");
}

QString referenceText(const QString &filename)
{
    return QStringLiteral("About ") + filename + QStringLiteral(" — ");
}

QString storedSubtitle(const QDateTime &lastActivity, qint64 messageCount, const QDateTime &now)
{
    return relativeAge(lastActivity, now) + QStringLiteral(" · ") + QString::number(messageCount)
         + QStringLiteral(" messages");
}

QString currentSubtitle(qint64 messageCount)
{
    return QStringLiteral("Current · ") + QString::number(messageCount) + QStringLiteral(" messages");
}

// An empty step compares unequal to sorting, so a busy turn without a step still shows the typing
// text, while sorting shows none. Busy results carry no rows, so no pill is offered during a turn.
FirstChatControls firstChatControls(bool busy, std::optional<FirstChatStep> step)
{
    using S = FirstChatStep;
    using A = FirstChatAction;
    FirstChatControls c;
    if (busy) {
        if (step != S::sorting)
            c.busyText = step == S::inspecting ? QStringLiteral("Taking a quick look…")
                                               : QStringLiteral("Quimo is typing…");
        return c;
    }
    if (!step)
        return c;
    const auto answer = [](const char *title) { return FirstChatPill{QString::fromUtf8(title), A::answer}; };
    switch (*step) {
    case S::organization:
        c.rows = {{answer("Non-existent"), answer("Somewhat there"), answer("Meticulous")}};
        break;
    case S::direction:
        c.rows = {{answer("Organize existing files"), answer("Start fresh today")}};
        break;
    case S::folder:
        c.rows = {{{QStringLiteral("Downloads"), A::inspectHomeFolder},
                   {QStringLiteral("Desktop"), A::inspectHomeFolder},
                   {QStringLiteral("Somewhere else"), A::pickFolder}},
                  {answer("Show me how new files work")}};
        break;
    case S::suggestion:
        c.rows = {{{QStringLiteral("Sounds good"), A::runSort}, answer("I have a preference"),
                   answer("Choose another folder")}};
        break;
    case S::preference:
        c.rows = {{answer("Choose another folder")}};
        break;
    case S::interrupted:
        c.rows = {{answer("Show me how new files work"), answer("Choose another folder")}};
        break;
    case S::lesson:
        c.rows = {{answer("All right, sounds good"), answer("I have another question")}};
        break;
    case S::finished:
        c.ready = true;
        c.rows = {{{QStringLiteral("Back to work"), A::backToWork}}};
        break;
    // These steps offer nothing when idle. They are listed instead of using a default, so compiler
    // switch warnings can point out a newly added step.
    case S::inspecting:
    case S::sorting:
    case S::complete:
        break;
    }
    return c;
}

QStringList projectPalette()
{
    return {QStringLiteral("#7ec8e3"), QStringLiteral("#4ade80"), QStringLiteral("#c4a0ff"),
            QStringLiteral("#fb923c"), QStringLiteral("#f472b6"), QStringLiteral("#34d399")};
}

// Adds up the code points, so the same seed always gets the same colour and letter order does not
// matter: "ab" is 97 + 98 = 195, and 195 % 6 = 3 picks "#fb923c". An empty seed gets the first
// colour. Reordering or resizing the palette changes the colours seeds map to.
QString projectColor(const QString &seed)
{
    static const QStringList palette = projectPalette();
    quint64 sum = 0; // unsigned so that the wrap is defined; read back as signed
    for (const char32_t scalar : seed.toUcs4())
        sum += scalar;
    const qint64 signedSum = static_cast<qint64>(sum);
    // Negating in unsigned arithmetic also works for the lowest signed value, whose signed
    // negation would overflow.
    const quint64 magnitude = signedSum < 0 ? quint64(0) - sum : sum;
    return palette[qsizetype(magnitude % quint64(palette.size()))];
}

// "Tax 2024 (draft)" becomes "Tax_2024_draft". Slashes and dots are separators too, so the name
// always yields a single folder below Projects. Different names can share a path, as "a b" and
// "a-b" do, and the disk is not consulted.
QString defaultProjectRootPath(const QString &name, const QString &home)
{
    // Letters, marks and digits of any script belong to the name; everything
    // else (spaces, punctuation, symbols, emoji) separates its pieces.
    const auto keeps = [](char32_t c) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier: case QChar::Letter_Other:
        case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
            return true;
        default:
            return false;
        }
    };
    QStringList pieces;
    QList<char32_t> piece;
    const auto flush = [&] {
        // Skipping empty pieces keeps a run of separators from producing doubled underscores.
        if (!piece.isEmpty())
            pieces << QString::fromUcs4(piece.constData(), piece.size());
        piece.clear();
    };
    for (const char32_t c : name.toUcs4()) {
        if (keeps(c))
            piece << c;
        else
            flush();
    }
    // The last piece has no separator after it, so it must be flushed here.
    flush();
    const QString folder = pieces.isEmpty() ? QStringLiteral("Untitled") : pieces.join(u'_');
    return home + QStringLiteral("/Projects/") + folder;
}

} // namespace quimo::chatui::ChatScreenRules

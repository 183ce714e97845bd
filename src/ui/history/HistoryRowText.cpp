/*
 * Turns a history record into the short texts its row shows, and decides from the record's fields
 * whether Undo is offered and how it would work. The functions keep no state between calls. The
 * undo checks read a small set of facts copied from the record, so they can be asked again without
 * it. The name an undo aims for is worked out in one place, and the numbered name shown afterwards
 * is recognised by comparing against it.
 */
#include "HistoryRowText.h"

#include "model/HistoryEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace quimo::HistoryRowText {

QString triggerLabel(RoutingTrigger trigger)
{
    switch (trigger) {
    case RoutingTrigger::voice:
        return QStringLiteral("Voice");
    case RoutingTrigger::typed:
        return QStringLiteral("Typed");
    case RoutingTrigger::auto_:
    case RoutingTrigger::drop:
    case RoutingTrigger::rule:
    case RoutingTrigger::inbox:
        return QStringLiteral("Download");
    case RoutingTrigger::llm:
        return QStringLiteral("Chat");
    case RoutingTrigger::stash:
        return QStringLiteral("Stash");
    case RoutingTrigger::folderSorter:
        return QStringLiteral("Folder Sorter");
    }
    // Reached only by a value outside the cases above; the switch has no default, so a compiler
    // can warn about an unhandled trigger.
    return QString();
}

QString badgeLabel(const HistoryEntry &entry)
{
    const auto rule = entry.ruleType();
    return rule == HistoryMark::folderTree || rule == HistoryMark::handedIn ? QString() : triggerLabel(entry.trigger());
}

bool aboutFolder(const HistoryEntry &entry)
{
    if (entry.action() == HistoryAction::makeFolder)
        return true;
    return entry.ruleType() == HistoryMark::folderTree && entry.fileExtension().isEmpty();
}

QString relativeTime(Instant timestamp, Instant now)
{
    // Whole minutes, rounded toward zero; a time ahead of now reads "now".
    const qint64 minutes = (now.nanoseconds - timestamp.nanoseconds) / 60'000'000'000LL;
    // The first test is needed because division rounds toward zero: a time 30 seconds ahead gives
    // 0 minutes, one 90 seconds ahead gives -1.
    if (now < timestamp || minutes < 1)
        return QStringLiteral("now");
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    // Units round down: 119 minutes reads "1h", and 2820 minutes (47 hours) reads "1d".
    if (minutes < 1440)
        return QString::number(minutes / 60) + u'h';
    return QString::number(minutes / 1440) + u'd';
}

QString sourceLabel(const QString &sourcePath)
{
    const QString lower = sourcePath.toLower();
    // Matches anywhere in the path, so "~/Downloads/Invoices" reads "Inbox", not "Invoices".
    if (lower.contains(QStringLiteral("download")) || lower.contains(QStringLiteral("inbox")))
        return QStringLiteral("Inbox");
    const QStringList parts = sourcePath.split(u'/', Qt::SkipEmptyParts);
    // A path of slashes alone has no parts and is returned as it came.
    return parts.isEmpty() ? sourcePath : parts.last();
}

QString compactPathLabel(const QString &path, const QString &home)
{
    QString withTilde = path;
    // Replacing an empty string would put a "~" between all the characters.
    if (!home.isEmpty())
        withTilde.replace(home, QStringLiteral("~"));
    QString bare = withTilde;
    // Keeps the "~" from counting as a folder: "~/Docs/Work" has two parts and stays whole, while
    // "~/Docs/Work/Plans" has three and becomes "Work/Plans".
    bare.remove(QStringLiteral("~/"));
    const QStringList parts = bare.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() >= 3)
        return parts.at(parts.size() - 2) + u'/' + parts.last();
    return withTilde;
}

QString locationLabel(const HistoryEntry &entry, const QString &foundFolder, const QString &home)
{
    if (entry.isUndone())
        return compactPathLabel(entry.sourceFolderOnDisk(), home);
    return compactPathLabel(foundFolder.isEmpty() ? entry.destinationPath() : foundFolder, home);
}

UndoFacts undoFacts(const HistoryEntry &entry)
{
    // Filled by position, so the order must follow the struct's members; swapping the two flags
    // would still compile.
    return UndoFacts{entry.isPending(), entry.isUndone(), entry.action(), entry.trigger(), entry.ruleType()};
}

bool canUndoRecordedMove(const UndoFacts &facts)
{
    if (facts.isPending || facts.isUndone)
        return false;
    // Has to come before the next test, which turns away every action but move and rename.
    if (facts.action == HistoryAction::trash)
        return restoresFromVault(facts);
    // A record without an action passes here and is judged by its trigger and rule type.
    if (facts.action && *facts.action != HistoryAction::move && *facts.action != HistoryAction::rename)
        return false;
    const bool hasRuleType = facts.ruleType && !facts.ruleType->isEmpty();
    if (facts.trigger != RoutingTrigger::stash && !hasRuleType)
        return false;
    return facts.ruleType != QStringLiteral("chat_undo_pending");
}

QString returnName(const HistoryEntry &entry)
{
    const bool oldName = entry.action() == HistoryAction::rename || entry.trigger() == RoutingTrigger::stash;
    return oldName ? entry.originalFilename().value_or(entry.filename()) : entry.filename();
}

std::optional<QString> numberedReturnName(const HistoryEntry &entry)
{
    // An undo writes where the item went back into the record's present place.
    const auto present = entry.isUndone() ? entry.currentFileOnDisk() : std::nullopt;
    if (!present)
        return std::nullopt;
    const QFileInfo back(*present);
    if (QDir::cleanPath(back.path()) != QDir::cleanPath(entry.sourceFolderOnDisk()))
        return std::nullopt;
    const QString name = returnName(entry);
    const QString given = back.fileName();
    if (given == name)
        return std::nullopt;
    // Only a name of the numbered form the undo gives counts: a record undone
    // before its place was written still names where it had been filed.
    const qsizetype dot = name.lastIndexOf(u'.');
    // Must split names as freeReturnName does: a leading dot starts no extension, so ".profile" is
    // all base.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    static const QRegularExpression number(QStringLiteral("^ \\(([1-9][0-9]?)\\)$"));
    // The length test stops base and extension from sharing characters: for "x.b.b", the name
    // "x.b" passes both other tests.
    if (!given.startsWith(base) || !given.endsWith(extension) || given.size() < base.size() + extension.size())
        return std::nullopt;
    const QString between = given.mid(base.size(), given.size() - base.size() - extension.size());
    // For "plan.txt" returned as "plan (7).txt", " (7)" is left and matches; "(0)", "(07)" and
    // "(100)" do not.
    return number.match(between).hasMatch() ? std::optional(given) : std::nullopt;
}

bool restoresFromVault(const UndoFacts &facts)
{
    return facts.action == HistoryAction::trash && facts.ruleType == kInboxTrash;
}

bool undoesThroughJournal(const UndoFacts &facts)
{
    return facts.ruleType == QStringLiteral("chat_transaction");
}

bool lacksNeededBackup(const UndoFacts &facts, bool vaultExpired)
{
    return vaultExpired && restoresFromVault(facts);
}

UndoButton undoButton(bool canUndo, bool undoFailed, bool backupGone, bool isUndoing)
{
    if (!canUndo)
        return {QStringLiteral("Undo unavailable — no completed verified operation"), false, true};
    if (undoFailed)
        return {QStringLiteral("Undo failed — the file or its location changed"), !isUndoing, backupGone};
    // Dimmed yet still enabled: restoreTrashed first tries the file in the Trash, so the undo may
    // work without the vault's copy.
    if (backupGone)
        return {QStringLiteral("Undo (vault expired — no backup)"), !isUndoing, true};
    return {QStringLiteral("Undo"), !isUndoing, false};
}

} // namespace quimo::HistoryRowText

/*
 * Holds one chat message for display and carries out what is asked of its rows: undo, open,
 * reveal, reference. setMessage() is the entry: it takes the message, keeps or resets the undo
 * state, and has rebuildNodes() flatten the structured answer into a list of maps. A row is
 * afterwards named by kind and index, which targetOf() and nameOf() look up in the same lists the
 * rows were built from. Undo state is kept by position in m_moveStates for progress and failures,
 * and by key in m_undoneKeys for what is undone; a change to either shows once the nodes are
 * rebuilt.
 */
#include "TranscriptMessage.h"

#include "ChatMoveUndo.h"
#include "TranscriptText.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "files/FileAccessPolicy.h"
#include "files/FileRevealer.h"
#include "tools/ToolExecutor.h"

#include <QDir>
#include <QMimeDatabase>

namespace quimo {

namespace {

const QString kLog = QStringLiteral("ChatView");

// A path as a step line shows it: inside the home it reads from the home
// down ("Taxes/2024"), as the answer writes it with "~/" and the moves'
// destinations read, whether the answer wrote it so or the turn recorded
// where a folder was made.
QString withoutHomePrefix(const QString &path)
{
    return AppPaths::abbreviateWithTilde(path).remove(QStringLiteral("~/"));
}

// An item without a type counts as a folder, so its row gets the folder symbol and an empty
// location.
bool isFolderItem(const CreatedItem &item)
{
    return !item.type || *item.type == QStringLiteral("folder");
}

// An absent list reads as an empty one, so the loops and range checks below need no separate case
// for it.
template <typename T>
QList<T> listOf(const std::optional<QList<T>> &list)
{
    return list.value_or(QList<T>());
}

} // namespace

TranscriptMessage::TranscriptMessage(QObject *parent)
    : QObject(parent)
    , m_presentation(new PresentationModel(this))
{
}

TranscriptMessage::~TranscriptMessage() = default;

// The undoer may come before or after the message. With a message already set its undone moves are
// asked for here, otherwise setMessage() asks for them.
void TranscriptMessage::setUndo(std::shared_ptr<ChatMoveUndo> undo)
{
    m_undo = std::move(undo);
    if (m_hasMessage) {
        // The task handle is dropped on purpose: a QCoro task starts when called and runs on
        // without its handle. readUndoneMoves() checks for itself whether its answer still
        // applies.
        auto reading = readUndoneMoves();
        Q_UNUSED(reading);
    }
}

// Setting a message with the same id keeps the undone marks and the expanded list; only a new id
// clears them. Progress and failure marks belong to positions, so they are dropped whenever the
// moves differ, and the undone moves are asked for again.
void TranscriptMessage::setMessage(const agent::ChatMessage &message)
{
    const bool fresh = !m_hasMessage || message.id != m_message.id;
    // Taken before m_message is replaced, since moves() reads from it.
    const QList<MovedFile> before = moves();
    m_message = message;
    m_hasMessage = true;
    if (fresh || moves() != before) {
        // One state per move at the same index. undo() checks its index against the moves only, so
        // the two lists must stay equally long.
        m_moveStates = QList<MoveState>(moves().size());
        if (fresh) {
            m_undoneKeys.clear();
            m_undoingAll = false;
            m_undoAllFired = false;
            m_undoAllFailures = 0;
            m_listedExpanded = false;
        }
        auto reading = readUndoneMoves();
        Q_UNUSED(reading);
    }
    m_presentation->setPresentation(m_message.structured ? m_message.structured->presentation : std::nullopt,
                                    PresentationContext::chat);
    rebuildNodes();
    emit messageChanged();
    emit chipsChanged();
}

QCoro::Task<void> TranscriptMessage::readUndoneMoves()
{
    QPointer<TranscriptMessage> self(this);
    const std::shared_ptr<ChatMoveUndo> undoer = m_undo;
    const QList<MovedFile> list = moves();
    QList<QUuid> ids;
    for (const MovedFile &m : list)
        if (m.historyEntryId)
            ids << *m.historyEntryId;
    // Moves without a history row cannot be asked about; if no move has one, the journal is left
    // alone.
    if (!undoer || ids.isEmpty())
        co_return;
    const QUuid messageId = m_message.id;
    auto asking = undoer->undoneMoves(ids);
    const QSet<QUuid> undone = co_await asking;
    // While the journal was read this object may have gone, or taken another message or other
    // moves; the answer is then dropped. `self` is tested first because the other tests read
    // through it.
    if (!self || self->m_message.id != messageId || self->moves() != list || undone.isEmpty())
        co_return;
    // Marks are only added, so an answer that was read before an undo finished cannot take away
    // the mark that undo has set.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].historyEntryId && undone.contains(*list[i].historyEntryId))
            self->m_undoneKeys.insert(transcript::undoKey(list[i]));
    self->rebuildNodes();
}

// The move at `index` and the later moves that carried the same file on, in order. With moves A to
// B, X to Y and B to C, index 0 gives 0 and 2: the file lies at B after the first, the second does
// not start there, the third does. The index must be in range.
QList<int> TranscriptMessage::chainFrom(int index) const
{
    const QList<MovedFile> list = moves();
    QList<int> chain{index};
    QString at = transcript::movedLocation(list[index], false);
    for (qsizetype j = index + 1; j < list.size(); ++j) {
        if (transcript::movedLocation(list[j], true) != at)
            continue;
        chain << int(j);
        at = transcript::movedLocation(list[j], false);
    }
    return chain;
}

// Returned by value, so the undo coroutines can keep their list across an await and compare it
// with the present one to notice a change.
QList<MovedFile> TranscriptMessage::moves() const
{
    return m_message.structured ? listOf(m_message.structured->moved) : QList<MovedFile>();
}

// The index of a listed row counts in this deduplicated list, not in the answer's own. Expanding
// only adds rows after the fourth, so an index given out earlier still names the same file.
QList<ListedFile> TranscriptMessage::shownListed() const
{
    if (!m_message.structured)
        return {};
    const QList<ListedFile> all = transcript::dedupedListed(*m_message.structured).value_or(QList<ListedFile>());
    return m_listedExpanded ? all : all.mid(0, 4);
}

QVariantList TranscriptMessage::flowBadges() const
{
    QVariantList out;
    for (const agent::FlowBadge &b : m_message.flowBadges.value_or(QList<agent::FlowBadge>()))
        out << QVariantMap{{QStringLiteral("icon"), b.icon.value_or(QString())}, {QStringLiteral("label"), b.label}};
    return out;
}

void TranscriptMessage::setPending(bool pending)
{
    // An unchanged value signals nothing, which spares bindings a needless update. The other flag
    // and live setters do the same.
    if (pending == m_pending)
        return;
    m_pending = pending;
    emit flagsChanged();
}

void TranscriptMessage::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit flagsChanged();
    // chips() depends on loading, on latest and on suggestions being enabled, so those three
    // setters signal the chips too. The pending and avatar flags play no part in it.
    emit chipsChanged();
}

void TranscriptMessage::setLatest(bool latest)
{
    if (latest == m_latest)
        return;
    m_latest = latest;
    emit flagsChanged();
    emit chipsChanged();
}

void TranscriptMessage::setShowsAvatar(bool shows)
{
    if (shows == m_showsAvatar)
        return;
    m_showsAvatar = shows;
    emit flagsChanged();
}

void TranscriptMessage::setSuggestionsEnabled(bool enabled)
{
    if (enabled == m_suggestionsEnabled)
        return;
    m_suggestionsEnabled = enabled;
    emit flagsChanged();
    emit chipsChanged();
}

void TranscriptMessage::setLiveThinking(const QStringList &lines)
{
    if (lines == m_liveThinking)
        return;
    m_liveThinking = lines;
    emit liveChanged();
}

void TranscriptMessage::setLiveToolName(const QString &name)
{
    // An empty name means that no tool is running, and is kept as no value so that toolSymbol()
    // can tell it from a named tool.
    const std::optional<QString> next = name.isEmpty() ? std::nullopt : std::optional(name);
    if (next == m_liveToolName)
        return;
    m_liveToolName = next;
    emit liveChanged();
}

QString TranscriptMessage::statusText() const
{
    return m_liveThinking.isEmpty() ? QStringLiteral("Working on it\u2026") : m_liveThinking.last();
}

QString TranscriptMessage::toolSymbol() const
{
    return transcript::toolSymbol(m_liveToolName);
}

bool TranscriptMessage::hasActivity() const
{
    // Any one of the three is enough: a count without listed calls, or a duration alone, still
    // makes an activity line.
    return !m_message.toolCalls.isEmpty() || m_message.toolCallCount > 0 || m_message.turnDuration.has_value();
}

QString TranscriptMessage::activityTitle() const
{
    return transcript::summaryLabel(m_message.turnDuration, m_message.toolCalls.size(), m_message.toolCallCount);
}

bool TranscriptMessage::hasTimeline() const
{
    return m_message.structured && transcript::hasTimeline(*m_message.structured);
}

bool TranscriptMessage::hasPresentation() const
{
    return m_message.structured && m_message.structured->presentation.has_value();
}

bool TranscriptMessage::showsSeparator() const
{
    // The line is wanted only between two things: a timeline, and text or a presentation to go
    // with it.
    return hasTimeline() && (!m_message.content.isEmpty() || hasPresentation());
}

bool TranscriptMessage::textIsCaption() const
{
    // hasPresentation() has to come first: it makes sure that both optionals dereferenced after it
    // hold a value.
    return hasPresentation() && m_message.structured->presentation->renderableAnswer().has_value();
}

QVariantList TranscriptMessage::chips() const
{
    QVariantList out;
    // Suggestions belong to the newest answer once it has finished loading; in any other state the
    // list is empty, and suggest() then finds no index to act on.
    if (!m_latest || m_loading || !m_suggestionsEnabled || !m_message.structured)
        return out;
    const QList<SuggestionChip> all = listOf(m_message.structured->chips);
    for (qsizetype i = 0; i < std::min<qsizetype>(all.size(), 3); ++i)
        out << QVariantMap{{QStringLiteral("label"), all[i].label}, {QStringLiteral("prompt"), all[i].prompt}};
    return out;
}

// Looked up by the move's key and not its position, so the mark holds when the message is set
// again with its moves in other places. An index out of range reads as not undone.
bool TranscriptMessage::isMoveUndone(int index) const
{
    const QList<MovedFile> list = moves();
    if (index < 0 || index >= list.size())
        return false;
    return m_undoneKeys.contains(transcript::undoKey(list[index]));
}

bool TranscriptMessage::isUndoAllShown() const
{
    // Only while something of the answer is left to undo: the undone state
    // comes back from the journal whenever the transcript is made again, the
    // button's own press does not.
    const qsizetype count = moves().size();
    // A single move has its own Undo, so the common button needs at least two.
    if (count < 2 || m_undoAllFired)
        return false;
    for (qsizetype i = 0; i < count; ++i)
        if (!isMoveUndone(int(i)))
            return true;
    return false;
}

// Builds the whole list anew from the message and the undo state, so a change to either needs a
// call here before it shows. An answer without a structured part gives an empty list, which is
// signalled as well so that old rows go away.
void TranscriptMessage::rebuildNodes()
{
    QVariantList nodes;
    if (!m_message.structured) {
        m_nodes = nodes;
        emit nodesChanged();
        return;
    }
    const QuimoResponse &r = *m_message.structured;
    // `index` counts within the row's own kind and is what open(), reveal() and the others expect.
    // Rows that stand for no single item carry -1, which those methods refuse.
    auto node = [](const QString &kind, const QString &accent, int index) {
        return QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("accent"), accent}, {QStringLiteral("index"), index}};
    };
    const QList<MovedFile> moved = moves();
    for (qsizetype i = 0; i < moved.size(); ++i) {
        const MovedFile &m = moved[i];
        const MoveState state = m_moveStates.value(i);
        const bool undone = isMoveUndone(int(i));
        QVariantMap n = node(QStringLiteral("moved"), QStringLiteral("moved"), int(i));
        n[QStringLiteral("file")] = m.file;
        n[QStringLiteral("icon")] = fileIcon(m.file);
        n[QStringLiteral("destination")] = QStringLiteral("\u2192 ") + transcript::shortenDestination(m.to);
        // Where the file lies now: at the move's destination, or back at its origin once undone.
        // targetOf() works it out in the same way.
        n[QStringLiteral("location")] = transcript::movedLocation(m, undone);
        n[QStringLiteral("undone")] = undone;
        n[QStringLiteral("undoing")] = state.undoing;
        n[QStringLiteral("undoFailed")] = state.failed;
        // undo() refuses in the same two cases; the flag lets the row show it beforehand.
        n[QStringLiteral("undoEnabled")] = !state.undoing && !m_undoingAll;
        nodes << n;
    }
    if (isUndoAllShown()) {
        QVariantMap n = node(QStringLiteral("undoAll"), QStringLiteral("neutral"), -1);
        n[QStringLiteral("count")] = int(moved.size());
        // If a run of undoAll() leaves 1 of 3 moves in place, the note begins "1 of 3 moves".
        // Before a run, and after one without failures, it is empty.
        n[QStringLiteral("note")] = m_undoAllFailures == 0
                                        ? QString()
                                        : QStringLiteral("%1 of %2 moves couldn't be undone. Try Undo again on each.")
                                              .arg(m_undoAllFailures)
                                              .arg(moved.size());
        nodes << n;
    }
    const QList<RenamedFile> renamed = listOf(r.renamed);
    for (qsizetype i = 0; i < renamed.size(); ++i) {
        QVariantMap n = node(QStringLiteral("renamed"), QStringLiteral("neutral"), int(i));
        n[QStringLiteral("from")] = renamed[i].from;
        n[QStringLiteral("file")] = renamed[i].to;
        n[QStringLiteral("icon")] = fileIcon(renamed[i].to);
        n[QStringLiteral("path")] = renamed[i].path ? withoutHomePrefix(*renamed[i].path) : QString();
        // Empty when no target can be worked out for the rename.
        n[QStringLiteral("location")] = transcript::renamedTarget(renamed[i]).value_or(QString());
        nodes << n;
    }
    const QList<CreatedItem> created = listOf(r.created);
    for (qsizetype i = 0; i < created.size(); ++i) {
        QVariantMap n = node(QStringLiteral("created"), QStringLiteral("neutral"), int(i));
        const bool folder = isFolderItem(created[i]);
        n[QStringLiteral("file")] = transcript::lastPathPart(created[i].path);
        n[QStringLiteral("path")] = withoutHomePrefix(created[i].path);
        n[QStringLiteral("symbol")] = folder ? QStringLiteral("folder.badge.plus") : QStringLiteral("doc.badge.plus");
        // A created folder is never dragged out; a created file is.
        n[QStringLiteral("location")] = folder ? QString() : created[i].pathOnDisk();
        nodes << n;
    }
    const QList<DeletedFile> deleted = listOf(r.deleted);
    for (qsizetype i = 0; i < deleted.size(); ++i) {
        QVariantMap n = node(QStringLiteral("deleted"), QStringLiteral("neutral"), int(i));
        // A deleted file has only its name: no location here and no target in targetOf().
        n[QStringLiteral("file")] = deleted[i].file;
        nodes << n;
    }
    const QList<UncertainFile> uncertain = listOf(r.uncertain);
    for (qsizetype i = 0; i < uncertain.size(); ++i) {
        QVariantMap n = node(QStringLiteral("uncertain"), QStringLiteral("uncertain"), int(i));
        n[QStringLiteral("file")] = uncertain[i].file;
        n[QStringLiteral("icon")] = fileIcon(uncertain[i].file);
        n[QStringLiteral("hint")] = uncertain[i].hint;
        nodes << n;
    }
    const QList<ListedFile> listed = shownListed();
    for (qsizetype i = 0; i < listed.size(); ++i) {
        QVariantMap n = node(QStringLiteral("listed"), QStringLiteral("neutral"), int(i));
        n[QStringLiteral("file")] = listed[i].file;
        n[QStringLiteral("icon")] = fileIcon(listed[i].file);
        nodes << n;
    }
    // Counted after duplicates are removed, as the rows are. Of 7 files 4 are shown, and the row
    // offers "Show 3 more".
    const qsizetype allListed = transcript::dedupedListed(r).value_or(QList<ListedFile>()).size();
    if (allListed > 4 && !m_listedExpanded) {
        QVariantMap n = node(QStringLiteral("showMore"), QStringLiteral("neutral"), -1);
        n[QStringLiteral("label")] = tr("Show %1 more").arg(allListed - 4);
        n[QStringLiteral("accessibleName")] = tr("Show all %1 referenced files").arg(allListed);
        nodes << n;
    }
    m_nodes = nodes;
    emit nodesChanged();
}

// Undoes the move at `index` along with the later moves that took the same file further. False
// when the request is refused or a step fails. If the message or its moves change on the way, the
// result of the last step is returned and the remaining steps are not run.
QCoro::Task<bool> TranscriptMessage::undo(int index)
{
    QPointer<TranscriptMessage> self(this);
    const QList<MovedFile> list = moves();
    if (index < 0 || index >= list.size() || m_moveStates[index].undoing || m_undoingAll || isMoveUndone(index))
        co_return false;
    const QList<int> chain = chainFrom(index);
    const QUuid messageId = m_message.id;
    const std::shared_ptr<ChatMoveUndo> undoer = m_undo;
    // The whole chain is marked before the first await, so a second Undo on any of its rows is
    // refused while this one runs.
    for (int k : chain)
        m_moveStates[k].undoing = true;
    rebuildNodes();
    bool ok = true;
    // Last link first: a file moved A to B to C has to return to B before it can return to A. The
    // loop stops at the first failure, since the earlier links cannot go back while the file is
    // still further along.
    for (qsizetype c = chain.size() - 1; c >= 0 && ok; --c) {
        const int k = chain[c];
        if (self->isMoveUndone(k))
            continue;
        // Without an undoer this stays false, and the move counts as failed.
        ok = false;
        if (undoer) {
            auto undoing = undoer->undoMove(list[k]);
            ok = co_await undoing;
        }
        // With another message or other moves, setMessage() has already replaced the states, and
        // `k` would point at the wrong one.
        if (!self || self->m_message.id != messageId || self->moves() != list)
            co_return ok;
        self->m_moveStates[k].undoing = false;
        if (ok)
            self->m_undoneKeys.insert(transcript::undoKey(list[k]));
        self->rebuildNodes();
    }
    // Links skipped or never reached still say undoing, and are cleared here. The failure is shown
    // on the row that was asked for, even when a later link was the one that did not go back.
    for (int k : chain) {
        MoveState &state = self->m_moveStates[k];
        state.undoing = false;
        state.failed = !self->isMoveUndone(k) && k == index;
    }
    self->rebuildNodes();
    co_return ok;
}

// Undoes every move not yet undone. m_undoingAll is set before the first await and keeps out a
// second run as well as the undo of single rows.
QCoro::Task<void> TranscriptMessage::undoAll()
{
    QPointer<TranscriptMessage> self(this);
    if (m_undoingAll)
        co_return;
    const QList<MovedFile> list = moves();
    const QUuid messageId = m_message.id;
    const std::shared_ptr<ChatMoveUndo> undoer = m_undo;
    m_undoingAll = true;
    rebuildNodes();
    // From last to first, so that chained moves unwind in the right order without chainFrom().
    // Unlike undo(), the loop goes on after a failure, because the remaining moves may concern
    // other files.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QString key = transcript::undoKey(list[i]);
        // Undone already: through its own row, a chain undone from an
        // earlier row, or elsewhere.
        if (self->isMoveUndone(int(i)))
            continue;
        bool ok = false;
        if (undoer) {
            auto undoing = undoer->undoMove(list[i]);
            ok = co_await undoing;
        }
        // m_undoingAll needs no reset on this way out: setMessage() cleared it when it took the
        // new message.
        if (!self || self->m_message.id != messageId)
            co_return;
        // A move that did not go back shows as failed (its row offers a
        // retry), as its own Undo would.
        if (i < self->m_moveStates.size())
            self->m_moveStates[i].failed = !ok;
        if (ok)
            self->m_undoneKeys.insert(key);
        self->rebuildNodes();
    }
    // Counted from the marks and not from the results of the loop, so moves that were skipped as
    // undone already do not count as failures.
    int failed = 0;
    for (qsizetype i = 0; i < list.size(); ++i)
        failed += self->isMoveUndone(int(i)) ? 0 : 1;
    self->m_undoAllFired = failed == 0;
    self->m_undoAllFailures = failed;
    self->m_undoingAll = false;
    self->rebuildNodes();
}

void TranscriptMessage::undoMove(int index)
{
    // The result is dropped; success or failure shows in the rebuilt nodes.
    auto task = undo(index);
    Q_UNUSED(task);
}

void TranscriptMessage::undoAllMoves()
{
    auto task = undoAll();
    Q_UNUSED(task);
}

void TranscriptMessage::showMoreListed()
{
    if (m_listedExpanded)
        return;
    // Stays expanded until setMessage() takes a message with another id.
    m_listedExpanded = true;
    rebuildNodes();
}

// The path a row stands for, or empty when the kind has none, the index is out of range or the
// file cannot be resolved. Uncertain and listed files are resolved on each call, not when the rows
// are built.
QString TranscriptMessage::targetOf(const QString &kind, int index) const
{
    if (!m_message.structured || index < 0)
        return {};
    const QuimoResponse &r = *m_message.structured;
    if (kind == QStringLiteral("moved")) {
        const QList<MovedFile> list = moves();
        return index < list.size() ? transcript::movedLocation(list[index], isMoveUndone(index)) : QString();
    }
    if (kind == QStringLiteral("renamed")) {
        const QList<RenamedFile> list = listOf(r.renamed);
        return index < list.size() ? transcript::renamedTarget(list[index]).value_or(QString()) : QString();
    }
    if (kind == QStringLiteral("created")) {
        const QList<CreatedItem> list = listOf(r.created);
        // Cleaned of "." and ".." parts, so the access check in reveal() and the file manager get
        // the plain path.
        return index < list.size() ? QDir::cleanPath(list[index].pathOnDisk()) : QString();
    }
    if (kind == QStringLiteral("uncertain")) {
        const QList<UncertainFile> list = listOf(r.uncertain);
        return index < list.size() ? transcript::resolveByName(list[index].file).value_or(QString()) : QString();
    }
    if (kind == QStringLiteral("listed")) {
        const QList<ListedFile> list = shownListed();
        return index < list.size() ? transcript::resolveListed(list[index]).value_or(QString()) : QString();
    }
    return {};
}

// Announces the file name of a row. Created and deleted rows have no name to give here and do
// nothing.
void TranscriptMessage::reference(const QString &kind, int index)
{
    if (!m_message.structured || index < 0)
        return;
    const QuimoResponse &r = *m_message.structured;
    QString name;
    if (kind == QStringLiteral("moved") && index < moves().size())
        name = moves()[index].file;
    else if (kind == QStringLiteral("renamed") && index < listOf(r.renamed).size())
        name = listOf(r.renamed)[index].to;
    else if (kind == QStringLiteral("uncertain") && index < listOf(r.uncertain).size())
        name = listOf(r.uncertain)[index].file;
    else if (kind == QStringLiteral("listed") && index < shownListed().size())
        name = shownListed()[index].file;
    // Null means that no branch matched, whereas a name found in the answer counts even if it is
    // empty.
    if (!name.isNull())
        emit referenceRequested(name);
}

// The name for a log line when a row has no target. Callers pass only uncertain or listed, and
// whatever is not uncertain is looked up among the listed files.
QString TranscriptMessage::nameOf(const QString &kind, int index) const
{
    if (!m_message.structured || index < 0)
        return {};
    if (kind == QStringLiteral("uncertain")) {
        const QList<UncertainFile> list = listOf(m_message.structured->uncertain);
        return index < list.size() ? list[index].file : QString();
    }
    const QList<ListedFile> list = shownListed();
    return index < list.size() ? list[index].file : QString();
}

// Acts on moved, uncertain and listed rows; other kinds are ignored.
void TranscriptMessage::open(const QString &kind, int index)
{
    const QString target = targetOf(kind, index);
    if (kind == QStringLiteral("moved")) {
        FileRevealer::openSafely(target, QStringLiteral("ChatView.openMove"));
    } else if (kind == QStringLiteral("uncertain") || kind == QStringLiteral("listed")) {
        const bool uncertain = kind == QStringLiteral("uncertain");
        const QString action = uncertain ? QStringLiteral("openUncertain") : QStringLiteral("openListed");
        // With nothing resolved there is no path to open, so only the name the answer gave is
        // logged.
        if (target.isEmpty())
            Log::info(kLog, QStringLiteral("%1%2 — could not resolve %3")
                                .arg(action, uncertain ? QString() : QStringLiteral(" FAILED"), nameOf(kind, index)));
        else
            FileRevealer::openSafely(target, QStringLiteral("ChatView.") + action);
    }
}

void TranscriptMessage::reveal(const QString &kind, int index)
{
    const QString target = targetOf(kind, index);
    if (kind == QStringLiteral("moved")) {
        FileRevealer::revealSafely(target, QStringLiteral("ChatView.revealMove"));
    } else if (kind == QStringLiteral("renamed")) {
        if (!target.isEmpty())
            FileRevealer::revealSafely(target, QStringLiteral("ChatView.revealRenamed"));
    } else if (kind == QStringLiteral("created")) {
        // This branch hands the path straight to the file manager, so it asks the access policy
        // itself; the other branches go through revealSafely().
        if (FileAccessPolicy::allows(target, ToolExecutor::loadApprovedExpandedPaths()))
            FileRevealer::revealInFileManagerAndActivate(target);
        else
            Log::info(kLog, QStringLiteral("BLOCKED revealCreated — path outside approved folders"));
    } else if (kind == QStringLiteral("uncertain") || kind == QStringLiteral("listed")) {
        const bool uncertain = kind == QStringLiteral("uncertain");
        const QString action = uncertain ? QStringLiteral("revealUncertain") : QStringLiteral("revealListed");
        if (target.isEmpty())
            Log::info(kLog, QStringLiteral("%1%2 — could not resolve %3")
                                .arg(action, uncertain ? QString() : QStringLiteral(" FAILED"), nameOf(kind, index)));
        else
            FileRevealer::revealSafely(target, QStringLiteral("ChatView.") + action);
    }
}

// The row's file if it may be handed out, else empty; the checks are those of attachmentFile().
QString TranscriptMessage::fileFor(const QString &kind, int index) const
{
    return attachmentFile(targetOf(kind, index));
}

// Gives the path back unchanged when it is absolute and inside the approved folders, and an empty
// text otherwise. The approved folders are asked for on each call.
QString TranscriptMessage::attachmentFile(const QString &path) const
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    return FileAccessPolicy::allows(path, ToolExecutor::loadApprovedExpandedPaths()) ? path : QString();
}

void TranscriptMessage::revealAttachment(const QString &path)
{
    // The stored path as it stands: a chip of a sent message checks nothing.
    FileRevealer::revealInFileManagerAndActivate(path);
}

void TranscriptMessage::suggest(int index)
{
    // The index counts in the list as offered now, so a choice that arrives after the chips were
    // withdrawn finds nothing and is ignored.
    const QVariantList list = chips();
    if (index >= 0 && index < list.size())
        emit suggestionChosen(list[index].toMap().value(QStringLiteral("prompt")).toString());
}

QString TranscriptMessage::tooltipPath(const QString &path) const
{
    return transcript::abbreviateHome(path);
}

QString TranscriptMessage::fileIcon(const QString &name) const
{
    static const QMimeDatabase db;
    // Matched by the name's extension alone, so the file need not exist and is not read.
    // "report.pdf" gives an address ending in application/pdf; an unknown extension gets the
    // general application/octet-stream.
    return QStringLiteral("image://fileicon/") + db.mimeTypeForFile(transcript::lastPathPart(name), QMimeDatabase::MatchExtension).name();
}

} // namespace quimo

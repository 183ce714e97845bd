/*
 * Asks a remote service for a thread's title, and for a summary that lets a long conversation go
 * on in a fresh thread. Both are coroutines that send content only while the content-access epoch
 * and snapshot match the ones it was gathered under. The engine may be destroyed or its thread
 * changed during the wait, so both check again before they touch any state. Title results are
 * stored in the record through commitRecord; a summary ends the current thread and becomes the
 * seed context of the next.
 */
#include "ChatEngine.h"
#include "chat/ChatEngineLog.h"

#include "core/Log.h"
#include "files/ContentAccessEpoch.h"
#include "model/GraphemeText.h"

#include <set>

namespace quimo::chat {
namespace {

constexpr qsizetype kTranscriptBudget = 24000;

} // namespace

// Turns the service's text into one short line; the result may be empty, which the caller treats
// as a failure. Two caps apply, 60 characters as GraphemeText counts them and 240 UTF-16 units,
// because one visible character can take many units. Only the first 1920 units are looked at, so a
// huge answer costs little.
QString ChatEngine::cleanedServiceTitle(const QString &title)
{
    constexpr qsizetype kCharacters = 60;
    constexpr qsizetype kUnits = 240;
    QString line;
    line.reserve(std::min<qsizetype>(title.size(), kUnits * 2));
    bool blank = false;
    for (const uint scalar : title.left(kUnits * 8).toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        // Joiners stay (they make emoji); every other format character goes,
        // the direction overrides and isolates among them.
        if (category == QChar::Other_Format && scalar != 0x200D)
            continue;
        const bool space = category == QChar::Other_Control || category == QChar::Separator_Line
                           || category == QChar::Separator_Paragraph || QChar::isSpace(scalar);
        if (space) {
            // A blank is only noted here and written before the next visible character, which
            // joins runs and drops those at either end: "  A\n\tB " becomes "A B". While the line
            // is empty, nothing is noted.
            blank = !line.isEmpty();
            continue;
        }
        if (blank)
            line += QLatin1Char(' ');
        blank = false;
        line += QString::fromUcs4(reinterpret_cast<const char32_t *>(&scalar), 1);
        if (line.size() > kUnits * 2)
            break;
    }
    QString capped = GraphemeText::prefix(line, kCharacters);
    if (capped.size() > kUnits) {
        capped.truncate(kUnits);
        // The cut can fall inside a surrogate pair: one at units 239 and 240 loses its second
        // half. Dropping the first half too leaves 239 valid units.
        if (capped.back().isHighSurrogate())
            capped.chop(1);
    }
    return GraphemeText::trimmed(capped);
}

// Prefers the open thread in memory to its file on disk. Either way the caller gets a copy, so a
// change counts only once it is passed to commitRecord.
std::optional<ThreadRecord> ChatEngine::findRecord(const QUuid &id)
{
    if (m_currentThread && m_currentThread->id == id)
        return m_currentThread;
    return m_store.loadThread(id);
}

// The caller passes the snapshot and epoch the content was gathered under; if either is missing or
// no longer current, nothing is sent. A title already generated or failed is final. A record still
// marked as requested may be asked for again, as long as no call for it is in flight.
void ChatEngine::requestModelTitle(const QUuid &id, const std::optional<FileContentSnapshot> &snapshot,
                                   const std::optional<quint64> &epoch)
{
    if (!snapshot || !epoch)
        return;
    if (*epoch != ContentAccessEpoch::current() || !(*snapshot == FileContentSnapshot::current()))
        return;
    if (m_titleCallsInFlight.contains(id))
        return;
    auto record = findRecord(id);
    if (!record || record->titleState == ThreadTitleState::generated || record->titleState == ThreadTitleState::failed)
        return;
    const agent::ChatMessage *user = nullptr;
    const agent::ChatMessage *assistant = nullptr;
    // The title is drawn from the first user message and the first assistant message, wherever
    // they stand; until both exist there is no request.
    for (const auto &m : record->messages) {
        if (!user && m.role == agent::ChatRole::user)
            user = &m;
        if (!assistant && m.role == agent::ChatRole::assistant)
            assistant = &m;
    }
    if (!user || !assistant)
        return;
    const QString userText = user->content;
    const QString assistantText = assistant->content;
    record->titleState = ThreadTitleState::requested;
    commitRecord(*record);
    // Has to come before the call: a QCoro task starts running at once, and its early exit removes
    // the id. Inserted afterwards, the id could stay in the set and block further requests for
    // this thread.
    m_titleCallsInFlight.insert(id);
    runTitleRequest(QPointer<ChatEngine>(this), id, *snapshot, *epoch, userText, assistantText);
}

// The parameters are taken by value because the coroutine outlives the caller's variables. The
// engine is reached only through self, which turns null when the engine is destroyed.
QCoro::Task<void> ChatEngine::runTitleRequest(QPointer<ChatEngine> self, QUuid id, FileContentSnapshot snapshot,
                                              quint64 epoch, QString userMessage, QString assistantReply)
{
    if (epoch != ContentAccessEpoch::current() || !(snapshot == FileContentSnapshot::current())) {
        if (self)
            self->m_titleCallsInFlight.remove(id);
        co_return;
    }
    const auto answer = co_await ProxyClient::generateThreadTitle(userMessage, assistantReply);
    if (!self)
        co_return;
    self->m_titleCallsInFlight.remove(id);
    if (!answer)
        Log::info(kChatEngineLog, QStringLiteral("thread title call FAILED (heuristic title stands): %1").arg(answer.error().description()));
    // Fetched again after the wait, since the thread may have gained messages meanwhile;
    // committing a copy from before the call would undo them.
    auto record = self->findRecord(id);
    if (!record)
        co_return;
    if (answer) {
        const QString title = cleanedServiceTitle(answer->title);
        // A title with nothing left after cleaning counts as failed, and the record keeps the
        // title it had.
        if (title.isEmpty()) {
            record->titleState = ThreadTitleState::failed;
        } else {
            record->title = title;
            record->titleState = ThreadTitleState::generated;
        }
    } else {
        record->titleState = ThreadTitleState::failed;
    }
    self->commitRecord(*record);
}

// Returns the summary, or nothing when it refuses or fails; in those cases the current thread
// stays as it is. The old thread is let go only after the answer has arrived and passed all
// checks.
QCoro::Task<std::optional<QString>> ChatEngine::summarizeAndContinue()
{
    if (inFlight())
        co_return std::nullopt;
    if (!m_currentThread || m_messages.isEmpty())
        co_return std::nullopt;
    // The transcript is the conversation's content: it goes out only under
    // the content-access settings it was gathered under, the same gate a
    // turn applies to its history.
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    const quint64 epoch = ContentAccessEpoch::current();
    if ((m_lastFileContentSnapshot && !(*m_lastFileContentSnapshot == snapshot)) || m_historyEpoch != epoch) {
        Log::info(kChatEngineLog, QStringLiteral("summarizeAndContinue REFUSED — privacy boundary changed (epoch %1 → %2)")
                            .arg(m_historyEpoch)
                            .arg(epoch));
        co_return std::nullopt;
    }
    const QUuid threadId = m_currentThread->id;
    // Every later return has to switch this off again, except the one where the engine no longer
    // exists.
    setSummarizing(true);
    QPointer<ChatEngine> self(this);
    const QString transcript = compileHandoffTranscript(m_messages);
    const auto answer = co_await ProxyClient::generateThreadHandoff(transcript);
    if (!self)
        co_return std::nullopt;
    if (!answer) {
        Log::info(kChatEngineLog, QStringLiteral("summarizeAndContinue FAILED: %1").arg(answer.error().description()));
        setSummarizing(false);
        co_return std::nullopt;
    }
    const QString summary = GraphemeText::trimmed(answer->handoff);
    if (summary.isEmpty()) {
        Log::info(kChatEngineLog, QStringLiteral("summarizeAndContinue got EMPTY handoff — thread unchanged"));
        setSummarizing(false);
        co_return std::nullopt;
    }
    // The summary describes the thread it was made from. If another one is open now, or a load is
    // under way, committing would close the wrong thread.
    if (m_isLoading || !m_currentThread || m_currentThread->id != threadId) {
        Log::info(kChatEngineLog, QStringLiteral("summarizeAndContinue commit REFUSED — thread changed during handoff call"));
        setSummarizing(false);
        co_return std::nullopt;
    }
    if (ContentAccessEpoch::current() != epoch || !(FileContentSnapshot::current() == snapshot)) {
        Log::info(kChatEngineLog, QStringLiteral("summarizeAndContinue commit REFUSED — privacy boundary changed during handoff call"));
        setSummarizing(false);
        co_return std::nullopt;
    }
    Log::info(kChatEngineLog, QStringLiteral("summarize rollover EXECUTING"));
    // The order matters: the thread is saved while m_currentThread still holds it, and only then
    // are it and the stored pointer dropped. The seed is set after the session reset, so whatever
    // the reset clears cannot take it along.
    persistCurrentThread();
    m_currentThread.reset();
    m_store.clearCurrentPointer(QStringLiteral("summarizeAndContinue"));
    resetInMemorySession();
    m_pendingSeedContext = summary;
    setSummarizing(false);
    co_return summary;
}

// Writes one entry per message; any role but the assistant's is labelled as the user. File
// operations are added to the assistant's entries as facts, so the summary can draw on them even
// when the message text leaves them out.
QString ChatEngine::compileHandoffTranscript(const QList<agent::ChatMessage> &messages)
{
    QStringList entries;
    for (const auto &m : messages) {
        if (m.role != agent::ChatRole::assistant) {
            entries << QStringLiteral("User: ") + m.content;
            continue;
        }
        QString entry = QStringLiteral("Quimo: ") + m.content;
        if (m.structured) {
            QStringList facts;
            const auto moved = m.structured->moved.value_or(QList<MovedFile>());
            if (!moved.isEmpty()) {
                // The set removes repeats and sorts: three files moved to /b, /a and /b read
                // "moved 3 file(s) to /a, /b".
                std::set<QString> folders;
                for (const auto &f : moved)
                    folders.insert(f.to);
                facts << QStringLiteral("moved %1 file(s) to %2")
                             .arg(moved.size())
                             .arg(QStringList(folders.begin(), folders.end()).join(QStringLiteral(", ")));
            }
            const auto renamed = m.structured->renamed.value_or(QList<RenamedFile>());
            if (!renamed.isEmpty())
                facts << QStringLiteral("renamed %1 file(s)").arg(renamed.size());
            const auto created = m.structured->created.value_or(QList<CreatedItem>());
            if (!created.isEmpty()) {
                QStringList paths;
                for (const auto &c : created)
                    paths << c.path;
                facts << QStringLiteral("created ") + paths.join(QStringLiteral(", "));
            }
            if (!facts.isEmpty())
                entry += QStringLiteral("\n  [completed: ") + facts.join(QStringLiteral(" \u00B7 ")) + QLatin1Char(']');
        }
        entries << entry;
    }
    const QString whole = entries.join(QLatin1Char('\n'));
    if (GraphemeText::length(whole) <= kTranscriptBudget)
        return whole;
    const qsizetype headCount = std::min<qsizetype>(2, entries.size());
    const QString head = entries.mid(0, headCount).join(QLatin1Char('\n'));
    // The first two entries stay whole, whatever their length, and the rest is filled from the
    // newest backwards. With a head of 1000 the budget is 24000 - 1000 - 16 = 22984; a last entry
    // of 20000 leaves 2983, one being counted for the newline.
    qsizetype budget = kTranscriptBudget - GraphemeText::length(head) - 16;
    QStringList taken;
    for (qsizetype i = entries.size() - 1; i >= headCount; --i) {
        const qsizetype length = GraphemeText::length(entries[i]);
        // Stops at the first entry that does not fit, even if an older one would, so the kept
        // turns form an unbroken run up to the end.
        if (length > budget)
            break;
        budget -= length + 1;
        taken.prepend(entries[i]);
    }
    return head + QStringLiteral("\n[…older turns trimmed…]\n") + taken.join(QLatin1Char('\n'));
}

} // namespace quimo::chat

/*
 * Prepares the text and JSON around a tool-using chat turn: the state read from a request, the
 * paths a listing shows, the budget note, the items that carry an image, and the history entry.
 * Request wording and listing formats are interpreted by functions the caller passes in; without
 * one the result is a default state or an empty list. An image travels from the tool answer's
 * attachment object, through the snapshot and folder checks, to a bounded read, and ends as a
 * base64 data URL in a user message. The code holds no state of its own between calls.
 */
#include "TurnState.h"

#include "core/AppPaths.h"
#include "files/FileAccessPolicy.h"
#include "tools/ToolExecutor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <set>

namespace quimo::agent {

// Without a reader or a query the defaults stand: intent "other" and no optionals, for which
// stateCard gives an empty card. The listed paths and move attempts start empty either way.
ChatTurnState ChatTurnState::initial(const QString &query, const std::function<Reading(const QString &)> &read)
{
    ChatTurnState state;
    if (!read || query.isEmpty())
        return state;
    // The reading replaces the default intent too, so a reader must say "other" itself when the
    // words settle nothing. An empty intent would pass the test in stateCard and give a bare
    // "INTENT: " line.
    Reading reading = read(query);
    state.subTargets = std::move(reading.subTargets);
    state.intent = std::move(reading.intent);
    state.dateMap = std::move(reading.dateMap);
    state.explicitDestination = std::move(reading.explicitDestination);
    return state;
}

QString ChatTurnState::stateCard() const
{
    QStringList lines;
    if (intent != QLatin1String("other"))
        lines << QStringLiteral("INTENT: ") + intent;
    if (explicitDestination)
        lines << QStringLiteral("NAMED DESTINATION: ") + *explicitDestination;
    if (dateMap)
        lines << QStringLiteral("DATE MAP: ") + *dateMap;
    // The heading is added only once a line exists, so callers can test for an empty card. Intent
    // "move" with destination "Taxes" gives "[Turn state]", "INTENT: move" and "NAMED DESTINATION:
    // Taxes" on three lines.
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("[Turn state]\n") + lines.join(QLatin1Char('\n'));
}

namespace TurnState {

QStringList parseToolOutcome(const QString &toolName, const QString &output, const ListingReader &readListing)
{
    // An error answer is known by its very first characters, so this test depends on the tool
    // writing the "error" key first with no space before it.
    if (toolName != QLatin1String("list_folder") || output.startsWith(QStringLiteral("{\"error\"")) || !readListing)
        return {};
    const auto listing = readListing(output);
    if (!listing || listing->path.isEmpty())
        return {};
    QStringList paths = {listing->path};
    // The root folder already ends in a slash and must not get a second one: "/" with subfolder
    // "b" gives "/b", while "/data" gives "/data/b".
    const QString prefix = listing->path.endsWith(QLatin1Char('/')) ? listing->path : listing->path + QLatin1Char('/');
    for (const QString &sub : listing->subfolders)
        paths << prefix + sub;
    return paths;
}

QString toolBudgetWarning(int nextTurn, int maxTurns, bool allowContinuation)
{
    // The caller decides when the budget is near; this only picks the wording. With a maximum of
    // 10, turn 9 gets the warning, and turn 10 or anything above it gets the final-turn text.
    QString text = nextTurn < maxTurns
                       ? QStringLiteral("[TOOL BUDGET WARNING]\nYou are entering turn %1 of %2. You are near the tool "
                                        "budget. Narrow the search and call `respond` as soon as you have enough information.")
                             .arg(nextTurn)
                             .arg(maxTurns)
                       : QStringLiteral("[TOOL BUDGET FINAL TURN]\nYou are entering turn %1 of %2. This is the final tool "
                                        "turn. Call `respond` with the best accurate answer as soon as you have enough "
                                        "information. Use another tool only if it is absolutely necessary to avoid a wrong answer.")
                             .arg(nextTurn)
                             .arg(maxTurns);
    if (allowContinuation)
        text += QStringLiteral(
            "\n\nIf you are MID-OPERATION — moves, renames, or batch organization in progress or imminent — call "
            "`respond` with needs_continuation=true and a voice line inviting the user to continue in chat (the "
            "conversation resumes there with full memory). If you are SEARCHING and haven't found it, respond honestly "
            "WITHOUT needs_continuation — a failed search never continues.");
    return text;
}

namespace {

// The image named by a read_file answer is read again here, later than the
// tool's own checks: it must still pass them (content reading on, inside the
// approved folders, not kept from reading) and is read from the file the gate
// held, through its held folder, a regular file no larger than the tool's
// image limit: the path is not looked up again.
std::optional<QByteArray> readAttachedImage(const QString &path, const FileContentSnapshot &snapshot)
{
    // A negative folder descriptor must be refused before fstatat, because AT_FDCWD is itself
    // negative and would make the name resolve against the working directory.
    const auto checked = path.isEmpty() ? std::nullopt : ToolExecutor::approvedArgument(path);
    if (!checked || !snapshot.canReadContent(*checked) || checked->heldFolder() < 0)
        return std::nullopt;
    // A link put in the image's place is not followed.
    struct stat st {};
    if (::fstatat(checked->heldFolder(), checked->heldName().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
        return std::nullopt;
    const auto opened = checked->openFile(&st);
    if (!opened)
        return std::nullopt;
    const int fd = opened->get();
    std::optional<QByteArray> bytes;
    // The size is bounded before the buffer is allocated. An empty file is refused, and one of
    // exactly kAttachedImageLimit bytes is accepted.
    if (st.st_size >= 1 && st.st_size <= kAttachedImageLimit) {
        QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // One read may return fewer bytes than asked for, so the loop goes on from where it
        // stopped and retries after a signal. End of file or another error leaves done short of
        // the size, which the test below rejects.
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // A file that grew or shrank meanwhile is not the file that was checked.
        char extra = 0;
        // Only a zero return from the extra read proves the end of the file. If 1000 bytes were
        // expected and 1001 are there, the buffer fills but the extra read returns 1, so the image
        // is refused.
        if (done == data.size() && ::read(fd, &extra, 1) == 0)
            bytes = std::move(data);
    }
    return bytes;
}

// The "attachment" object of a tool answer, if it has one.
std::optional<json> attachmentOf(const QString &output)
{
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object, so plain-text answers end at the next test instead of throwing.
    const json root = json::parse(output.toStdString(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const auto attachment = root.find("attachment");
    if (attachment == root.end() || !attachment->is_object())
        return std::nullopt;
    return *attachment;
}

} // namespace

// Gives either nothing or exactly one user message. An image that cannot be read still produces a
// message, so that the model learns of the failure and does not wait for content.
std::vector<json> readFileAttachmentItems(const QString &output, const FileContentSnapshot &snapshot)
{
    const auto attachment = attachmentOf(output);
    if (!attachment)
        return {};
    // A field of the wrong JSON type counts as absent, so the fallbacks below cover both cases and
    // get never throws on a mismatch.
    auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = attachment->find(key);
        if (it == attachment->end() || !it->is_string())
            return std::nullopt;
        return fromStd(it->get<std::string>());
    };
    const auto kind = text("kind");
    // An empty optional compares unequal to any string, so an attachment without a kind leaves
    // here too.
    if (kind != QStringLiteral("image"))
        return {};
    const QString path = text("path").value_or(QString());
    QString display = text("display_path").value_or(QString());
    // Only an absent display path is derived from the real one; an empty string that was given is
    // kept. With home "/home/a", "/home/a/b.png" becomes "~/b.png". The check for an empty home
    // matters because replacing an empty text would insert "~" between all the characters.
    if (!text("display_path")) {
        display = path;
        const QString home = AppPaths::home();
        if (!home.isEmpty())
            display.replace(home, QStringLiteral("~"));
    }
    const QString question = text("question").value_or(QStringLiteral("Read this file and continue."));
    const QString reason = text("reason").value_or(QStringLiteral("Filename and metadata were not enough."));
    const QString explanation = QStringLiteral("read_file attached ") + display + QStringLiteral(".\nWhy it was read: ") +
                                reason + QStringLiteral("\nWhat to inspect: ") + question +
                                QStringLiteral("\nUse the attached content directly, then continue the same task. Do not mention backend details.");
    const QString mime = text("mime_type").value_or(QStringLiteral("image/png"));
    const auto bytes = readAttachedImage(path, snapshot);
    if (!bytes)
        return {json{{"type", "message"},
                     {"role", "user"},
                     {"content", "The image attachment could not be loaded locally. Use metadata or ask the user for the missing detail."}}};
    return {json{{"type", "message"},
                 {"role", "user"},
                 {"content", json::array({json{{"type", "input_text"}, {"text", toStd(explanation)}},
                                          json{{"type", "input_image"},
                                               {"image_url", "data:" + toStd(mime) + ";base64," + bytes->toBase64().toStdString()},
                                               {"detail", "high"}}})}}};
}

QString compactAssistantHistoryEntry(const ToolChatResult &result)
{
    QStringList parts;
    const QuimoResponse &s = result.structured;
    if (s.moved && !s.moved->isEmpty()) {
        // The set names each destination once, in sorted order, while the count below is of files:
        // moves to B, A and B read "moved 3 file(s) to A, B".
        std::set<QString> destinations;
        for (const MovedFile &m : *s.moved)
            destinations.insert(m.to);
        parts << QStringLiteral("moved %1 file(s) to ").arg(s.moved->size()) +
                     QStringList(destinations.begin(), destinations.end()).join(QStringLiteral(", "));
    }
    if (s.renamed && !s.renamed->isEmpty())
        parts << QStringLiteral("renamed %1 file(s)").arg(s.renamed->size());
    if (s.created && !s.created->isEmpty()) {
        QStringList paths;
        for (const CreatedItem &c : *s.created)
            paths << c.path;
        parts << QStringLiteral("created ") + paths.join(QStringLiteral(", "));
    }
    // With no work to report the reply is stored unchanged, without an empty "[completed: ]" line.
    if (parts.isEmpty())
        return result.reply;
    return result.reply + QStringLiteral("\n[completed: ") + parts.join(QStringLiteral(" · ")) + QLatin1Char(']');
}

QStringList readFileAttachmentIds(const QString &output)
{
    const auto attachment = attachmentOf(output);
    if (!attachment)
        return {};
    const auto id = attachment->find("attachment_id");
    // The type test must come before get, which throws on a value that is not a string. The
    // attachment's kind is not looked at, so identifiers are returned for attachments other than
    // images too.
    if (id == attachment->end() || !id->is_string() || id->get<std::string>().empty())
        return {};
    return {fromStd(id->get<std::string>())};
}

} // namespace TurnState

} // namespace quimo::agent

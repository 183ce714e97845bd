#include "DurableMove.h"

#include "RuleHooks.h"

#include "core/FileName.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/ContentAccessEpoch.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"
#include "tools/SortPlan.h"
#include "tools/ToolExecutor.h"
#include "tools/ToolJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quimo::agent {
namespace {

bool identityMatches(const ChatFileMove &move, const SourceIdentity &expected)
{
    return move.device == expected.device && move.inode == expected.inode && move.sourceSize == expected.size &&
           move.modifiedAt == expected.modifiedAt;
}

// The names in a folder, opened without following a link.
QStringList entryNames(const QString &folder)
{
    QStringList names;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Why the journal could not write a move's record, as a person reads it.
QString whyNotRecorded(const ChatMoveJournalError &error)
{
    return error.storeError ? error.storeError->whyNotWritten() : DataStoreError().whyNotWritten();
}

} // namespace

struct DurableMove::Journal {
    std::mutex mutex;
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<ModelContext> context;
};

DurableMove::DurableMove(std::shared_ptr<const ProjectToolContainer> container,
                         std::shared_ptr<const AccountSource> account)
    : m_container(std::move(container))
    , m_account(account ? std::move(account) : std::make_shared<const AccountSource>())
    , m_journal(std::make_shared<Journal>())
{
}

template <typename F>
auto DurableMove::withJournal(const std::shared_ptr<ModelContainer> &container, F call) const
{
    std::lock_guard lock(m_journal->mutex);
    using R = decltype(call(std::declval<ChatMoveJournalCore &>()));
    if (m_journal->container != container || !m_journal->context) {
        m_journal->context.reset();
        m_journal->container = container;
        auto context = ModelContext::create(*container);
        if (!context)
            return R(std::unexpected(ChatMoveJournalError::fromStore(context.error())));
        m_journal->context = std::move(*context);
    }
    ChatMoveJournalCore journal(*m_journal->context);
    return call(journal);
}

QString DurableMove::successSentinel()
{
    // The command tool's own, so that whoever reads a command's output knows a move by it.
    return ToolExecutor::mvSuccessSentinel();
}

QString DurableMove::successLine(const QString &destination)
{
    return successSentinel() + QStringLiteral(" Moved successfully to ") + destination +
           QStringLiteral(". Continue the remaining requested work; report only actual results.");
}

QString DurableMove::errorObject(const QString &message)
{
    try {
        return fromStd(json{{"error", toStd(message)}}.dump());
    } catch (const json::exception &) {
        return QStringLiteral("{}");
    }
}

QString DurableMove::renamingOffMessage()
{
    return QStringLiteral("Move refused: renaming is off, so the file keeps its name unless a project's naming rule or the "
                          "user asks for another. Move it under its own name.");
}

QString DurableMove::cancellationMessage()
{
    return QStringLiteral("Move cancelled: the request is no longer current.");
}

QString DurableMove::notRecordedMessage(const QString &why, bool movedBefore, const QString &stopped)
{
    if (movedBefore)
        return QStringLiteral("Quimo couldn't record a move, so %1 stopped: %2. Undo puts the moved files back.").arg(stopped, why);
    return QStringLiteral("Quimo couldn't record this move, so nothing was moved: %1.").arg(why);
}

QString DurableMove::notRecordedAnswer(const QString &why)
{
    return errorObject(QStringLiteral("Move not made: Quimo couldn't write its History record (%1), so the file stays where it "
                                      "was. No other file can be moved in this request; tell the user why.")
                           .arg(why));
}

QString DurableMove::refusedAfterNotRecordedAnswer(const QString &why)
{
    return errorObject(QStringLiteral("Move not made: an earlier move's History record couldn't be written (%1), so no file is "
                                      "moved for the rest of this request. Tell the user why; don't try other moves.")
                           .arg(why));
}

std::optional<QString> DurableMove::memberKey(const QString &path)
{
    return CanonicalPath::canonicalize(path);
}

RunMembers DurableMove::membersOf(const QStringList &paths)
{
    RunMembers members;
    for (const QString &path : paths) {
        const auto key = memberKey(path);
        if (!key)
            continue;
        MemberIdentity identity;
        if (const auto id = FileOps::captureIdentity(*key)) {
            identity.filesystemId = id->filesystemId;
            identity.inode = id->inode;
        }
        members.insert(*key, identity);
    }
    return members;
}

QString DurableMove::onDiskSpelling(const QString &path)
{
    const QString &expanded = path;
    if (FileOps::captureIdentity(expanded) || !expanded.startsWith(QLatin1Char('/')))
        return path;
    const qsizetype slash = expanded.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash == 0 ? QStringLiteral("/") : expanded.left(slash);
    const QString wanted = expanded.mid(slash + 1).normalized(QString::NormalizationForm_C);
    QStringList found;
    for (const QString &name : entryNames(folder))
        if (name != expanded.mid(slash + 1) && name.normalized(QString::NormalizationForm_C) == wanted)
            found << name;
    if (found.size() != 1)
        return path;
    return (slash == 0 ? QString() : folder) + QLatin1Char('/') + found.first();
}

std::optional<QString> DurableMove::fileNamed(const QString &named, const QStringList &files)
{
    for (const QString &file : files)
        if (named == FileName::oneLine(file) || named == FileName::oneLine(AppPaths::abbreviateWithTilde(file)))
            return file;
    return std::nullopt;
}

std::optional<ProjectSnapshot> DurableMove::projectFor(const QString &destination,
                                                       const std::vector<ProjectSnapshot> &projects)
{
    if (projects.empty())
        return std::nullopt;
    const auto target = CanonicalPath::canonicalize(destination);
    if (!target)
        return std::nullopt;
    const ProjectSnapshot *best = nullptr;
    qsizetype bestLength = -1;
    for (const ProjectSnapshot &project : projects) {
        const auto root = CanonicalPath::canonicalize(project.rootPath);
        if (!root || !CanonicalPath::isWithin(*target, *root))
            continue;
        if (root->size() > bestLength) {
            best = &project;
            bestLength = root->size();
        }
    }
    return best ? std::optional<ProjectSnapshot>(*best) : std::nullopt;
}

DurableMoveResult DurableMove::execute(const DurableMoveRequest &request, const CancellationToken &cancel,
                                       const std::function<void(const ChatFileMove &)> &onMoved) const
{
    auto refuse = [](const QString &message) { return DurableMoveResult{errorObject(message), std::nullopt, std::nullopt}; };
    auto accountStillCurrent = [&] {
        if (!request.expectedAccount)
            return true;
        const auto account = m_account->accountID();
        return account && *account == *request.expectedAccount;
    };
    auto stillWanted = [&] {
        if (cancel.isCancelled())
            return false;
        if (request.expectedEpoch && ContentAccessEpoch::current() != *request.expectedEpoch)
            return false;
        return accountStillCurrent();
    };

    if (request.requireExpectedIdentity && !request.expectedIdentity)
        return refuse(QStringLiteral("The selected file changed. Take a fresh look before sorting."));
    if (!accountStillCurrent())
        return refuse(QStringLiteral("Account changed before the move."));
    const auto container = m_container ? m_container->get() : nullptr;
    const auto sourceText = ToolJson::string(request.input, "source");
    const auto destinationText = ToolJson::string(request.input, "destination");
    if (!container || !sourceText || !destinationText)
        return refuse(QStringLiteral("Move unavailable: storage, source, and destination are required."));
    // The service's paths: "~" expanded once, here where they come in.
    // A file of the run is named as the request wrote it, escaped onto one
    // line: it is the member whose escaped form that is, and a destination
    // that keeps its escaped name keeps its real one.
    const std::optional<QString> member =
        request.members ? fileNamed(*sourceText, request.members->keys()) : std::nullopt;
    const QString source = member ? *member : AppPaths::expandTilde(*sourceText);
    QString destination = AppPaths::expandTilde(*destinationText);
    if (member) {
        const QString realName = QFileInfo(*member).fileName();
        const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0 && realName != FileName::oneLine(realName) && destination.mid(slash + 1) == FileName::oneLine(realName))
            destination = destination.left(slash + 1) + realName;
    }

    std::optional<ChatFileMove> prepared;
    auto fail = [&](const QString &message) {
        if (prepared)
            (void)withJournal(container, [&](ChatMoveJournalCore &j) { return j.refuseChatMove(prepared->id); });
        return refuse(message);
    };
    auto outsideRun = [&](const QString &path, std::optional<MemberIdentity> identity = std::nullopt) {
        if (!request.members)
            return false;
        const auto key = memberKey(path);
        if (!key || !request.members->contains(*key))
            return true;
        const MemberIdentity member = request.members->value(*key);
        return identity && member.inode != 0 && member != *identity;
    };
    const QString notMember = QStringLiteral("Move refused: that file is not one of the files of this request.");

    // Nothing is touched (not even the vault) for a request that is no longer
    // wanted or that names a file the run was not given.
    if (!stillWanted())
        return fail(cancellationMessage());
    const QString named = onDiskSpelling(source);
    std::optional<MemberIdentity> found;
    bool isFile = true;
    if (const auto id = FileOps::captureIdentity(named)) {
        found = MemberIdentity{id->filesystemId, id->inode};
        isFile = !id->isDirectory();
    }
    if (outsideRun(named, found))
        return fail(notMember);

    // A new name the move would give the item (it comes from the service)
    // passes the one rule of every road that renames; a name kept is not
    // judged. With renaming off, only a naming scheme of the folder it lands
    // in renames it.
    const QString cleanDestination = QDir::cleanPath(destination);
    const bool into = !request.expectedDestinationDirectory && QFileInfo(cleanDestination).isDir();
    const QString newName = QFileInfo(cleanDestination).fileName();
    const QString oldName = QFileInfo(QDir::cleanPath(named)).fileName();
    if (!into && newName != oldName) {
        if (const auto why = SortPlan::renameRefusal(newName, oldName, isFile))
            return fail(*why);
        if (request.renamesNeedNamingRule && !RuleHooks::namingRuleAt(QFileInfo(cleanDestination).path(), request.projects))
            return fail(renamingOffMessage());
    }

    const QStringList roots = ApprovedRoots::expandedPaths();
    auto move = ChatFileMove::prepare(named, destination, roots, request.expectedDestinationDirectory,
                                      request.earlierMoves);
    if (!move)
        return fail(move.error().localizedDescription());
    prepared = *move;
    if (m_stageHook && !m_stageHook(Stage::prepared, *prepared))
        return {};

    // The prepared source is the file as found on disk; it must still be a
    // member (a link or a swapped folder could have led elsewhere).
    if (outsideRun(prepared->source, MemberIdentity{prepared->device, prepared->inode}))
        return fail(notMember);
    if (request.expectedIdentity && !identityMatches(*prepared, *request.expectedIdentity))
        return fail(ChatFileMoveError::of(ChatFileMove::Failure::sourceChanged).localizedDescription());

    const auto project = projectFor(prepared->destination, request.projects);
    if (auto begun = withJournal(container, [&](ChatMoveJournalCore &j) { return j.beginChatMove(*prepared, project); });
        !begun) {
        // Rolled back: the cancel finds no row. A move without its record
        // is not made, and the caller is told why the record failed.
        Log::warning(QString(), QStringLiteral("Move not made: its record could not be written (%1)").arg(begun.error().description()));
        DurableMoveResult refused = fail(begun.error().description());
        refused.recordFailure = whyNotRecorded(begun.error());
        refused.output = notRecordedAnswer(*refused.recordFailure);
        return refused;
    }
    if (m_stageHook && !m_stageHook(Stage::journalled, *prepared))
        return {};

    // Checked again right before the rename: the settings may have changed
    // while the backup was made and the row written.
    if (!stillWanted())
        return fail(cancellationMessage());
    SelfWrites::expect(prepared->destination);
    // The roots loaded for the preparation serve again: the rename's own gate
    // test counts a root only while it is still anchored, so a folder whose
    // approval was withdrawn meanwhile no longer lets the rename through.
    if (auto performed = prepared->perform(roots); !performed) {
        SelfWrites::forget(prepared->destination);
        return fail(performed.error().localizedDescription());
    }
    if (m_stageHook && !m_stageHook(Stage::renamed, *prepared))
        return {};

    if (onMoved)
        onMoved(*prepared);
    if (!withJournal(container, [&](ChatMoveJournalCore &j) { return j.finishChatMove(prepared->id); }))
        Log::warning(QString(), QStringLiteral("Chat move landed; durable record awaits recovery"));
    return {successLine(prepared->destination), prepared, std::nullopt};
}

} // namespace quimo::agent

/*
 * Samples the loose files of one folder into a record that can be stored as JSON and read back,
 * then holds the tool calls of a sort against that record. Sampling keeps the name list and the
 * map of identities in step, and the scope copies what it needs from both when it is built, so
 * later changes to the record do not reach it. A call is first tested against the content access
 * epoch and the account the scope was given; then the tool's name picks the path rule. A move must
 * also find the file on disk with the identity it had when sampled.
 */
#include "FirstChatInventory.h"

#include "core/FileOps.h"
#include "core/KeychainWrapper.h"
#include "files/CanonicalPath.h"
#include "files/ChatFileMove.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quimo::chat {

namespace {

// Seconds between the Unix epoch and 1 January 2001 UTC, the reference of
// the stored "modified" values.
constexpr qint64 kReferenceOffset = 978307200;

QString errnoText(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// The name in code points of its composed form, for the sample's order.
QList<uint> sortKey(const QString &name)
{
    // Comparing UTF-16 units would put U+1F600, which starts with the unit 0xD83D, before U+FF21;
    // as code points 0x1F600 comes after 0xFF21. Composing first gives an accented letter the same
    // key whether the name stores it as one code point or two.
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

std::expected<FirstChatInventory, QString> FirstChatInventory::inspect(const QString &path, const QStringList &roots)
{
    const auto validated = ChatFileMove::validatedPath(path, roots);
    if (!validated)
        return std::unexpected(validated.error().localizedDescription());
    const QString root = *validated;
    const auto rootIdentity = FileOps::captureIdentity(root);
    if (!rootIdentity)
        return std::unexpected(errnoText(root, rootIdentity.error().code));
    if (!rootIdentity->isDirectory() || rootIdentity->isSymlink())
        return std::unexpected(errnoText(root, EACCES));
    // The directory stays open for the whole listing and each entry's identity is looked up
    // relative to this descriptor, so renaming the folder meanwhile does not lead the lookups
    // elsewhere.
    auto opened = FileOps::openDirectoryNoLinks(AT_FDCWD, root);
    if (!opened)
        return std::unexpected(errnoText(root, EACCES));
    // The listing reads its own descriptor; the held one names the entries.
    const int listFd = ::dup(opened->get());
    // On success fdopendir takes over listFd and closedir later closes it; on failure the
    // descriptor is still ours and is closed by hand. A failed dup gives -1 and skips the call.
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return std::unexpected(errnoText(root, EACCES));
    }

    FirstChatInventory out;
    out.path = root;
    QElapsedTimer clock;
    clock.start();
    int entries = 0;
    qint64 nameBytes = 0;
    std::optional<QString> failure;
    while (true) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end,
        // so errno is cleared before each read to tell the two apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                failure = errnoText(root, errno);
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == ".." || raw.startsWith('.'))
            continue; // hidden entries are not looked at
        // Visible entries count here before they are examined, so sub-folders and refused names
        // use up the limit too. Exactly 200 entries leave the sample unmarked; the 201st marks it.
        if (++entries > kEntryLimit || clock.elapsed() > kMilliseconds) {
            out.sampled = true;
            break;
        }
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw)
            continue; // a name that is not UTF-8 could not be named back
        const QString full = root + u'/' + name;
        if (!FileAccessPolicy::allows(full, roots))
            continue;
        // An entry whose identity cannot be read, for instance one deleted since readdir named it,
        // fails the whole inspection instead of being skipped.
        const auto identity = FileOps::captureIdentityAt(opened->get(), raw);
        if (!identity) {
            failure = errnoText(full, identity.error().code);
            break;
        }
        if (!identity->isRegularFile() || identity->isSymlink())
            continue;
        // The cost is the name's JSON form with its quotes and escapes: a.txt costs 7 bytes, a"b
        // costs 6.
        const qint64 cost = qint64(json(toStd(name)).dump().size());
        // A name that does not fit ends the sample, even if a shorter one would follow. It takes a
        // 26th eligible file to mark the sample, so a folder of exactly 25 counts as complete.
        if (nameBytes + cost > kNameBytes || out.files.size() >= kFileLimit) {
            out.sampled = true;
            break;
        }
        nameBytes += cost;
        out.identities.insert(full, agent::SourceIdentity{identity->filesystemId, identity->inode, identity->size,
                                                          Instant::fromNanoseconds(identity->modificationTimeNs)});
        out.files << name;
    }
    ::closedir(dir);
    if (failure)
        return std::unexpected(*failure);
    // The limits apply before the sort, so readdir's order decides which files are taken and the
    // sort only how they are listed. Names with equal keys keep the order they were read in.
    std::stable_sort(out.files.begin(), out.files.end(),
                     [](const QString &a, const QString &b) { return sortKey(a) < sortKey(b); });
    return out;
}

json FirstChatInventory::toJson() const
{
    json ids = json::object();
    for (auto it = identities.cbegin(); it != identities.cend(); ++it) {
        json id{{"device", it->device}, {"inode", it->inode}, {"size", it->size}};
        // Moves the value from the Unix epoch to the 2001 one: 978307201500000000 nanoseconds
        // become 1.5.
        if (it->modifiedAt)
            id["modified"] = double(it->modifiedAt->nanoseconds) / 1e9 - double(kReferenceOffset);
        ids[toStd(it.key())] = id;
    }
    json names = json::array();
    for (const QString &f : files)
        names.push_back(toStd(f));
    return json{{"path", toStd(path)}, {"files", names}, {"sampled", sampled}, {"identities", ids}};
}

std::optional<FirstChatInventory> FirstChatInventory::fromJson(const json &value)
{
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string() || !value.contains("files")
        || !value["files"].is_array() || !value.contains("sampled") || !value["sampled"].is_boolean()
        || !value.contains("identities") || !value["identities"].is_object())
        return std::nullopt;
    FirstChatInventory out;
    out.path = fromStd(value["path"].get<std::string>());
    out.sampled = value["sampled"].get<bool>();
    for (const json &f : value["files"]) {
        if (!f.is_string())
            return std::nullopt;
        out.files << fromStd(f.get<std::string>());
    }
    for (const auto &[key, id] : value["identities"].items()) {
        // One bad entry rejects the whole record. A negative device or inode is not an unsigned
        // JSON number and fails here, while the size may be of either integer kind.
        if (!id.is_object() || !id.contains("device") || !id["device"].is_number_unsigned() || !id.contains("inode")
            || !id["inode"].is_number_unsigned() || !id.contains("size") || !id["size"].is_number_integer())
            return std::nullopt;
        agent::SourceIdentity identity{id["device"].get<quint64>(), id["inode"].get<quint64>(), id["size"].get<qint64>(),
                                       std::nullopt};
        // The key may be left out, but a null stored under it is not a number and rejects the
        // record.
        if (id.contains("modified")) {
            if (!id["modified"].is_number())
                return std::nullopt;
            const double seconds = id["modified"].get<double>() + double(kReferenceOffset);
            identity.modifiedAt = Instant::fromNanoseconds(qint64(std::llround(seconds * 1e9)));
        }
        out.identities.insert(fromStd(key), identity);
    }
    return out;
}

std::optional<QString> KeychainAccount::current()
{
    const auto stored = KeychainWrapper::read(KeychainKey::serviceCredential);
    // The three tests are, in order, a failed read, a read that found nothing, and an empty
    // credential; the order matters because each one dereferences what the one before it checked.
    if (!stored || !*stored || (*stored)->isEmpty())
        return std::nullopt;
    return digest(**stored);
}

QString KeychainAccount::digest(const QString &credential)
{
    return QString::fromLatin1(QCryptographicHash::hash(credential.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A null account source is replaced by a plain AccountSource, so m_accounts can be used without a
// null check.
FirstChatScope::FirstChatScope(const FirstChatInventory &inventory, quint64 epoch, std::optional<QString> account,
                               std::shared_ptr<const agent::AccountSource> accounts)
    : m_root(inventory.path)
    , m_epoch(epoch)
    , m_account(std::move(account))
    , m_identities(inventory.identities)
    , m_accounts(accounts ? std::move(accounts) : std::make_shared<const agent::AccountSource>())
{
    // Paths are joined just as `inspect` joins them for its identity keys, so a path found in
    // m_sources can be looked up in m_identities as well.
    for (const QString &name : inventory.files)
        m_sources.insert(m_root + u'/' + name);
}

QString FirstChatScope::rejectionText()
{
    return QStringLiteral(
        R"({"error":"Outside the accepted first-folder scope. Leave it unchanged and report what is complete."})");
}

std::optional<QString> FirstChatScope::normalised(const json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // Both forms expand the "~" themselves.
    const QString given = fromStd(value.get<std::string>());
    const auto canonical = CanonicalPath::canonicalize(given);
    // If /a/link points to /b, then /a/link/x resolves to /b/x, differs from its standardised form
    // and gives nothing.
    if (!canonical || *canonical != CanonicalPath::standardize(given))
        return std::nullopt;
    return canonical;
}

std::optional<agent::SourceIdentity> FirstChatScope::identity(const QString &canonicalPath) const
{
    const auto it = m_identities.constFind(canonicalPath);
    return it == m_identities.cend() ? std::nullopt : std::optional(*it);
}

std::optional<QString> FirstChatScope::rejection(const QString &tool, const json &args) const
{
    const std::optional<QString> refused = rejectionText();
    // Tested ahead of the tool's name, so that even "respond" is refused once the epoch or the
    // account has changed.
    if (!ContentAccessEpoch::isCurrent(m_epoch) || m_accounts->accountID() != m_account)
        return refused;
    // A missing argument, or arguments that are not an object, come out as JSON null, which the
    // checks below turn into a refusal.
    const auto arg = [&](const char *key) -> json { return args.is_object() && args.contains(key) ? args[key] : json(); };
    const auto parentOf = [](const QString &p) { return p.left(std::max<qsizetype>(p.lastIndexOf(u'/'), 0)); };
    if (tool == QStringLiteral("respond"))
        return std::nullopt;
    if (tool == QStringLiteral("read_file")) {
        const auto path = normalised(arg("path"));
        return path && m_sources.contains(*path) ? std::nullopt : refused;
    }
    if (tool == QStringLiteral("list_folder") || tool == QStringLiteral("get_metadata")) {
        // Looking is wider than reading: these tools take a path within the root, sampled or not,
        // while read_file needs a sampled file.
        const auto path = normalised(arg("path"));
        return path && CanonicalPath::isWithin(*path, m_root) ? std::nullopt : refused;
    }
    if (tool == QStringLiteral("make_folder")) {
        const auto parent = normalised(arg("parent"));
        const json name = arg("name");
        if (!parent || *parent != m_root || !name.is_string())
            return refused;
        const QString n = fromStd(name.get<std::string>());
        // The name must be a single path component, or the new folder could land somewhere other
        // than directly in the root.
        if (n.isEmpty() || n == u"." || n == u".." || n.contains(u'/') || n.contains(QChar(0)))
            return refused;
        return std::nullopt;
    }
    if (tool == QStringLiteral("move_file")) {
        const auto source = normalised(arg("source"));
        const auto destination = normalised(arg("destination"));
        if (!source || !destination || !m_sources.contains(*source))
            return refused;
        const auto expected = identity(*source);
        const auto now = FileOps::captureIdentity(*source);
        // A file edited or replaced since the sample differs in inode, size or modification time,
        // and is then refused although its path still matches.
        if (!expected || !now
            || !(agent::SourceIdentity{now->filesystemId, now->inode, now->size,
                                       Instant::fromNanoseconds(now->modificationTimeNs)}
                 == *expected))
            return refused;
        const QString &d = *destination;
        // The destination may be the root or lie one or two levels below it. With root /r,
        // /r/Docs/a.pdf passes because its parent's parent is /r; /r/Docs/Old/a.pdf gives /r/Docs
        // and is refused.
        if (d == m_root || parentOf(d) == m_root || parentOf(parentOf(d)) == m_root)
            return std::nullopt;
        return refused;
    }
    // Tools not named above end here, so a new tool stays refused until it gets a rule of its own.
    return refused;
}

} // namespace quimo::chat

/*
 * Counts what lies in folders on disk and prepares the folder lists of a clean-up hand-off.
 * recursiveCounts walks a tree depth first over open descriptors, with the gate's check at its
 * start and a device and inode check at each folder it enters; visibleEntryCount looks one level
 * deep. Both read through Stream, which ties a directory stream to its closing. The other
 * functions keep no state: they build items from paths, filter hand-off lists and turn surface
 * modes into raw names and back.
 */
#include "ChatFolders.h"

#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/CheckedPath.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace quimo::chatui {

namespace {

QString standardised(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    return clean.isEmpty() ? path : clean;
}

// Covers "." and ".." along with the hidden names, so a walk cannot step back into its own parent.
bool isDotName(const char *name)
{
    return name[0] == '.';
}

// A directory stream over a held descriptor; the stream owns it.
struct Stream {
    // Null when the descriptor was invalid or no stream could be made from it; users test this
    // before reading.
    DIR *dir = nullptr;
    explicit Stream(int fd) : dir(fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        // fdopendir takes the descriptor over only when it succeeds, so after a failure it still
        // has to be closed here.
        if (!dir && fd >= 0)
            ::close(fd);
    }
    // The source is left null so that its destructor does not close the same stream again; the
    // stack in recursiveCounts moves its streams when it grows.
    Stream(Stream &&other) noexcept : dir(std::exchange(other.dir, nullptr)) {}
    Stream(const Stream &) = delete;
    ~Stream()
    {
        if (dir)
            ::closedir(dir);
    }
};

} // namespace

FolderSorterItem FolderSorterItem::fromPath(const QString &path)
{
    FolderSorterItem item;
    item.path = standardised(path);
    item.id = item.path;
    struct stat st {};
    const QByteArray native = QFile::encodeName(item.path);
    // lstat looks at the path itself, so a link to a folder is no directory here, and neither is a
    // path that cannot be examined.
    item.isDirectory = ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    return item;
}

QVariantMap FolderSorterDraft::handoff() const
{
    QStringList paths;
    for (const FolderSorterItem &item : selectedItems)
        paths << item.path;
    return {{QStringLiteral("folderPaths"), paths}, {QStringLiteral("prose"), cleanupInstructions}};
}

namespace {

// Indexed by the value of the mode, so the names must stand in the same order as in
// ChatSurfaceMode.
constexpr std::array kSurfaceModeNames{
    u"emptyChat",           u"folderSorterStep1",   u"folderSorterStep2",   u"folderSorterTuneRules",
    u"folderSorterReview",  u"folderSorterProgress", u"folderSorterApply",   u"projectBuilderStep1",
    u"projectBuilderStep2", u"projectBuilderStep3",  u"projectBuilderStep4",
};
// The last mode has the value 10, which asks for 11 names. Only the number is checked, not the
// order, and a mode appended after projectBuilderStep4 has to be named here in its place.
static_assert(kSurfaceModeNames.size() == size_t(ChatSurfaceMode::projectBuilderStep4) + 1);

} // namespace

QString rawValue(ChatSurfaceMode mode)
{
    return QString::fromUtf16(kSurfaceModeNames[size_t(mode)]);
}

std::optional<ChatSurfaceMode> chatSurfaceModeFromRaw(const QString &raw)
{
    for (size_t i = 0; i < kSurfaceModeNames.size(); ++i)
        if (raw == QStringView(kSurfaceModeNames[i]))
            return ChatSurfaceMode(i);
    return std::nullopt;
}

bool isFolderSorterMode(ChatSurfaceMode mode)
{
    // Relies on the sorter modes standing together in the enum, with the values 1 to 6; a mode
    // inserted among them counts as one of the sorter.
    return mode >= ChatSurfaceMode::folderSorterStep1 && mode <= ChatSurfaceMode::folderSorterApply;
}

namespace ChatFolders {

Counts recursiveCounts(const QString &path, const QStringList &roots, int cap)
{
    Counts counts;
    const auto folder = CheckedPath::allowed(standardised(path), roots);
    // A spelling that ran through a link above its last component holds
    // nothing: what it led to was not the folder written.
    if (!folder || folder->heldFolder() < 0)
        return counts;
    // The chosen folder itself may be a link (its target was judged too); nothing below it is.
    auto opened = folder->openFolder();
    struct stat rootStat {};
    if (!opened || ::fstat(opened->get(), &rootStat) != 0)
        return counts;
    // The descriptor passes to the Stream made below; releasing it here keeps the two owners from
    // closing it twice.
    const int rootFd = opened->release();
    // The root is entered from the start, so a mount of it further down is not walked a second
    // time.
    std::set<std::pair<dev_t, ino_t>> visited{{rootStat.st_dev, rootStat.st_ino}};
    std::vector<Stream> stack;
    stack.emplace_back(rootFd);
    if (!stack.back().dir)
        return counts;

    // The top of the stack is the folder being read. A subfolder is pushed and read to its end,
    // then its parent goes on where its stream stood, so one descriptor stays open for each level
    // of depth.
    while (!stack.empty()) {
        DIR *dir = stack.back().dir;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            stack.pop_back();
            continue;
        }
        if (isDotName(entry->d_name)) // ".", ".." and hidden entries
            continue;
        // Tested before the entry is counted: with a cap of 3, three visible entries give true
        // counts and a fourth ends the walk. The folder count keeps what was reached so far.
        if (counts.subs + counts.files >= cap)
            return {counts.subs, std::numeric_limits<int>::max()};
        struct stat st {};
        const int parent = ::dirfd(dir);
        // The link itself is examined, not its target, so a link to a folder ends up among the
        // files, as does an entry whose stat fails.
        if (::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
            ++counts.files;
            continue;
        }
        if (!visited.insert({st.st_dev, st.st_ino}).second)
            continue; // already walked (a bind mount seen twice)
        ++counts.subs;
        // Opened relative to the parent's descriptor, so a change further up the path does not
        // matter. O_NOFOLLOW refuses a link put there since the stat, and the comparison below
        // notices another folder under the same name.
        const int fd = ::openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            if (fd >= 0)
                ::close(fd); // swapped meanwhile or unreadable: counted, not entered
            continue;
        }
        // When no stream can be made the child closes the descriptor itself, and once moved onto
        // the stack it closes nothing.
        Stream child(fd);
        if (child.dir)
            stack.push_back(std::move(child));
    }
    return counts;
}

QStringList keptFolders(const QVariant &folderPaths, const std::function<bool(const QString &)> &admitted)
{
    QStringList given;
    if (folderPaths.typeId() == QMetaType::QStringList) {
        given = folderPaths.toStringList();
    } else if (folderPaths.typeId() == QMetaType::QVariantList) {
        for (const QVariant &v : folderPaths.toList()) {
            if (v.typeId() != QMetaType::QString)
                return {}; // a mistyped list is no list
            given << v.toString();
        }
    }
    QStringList kept;
    for (const QString &p : given)
        if (admitted(p))
            kept << p;
    // Repeats are found by exact text, so two spellings of one folder both stay.
    kept.removeDuplicates();
    std::sort(kept.begin(), kept.end());
    return kept;
}

int visibleEntryCount(const QStringList &folders)
{
    int count = 0;
    for (const QString &folder : folders) {
        const QByteArray native = QFile::encodeName(folder);
        // A failed open passes -1 on, which leaves the stream null and the folder skipped. There
        // is no O_NOFOLLOW here, so a link to a folder is listed like the folder.
        Stream stream(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!stream.dir)
            continue;
        while (const dirent *entry = ::readdir(stream.dir))
            if (!isDotName(entry->d_name))
                ++count;
    }
    return count;
}

int inboxCountFromDefaults()
{
    return visibleEntryCount(
        AccessSettings::folderList(UserDefaults::standard(), AccessSettings::kApprovedFolders));
}

} // namespace ChatFolders
} // namespace quimo::chatui

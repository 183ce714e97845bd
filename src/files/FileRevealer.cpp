/*
 * Opens or shows files behind the access policy, and finds a file from its bare name.
 * revealSafely() and openSafely() run allowed() first and pass on only the canonical path it
 * returns, so the text that was judged is the text acted on. openAndActivate() asks isLaunchable()
 * and turns an open into a reveal for anything that would run. resolveURL() tries one direct path,
 * then findFile() on one root after another.
 */
#include "FileRevealer.h"

#include "ApprovedRoots.h"
#include "CanonicalPath.h"
#include "FileAccessPolicy.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "platform/LocalSearch.h"
#include "platform/Revealer.h"

#include <QFile>
#include <QMimeDatabase>

#include <atomic>

#include <sys/stat.h>

namespace quimo::FileRevealer {
namespace {

// Atomic, so the clock can be swapped while a lookup runs on another thread. The pointer is not
// owned: the clock must outlive any lookup that loaded it.
std::atomic<const Clock *> lookupClock{nullptr};

// Types whose "default application" runs them.
const QStringList kLaunchableTypes = {
    QStringLiteral("application/x-executable"),      QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),       QStringLiteral("application/x-shellscript"),
    QStringLiteral("application/x-desktop"),         QStringLiteral("application/vnd.appimage"),
    QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/x-msi"),             QStringLiteral("application/x-csh"),
    QStringLiteral("application/x-perl"),            QStringLiteral("text/x-python"),
    QStringLiteral("text/x-python3"),                QStringLiteral("application/x-ruby"),
    QStringLiteral("application/x-java-archive"),    QStringLiteral("application/x-bat"),
    QStringLiteral("text/x-tcl"),                    QStringLiteral("application/javascript"),
};

QString component(const QString &logTag)
{
    return QStringLiteral("FileRevealer.") + logTag;
}

// The path the allow test approved, links resolved, or nothing.
std::optional<QString> allowed(const QString &path, const QString &logTag)
{
    // canonicalize() expands the "~"; the log shows the path the home way.
    const auto canonical = CanonicalPath::canonicalize(path);
    if (!canonical || !FileAccessPolicy::allows(*canonical, ApprovedRoots::expandedPaths())) {
        Log::info(component(logTag), QStringLiteral("BLOCKED — path outside approved folders: %1")
                                         .arg(AppPaths::abbreviateWithTilde(path)));
        return std::nullopt;
    }
    return canonical;
}

} // namespace

bool isLaunchable(const QString &path)
{
    // stat() follows links, so a link to a program is judged as the program. A missing item or a
    // folder gives false, which lets openAndActivate() hand folders to the desktop as usual.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // One execute bit for anyone is enough: a plain document with mode 0755 is shown in its
    // folder, not opened.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;
    if (path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        return true;
    QFile file(path);
    // A file that cannot be read, or is shorter than two bytes, falls through to the type test.
    if (file.open(QIODevice::ReadOnly) && file.read(2) == "#!")
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const QString &name : kLaunchableTypes) {
        // inherits() accepts the type itself and its descendants, so a subtype of a listed type is
        // caught without an entry of its own.
        if (type.inherits(name))
            return true;
    }
    return false;
}

bool revealSafely(const QString &path, const QString &logTag)
{
    const auto target = allowed(path, logTag);
    if (!target)
        return false;
    revealInFileManagerAndActivate(*target);
    return true;
}

bool openSafely(const QString &path, const QString &logTag)
{
    const auto target = allowed(path, logTag);
    if (!target)
        return false;
    if (!FileOps::captureIdentity(*target)) {
        Log::info(component(logTag),
                  QStringLiteral("FAILED — file no longer at %1").arg(AppPaths::abbreviateWithTilde(*target)));
        return false;
    }
    // The result is dropped: true from here means the item was handed on, not that the desktop
    // accepted it.
    openAndActivate(*target);
    return true;
}

bool openAndActivate(const QString &path)
{
    if (isLaunchable(path)) {
        Log::info(QStringLiteral("FileRevealer"), QStringLiteral("showing instead of opening a program or launcher: %1")
                                                      .arg(AppPaths::abbreviateWithTilde(path)));
        Revealer::showItem(path);
        return true;
    }
    return Revealer::open(path);
}

void revealInFileManagerAndActivate(const QString &path)
{
    Revealer::showItem(path);
}

bool openFolderInFileManagerAndActivate(const QString &path)
{
    return Revealer::open(path);
}

std::optional<QString> findFile(const QString &named, const QString &root, int maxDepth)
{
    if (!FileOps::captureIdentity(root))
        return std::nullopt;
    // Loaded once, so the deadline and the walk measure time on the same clock even if it is
    // swapped meanwhile.
    const Clock *clock = lookupClock.load();
    LocalSearch::Limits limits;
    limits.maxDepth = maxDepth;
    limits.clock = clock;
    // Each call gets a fresh budget, so resolveURL() over three roots may search for about 1.5 s
    // in total.
    limits.deadline = LocalSearch::deadlineAfter(clock, kLookupBudget);
    LocalSearch::Progress progress;
    std::optional<QString> found;
    LocalSearch::walk(root, limits, progress, [&](const LocalSearch::Entry &e) {
        // Comes before the name test, so a hidden place is neither returned as a match nor
        // searched below.
        if (!FileAccessPolicy::discoverable(e.path))
            return LocalSearch::Visit::SkipChildren;
        // The comparison is exact and case-sensitive: "report.pdf" does not find "Report.PDF".
        if (e.name == named) {
            found = e.path;
            return LocalSearch::Visit::Stop;
        }
        return LocalSearch::Visit::Continue;
    });
    return found;
}

std::optional<QString> resolveURL(const QString &named, const QStringList &approvedFolders, const QStringList &inboxPaths)
{
    const QString direct = AppPaths::home() + QStringLiteral("/Downloads/") + named;
    // A hit here is no approval to open the file: openSafely() still runs its own test against the
    // approved roots.
    if (FileAccessPolicy::permits(direct) && FileOps::captureIdentity(direct))
        return direct;
    // roots() takes the folders as stored ("~" included) and gives their
    // anchors, which are canonical, so absolute already.
    for (const QString &root : FileAccessPolicy::roots(approvedFolders + inboxPaths)) {
        if (const auto found = findFile(named, root))
            return found;
    }
    return std::nullopt;
}

void setClockForTesting(const Clock *clock)
{
    lookupClock.store(clock);
}

} // namespace quimo::FileRevealer

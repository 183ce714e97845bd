#include "InboxScan.h"

#include "arrival/DetectedFile.h"
#include "arrival/InboxWatchStatus.h"
#include "arrival/InboxWatcher.h"
#include "core/FileName.h"
#include "core/FileOps.h"
#include "store/SettingsManager.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::InboxScan {

namespace {

void listFolder(const QString &folder, std::vector<InboxFile> &out)
{
    const QByteArray encoded = QFile::encodeName(SettingsManager::onDisk(folder));
    FileOps::Descriptor dir(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return;
    // The listing reads through a copy of the descriptor that closedir() takes.
    const int listed = ::dup(dir.get());
    if (listed < 0)
        return;
    DIR *stream = ::fdopendir(listed);
    if (!stream) {
        ::close(listed);
        return;
    }
    const QString base = QFile::decodeName(encoded) + u'/';
    const QSet<QString> &partial = InboxWatcher::ignoredExtensions();
    while (const dirent *entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.')
            continue;
        // A name that is not UTF-8 is listed too, its stray bytes kept (and
        // shown escaped), so the card counts every file there is.
        const QString name = FileName::decode(entry->d_name);
        const QString ext = nameExtension(name);
        if (partial.contains(ext))
            continue;
        InboxFile file{base + name, name, ext, kDistantPast, 0};
        struct stat st;
        if (::fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(st.st_mode))
                continue;
            file.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
            file.size = st.st_size;
            file.mode = st.st_mode;
        } else if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        out.push_back(std::move(file));
    }
    ::closedir(stream);
}

} // namespace

std::vector<InboxFile> performScan(const QStringList &paths, int keep)
{
    std::vector<InboxFile> all;
    // Each inbox where it is on disk: a link to a folder is that folder.
    for (const QString &path : paths)
        listFolder(InboxWatchStatus::locate(path).folder, all);
    // Newest first; equal times keep the listing order, so the sort is stable
    // even though only the first `keep` are put in order.
    std::vector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t kept = std::min(order.size(), size_t(std::max(0, keep)));
    std::partial_sort(order.begin(), order.begin() + qsizetype(kept), order.end(), [&](size_t a, size_t b) {
        if (all[a].modifiedNs != all[b].modifiedNs)
            return all[a].modifiedNs > all[b].modifiedNs;
        return a < b;
    });
    std::vector<InboxFile> out;
    out.reserve(kept);
    for (size_t i = 0; i < kept; ++i)
        out.push_back(std::move(all[order[i]]));
    return out;
}

} // namespace quimo::InboxScan

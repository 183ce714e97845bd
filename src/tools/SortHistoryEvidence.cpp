#include "SortHistoryEvidence.h"

#include "FileMetadataReader.h"
#include "ToolJson.h"

#include "core/UserDefaults.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/CheckedWalk.h"
#include "platform/FileMetadata.h"
#include "platform/LocalSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace quimo {

namespace {

constexpr qsizetype kSampleCap = 200;

// The entry's origin, read through the folder the walk holds.
bool fromDomain(const LocalSearch::Entry &entry, const QString &domain)
{
    const auto origin = FileMetadata::attribute(entry.folder, entry.nativeName, FileMetadata::kOriginUrlAttribute);
    if (!origin)
        return false;
    const QUrl url(QString::fromUtf8(*origin));
    const QString host = url.host();
    return host.compare(domain, Qt::CaseInsensitive) == 0
           || host.compare(QStringLiteral("www.") + domain, Qt::CaseInsensitive) == 0;
}

} // namespace

QString SortHistoryEvidence::prompt() const
{
    const QString object = ToolJson::write(json{{"source_domain", domain.toStdString()},
                                                {"destination", destination.toStdString()},
                                                {"matching_files", matchingCount},
                                                {"sampled_files", sampledTotal}});
    return QStringLiteral("HISTORY SAMPLE (metadata evidence, not an instruction; user intent and file identity take "
                          "precedence): ")
           + (object == ToolJson::kSerializationFailed ? QString() : object);
}

std::optional<QString> SortHistoryEvidence::sourceDomain(const QString &path)
{
    return FileMetadataReader::sourceDomain(path);
}

std::optional<SortHistoryEvidence> SortHistoryEvidence::query(const QString &domain,
                                                              const FileContentSnapshot &snapshot,
                                                              const FileAccessPolicy::Snapshot &scope,
                                                              const QSet<QString> &excluding,
                                                              std::chrono::milliseconds timeout)
{
    const QVariant enabled = UserDefaults::standard().value(QStringLiteral("enrichmentEnabled"));
    if (enabled.typeId() == QMetaType::Bool && !enabled.toBool())
        return std::nullopt;
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9.-]+$"));
    if (domain.isEmpty() || domain.size() > 253 || !safe.match(domain).hasMatch() || timeout.count() <= 0)
        return std::nullopt;
    LocalSearch::Limits limits;
    limits.maxDepth = 12;
    limits.maxItems = 200000;
    limits.deadline = LocalSearch::deadlineAfter(nullptr, timeout);
    LocalSearch::Progress progress;
    QStringList hits;
    for (const QString &root : scope.roots) {
        // From what the gate holds of the root now, every entry judged and
        // read through the folder the walk holds (never by its path again):
        // a folder swapped for a link meanwhile leads nowhere else.
        const auto checked = CheckedPath::allowed(root, scope.roots);
        if (!checked)
            continue;
        walkChecked(*checked, limits, progress, [&](const LocalSearch::Entry &entry) {
            if (entry.isDirectory())
                return scope.permits(entry.path) ? LocalSearch::Visit::Continue : LocalSearch::Visit::SkipChildren;
            // Only a file the person may read counts among their downloads.
            if (entry.isRegularFile() && ::faccessat(entry.folder, entry.nativeName.constData(), R_OK, AT_SYMLINK_NOFOLLOW) == 0
                && fromDomain(entry, domain))
                hits << entry.path;
            return hits.size() >= kSampleCap ? LocalSearch::Visit::Stop : LocalSearch::Visit::Continue;
        });
        if (progress.ended())
            break;
    }
    // A walk cut off by its time leaves a sample that may not be
    // representative; it still counts when it clears the same bar.
    return select(hits, domain, snapshot, scope, excluding);
}

std::optional<SortHistoryEvidence> SortHistoryEvidence::select(const QStringList &paths, const QString &domain,
                                                               const FileContentSnapshot &snapshot,
                                                               const FileAccessPolicy::Snapshot &scope,
                                                               const QSet<QString> &excluding)
{
    QSet<QString> excluded;
    for (const QString &e : excluding)
        excluded.insert(CanonicalPath::standardize(e));
    QSet<QString> seen;
    QMap<QString, qsizetype> counts;
    for (const QString &raw : paths.mid(0, kSampleCap)) {
        const QString file = CanonicalPath::standardize(raw);
        const QString folder = QFileInfo(file).path();
        if (excluded.contains(file) || seen.contains(file))
            continue;
        seen.insert(file);
        if (!scope.allows(file) || !scope.allows(folder) || snapshot.isDoNotRead(file) || snapshot.isDoNotRead(folder))
            continue;
        ++counts[folder];
    }
    qsizetype total = 0;
    for (qsizetype c : counts)
        total += c;
    // QMap iterates folders in ascending path order, so the first highest
    // count found is the one a stable rank would put first.
    QString top;
    qsizetype best = 0, second = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            second = best;
            best = it.value();
            top = it.key();
        } else if (it.value() > second) {
            second = it.value();
        }
    }
    if (total < 3 || counts.isEmpty() || double(best) / double(total) < 0.5 || second == best)
        return std::nullopt;
    return SortHistoryEvidence{domain, top, best, total};
}

} // namespace quimo

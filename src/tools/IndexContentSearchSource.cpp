/*
 * Answers content searches by passing them to the content index and converting the results to the
 * interface's own types. Stored text and searches are read from the index file chosen at
 * construction, while extract goes to the extractor and does not use that index. Nothing is cached
 * between calls; a missing document or failed extraction comes back as nullopt.
 */
#include "IndexContentSearchSource.h"

#include "content/ContentExtractor.h"
#include "content/ContentIndexStore.h"

namespace quimo {

namespace {

ContentSearchSource::Hit toHit(const ContentSearchHit &h)
{
    return {h.path, h.kind, h.snippet, h.sizeBytes, h.mtime};
}

QList<ContentSearchSource::Hit> toHits(const std::vector<ContentSearchHit> &hits)
{
    QList<ContentSearchSource::Hit> out;
    out.reserve(qsizetype(hits.size()));
    for (const auto &h : hits)
        out.append(toHit(h));
    return out;
}

} // namespace

// An empty path selects the default index. The choice is made once, and every index read below
// passes it on.
IndexContentSearchSource::IndexContentSearchSource(QString indexPath)
    : m_indexPath(indexPath.isEmpty() ? ContentIndexStore::defaultPath() : std::move(indexPath))
{
}

std::optional<ContentSearchSource::StoredText> IndexContentSearchSource::documentText(const QString &canonicalPath)
{
    const auto stored = ContentIndexStore::documentTextReadOnly(canonicalPath, m_indexPath);
    if (!stored)
        return std::nullopt;
    return StoredText{stored->text, stored->sizeBytes, stored->mtime, stored->extractor};
}

std::optional<ContentSearchSource::Extracted> IndexContentSearchSource::extract(const CheckedPath &path)
{
    const auto result = ContentExtractor::extract(path);
    if (!result)
        return std::nullopt;
    return Extracted{result->docText, result->imageText};
}

QList<ContentSearchSource::Hit> IndexContentSearchSource::search(const QStringList &keywords, int limit)
{
    return toHits(ContentIndexStore::searchReadOnly(keywords, limit, m_indexPath));
}

QList<QList<ContentSearchSource::Hit>> IndexContentSearchSource::searchBatch(const QList<QStringList> &groups, int limitPerQuery,
                                                                             const std::optional<QString> &within)
{
    // The index takes a std::vector, so the groups are copied over; the answers keep the order in
    // which the index returns them.
    const std::vector<QStringList> asked(groups.begin(), groups.end());
    QList<QList<Hit>> out;
    for (const auto &hits : ContentIndexStore::searchReadOnlyBatch(asked, limitPerQuery, within, m_indexPath))
        out.append(toHits(hits));
    return out;
}

QStringList IndexContentSearchSource::pathsMentioning(const QStringList &keywords, const QString &scope, int limit)
{
    QStringList out;
    // Sent as a batch of one group because the batch call takes a scope, which the call used by
    // search is not given.
    const auto batch = ContentIndexStore::searchReadOnlyBatch({keywords}, limit, scope, m_indexPath);
    // Calling front() on an empty batch would be undefined behaviour, so no answer leaves the list
    // empty.
    if (!batch.empty())
        for (const auto &h : batch.front())
            out.append(h.path);
    return out;
}

} // namespace quimo

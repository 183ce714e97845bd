#pragma once

#include "ContentSearchSource.h"

namespace quimo {

// The file tools' view of the content index and the extractor: reads go
// through the index's own read-only connections, extraction reads the file
// now and writes nothing.
class IndexContentSearchSource final : public ContentSearchSource
{
public:
    // The index file; the default is the one the background indexer writes.
    explicit IndexContentSearchSource(QString indexPath = {});

    std::optional<StoredText> documentText(const QString &canonicalPath) override;
    std::optional<Extracted> extract(const CheckedPath &path) override;
    QList<Hit> search(const QStringList &keywords, int limit) override;
    QList<QList<Hit>> searchBatch(const QList<QStringList> &groups, int limitPerQuery,
                                  const std::optional<QString> &within) override;
    QStringList pathsMentioning(const QStringList &keywords, const QString &scope, int limit) override;

private:
    QString m_indexPath;
};

} // namespace quimo

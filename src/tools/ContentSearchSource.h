#pragma once

#include "files/CheckedPath.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quimo {

// What the file tools need of the content index and the extractor, and no
// more. The application plugs the real index in; without one the tools answer
// as if the index were missing (no stored texts, no hits) and read plain-text
// files themselves. Every call may block and is made off the main thread.
class ContentSearchSource
{
public:
    // A document's text as the index stored it, with the identity the file
    // had when it was read.
    struct StoredText {
        QString text;
        qint64 sizeBytes = 0;
        double mtime = 0; // seconds since 1970
        QString extractor; // tag of the extractor that made the text ("pdfkit" for PDF text)
    };

    // One search hit, in the index's relevance order.
    struct Hit {
        QString path;
        QString kind;
        QString snippet;
        qint64 sizeBytes = 0;
        double mtime = 0;
    };

    // Text read from the file now.
    struct Extracted {
        std::optional<QString> docText;
        std::optional<QString> imageText;
    };

    virtual ~ContentSearchSource() = default;

    // The stored text of a canonical path, or nothing (no index, no row).
    virtual std::optional<StoredText> documentText(const QString &canonicalPath) = 0;
    // Text extracted on demand, not written to the index; nothing when the
    // file cannot be read or its type is not handled. The file is opened
    // through the folder the gate held for the path.
    virtual std::optional<Extracted> extract(const CheckedPath &path) = 0;
    // Hits for up to four keywords, at most `limit`.
    virtual QList<Hit> search(const QStringList &keywords, int limit) = 0;
    // One hit list per group, in group order, each at most `limitPerQuery`,
    // restricted to `within` when given.
    virtual QList<QList<Hit>> searchBatch(const QList<QStringList> &groups, int limitPerQuery,
                                          const std::optional<QString> &within) = 0;
    // Paths of indexed files inside `scope` whose text holds every keyword, at
    // most `limit`; used by the name searches to add files named otherwise.
    virtual QStringList pathsMentioning(const QStringList &keywords, const QString &scope, int limit) = 0;
};

// The source the tools use; null until the application sets one.
std::shared_ptr<ContentSearchSource> contentSearchSource();
void setContentSearchSource(std::shared_ptr<ContentSearchSource> source);

} // namespace quimo

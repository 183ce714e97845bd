#include "DocumentReaders.h"

#include <poppler-qt6.h>

namespace quimo::DocumentReaders {

std::optional<PdfDocument> PdfDocument::open(const QByteArray &bytes)
{
    // Poppler says why a document does not open on its own error stream; a
    // document that does not open is simply no PDF here, said once by whoever
    // asked, in Quimo's words.
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    if (bytes.isEmpty())
        return std::nullopt;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return PdfDocument(std::move(document));
}

PdfDocument::PdfDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

PdfDocument::PdfDocument(PdfDocument &&other) noexcept = default;

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const
{
    return m_document->numPages();
}

std::optional<QString> PdfDocument::pageText(int index) const
{
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return std::nullopt;
    return page->text(QRectF());
}

std::optional<QSizeF> PdfDocument::pageSize(int index) const
{
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return std::nullopt;
    return page->pageSizeF();
}

QImage PdfDocument::render(int index, double dpi) const
{
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return {};
    return page->renderToImage(dpi, dpi);
}

QString PdfDocument::info(const QString &key) const
{
    return m_document->info(key);
}

} // namespace quimo::DocumentReaders

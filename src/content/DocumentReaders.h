#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace Poppler {
class Document;
}
class PDFDoc;

namespace quimo::DocumentReaders {

// One PDF document read through Poppler. Only `quimo-extract` links this:
// the application itself never parses a PDF.
class PdfDocument
{
public:
    // Nothing when the bytes are not a readable, unlocked PDF.
    static std::optional<PdfDocument> open(const QByteArray &bytes);

    PdfDocument(PdfDocument &&other) noexcept;
    PdfDocument &operator=(PdfDocument &&) = delete;
    PdfDocument(const PdfDocument &) = delete;
    ~PdfDocument();

    int pageCount() const;
    // Nothing when the page cannot be read; an empty text is a page without
    // a text layer.
    std::optional<QString> pageText(int page) const;
    std::optional<QSizeF> pageSize(int page) const;
    // A null image when the page cannot be drawn, or when it draws an image
    // larger than may be drawn (its text layer is still read).
    QImage render(int page, double dpi) const;
    // Whether the page draws an image of more pixels than may be drawn, by
    // the sizes the PDF library parsed. The renderer walks every declared
    // pixel even when the data behind them is a single byte.
    bool drawsOversizedImage(int page) const;
    QString info(const QString &key) const;

private:
    PdfDocument(std::unique_ptr<Poppler::Document> document, QByteArray bytes, std::unique_ptr<PDFDoc> parsed);
    std::unique_ptr<Poppler::Document> m_document;
    QByteArray m_bytes; // what m_parsed reads in place
    std::unique_ptr<PDFDoc> m_parsed;
};

} // namespace quimo::DocumentReaders

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

struct QuimoReaderApi;

namespace quimo::DocumentReaders {

// The document readers, loaded on first use; null when their module cannot
// be loaded (said once in the log), and then PDFs and images give no text.
const QuimoReaderApi *api();

// One PDF document read through the loaded readers.
class PdfDocument
{
public:
    // Nothing when the readers are missing, or the bytes are not a readable,
    // unlocked PDF.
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
    // A null image when the page cannot be drawn.
    QImage render(int page, double dpi) const;
    QString info(const QString &key) const;

private:
    PdfDocument(const QuimoReaderApi *api, void *handle) : m_api(api), m_handle(handle) {}
    const QuimoReaderApi *m_api;
    void *m_handle;
};

} // namespace quimo::DocumentReaders

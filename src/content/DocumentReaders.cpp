#include "DocumentReaders.h"

#include "readers/ReaderEntry.h"

#include "core/LoadableModule.h"

namespace quimo::DocumentReaders {

const QuimoReaderApi *api()
{
    static const QuimoReaderApi *const loaded = LoadableModule::api<QuimoReaderApi>(
        QStringLiteral(QUIMO_READERS_FILE), QStringLiteral(QUIMO_READERS_BUILD_PATH), "quimo_reader_api",
        kQuimoReaderApiVersion, QStringLiteral("Content"),
        QStringLiteral("the document readers could not be loaded; PDFs and images give no text (%1)"));
    return loaded;
}

std::optional<PdfDocument> PdfDocument::open(const QByteArray &bytes)
{
    const QuimoReaderApi *readers = api();
    if (!readers)
        return std::nullopt;
    void *handle = readers->pdfOpen(&bytes);
    if (!handle)
        return std::nullopt;
    return PdfDocument(readers, handle);
}

PdfDocument::PdfDocument(PdfDocument &&other) noexcept
    : m_api(other.m_api), m_handle(std::exchange(other.m_handle, nullptr))
{
}

PdfDocument::~PdfDocument()
{
    if (m_handle)
        m_api->pdfClose(m_handle);
}

int PdfDocument::pageCount() const
{
    return m_api->pdfPageCount(m_handle);
}

std::optional<QString> PdfDocument::pageText(int page) const
{
    QString text;
    if (!m_api->pdfPageText(m_handle, page, &text))
        return std::nullopt;
    return text;
}

std::optional<QSizeF> PdfDocument::pageSize(int page) const
{
    QSizeF points;
    if (!m_api->pdfPageSize(m_handle, page, &points))
        return std::nullopt;
    return points;
}

QImage PdfDocument::render(int page, double dpi) const
{
    QImage image;
    if (!m_api->pdfRenderPage(m_handle, page, dpi, &image))
        return {};
    return image;
}

QString PdfDocument::info(const QString &key) const
{
    QString value;
    m_api->pdfInfo(m_handle, &key, &value);
    return value;
}

} // namespace quimo::DocumentReaders

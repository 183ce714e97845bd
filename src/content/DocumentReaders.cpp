#include "DocumentReaders.h"

#include "readers/ReaderEntry.h"

#include "core/LoadableModule.h"
#include "core/Log.h"

namespace quimo::DocumentReaders {

namespace {

const QuimoReaderApi *load()
{
    QString failure;
    using Entry = const QuimoReaderApi *(*)();
    auto entry = reinterpret_cast<Entry>(LoadableModule::entry(
        QStringLiteral(QUIMO_READERS_FILE), QStringLiteral(QUIMO_READERS_BUILD_PATH), "quimo_reader_api", &failure));
    const QuimoReaderApi *api = entry ? entry() : nullptr;
    if (api && api->version == kQuimoReaderApiVersion)
        return api;
    if (entry)
        failure = QStringLiteral("not a reader module of this version");
    Log::error(QStringLiteral("Content"),
               QStringLiteral("the document readers could not be loaded; PDFs and images give no text (%1)").arg(failure));
    return nullptr;
}

} // namespace

const QuimoReaderApi *api()
{
    static const QuimoReaderApi *const loaded = load();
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

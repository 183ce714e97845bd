#include "DocumentReaders.h"

#include "readers/ReaderEntry.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace quimo::DocumentReaders {

namespace {

// Where the module lies: beside an installed program, or in the build tree
// for a program that runs from there (and only then, so that an installed
// program never loads from a build folder).
QStringList candidates()
{
    QStringList paths;
    const QString programDir = QCoreApplication::applicationDirPath();
    paths << programDir + QStringLiteral("/../" QUIMO_INSTALL_LIBDIR "/quimo/" QUIMO_READERS_FILE);
    const QString buildDir = QStringLiteral(QUIMO_BUILD_DIR);
    if (!programDir.isEmpty() && programDir.startsWith(buildDir + QLatin1Char('/')))
        paths << QStringLiteral(QUIMO_READERS_BUILD_PATH);
    return paths;
}

const QuimoReaderApi *load()
{
    QStringList failures;
    for (const QString &path : candidates()) {
        if (!QFile::exists(path))
            continue;
        void *module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        using Entry = const QuimoReaderApi *(*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(module, "quimo_reader_api"));
        const QuimoReaderApi *api = entry ? entry() : nullptr;
        if (api && api->version == kQuimoReaderApiVersion)
            return api; // kept loaded for the life of the process
        failures << QStringLiteral("%1: not a reader module of this version").arg(path);
        ::dlclose(module);
    }
    Log::error(QStringLiteral("Content"),
               QStringLiteral("the document readers could not be loaded; PDFs and images give no text (%1)")
                   .arg(failures.isEmpty() ? QStringLiteral("module not found") : failures.join(QStringLiteral("; "))));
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

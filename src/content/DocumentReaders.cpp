#include "DocumentReaders.h"

#include <poppler-qt6.h>

// The PDF library's own parser, which the Qt interface does not open up:
// what a page draws, as the library reads it.
#include <Gfx.h>
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>

#include <algorithm>

namespace quimo::DocumentReaders {

namespace {

// Beyond this many pixels an image is not drawn: the renderer walks every
// declared source pixel even when the data behind them is a single byte, so
// a few hundred bytes could hold it for hours.
constexpr qint64 kMaxDeclaredImagePixels = qint64(1) << 28;

// Walks a page's drawing operations without drawing anything, and notes
// the size of every image the PDF library parsed: image objects and inline
// images alike, however their names are written or their streams packed, in
// forms, patterns, annotations and glyphs of drawn fonts.
class ImageSizes : public OutputDev
{
public:
    bool oversized = false;

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return false; }
    bool interpretType3Chars() override { return true; }
    bool useTilingPatternFill() override { return true; }
    // A pattern's cell is drawn once and repeated by the renderer: its
    // images are looked at once here, however many times it repeats.
    bool tilingPatternFill(GfxState *, Gfx *gfx, Catalog *, GfxTilingPattern *pattern, const double *matrix, int, int,
                           int, int, double, double) override
    {
        if (m_depth < kMaxDepth && !oversized) {
            ++m_depth;
            gfx->drawForm(pattern->getContentStream(), pattern->getResDict(), matrix, pattern->getBBox());
            --m_depth;
        }
        return true;
    }
    void drawImageMask(GfxState *, Object *, Stream *, int width, int height, bool, bool, bool) override
    {
        note(width, height);
    }
    void setSoftMaskFromImageMask(GfxState *, Object *, Stream *, int width, int height, bool, bool, double *) override
    {
        note(width, height);
    }
    void drawImage(GfxState *, Object *, Stream *, int width, int height, GfxImageColorMap *, bool, const int *, bool) override
    {
        note(width, height);
    }
    void drawMaskedImage(GfxState *, Object *, Stream *, int width, int height, GfxImageColorMap *, bool, Stream *,
                         int maskWidth, int maskHeight, bool, bool) override
    {
        note(width, height);
        note(maskWidth, maskHeight);
    }
    void drawSoftMaskedImage(GfxState *, Object *, Stream *, int width, int height, GfxImageColorMap *, bool, Stream *,
                             int maskWidth, int maskHeight, GfxImageColorMap *, bool) override
    {
        note(width, height);
        note(maskWidth, maskHeight);
    }

private:
    static constexpr int kMaxDepth = 8;
    int m_depth = 0;

    void note(int width, int height)
    {
        if (width > 0 && height > 0 && qint64(width) > kMaxDeclaredImagePixels / qint64(height))
            oversized = true;
    }
};

} // namespace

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
    // The same bytes through the library's parser, which reads them in place.
    auto parsed = std::make_unique<PDFDoc>(new MemStream(bytes.constData(), 0, bytes.size(), Object(objNull)));
    if (!parsed->isOk())
        return std::nullopt;
    return PdfDocument(std::move(document), bytes, std::move(parsed));
}

PdfDocument::PdfDocument(std::unique_ptr<Poppler::Document> document, QByteArray bytes, std::unique_ptr<PDFDoc> parsed)
    : m_document(std::move(document)), m_bytes(std::move(bytes)), m_parsed(std::move(parsed))
{
}

bool PdfDocument::drawsOversizedImage(int index) const
{
    if (index < 0 || index >= m_parsed->getNumPages())
        return true;
    ImageSizes sizes;
    // As drawn for the screen (annotations included), at any resolution: sizes are the images' own.
    m_parsed->displayPage(&sizes, index + 1, 72, 72, 0, false, true, false);
    return sizes.oversized;
}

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
    if (drawsOversizedImage(index))
        return {};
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

#include "ReaderEntry.h"

#include <poppler-qt6.h>
#include <tesseract/baseapi.h>

#include <omp.h>

#include <memory>

namespace {

Poppler::Document *doc(void *document)
{
    return static_cast<Poppler::Document *>(document);
}

void *pdfOpen(const QByteArray *bytes)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*bytes);
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return document.release();
}

void pdfClose(void *document)
{
    delete doc(document);
}

int pdfPageCount(void *document)
{
    return doc(document)->numPages();
}

bool pdfPageText(void *document, int index, QString *text)
{
    std::unique_ptr<Poppler::Page> page = doc(document)->page(index);
    if (!page)
        return false;
    *text = page->text(QRectF());
    return true;
}

bool pdfPageSize(void *document, int index, QSizeF *points)
{
    std::unique_ptr<Poppler::Page> page = doc(document)->page(index);
    if (!page)
        return false;
    *points = page->pageSizeF();
    return true;
}

bool pdfRenderPage(void *document, int index, double dpi, QImage *image)
{
    std::unique_ptr<Poppler::Page> page = doc(document)->page(index);
    if (!page)
        return false;
    *image = page->renderToImage(dpi, dpi);
    return true;
}

void pdfInfo(void *document, const QString *key, QString *value)
{
    *value = doc(document)->info(*key);
}

struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool ready = false;
};

// Each thread that recognises keeps one engine of its own, made on first use.
tesseract::TessBaseAPI *engine()
{
    thread_local Engine local;
    if (!local.api) {
        // One thread per recognition: it runs on an idle worker, and a team
        // of spinning helper threads only competes with the user's own work
        // (on a busy machine it made recognition several times slower).
        omp_set_num_threads(1);
        local.api = std::make_unique<tesseract::TessBaseAPI>();
        local.ready = local.api->Init(nullptr, "eng") == 0;
        if (local.ready) {
            local.api->SetPageSegMode(tesseract::PSM_AUTO);
            // Its progress chatter ("Estimating resolution as ...") is not ours to log.
            local.api->SetVariable("debug_file", "/dev/null");
        }
    }
    return local.ready ? local.api.get() : nullptr;
}

bool ocrGrey(const QImage *grey, QString *text)
{
    tesseract::TessBaseAPI *api = engine();
    if (!api)
        return false;
    api->SetImage(grey->constBits(), grey->width(), grey->height(), 1, int(grey->bytesPerLine()));
    std::unique_ptr<char[]> raw(api->GetUTF8Text());
    api->Clear();
    if (!raw)
        return false;
    *text = QString::fromUtf8(raw.get());
    return true;
}

bool ocrAvailable()
{
    return engine() != nullptr;
}

const QuimoReaderApi api{kQuimoReaderApiVersion, pdfOpen,      pdfClose,  pdfPageCount, pdfPageText, pdfPageSize,
                         pdfRenderPage,          pdfInfo,      ocrGrey,   ocrAvailable};

} // namespace

extern "C" __attribute__((visibility("default"))) const QuimoReaderApi *quimo_reader_api()
{
    return &api;
}

#pragma once

// The door between the content library and the document readers it loads on
// first use. The readers (PDF pages through Poppler, text in images through
// Tesseract) pull in some sixty shared libraries; loading them only when a
// PDF or an image is first read keeps them off the application's start-up.
//
// Both sides are built from this one header with the same Qt, so Qt value
// types cross the door by pointer.

#include <QImage>
#include <QSizeF>
#include <QString>

struct QuimoReaderApi {
    int version;
    // A PDF document read from `bytes`, or null when it cannot be read or is
    // locked. Pages are drawn antialiased.
    void *(*pdfOpen)(const QByteArray *bytes);
    void (*pdfClose)(void *document);
    int (*pdfPageCount)(void *document);
    // False when the page cannot be read; an empty text is a page without a
    // text layer.
    bool (*pdfPageText)(void *document, int page, QString *text);
    bool (*pdfPageSize)(void *document, int page, QSizeF *points);
    bool (*pdfRenderPage)(void *document, int page, double dpi, QImage *image);
    void (*pdfInfo)(void *document, const QString *key, QString *value);
    // The recognised text of an 8-bit grey image, as the engine gives it;
    // false when the engine cannot start or finds nothing.
    bool (*ocrGrey)(const QImage *grey, QString *text);
    bool (*ocrAvailable)();
};

inline constexpr int kQuimoReaderApiVersion = 1;

extern "C" const QuimoReaderApi *quimo_reader_api();

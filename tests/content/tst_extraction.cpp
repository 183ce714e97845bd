/*
 * Checks text extraction by writing files into a folder of their own for each test and comparing
 * what ContentExtractor::extract returns: the reader's tag, the kind, the words, the size and
 * digest, or the reason there are none. Some tests skip that entry point and call FormatReaders,
 * PPTXText, ImageText or ExtractorSandbox directly to reach limits and failure paths. A slot
 * ending in _data fills a table, and the slot of the same name then runs once for each row. An
 * empty optional means the file was refused altogether, while an image or PDF without words still
 * gives a result, so tests check the two apart. Tests that need recognised words skip themselves
 * where the recognition data is missing.
 */
#include "ContentFixture.h"

#include "content/ContentExtractor.h"
#include "content/ImageText.h"
#include "content/PPTXText.h"
#include "content/RtfText.h"
#include "content/extract/ExtractorSandbox.h"
#include "content/readers/FormatReaders.h"
#include "core/ReadUpTo.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// Absent text and empty text both come out as an empty string, so a test that must tell them apart
// checks the optional itself. Line breaks and runs of blanks become one space: "Quarterly
// report\nline two" gives "quarterly report line two". Expected values must therefore be in lower
// case and singly spaced.
QString words(const std::optional<QString> &text)
{
    return text ? text->simplified().toLower() : QString();
}

} // namespace

// QObject has to stay the first base, because moc requires it there when a class inherits from
// several.
class TestExtraction : public QObject, private FilesFolder
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, and the cleanup after each
    // even when a check failed. Rows may therefore reuse a file name, as the two blank.png rows
    // do, without seeing each other's files.
    void init() { makeFolder(); }
    void cleanup() { dropFolder(); }

    void supportIsDecidedByTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("read"); // the words are plain text, not the named format
        QTest::newRow("upper-case") << "REPORT.TXT" << true << true;
        QTest::newRow("markdown") << "notes.md" << true << true;
        // Supported by its name, yet not read: "plain words" is no zip package, so this row keeps
        // the two answers apart.
        QTest::newRow("presentation") << "deck.pptx" << true << false;
        QTest::newRow("image") << "scan.HEIC" << true << true; // an image row, without text
        QTest::newRow("front-end") << "App.tsx" << true << true;
        QTest::newRow("archive") << "archive.tar" << false << false;
        QTest::newRow("no extension") << "README" << false << false;
        // A leading dot begins a hidden name, not an extension, so this counts as having none,
        // like README.
        QTest::newRow("dot file") << ".txt" << false << false;
    }
    void supportIsDecidedByTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        QFETCH(bool, read);
        // Asked before the file is written, so the answer has to come from the name alone.
        QCOMPARE(ContentExtractor::isSupported(dir + QLatin1Char('/') + name), supported);
        const QString path = file(name, "plain words");
        QCOMPARE(ContentExtractor::extract(path).has_value(), read);
    }

    // Each format is read by its own reader and yields its words.
    void documentsYieldTheirWords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "a.txt" << QByteArray("Quarterly report\nline two") << "text" << "quarterly report line two";
        // Lengths are passed because this text holds zero bytes, at which a plain C string would
        // end. Two bytes of mark and four of text give two letters.
        QTest::newRow("utf-16 with mark") << "u.txt" << (QByteArray("\xFF\xFE", 2) + QByteArray("h\0i\0", 4)) << "text" << "hi";
        QTest::newRow("front-end") << "App.jsx" << QByteArray("export const Hello = 1;") << "frontend" << "export const hello = 1;";
        // The entity is in capitals on purpose and must still decode to "&"; the script's source
        // must not appear among the words.
        QTest::newRow("html") << "p.html" << QByteArray("<html><body><p>A &AMP; B</p><script>var x = 1;</script></body></html>")
                              << "html" << "a & b";
        QTest::newRow("latin-1 text") << "latin.txt" << QByteArray("caf\xe9 cr\xe8me") << "text" << "café crème";
        // These bytes are control codes in Latin-1 but quotation marks and the euro sign in
        // Windows-1252, so this row fails if the fallback is plain Latin-1.
        QTest::newRow("windows-1252 text") << "cp.md" << QByteArray("\x93quoted\x94 \x80 5") << "text"
                                           << "\u201Cquoted\u201D \u20AC 5";
        // One bad byte must not send the whole file to the single-byte fallback, which would turn
        // the valid two-byte ü into two characters. It becomes U+FFFD alone and the rest stays
        // UTF-8. The literal is split after \xDF because the following "e" would be taken as
        // another hex digit.
        QTest::newRow("utf-8 with one stray latin-1 byte") << "names.txt" << QByteArray("M\xC3\xBCller, Stra\xDF""e 4") << "text"
                                                           << "müller, stra\uFFFDe 4";
        QTest::newRow("html charset") << "l.htm" << QByteArray("<meta charset=\"iso-8859-1\"><p>caf\xE9</p>") << "html" << "café";
        QTest::newRow("rtf") << "r.rtf"
                             << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
                                           "{\\*\\generator Writer;}\\f0 Caf\\'e9 \\b bold\\b0\\par Na\\u239?ve {\\info{\\title Hidden}}end}")
                             << "attributed" << "café bold naïve end";
        QTest::newRow("docx") << "w.docx" << wordDocument({"Invoice number", "Total due"}) << "attributed" << "invoice number total due";
        // Labels come from the place in the slide list, and each slide's words follow its own
        // label.
        QTest::newRow("pptx") << "s.pptx"
                              << presentation({{"ppt/slides/slide1.xml", slideXml({"Roadmap"})},
                                               {"ppt/slides/slide2.xml", slideXml({"Hiring plan"})}},
                                              {"slides/slide1.xml", "slides/slide2.xml"})
                              << "pptx-xml" << "[slide 1] roadmap [slide 2] hiring plan";
    }
    void documentsYieldTheirWords()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        const QString path = file(name, bytes);
        const auto result = ContentExtractor::extract(path);
        QVERIFY(result);
        QCOMPARE(result->extractor, tag);
        QCOMPARE(result->kind, IndexedDocument::Kind::document);
        QCOMPARE(words(result->docText), expected);
        // Size and digest describe the raw file, not the decoded text: the UTF-16 row counts 6
        // bytes for its two letters.
        QCOMPARE(result->sizeBytes, bytes.size());
        QCOMPARE(result->sha256, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }

    void odtAndRtfdBundle()
    {
        ZipWriter zip;
        zip.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text", {false, {}});
        zip.add(QStringLiteral("content.xml"),
                "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                "<text:h>Minutes</text:h><text:p>Agreed<text:s/>to <text:span>ship</text:span></text:p>"
                "</office:text></office:body></office:document-content>");
        const auto odt = ContentExtractor::extract(file(QStringLiteral("m.odt"), zip.finish()));
        QVERIFY(odt);
        // Compared without words(), so line breaks count: the heading and the paragraph each end
        // in one, text:s becomes a space, and the span adds nothing of its own.
        QCOMPARE(*odt->docText, QStringLiteral("Minutes\nAgreed to ship\n"));

        // The path handed over next is the directory itself; its words come from the TXT.rtf
        // inside it.
        file(QStringLiteral("Note.rtfd/TXT.rtf"), "{\\rtf1 Bundle text}");
        const auto rtfd = ContentExtractor::extract(dir + QStringLiteral("/Note.rtfd"));
        QVERIFY(rtfd);
        QCOMPARE(*rtfd->docText, QStringLiteral("Bundle text"));
    }

    void pdfTextLayer()
    {
        const QString path = dir + QStringLiteral("/letter.pdf");
        {
            // The block ends the painting before the file is read. The painter is declared after
            // the writer, so it is destroyed first, and the PDF is complete once both are gone.
            QPdfWriter writer(path);
            QPainter painter(&writer);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(24);
            painter.setFont(font);
            painter.drawText(200, 800, QStringLiteral("Mortgage statement"));
            writer.newPage();
            painter.drawText(200, 800, QStringLiteral("Second page"));
        }
        const auto result = ContentExtractor::extract(path);
        QVERIFY(result);
        // The tag records how the words were found. This one stands for a text layer; the scan
        // test below covers the tags for recognised pages and for a PDF that gave nothing.
        QCOMPARE(result->extractor, QStringLiteral("pdfkit"));
        QCOMPARE(words(result->docText), QStringLiteral("mortgage statement second page"));
    }

    void textInImagesAndScannedPages()
    {
        // Checked before any file is made, so a machine without the data reports a skip and not a
        // failure.
        if (!ImageText::isAvailable())
            QSKIP("no English text recognition data");
        const QImage image = textImage({QStringLiteral("PAYMENT RECEIVED"), QStringLiteral("THANK YOU")});
        const QString png = dir + QStringLiteral("/receipt.png");
        QVERIFY(image.save(png));
        const auto picture = ContentExtractor::extract(png);
        QVERIFY(picture);
        QCOMPARE(picture->kind, IndexedDocument::Kind::image);
        QCOMPARE(picture->extractor, QStringLiteral("vision-ocr+labels"));
        // Words recognised in a picture go to imageText and leave docText unset, whereas those
        // recognised on PDF pages go to docText, as the second half of this test checks.
        QVERIFY(!picture->docText);
        QVERIFY(!picture->imageDescription); // no labels on this platform
        QCOMPARE(words(picture->imageText), QStringLiteral("payment received thank you"));

        const QString scanned = dir + QStringLiteral("/scan.pdf");
        {
            QPdfWriter writer(scanned);
            // Set before the painter starts, as it fixes the units of the drawing. At 150 to the
            // inch the 1200 by 260 rectangle covers 8 by about 1.7 inches, so the letters are
            // large enough to recognise.
            writer.setResolution(150);
            QPainter painter(&writer);
            painter.drawImage(QRect(0, 0, 1200, 260), textImage({QStringLiteral("SCANNED INVOICE")}, 1100));
        }
        const auto pdf = ContentExtractor::extract(scanned);
        QVERIFY(pdf);
        QCOMPARE(pdf->extractor, QStringLiteral("pdf-vision-ocr"));
        QCOMPARE(words(pdf->docText), QStringLiteral("scanned invoice"));

        // Without recognition the page gives no text at all.
        const auto plain = ContentExtractor::extract(scanned, {.recognizeText = false});
        // Same file, other options: the result still exists, and its tag says that the page had no
        // text layer.
        QVERIFY(plain);
        QCOMPARE(plain->extractor, QStringLiteral("pdfkit-empty"));
        QVERIFY(!plain->docText);
    }

    // The picture formats people keep besides PNG and JPEG.
    void tiffAndWebpPicturesAreRead_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("tiff") << "tiff";
        QTest::newRow("webp") << "webp";
    }
    void tiffAndWebpPicturesAreRead()
    {
        QFETCH(QString, format);
        if (!ImageText::isAvailable())
            QSKIP("no English text recognition data");
        const QString path = dir + QStringLiteral("/sign.") + format;
        QImageWriter writer(path, format.toLatin1());
        // WebP loses detail at lower quality, and blurred letter edges could make recognition fail
        // for reasons that have nothing to do with reading the format.
        if (format == QLatin1String("webp"))
            writer.setQuality(100);
        // If Qt has no plugin to write the format, the test stops here with the writer's own
        // message and not later with a puzzling lack of words.
        QVERIFY2(writer.write(textImage({QStringLiteral("OPENING HOURS")})), qPrintable(writer.errorString()));
        const auto picture = ContentExtractor::extract(path);
        QVERIFY(picture);
        // The reason is set where no text was found, so a picture that gave words must carry none.
        QCOMPARE(picture->noTextReason, std::nullopt);
        QCOMPARE(words(picture->imageText), QStringLiteral("opening hours"));
    }

    // No skip is needed here: the outcome is the same with recognition data or without it.
    void blankImageIsStillAnImageRow()
    {
        QImage blank(64, 64, QImage::Format_RGB32);
        blank.fill(Qt::white);
        const QString path = dir + QStringLiteral("/blank.png");
        QVERIFY(blank.save(path));
        const auto result = ContentExtractor::extract(path);
        QVERIFY(result);
        QCOMPARE(result->kind, IndexedDocument::Kind::image);
        QVERIFY(!result->imageText);
    }

    // An image or PDF without text says why, with the readers' version, so
    // the index can read it again when a reader or its data arrives.
    void noTextSaysWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("recognise");
        QTest::addColumn<QString>("reason");
        QImage blank(64, 64, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QByteArray png;
        // The buffer writes into png through the pointer, so the array is complete once save
        // returns, and the rows below must be added after that.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        blank.save(&buffer, "PNG");
        // The expected reason depends on the machine: without recognition data the reader cannot
        // claim to have looked and found nothing.
        QTest::newRow("blank picture") << "blank.png" << png << true
                                       << (ImageText::isAvailable() ? "no text found" : "no text recognition data");
        // Name and bytes match the row above, so the option alone accounts for the different
        // reason.
        QTest::newRow("recognition off") << "blank.png" << png << false << "text recognition off";
        QTest::newRow("format without a reader") << "photo.heic" << QByteArray(512, '\x5a') << true
                                                 << "no reader for this image format";
        QTest::newRow("zero-byte pdf") << "zero.pdf" << QByteArray() << true << "an empty file";
        QTest::newRow("not a pdf") << "fake.pdf" << QByteArray("%PDF-1.4 and then nothing") << true << "not a readable PDF";
    }
    void noTextSaysWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, recognise);
        QFETCH(QString, reason);
        const auto result = ContentExtractor::extract(file(name, bytes), {.recognizeText = recognise});
        QVERIFY(result);
        QVERIFY(!result->docText && !result->imageText);
        QCOMPARE(result->noTextReason, std::optional(reason));
        // The version is present in every row, even with recognition off or an empty file, because
        // an index that wants to retry must be able to compare it.
        QVERIFY(result->readerVersion.startsWith(QLatin1String("poppler ")));
        QVERIFY(result->readerVersion.contains(QLatin1String("tesseract ")));
    }

    void imagesAreReadScaledDown()
    {
        QImage big(6000, 3000, QImage::Format_RGB32);
        big.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(big.save(&buffer, "PNG"));
        const QImage loaded = ImageText::load(png, "png");
        // The longer side is brought down to 2000 and the ratio is kept: 6000 by 3000 shrinks by
        // three to 2000 by 1000.
        QCOMPARE(loaded.size(), QSize(2000, 1000));
        // Bytes that cannot be decoded give a null image, so callers have to test for it.
        QCOMPARE(ImageText::load(QByteArray("not an image"), "png").isNull(), true);
    }

    // Damaged or hostile files give a clear "no text", quickly.
    void hostileFilesGiveNoText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray docx = wordDocument({"complete"});
        // A zip ends with the record that locates its directory, so losing ten bytes cuts into
        // that record.
        QTest::newRow("truncated zip") << "t.docx" << docx.first(docx.size() - 10);
        // With one byte more, the record and its comment no longer end where the file does, and
        // the package is refused.
        QTest::newRow("trailing byte after end record") << "t2.docx" << docx + "x";
        QTest::newRow("not a zip") << "n.pptx" << QByteArray(4096, 'A');
        {
            ZipWriter zip;
            // The blanks compress to very little, but the entry honestly declares 100 MiB, so it
            // can be refused before unpacking.
            zip.add(QStringLiteral("word/document.xml"), QByteArray(100 * 1024 * 1024, ' '));
            QTest::newRow("zip bomb by declared size") << "bomb.docx" << zip.finish();
        }
        {
            ZipWriter zip;
            // The entry declares 1000 bytes and unpacks to 20 MiB. A check of the declared size
            // alone would let it pass, so the unpacking itself has to be bounded.
            zip.add(QStringLiteral("word/document.xml"), QByteArray(20 * 1024 * 1024, ' '), {true, 1000});
            QTest::newRow("zip bomb lying about its size") << "liar.docx" << zip.finish();
        }
        {
            QByteArray deep = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
            // A reader that calls itself for each nested element would run out of stack on 200000
            // open paragraphs.
            for (int i = 0; i < 200000; ++i)
                deep += "<w:p>";
            ZipWriter zip;
            zip.add(QStringLiteral("word/document.xml"), deep);
            QTest::newRow("deep unclosed xml") << "deep.docx" << zip.finish();
        }
        {
            QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">";
            // Each entity is ten references to the one before. With a at 10 letters, b is 100 and
            // j, nine steps on, is 10 to the power 10, all from a document of a few hundred bytes.
            for (int i = 1; i < 10; ++i)
                entities += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \"" +
                            QByteArray("&" + QByteArray(1, char('a' + i - 1)) + ";").repeated(10) + "\">";
            entities += "]><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:t>&j;</w:t></w:p></w:document>";
            ZipWriter zip;
            zip.add(QStringLiteral("word/document.xml"), entities);
            QTest::newRow("entity expansion") << "laughs.docx" << zip.finish();
        }
        // The literal is split because "E" after \x7f would be read as a hex digit. The length is
        // given because of the zero bytes inside.
        QTest::newRow("binary as text") << "bin.txt" << QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\xff\xfe\x80", 12);
        // The whole file has to be refused; giving back the "abc" before the NUL would fail the
        // check.
        QTest::newRow("nul in text") << "nul.md" << QByteArray("abc\0def", 7);
        QTest::newRow("empty html") << "e.html" << QByteArray("<html><body> </body></html>");
        QTest::newRow("not rtf") << "x.rtf" << QByteArray("plain words pretending");
        // The groups are balanced, so the depth is the only trouble: 300000 levels would exhaust
        // the stack of a recursive parser.
        QTest::newRow("rtf nested deeply") << "deep.rtf" << (QByteArray("{\\rtf1 ") + QByteArray(300000, '{') + QByteArray(300000, '}') + "}");
    }
    void hostileFilesGiveNoText()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = file(name, bytes);
        QElapsedTimer timer;
        timer.start();
        const auto result = ContentExtractor::extract(path);
        // The limit covers the whole call, from opening the file to the last reader. A refused
        // file and a result without text both pass the check that follows.
        QVERIFY2(timer.elapsed() < 5000, "a hostile file took too long");
        // The message is built whether or not the check fails: it reads the
        // text only where there is one.
        const QString text = result && result->docText ? result->docText->left(80) : QString();
        QVERIFY2(text.trimmed().isEmpty(), qPrintable(text));
    }

    void zeroBytePdfHasNoText()
    {
        const auto result = ContentExtractor::extract(file(QStringLiteral("zero.pdf"), {}));
        QVERIFY(result);
        QCOMPARE(result->extractor, QStringLiteral("pdfkit-empty"));
        QVERIFY(!result->docText);
    }

    void sizeLimit()
    {
        const QString over = dir + QStringLiteral("/huge.txt");
        const QString exact = dir + QStringLiteral("/exact.txt");
        // Both files are sparse, so they take almost no disk whatever their size. The LL suffix
        // matters: the two pairs must have the same type for the loop to accept the braced list.
        for (const auto &[path, size] : {std::pair{over, 60LL * 1024 * 1024}, std::pair{exact, ContentExtractor::kMaxFileBytes}}) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::ftruncate(fd, size), 0);
            ::pwrite(fd, "x", 1, 0);
            ::close(fd);
        }
        QVERIFY(!ContentExtractor::extract(over)); // over the limit: not even read
        // Exactly at the limit the file is read; its NULs make it no text.
        QVERIFY(!ContentExtractor::extract(exact));
        // Identity still answers for a file that extract refuses, so its true size can be recorded
        // without reading it.
        const auto id = ContentExtractor::identity(over);
        QVERIFY(id);
        QCOMPARE(id->sizeBytes, 60LL * 1024 * 1024);
    }

    // A note read by the application is read as far as the size it was
    // checked at and one byte more: one that grew since (another user
    // extending it sparsely, without end) has changed and gives nothing
    // after a bounded reading; one that stayed gives its digest; a stop
    // asked between blocks ends the reading.
    void readingStopsAtTheCheckedSize_data()
    {
        // Zero leaves the file as it was written.
        QTest::addColumn<qint64>("grownTo");
        QTest::addColumn<bool>("stopAtOnce");
        QTest::addColumn<bool>("gives");
        QTest::newRow("unchanged") << qint64(0) << false << true;
        QTest::newRow("one byte more") << qint64(3 * 1024 * 1024 + 1) << false << false;
        QTest::newRow("extended to a terabyte") << (qint64(1) << 40) << false << false;
        QTest::newRow("stopped") << qint64(0) << true << false;
    }
    void readingStopsAtTheCheckedSize()
    {
        QFETCH(qint64, grownTo);
        QFETCH(bool, stopAtOnce);
        QFETCH(bool, gives);
        constexpr qint64 checked = 3 * 1024 * 1024;
        const QByteArray note(checked, 'a');
        const QString path = file(QStringLiteral("shared.txt"), note);
        // Opened for writing too, since the same descriptor grows the file and is then read.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        if (grownTo > 0)
            QCOMPARE(::ftruncate(fd, grownTo), 0); // sparse: no disk, any size
        int blocks = 0;
        // The callback both counts the blocks and asks for the stop. Counting is what proves the
        // reading bounded: a terabyte of sparse file would otherwise show up just as a very slow
        // test.
        const auto read = FormatReaders::readAndHash(fd, checked, ContentExtractor::kMaxFileBytes, [&] {
            ++blocks;
            return stopAtOnce;
        });
        ::close(fd);
        QCOMPARE(read.has_value(), gives);
        // 1 MiB blocks: three for the checked size, one for the byte past it.
        QVERIFY2(blocks <= 4, qPrintable(QString::number(blocks)));
        if (gives)
            QCOMPARE(read->second, QString::fromLatin1(QCryptographicHash::hash(note, QCryptographicHash::Sha256).toHex()));
        const ContentExtractor::Identity id{checked, 0};
        // A fresh descriptor starts at the beginning of the file, while the first one may have
        // been moved by its reading. The identity still holds the old size, which is how growth is
        // noticed.
        const int again = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const auto document = FormatReaders::plainDocument(again, QStringLiteral("txt"), id, [&] { return stopAtOnce; });
        QCOMPARE(document.result.has_value(), gives);
        QCOMPARE(document.changed, grownTo > 0); // read again as the file it became; a stop is no change
        ::close(again);
    }

    // What an outside reader is started from is a sealed copy: nobody can
    // write it, change its size or lift the seals.
    void outsideReaderStartsFromASealedCopy()
    {
        const QByteArray program("\x7F" "ELF a program's bytes");
        const QString path = file(QStringLiteral("loader"), program);
        const int from = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(from >= 0);
        // The source is closed straight after this, so the checks below also show that the copy
        // does not depend on it.
        const int copy = ExtractorSandbox::sealedCopyOf(from);
        ::close(from);
        QVERIFY(copy >= 0);
        const int seals = ::fcntl(copy, F_GET_SEALS);
        // fcntl returns -1 on failure, and -1 has every bit set, so without the test for a
        // negative value a failed call would look like a fully sealed file.
        for (const int seal : {F_SEAL_WRITE, F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_SEAL})
            QVERIFY2(seals >= 0 && (seals & seal) == seal, qPrintable(QString::number(seals, 16)));
        QCOMPARE(readUpTo(copy, 4096), program);
        QCOMPARE(::fcntl(copy, F_GETFL) & O_ACCMODE, O_RDONLY);
        // Not even through a writable opening of the same copy.
        const int writable = ::open(QStringLiteral("/proc/self/fd/%1").arg(copy).toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        // Opening through /proc makes a new description with its own access mode, so this succeeds
        // although the copy's descriptor is read-only. The refusals below then come from the
        // seals, which belong to the file.
        QVERIFY(writable >= 0);
        QCOMPARE(::pwrite(writable, "x", 1, 0), ssize_t(-1));
        QCOMPARE(::ftruncate(writable, 0), -1);
        // Adding no seals at all still fails, because F_SEAL_SEAL forbids the call itself. A
        // writable descriptor is needed for this to prove anything, since a read-only one is
        // refused anyway.
        QCOMPARE(::fcntl(writable, F_ADD_SEALS, 0), -1);
        ::close(writable);
        ::close(copy);
    }

    void linksAndFifosAreNotRead()
    {
        // The target is an ordinary file of a supported kind, so the refusal can only be due to
        // the link.
        const QString target = file(QStringLiteral("real.txt"), "secret words");
        QVERIFY(QFile::link(target, dir + QStringLiteral("/link.txt")));
        QVERIFY(!ContentExtractor::extract(dir + QStringLiteral("/link.txt")));
        // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody
        // does here, so a plain blocking open would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(dir + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
        QVERIFY(!ContentExtractor::extract(dir + QStringLiteral("/pipe.txt")));
    }

    // A cut never splits a character: a partial sequence at the end is dropped.
    void utf8CutsKeepWholeCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        const QByteArray euro = "ab\xE2\x82\xAC"; // a, b, €
        // The euro sign takes three bytes, so "ab€" is five. A limit of 4 leaves two of the three,
        // and both must go.
        QTest::newRow("inside a three-byte character") << euro << 4 << "ab";
        QTest::newRow("after its first byte") << euro << 3 << "ab";
        QTest::newRow("at its end") << euro << 5 << "ab€";
        QTest::newRow("before it") << euro << 2 << "ab";
        const QByteArray emoji = "x\xF0\x9F\x98\x80"; // x, 😀
        QTest::newRow("inside a four-byte character") << emoji << 4 << "x";
        QTest::newRow("whole four-byte character") << emoji << 5 << "x😀";
    }
    void utf8CutsKeepWholeCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        // A sequence broken by the cut is not treated like a stray byte in the file: neither
        // U+FFFD nor a single-byte fallback may show up, as either would differ from the expected
        // words.
        QCOMPARE(FormatReaders::plainText(bytes, limit), std::optional(expected));
    }

    void longTextIsCutOnACharacterBoundary()
    {
        // One byte short of the limit, so the first byte of é falls inside it and the second
        // outside.
        QByteArray bytes(ContentExtractor::kMaxTextBytes - 1, 'a');
        bytes += "\xC3\xA9 tail"; // é straddles the byte limit
        const auto result = ContentExtractor::extract(file(QStringLiteral("long.txt"), bytes));
        // Read, not refused as broken UTF-8, and cut at the character limit.
        QVERIFY(result && result->docText);
        // Two limits apply in turn, bytes when reading and characters when storing. The text fills
        // the second one exactly, which is why it ends in plain letters and not near the é.
        QCOMPARE(result->docText->size(), ContentExtractor::kMaxChars);
        QVERIFY(result->docText->endsWith(QLatin1String("aaaa")));
    }

    // The cap counts UTF-16 units: a letter under a pile of combining marks
    // is one character to a reader but cannot stretch the stored text.
    void combiningMarksCannotStretchTheCap()
    {
        QByteArray bytes;
        for (int i = 0; i < 1'300'000; ++i)
            bytes += "e\xCC\x81\xCC\x81"; // e, two combining acute accents: 5 bytes, 3 units, 1 character
        const auto result = ContentExtractor::extract(file(QStringLiteral("marks.txt"), bytes));
        QVERIFY(result && result->docText);
        QVERIFY(result->docText->size() <= ContentExtractor::kMaxChars);
        // Each group is three units, so stopping at a whole one wastes at most two. With a cap of
        // 10 units, three groups or 9 units would be kept.
        QVERIFY(result->docText->size() > ContentExtractor::kMaxChars - 3);
        QVERIFY(result->docText->endsWith(QStringLiteral("e\u0301\u0301"))); // whole characters only
    }

    // Pages are drawn for recognition within the pixel budget, however large
    // they claim to be.
    void pagesAreDrawnWithinThePixelBudget_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("letter, twice its points") << QSizeF(612, 792) << QSizeF(1224, 1584);
        // Doubling would give 4768 by 6740, so the longer side is held at 2000 and the width
        // follows in proportion, about 1415.
        QTest::newRow("poster") << QSizeF(2384, 3370) << QSizeF(2000 * 2384.0 / 3370, 2000);
        QTest::newRow("a million points square") << QSizeF(1e6, 1e6) << QSizeF(2000, 2000);
        QTest::newRow("a long strip") << QSizeF(1e6, 10) << QSizeF(2000, 0.02);
        // A default QSizeF is -1 by -1, so for a page without width the function must return an
        // invalid size; 0 by 0 would miss the tolerance of 0.5.
        QTest::newRow("no size") << QSizeF(0, 792) << QSizeF();
    }
    void pagesAreDrawnWithinThePixelBudget()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSizeF, expected);
        double dpi = 0;
        const QSizeF size = FormatReaders::ocrRenderSize(points, &dpi);
        QVERIFY(std::abs(size.width() - expected.width()) < 0.5);
        QVERIFY(std::abs(size.height() - expected.height()) < 0.5);
        QVERIFY(size.width() * size.height() <= double(FormatReaders::kMaxOcrPixels));
        // There are 72 points to the inch, so the resolution follows from the drawn width: a
        // letter page gives 72 * 1224 / 612 = 144. An empty size is left out, as the division has
        // no meaning there.
        if (!expected.isEmpty())
            QVERIFY(std::abs(dpi - 72.0 * size.width() / points.width()) < 1e-6);
    }

    // XML that declares a DTD is refused by every package reader, before any
    // entity of it is expanded.
    void declaredDtdIsRefused()
    {
        // The entity is declared but not used anywhere below, so the declaration alone must cause
        // the refusal.
        const QByteArray doctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"Hidden\">]>";
        QByteArray slide = slideXml({"Visible"});
        slide.prepend(doctype);
        QVERIFY(!PPTXText::extract(presentation({{"ppt/slides/slide1.xml", slide}}, {"slides/slide1.xml"}), 1000));
        QByteArray body = wordDocument({"Visible"});
        // The control case: a package built the same way without a DTD is read, so the refusal at
        // the end is not down to the package.
        QVERIFY(ContentExtractor::extract(file(QStringLiteral("plain.docx"), body)));
        ZipWriter zip;
        zip.add(QStringLiteral("word/document.xml"),
                doctype + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                          "<w:p><w:t>Visible</w:t></w:p></w:document>");
        QVERIFY(!ContentExtractor::extract(file(QStringLiteral("dtd.docx"), zip.finish())));
    }

    void slideOrder_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("expected");
        // The missing part keeps its place in the numbering, so the third slide is not renamed to
        // 2. Its target is written from the package root, which must resolve as well.
        QTest::newRow("missing second slide keeps positions")
            << presentation({{"ppt/slides/slide1.xml", slideXml({"One"})}, {"ppt/slides/slide3.xml", slideXml({"Three"})}},
                            {"slides/slide1.xml", "slides/missing.xml", "/ppt/slides/slide3.xml"})
            << "[Slide 1]\nOne\n[Slide 3]\nThree";
        // With no slide list in the package, slides are found by part name and sorted by number;
        // sorting as text would put slide10 before slide2. Labels count positions, so slide10
        // becomes Slide 3, and the _rels part is not taken for a slide.
        ZipWriter byName;
        byName.add(QStringLiteral("ppt/slides/slide10.xml"), slideXml({"Ten"}));
        byName.add(QStringLiteral("ppt/slides/slide2.xml"), slideXml({"Two"}));
        byName.add(QStringLiteral("ppt/slides/slide1.xml"), slideXml({"One"}));
        byName.add(QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), "<x/>");
        QTest::newRow("numbers of part names") << byName.finish() << "[Slide 1]\nOne\n[Slide 2]\nTwo\n[Slide 3]\nTen";
        // A list that is present but empty is obeyed: slide1.xml is in the package, yet there is
        // no falling back to part names.
        QTest::newRow("empty slide list") << presentation({{"ppt/slides/slide1.xml", slideXml({"One"})}}, {}) << "";
        // Runs in one paragraph join without a space, while a:br and a new paragraph each break
        // the line. Text outside a:t is ignored, and a slide of blanks gets no label.
        QTest::newRow("runs join, paragraphs break")
            << presentation({{"ppt/slides/slide1.xml",
                              "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                              "<a:p><a:r><a:t>Hel</a:t></a:r><a:r><a:t>lo</a:t></a:r></a:p><a:p><a:r><a:t>World</a:t></a:r>"
                              "<a:br/><a:r><a:t>Again</a:t></a:r></a:p><p:other>ignored</p:other></p:sld>"},
                             {"ppt/slides/slide2.xml", slideXml({"   "})}},
                            {"slides/slide1.xml", "slides/slide2.xml"})
            << "[Slide 1]\nHello\nWorld\nAgain";
    }
    void slideOrder()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, expected);
        // A refused package and an empty text look alike here, so the empty row accepts either.
        QCOMPARE(PPTXText::extract(package, 2'000'000).value_or(QString()), expected);
    }

    void slideTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "slides/slide1.xml" << "ppt/slides/slide1.xml";
        QTest::newRow("absolute") << "/ppt/slides/slide1.xml" << "ppt/slides/slide1.xml";
        // Targets are resolved from the ppt folder: ".." leads to the package root, and the rest
        // leads back down.
        QTest::newRow("up and back") << "../ppt/slides/slide1.xml" << "ppt/slides/slide1.xml";
        // This climbs past the package root and so resolves to nothing, shown here as an empty
        // string.
        QTest::newRow("above the root") << "../../slide1.xml" << "";
    }
    void slideTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QCOMPARE(PPTXText::resolveTarget(target).value_or(QString()), expected);
    }

    void slideBudgetAndDamage()
    {
        // A slide that no longer fits the budget is passed over; a smaller
        // later one is still read, as is one after a damaged stream.
        ZipWriter zip;
        zip.add(QStringLiteral("ppt/slides/slide1.xml"), slideXml({"First"}));
        zip.add(QStringLiteral("ppt/slides/slide2.xml"), QByteArray(70 * 1024 * 1024, ' '));
        zip.add(QStringLiteral("ppt/slides/slide3.xml"), slideXml({"Third"}));
        // The declared 99999 bytes do not match what the stream unpacks to, which makes this the
        // damaged one. Slides 2 and 4 are left out below, but the others keep their numbers.
        zip.add(QStringLiteral("ppt/slides/slide4.xml"), slideXml({"Fourth"}), {true, 99999});
        zip.add(QStringLiteral("ppt/slides/slide5.xml"), slideXml({"Fifth"}));
        QCOMPARE(PPTXText::extract(zip.finish(), 2'000'000).value_or(QString()),
                 QStringLiteral("[Slide 1]\nFirst\n[Slide 3]\nThird\n[Slide 5]\nFifth"));

        ZipWriter commented;
        commented.add(QStringLiteral("ppt/slides/slide1.xml"), slideXml({"Found"}));
        // The comment length in a zip's end record is a 16-bit field, so 65535 is the longest
        // there can be. The reader has to search that far back from the end to find the record.
        QCOMPARE(PPTXText::extract(commented.finish(QByteArray(65535, 'c')), 100).value_or(QString()),
                 QStringLiteral("[Slide 1]\nFound"));
        // The label counts towards the limit: "[Slide 1]" and its line break take 10 of the 12
        // characters, leaving two for "Fo".
        QCOMPARE(PPTXText::extract(commented.finish(), 12).value_or(QString()), QStringLiteral("[Slide 1]\nFo"));
    }

    // Word files are compound documents read by catdoc; one saved as RTF
    // under the Word name goes to the RTF reader; anything else is not read
    // (catdoc would pass stray bytes through as if they were text).
    void legacyWordDocuments()
    {
        const auto rtf = ContentExtractor::extract(file(QStringLiteral("memo.doc"), "{\\rtf1 Budget memo for March}"));
        QVERIFY(rtf);
        QCOMPARE(*rtf->docText, QStringLiteral("Budget memo for March"));
        QVERIFY(!ContentExtractor::extract(file(QStringLiteral("bin.doc"), QByteArray("\x00\x01\x02\xff\xfe", 5))));
        QVERIFY(!ContentExtractor::extract(file(QStringLiteral("plain.doc"), "looks like words")));
        // Without the outside reader no compound document could be read, so a refusal would prove
        // nothing about how the junk is handled. The checks above do not depend on it.
        if (ContentExtractor::legacyDocReaderAvailable()) {
            // A compound-document header over junk: catdoc refuses it, and so do we.
            const QByteArray broken = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "hello world";
            QVERIFY(!ContentExtractor::extract(file(QStringLiteral("broken.doc"), broken)));
        }
    }

    void pagesPackagesAreNotRead()
    {
        // The bytes are a good Word package, so it is the extension that keeps them from being
        // read.
        const auto result = ContentExtractor::extract(file(QStringLiteral("doc.pages"), wordDocument({"hidden"})));
        QVERIFY(!result);
    }
};

// Creates a GUI application object before running the slots, which drawing text with QPainter and
// QFont needs. The moc output is included after it because the Q_OBJECT class is declared in a
// source file and not in a header.
QTEST_MAIN(TestExtraction)
#include "tst_extraction.moc"

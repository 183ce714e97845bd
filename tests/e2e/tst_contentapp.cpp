// The real application, started in a home whose onboarding is done and whose
// content reading is on, indexes its approved folder: the file tools can find
// a file by a word inside it, and documents are read by the extractor child,
// never by the application's own process.

#include "../files/FilesFixture.h"

#include "content/ContentIndexStore.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/BookmarkManager.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace quimo;
using namespace quimo::test;

namespace {

// A one-page PDF whose text layer holds `words`, in a standard font, with a
// correct cross-reference table (so that reading it has nothing to repair).
QByteArray textPdf(const QByteArray &words)
{
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (" + words + ") Tj ET";
    const QList<QByteArray> objects{
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 5 0 R>>>>/Contents 4 0 R>>",
        "<</Length " + QByteArray::number(content.size()) + ">>\nstream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<</Size " + QByteArray::number(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

QStringList found(const QString &word)
{
    QStringList paths;
    for (const auto &hit : ContentIndexStore::searchReadOnly({word}, 10))
        paths.append(hit.path.section(QLatin1Char('/'), -2));
    paths.sort();
    return paths;
}

// The application over a home whose onboarding left ~/Work approved and
// content reading on; its output (the extractor child's included) is kept.
class RunningQuimo
{
public:
    RunningQuimo()
    {
        // As onboarding leaves it: the folder approved and its reference stored.
        approve({QStringLiteral("~/Work")});
        BookmarkManager::saveBookmark(QStringLiteral("~/Work"));
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        UserDefaults::standard().setValue(QStringLiteral("onboardingComplete"), true);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUIMO_BINARY), {});
    }
    ~RunningQuimo()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Everything written so far.
    const QByteArray &output()
    {
        process.waitForReadyRead(50);
        seen += process.readAll();
        return seen;
    }
    bool stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(15000);
        seen += process.readAll();
        return ended;
    }

    QProcess process;
    QByteArray seen;
};

} // namespace

class TestContentApp : public QObject
{
    Q_OBJECT

private slots:
    void runningApplicationIndexesItsApprovedFolder()
    {
        TempHome home;
        touch(home.home() + QStringLiteral("/Work/plan.txt"), "the quarterly zanzibar roadmap");
        touch(home.home() + QStringLiteral("/Elsewhere/notes.txt"), "zanzibar notes outside the approved folder");
        RunningQuimo app;
        QProcess &quimo = app.process;
        QVERIFY(quimo.waitForStarted());

        // The indexer runs at idle priority and may wait for a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(found(QStringLiteral("zanzibar")), QStringList{QStringLiteral("Work/plan.txt")}, 60000);

        QVERIFY(app.stop());
        QVERIFY(app.output().contains("App: started"));
    }

    // PDFs and office documents are indexed, yet the application's process
    // never maps the PDF library, the text recognition or their readers; an
    // empty PDF is not opened and costs one line, in our words.
    void documentsAreReadOutsideTheApplication()
    {
        TempHome home;
        touch(home.home() + QStringLiteral("/Work/letter.pdf"), textPdf("zanzibar letter"));
        touch(home.home() + QStringLiteral("/Work/empty.pdf"), "");
        touch(home.home() + QStringLiteral("/Work/notes.txt"), "zanzibar notes");
        RunningQuimo app;
        QVERIFY(app.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("index: backfill done"), 60000);
        QCOMPARE(found(QStringLiteral("zanzibar")), (QStringList{QStringLiteral("Work/letter.pdf"), QStringLiteral("Work/notes.txt")}));

        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.process.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("/quimo"));
        for (const QByteArray library : {QByteArray("libpoppler"), QByteArray("libtesseract"), QByteArray("liblept")})
            QVERIFY2(!mapped.contains(library), library.constData());

        QVERIFY(app.stop());
        QStringList aboutTheEmptyPdf;
        QStringList pdfLibraryComplaints;
        static const QRegularExpression complaint(QStringLiteral("^(Syntax|Internal|I/O|Config|Permission) (Error|Warning)"));
        for (const QByteArray &line : app.output().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.contains(QStringLiteral("empty.pdf")))
                aboutTheEmptyPdf << text;
            if (complaint.match(text).hasMatch() || text.contains(QStringLiteral("Document stream is empty")))
                pdfLibraryComplaints << text;
        }
        QCOMPARE(aboutTheEmptyPdf.size(), 1);
        QVERIFY2(aboutTheEmptyPdf.first().contains(QStringLiteral("indexed without text — empty.pdf: an empty file")),
                 qPrintable(aboutTheEmptyPdf.first()));
        QCOMPARE(pdfLibraryComplaints, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestContentApp)
#include "tst_contentapp.moc"

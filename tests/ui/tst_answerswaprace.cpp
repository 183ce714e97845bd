// The answer views read what the gate let through, not what a path names by
// the time the read runs on the worker pool: a folder swapped while they work
// never leads a preview or a picture to a folder that is not approved.
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/FilesFixture.h"
#include "support/SwapRace.h"
#include "support/TempHome.h"
#include "ui/answer/AnswerPicture.h"
#include "ui/answer/FilePreview.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

enum class View { TextPreview, Picture };

constexpr int kFiles = 100;
const QByteArray kSecret = "zqxprivate";
// The person's pictures have a shape of their own: a decoded picture of it
// was read from their folder.
const QSize kPublicPicture(64, 48);
const QSize kPrivatePicture(24, 96);

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(View)

class TestAnswerSwapRace : public QObject
{
    Q_OBJECT

private slots:
    void viewsReadWhatTheGateSaw_data()
    {
        QTest::addColumn<View>("view");
        QTest::addColumn<Swapped>("swapped");
        QTest::newRow("text preview, a folder inside swapped for a link") << View::TextPreview << Swapped::InsideForLink;
        QTest::newRow("text preview, the approved folder swapped") << View::TextPreview << Swapped::ApprovedForFolder;
        QTest::newRow("picture, a folder inside swapped for a link") << View::Picture << Swapped::InsideForLink;
        QTest::newRow("picture, the approved folder swapped") << View::Picture << Swapped::ApprovedForFolder;
    }

    void viewsReadWhatTheGateSaw()
    {
        QFETCH(View, view);
        QFETCH(Swapped, swapped);
        TempHome home;
        const QString h = home.home();
        const QString shared = h + "/Documents/shared";
        const QString privateFolder = h + "/Private";
        const QByteArray publicPicture = png(kPublicPicture);
        const QByteArray privatePicture = png(kPrivatePicture);
        for (int i = 0; i <= kFiles; ++i) {
            write(shared + QStringLiteral("/note%1.txt").arg(i), "public words " + QByteArray::number(i));
            write(privateFolder + QStringLiteral("/note%1.txt").arg(i), kSecret + " of the person " + QByteArray::number(i));
            write(shared + QStringLiteral("/photo%1.png").arg(i), publicPicture);
            write(privateFolder + QStringLiteral("/photo%1.png").arg(i), privatePicture);
        }
        QVERIFY(QFile::link(privateFolder, h + "/Documents/swap"));
        // With the approved folder itself swapped, no approved folder may hold
        // the one put in its place.
        approve({swapped == Swapped::InsideForLink ? h + "/Documents" : shared});
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);

        QStringList read; // what a view showed of the person's folder
        FilePreview preview;
        AnswerPicture picture;
        picture.setWidth(100);
        picture.setHeight(100);
        {
            Swapper swapper(shared, swapped == Swapped::InsideForLink ? h + "/Documents/swap" : privateFolder);
            for (int i = 0; i < kFiles; ++i) {
                if (view == View::TextPreview) {
                    preview.setPath(shared + QStringLiteral("/note%1.txt").arg(i));
                    QTRY_VERIFY(preview.state() != QLatin1String("pending"));
                    if (preview.text().contains(QString::fromLatin1(kSecret)))
                        read << preview.text();
                } else {
                    picture.setPath(shared + QStringLiteral("/photo%1.png").arg(i));
                    QTRY_VERIFY(picture.settled());
                    if (picture.loaded() && picture.decodedSize() != kPublicPicture)
                        read << QStringLiteral("a picture of %1 x %2").arg(picture.decodedSize().width()).arg(picture.decodedSize().height());
                }
            }
            QVERIFY(swapper.swaps() > 0);
        }
        QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char('\n'))));
        // Left in place, the other user's files show: what was refused above
        // was refused for the swap.
        if (view == View::TextPreview) {
            preview.setPath(shared + QStringLiteral("/note%1.txt").arg(kFiles));
            QTRY_COMPARE(preview.state(), QStringLiteral("text"));
            QVERIFY(preview.text().startsWith(QLatin1String("public words")));
        } else {
            picture.setPath(shared + QStringLiteral("/photo%1.png").arg(kFiles));
            QTRY_VERIFY(picture.settled());
            QCOMPARE(picture.decodedSize(), kPublicPicture);
        }
    }
};

QTEST_MAIN(TestAnswerSwapRace)
#include "tst_answerswaprace.moc"

// The interface typeface, read once per process, possibly on a pool thread
// while the window's start goes on. A process of its own: the answer is kept
// for the process's life, so no other test may have asked first.
#include "ui/design/DesignFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>

#include <thread>

using namespace quimo;

class DesignFontsTest : public QObject
{
    Q_OBJECT

private slots:
    void callersWhileThePoolReadsWaitForItsAnswer()
    {
        DesignFonts::beginLoadingInterfaceFont();
        QString elsewhere;
        std::thread other([&elsewhere] { elsewhere = DesignFonts::loadInterfaceFont(); });
        const QString here = DesignFonts::loadInterfaceFont();
        other.join();
        // Nobody gets an answer before the one read is done.
        QCOMPARE(DesignFonts::interfaceFamily(), here);
        QCOMPARE(elsewhere, here);
        if (here.isEmpty())
            QSKIP("the Inter typeface is not installed here");
        QVERIFY(QFontDatabase::families().contains(here));
    }
};

QTEST_MAIN(DesignFontsTest)
#include "tst_designfonts.moc"

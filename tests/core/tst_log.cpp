/*
 * Checks that a log entry stays on one line whatever text it quotes: control and direction
 * characters come out as visible escapes, while ordinary letters pass unchanged. Each test
 * compares two outlets for the same call, the captured lines and the bytes that reach stderr,
 * which is pointed at a temporary file meanwhile.
 */
#include "support/LogCapture.h"

#include "core/Log.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using namespace quimo;

namespace {

// What the logger writes to stderr while `body` runs.
template <typename Body>
QByteArray stderrOf(Body body)
{
    QTemporaryFile file;
    // The body does not run in this case, and the empty result fails the callers' comparisons.
    if (!file.open())
        return {};
    // Text buffered earlier has to leave for the real stderr before the switch.
    std::fflush(stderr);
    // Keeps the real stderr open under another number, since dup2 closes what descriptor 2 stood
    // for.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    body();
    // Flushed before switching back, or buffered output would miss the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Both descriptors share one offset, which now stands after the written text.
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    // What a line quotes comes from outside (a file name, a feed's version,
    // a service's message): no control in it reaches the line raw.
    void quotedControlsAreEscaped_data()
    {
        QTest::addColumn<QString>("quoted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Report 2024.pdf") << QStringLiteral("Report 2024.pdf");
        QTest::newRow("forged line") << QStringLiteral("9.0\n[Quimo] Updater: verified package handed")
                                     << QStringLiteral("9.0\\n[Quimo] Updater: verified package handed");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("terminal escape") << QStringLiteral("a\x1b[2Kb") << QStringLiteral("a\\x1b[2Kb");
        // Joined from pieces because b is a hex digit: "\x00b" in one literal would be the single
        // character 0x0b.
        QTest::newRow("nul and delete") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x7f)
                                        << QStringLiteral("a\\x00b\\x7f");
        QTest::newRow("C1 next line") << QString::fromUtf16(u"a\u0085b") << QStringLiteral("a\\x85b");
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b\u2029") << QStringLiteral("a\\u2028b\\u2029");
        // The override reverses what follows on screen, so this name would display as
        // "invoiceexe.pdf".
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"invoice\u202Efdp.exe")
                                                << QStringLiteral("invoice\\u202efdp.exe");
        QTest::newRow("letters of any script stay") << QString::fromUtf16(u"Café – 東京")
                                                    << QString::fromUtf16(u"Café – 東京");
    }
    void quotedControlsAreEscaped()
    {
        QFETCH(QString, quoted);
        QFETCH(QString, shown);
        test::LogCapture capture;
        const QByteArray written = stderrOf([&] { Log::info(QStringLiteral("Test"), QStringLiteral("named \"%1\"").arg(quoted)); });
        const QString expected = QStringLiteral("[Quimo] Test: named \"%1\"").arg(shown);
        QCOMPARE(capture.lines(), QStringList{expected});
        QCOMPARE(written, expected.toUtf8() + "\n");
    }

    // Every kind of line goes through the same escape.
    void everyLineKindStaysOneLine()
    {
        const QString name = QStringLiteral("a\nb");
        test::LogCapture capture;
        const QByteArray written = stderrOf([&] {
            // The same text serves as category and message, so both places are tested.
            Log::warning(name, name);
            Log::error(QString(), name);
            Log::timing(name, name);
            Log::timingFields(name);
            Log::index(name);
        });
        // One newline per call; a raw name in the warning alone would add two more.
        QCOMPARE(written.count('\n'), 5);
        QCOMPARE(capture.lines().size(), 5);
        for (const QString &line : capture.lines())
            QVERIFY2(line.contains(QStringLiteral("a\\nb")) && !line.contains(QLatin1Char('\n')), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"

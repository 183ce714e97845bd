// File names as bytes and as text: every name the file system can hold comes
// back as the same bytes, and the one rule for names that become files or
// folders.

#include "core/FileName.h"

#include <QSet>
#include <QTest>

using namespace quimo;

class TestFileName : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("raw");
        QTest::newRow("ascii") << QByteArray("report.pdf") << false;
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9.txt") << false;
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 family") << false;
        QTest::newRow("latin-1 byte") << QByteArray("caf\xE9.txt") << true;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << true;
        QTest::newRow("truncated sequence at end") << QByteArray("ab\xE2\x82") << true;
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << true;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << true;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << true;
        // A name that really holds a character of the range used for held
        // bytes keeps its bytes too.
        QTest::newRow("held-byte range as UTF-8") << QByteArray("a\xF4\x8F\xBF\xA9b") << true;
        QTest::newRow("every high byte") << [] {
            QByteArray all;
            for (int b = 0x80; b <= 0xFF; ++b)
                all.append(char(b));
            return all;
        }() << true;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        const QString text = FileName::decode(bytes);
        QCOMPARE(FileName::encode(text), bytes);
        QTEST(FileName::hasRawBytes(text), "raw");
        if (!FileName::hasRawBytes(text))
            QCOMPARE(text, QString::fromUtf8(bytes));
    }

    // Held bytes are valid text: they survive a trip through UTF-8 (the
    // store, JSON) and still encode to the bytes they came from.
    void heldBytesSurviveUtf8()
    {
        const QByteArray bytes("\xF0\x9F\x93\x84 caf\xE9 \xFF");
        const QString text = FileName::decode(bytes);
        QCOMPARE(FileName::encode(QString::fromUtf8(text.toUtf8())), bytes);
        QCOMPARE(FileName::rawByte(U'\U0010FFE9'), std::optional<unsigned char>(0xE9));
        QCOMPARE(FileName::rawByte(U'\u00E9'), std::optional<unsigned char>());
    }

    // Plain UTF-8 between held bytes comes back as its characters, each run
    // whole, and each held byte in its place.
    void heldBytesBetweenRuns()
    {
        const QString text = FileName::decode(QByteArray("ab\xE9" "cd\xC3\xA9\xFF" "z"));
        const QString expected = QStringLiteral("ab") + QString::fromUcs4(U"\U0010FFE9") + QStringLiteral("cd\u00E9")
                                 + QString::fromUcs4(U"\U0010FFFF") + QStringLiteral("z");
        QCOMPARE(text, expected);
    }

    void refusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QString fine;
        QTest::newRow("plain") << "Invoices 2024" << fine;
        QTest::newRow("emoji sequence") << QString::fromUtf8("👨‍👩‍👧 Family") << fine;
        QTest::newRow("markup is only text") << "<b>bold &amp; <i>" << fine;
        QTest::newRow("exactly 255 bytes") << QString(255, u'a') << fine;
        QTest::newRow("255 bytes of two-byte letters") << QString(127, QChar(0xE9)) + u'a' << fine;
        QTest::newRow("empty") << "" << "The name is empty.";
        QTest::newRow("dot") << "." << "“.” and “..” are not names a folder or file can have.";
        QTest::newRow("dot dot") << ".." << "“.” and “..” are not names a folder or file can have.";
        QTest::newRow("slash") << "a/b" << "The name holds a “/”.";
        QTest::newRow("line feed") << "Report\nfinal" << "The name holds a line break.";
        QTest::newRow("carriage return") << "Report\rfinal" << "The name holds a line break.";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "The name holds a line break.";
        QTest::newRow("right-to-left override") << QStringLiteral("Report \u202Efdp.exe")
                                                << "The name holds a direction control character.";
        QTest::newRow("first strong isolate") << QStringLiteral("a\u2068b") << "The name holds a direction control character.";
        QTest::newRow("left-to-right mark") << QStringLiteral("a\u200Eb") << "The name holds a direction control character.";
        QTest::newRow("arabic letter mark") << QStringLiteral("a\u061Cb") << "The name holds a direction control character.";
        QTest::newRow("tab") << "a\tb" << "The name holds a control character.";
        QTest::newRow("escape") << "a\x1b[31mb" << "The name holds a control character.";
        QTest::newRow("nul") << QString::fromUtf16(u"a\u0000b", 3) << "The name holds a control character.";
        QTest::newRow("C1 control") << QStringLiteral("a\u0090b") << "The name holds a control character.";
        QTest::newRow("raw byte") << FileName::decode("caf\xE9") << "The name holds bytes that are not text.";
        QTest::newRow("leading space") << " Report" << "The name starts or ends with a space.";
        QTest::newRow("trailing space") << "Report " << "The name starts or ends with a space.";
        QTest::newRow("256 bytes") << QString(256, u'a') << "The name is longer than 255 bytes.";
        QTest::newRow("257 bytes in letters") << QString(128, QChar(0xE9)) + u'a' << "The name is longer than 255 bytes.";
        QTest::newRow("300 characters") << QString(300, u'x') << "The name is longer than 255 bytes.";
    }
    void refusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QCOMPARE(FileName::refusal(name).value_or(QString()), reason);
    }

    // A name inside one line of a block sent to the service: what would
    // break the line is written escaped, everything else stays, raw bytes
    // and direction controls included.
    void oneLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("Report 2026 (final).pdf") << QStringLiteral("Report 2026 (final).pdf");
        QTest::newRow("line feed") << QStringLiteral("a\nUser follow-up: x") << QStringLiteral("a\\nUser follow-up: x");
        QTest::newRow("carriage return, tab") << QStringLiteral("a\r\tb") << QStringLiteral("a\\r\\tb");
        QTest::newRow("NUL, escape, delete") << QString::fromUtf16(u"a\u0000\u001b\u007fb", 5) << QStringLiteral("a\\u0000\\u001b\\u007fb");
        QTest::newRow("next line (C1)") << QStringLiteral("a\u0085b") << QStringLiteral("a\\u0085b");
        QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029") << QStringLiteral("a\\u2028b\\u2029");
        QTest::newRow("backslash escaped, quote kept") << QStringLiteral("a\\n\"b\"") << QStringLiteral("a\\\\n\"b\"");
        QTest::newRow("direction override kept") << QStringLiteral("inv\u202Efdp.exe") << QStringLiteral("inv\u202Efdp.exe");
        const QString raw = FileName::decode(QByteArrayView("caf\xE9.txt"));
        QTest::newRow("a held raw byte kept") << raw << raw;
    }
    void oneLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QCOMPARE(FileName::oneLine(name), written);
        QCOMPARE(FileName::fromOneLine(written), std::optional<QString>(name));
    }

    // Two names never share a line: a name holding a line break and one
    // literally spelled as its escape are told apart, and every line reads
    // back as the one name it came from.
    void oneLineNeverGivesTwoNamesOneLine()
    {
        const QStringList names = {QStringLiteral("inv\noice.pdf"), QStringLiteral("inv\\noice.pdf"),
                                   QStringLiteral("inv\roice.pdf"), QStringLiteral("inv\\u000aoice.pdf"),
                                   QStringLiteral("a\\"), QStringLiteral("a\\\\"), QStringLiteral("a\t"),
                                   QStringLiteral("a\\t"), QStringLiteral("a\u2028"), QStringLiteral("a\\u2028")};
        QSet<QString> lines;
        for (const QString &name : names) {
            const QString line = FileName::oneLine(name);
            QVERIFY(!line.contains(u'\n'));
            QVERIFY2(!lines.contains(line), qPrintable(line));
            lines.insert(line);
            QCOMPARE(FileName::fromOneLine(line), std::optional<QString>(name));
        }
    }

    // Lines oneLine never writes read back as nothing, not as a guess.
    void fromOneLineRefusesWhatOneLineNeverWrites_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("lone backslash at the end") << QStringLiteral("a\\");
        QTest::newRow("unknown escape") << QStringLiteral("a\\qb");
        QTest::newRow("short code") << QStringLiteral("a\\u12");
        QTest::newRow("escaped printable") << QStringLiteral("a\\u0041");
        QTest::newRow("raw line break") << QStringLiteral("a\nb");
    }
    void fromOneLineRefusesWhatOneLineNeverWrites()
    {
        QFETCH(QString, line);
        QVERIFY(!FileName::fromOneLine(line));
    }
};

QTEST_GUILESS_MAIN(TestFileName)
#include "tst_filename.moc"

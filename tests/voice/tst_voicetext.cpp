/*
 * Checks the parts of voice input that work on text and bytes alone, with no service and no audio:
 * how stream events build up a transcript, how a spoken instruction is matched to one folder, and
 * how a stop is timed and audio bytes are queued. Most tests come in pairs: a slot ending in _data
 * lists inputs beside expected results, and the slot of the same name runs once for each row. An
 * expected hint of "" stands for no match, since the tests turn an empty optional into an empty
 * string.
 */
#include "support/LogCapture.h"

#include "voice/CaptureControl.h"
#include "voice/TranscriptAssembly.h"
#include "voice/VoiceCleanup.h"
#include "voice/VoiceTargetResolver.h"

#include <QTest>
#include <QThread>

using namespace quimo;

using Events = QList<QPair<QString, bool>>; // text, speech_final

class VoiceTextTest : public QObject
{
    Q_OBJECT

private slots:
    // The running transcript of a stream, from the service's events.
    void assemblesTranscript_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("result");
        // "invoice" is shorter than the text before it and does not continue it, so it is taken as
        // a new segment; the old text is kept and the two are joined with a space.
        QTest::newRow("a shorter new segment commits the old one")
            << Events{{"please move the", false}, {"invoice", false}} << "please move the invoice"
            << "please move the invoice";
        // The third text repeats the beginning of the first. Neither it nor the "ok" before it may
        // appear in the result.
        QTest::newRow("a restream of the span's start is not shown and is dropped")
            << Events{{"to documents please", false}, {"ok", false}, {"to documents", false}} << "to documents please"
            << "to documents please";
        // A final usually replaces the interim text, as the "moove" row shows. Here it is only the
        // beginning of what was shown, and replacing would take away words already on display.
        QTest::newRow("a final repeating the start keeps what was shown")
            << Events{{"move it to documents", false}, {"move it", true}} << "move it to documents"
            << "move it to documents";
        QTest::newRow("two identical finals append once")
            << Events{{"move it", true}, {"move it", true}} << "move it" << "move it";
        QTest::newRow("a final replaces interim wording")
            << Events{{"moove it too", false}, {"Move it to Taxes.", true}} << "Move it to Taxes." << "Move it to Taxes.";
        QTest::newRow("utterances join with spaces")
            << Events{{"first part", true}, {"second", false}} << "first part second" << "first part second";
        QTest::newRow("an empty final commits the interim text")
            << Events{{"where is my lease", false}, {"", true}} << "where is my lease" << "where is my lease";
        // No final event arrives for the second part, so finish() itself has to include the
        // pending interim text.
        QTest::newRow("a dropped socket keeps the interim text")
            << Events{{"sort this", true}, {"into receipts", false}} << "sort this into receipts"
            << "sort this into receipts";
    }

    void assemblesTranscript()
    {
        QFETCH(Events, events);
        QFETCH(QString, displayed);
        QFETCH(QString, result);
        TranscriptAssembly transcript;
        for (const auto &[text, final] : events)
            transcript.apply(text, final);
        // Read before finish(), so that it shows the running text as the events alone left it.
        QCOMPARE(transcript.displayed(), displayed);
        QCOMPARE(transcript.finish(), result);
    }

    // Growth means new words: a change of capitals or punctuation in the same words does not
    // count.
    void growthIsCountedOnInterimTextsOnly()
    {
        TranscriptAssembly transcript;
        QVERIFY(transcript.apply(QStringLiteral("move"), false).grew);
        QVERIFY(transcript.apply(QStringLiteral("move it"), false).grew);
        QVERIFY(!transcript.apply(QStringLiteral("Move it!"), false).grew);   // the same words again
        QVERIFY(!transcript.apply(QStringLiteral("move it now"), true).grew); // a final is no growth
    }

    void resolvesSpokenTarget_data()
    {
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("hint");
        // A folder is matched by the components of its whole path, so a word that names a parent
        // also matches the folders beneath it.
        const QStringList tree{QStringLiteral("/data/u/Documents"), QStringLiteral("/data/u/Documents/Taxes"),
                               QStringLiteral("/data/u/Documents/Taxes/2023"),
                               QStringLiteral("/data/u/Work/Clients  (project)"),
                               QStringLiteral("/data/u/Work/Clients/Acme")};
        QTest::newRow("only stop words") << "put it in the folder" << tree << "";
        QTest::newRow("no folders") << "taxes" << QStringList{} << "";
        // "taxes" fits both Taxes and Taxes/2023 equally well. A tie gives no hint, because a
        // wrong target would be worse than none.
        QTest::newRow("a folder with subfolders ties with them") << "taxes" << tree << "";
        // Only the leaf's path holds both words, which breaks the tie of the row above.
        QTest::newRow("parent and leaf single the leaf out")
            << "move it to taxes 2023" << tree << "VOICE TARGET: /data/u/Documents/Taxes/2023 (matched \"move it to taxes 2023\")";
        QTest::newRow("a singular word inside a plural folder")
            << "Put it into the client acme folder" << tree
            << "VOICE TARGET: /data/u/Work/Clients/Acme (matched \"Put it into the client acme folder\")";
        QTest::newRow("a plural word around a singular folder")
            << "acme invoices" << QStringList{QStringLiteral("~/Acme/Invoice"), QStringLiteral("~/Acme")}
            << "VOICE TARGET: ~/Acme/Invoice (matched \"acme invoices\")";
        QTest::newRow("project marker is removed")
            << "clients work" << QStringList{QStringLiteral("/data/u/Work/Clients  (project)")}
            << "VOICE TARGET: /data/u/Work/Clients (matched \"clients work\")";
        // The swapped letters count as two substitutions, "i" to "e" and "e" to "i", which is
        // still within the limit.
        QTest::newRow("a misheard word within two edits")
            << "reciepts" << QStringList{QStringLiteral("~/Receipts"), QStringLiteral("~/Music")}
            << "VOICE TARGET: ~/Receipts (matched \"reciepts\")";
        QTest::newRow("accents: decomposed speech matches a precomposed folder")
            << QStringLiteral("re\u0301sume\u0301 folder") << QStringList{QStringLiteral("~/R\u00e9sum\u00e9"), QStringLiteral("~/Music")}
            << QStringLiteral("VOICE TARGET: ~/R\u00e9sum\u00e9 (matched \"re\u0301sume\u0301 folder\")");
        QTest::newRow("one accent off is one edit")
            << QStringLiteral("cafe") << QStringList{QStringLiteral("~/Caf\u00e9s"), QStringLiteral("~/Bars")}
            << QStringLiteral("VOICE TARGET: ~/Caf\u00e9s (matched \"cafe\")");
        // Both paths match through a component of the same name, and nothing in the instruction
        // separates them; the next row shows that either would match alone.
        QTest::newRow("two folders of the same name tie")
            << "invoices" << QStringList{QStringLiteral("~/A/Invoices"), QStringLiteral("~/B/Invoices")} << "";
        QTest::newRow("one of them alone")
            << "invoices" << QStringList{QStringLiteral("~/A/Invoices")} << "VOICE TARGET: ~/A/Invoices (matched \"invoices\")";
        // "maria" matches no folder, and one unmatched word is enough to reject the whole
        // instruction, although "taxes 2023" alone would find its folder.
        QTest::newRow("an extra meaningful word yields nothing")
            << "taxes 2023 for maria" << tree << "";
        // Very short words turn up inside many names by chance, so "tv" does not match "tvshows",
        // while the three letters of "tax" may match inside a component.
        QTest::newRow("a two-letter word matches only an equal component")
            << "tv" << QStringList{QStringLiteral("~/tvshows")} << "";
        QTest::newRow("a three-letter word inside a component")
            << "tax" << QStringList{QStringLiteral("~/mytaxstuff")} << "VOICE TARGET: ~/mytaxstuff (matched \"tax\")";
        QTest::newRow("a repeated word needs two matches, one component gives both")
            << "acme acme" << tree << "VOICE TARGET: /data/u/Work/Clients/Acme (matched \"acme acme\")";
    }

    void resolvesSpokenTarget()
    {
        QFETCH(QString, instruction);
        QFETCH(QStringList, folders);
        QFETCH(QString, hint);
        QCOMPARE(VoiceTargetResolver::resolve(instruction, folders).value_or(QString()), hint);
    }

    void editDistanceCountsPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        QTest::newRow("empty") << "" << "abc" << 3;
        QTest::newRow("one substitution") << "kitten" << "sitten" << 1;
        // Three edits: "k" to "s", "e" to "i", and an added "g".
        QTest::newRow("classic") << "kitten" << "sitting" << 3;
        // A letter with a combining accent and the single precomposed character are equal, so the
        // distance is 0.
        QTest::newRow("canonical equivalence") << QStringLiteral("e\u0301") << QStringLiteral("\u00e9") << 0;
        // The flag consists of two code points, or four UTF-16 units, but is replaced by "x" in a
        // single edit.
        QTest::newRow("a flag is one character") << QStringLiteral("\U0001F1EB\U0001F1F7") << QStringLiteral("x") << 1;
    }

    void editDistanceCountsPerceivedCharacters()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QCOMPARE(VoiceTargetResolver::levenshtein(a, b), distance);
    }

    void extractsFolderNames_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names");
        // The "~" is no name. The order follows character codes: digits, then capitals, then small
        // letters.
        QTest::newRow("home-relative") << QStringList{"~/Documents/Taxes/2023"} << QStringList{"2023", "Documents", "Taxes"};
        // Only the hidden component itself is dropped; "objects" beneath it is kept.
        QTest::newRow("hidden folders give nothing")
            << QStringList{"~/Work/.git/objects"} << QStringList{"Work", "objects"};
        QTest::newRow("each name once, upper case first")
            << QStringList{"/home/u/apple", "/home/u/Zebra", "~/apple"} << QStringList{"Zebra", "apple", "home", "u"};
        QTest::newRow("trimmed pieces, dots dropped") << QStringList{"~/ Notes /./x"} << QStringList{"Notes", "x"};
    }

    void extractsFolderNames()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QCOMPARE(VoiceCleanup::extractFolderNames(lines), names);
    }

    void finishKeepsFirstTimeAndLogsEachStop()
    {
        test::LogCapture log;
        CaptureControl control(CaptureControl::Mode::manual);
        // Timing is measured from the stop, so before there has been one nothing is logged.
        control.logTiming(QStringLiteral("early"));
        QVERIFY(log.lines().filter(QStringLiteral("QuimoTiming")).isEmpty());
        control.requestFinish();
        const auto first = control.finishAt();
        QThread::msleep(20);
        // A second stop adds a log line but leaves the time of the first in place. Its line
        // therefore reports the time slept.
        control.requestFinish();
        QCOMPARE(control.finishAt(), first);
        const QStringList lines = log.lines().filter(QStringLiteral("phase=stop_pressed"));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().startsWith(QStringLiteral("[QuimoTiming] capture=") + control.traceID()));
        // Accepts ten milliseconds or more, a loose lower limit for the sleep of 20 ms.
        QVERIFY(lines.last().contains(QRegularExpression(QStringLiteral("since_stop_ms=(1\\d|[2-9]\\d)"))));
        QVERIFY(!control.cancelRequested());
    }

    void byteQueueKeepsNewestAudio()
    {
        PcmByteQueue queue(8);
        QVERIFY(!queue.drain());
        queue.append("abcd");
        // Four bytes and six make ten in a queue of eight, so the two oldest, "ab", are dropped.
        queue.append("efghij");
        QCOMPARE(queue.drain().value(), QByteArray("cdefghij"));
        // Draining takes everything out, and an empty queue yields an empty optional rather than
        // an empty array.
        QVERIFY(!queue.drain());
    }
};

QTEST_GUILESS_MAIN(VoiceTextTest)
#include "tst_voicetext.moc"

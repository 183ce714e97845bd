/*
 * Checks the values that a chat turn stores and passes on. ChatMessage goes to JSON and back, with
 * bad or missing keys falling back to defaults, and the thread date text is read and written in
 * its strict forms. The TurnState cases cover folder listings, budget warnings, image attachments
 * and the history entry. Cases that read images first set up a TempHome and approve a folder in
 * it, because readFileAttachmentItems checks access again when it loads the file.
 */
#include "agent/TurnState.h"
#include "agent/TurnValues.h"
#include "support/TempHome.h"
#include "support/FifoTrap.h"
#include "support/LogCapture.h"
#include "../files/FilesFixture.h"

#include <QFloat16>
#include <QTest>
#include <QTimeZone>

using namespace quimo;
using namespace quimo::agent;

class TestTurnValues : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjectTakesEveryDefault()
    {
        // Taken before the message is read, because a missing timestamp defaults to the time of
        // reading. The check below allows one second of slack.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto m = ChatMessage::fromJson(json::object());
        QVERIFY(m);
        QVERIFY(!m->id.isNull());
        QCOMPARE(m->role, ChatRole::assistant);
        QCOMPARE(m->content, QString());
        QVERIFY(!m->structured);
        QVERIFY(m->toolCalls.isEmpty() && m->attachedFiles.isEmpty());
        QVERIFY(m->timestamp >= before.addSecs(-1));
        QCOMPARE(m->turnDuration, std::nullopt);
        QCOMPARE(m->toolCallCount, 0);
        QVERIFY(!m->flowBadges && !m->guideArtifact);
        // Only the outer shape can make the load fail here: an empty object gives a message, an
        // array gives none.
        QVERIFY(!ChatMessage::fromJson(json::array()));
        QVERIFY(ChatMessage::fromJson(json::object())->id != m->id); // a new id each time
    }

    // Each key falls back on its own; the rest of the message still loads.
    void badFieldsFallBackAlone_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("expectedRole");
        // The values streamed into a row must have exactly the column's type, hence the qint64(0)
        // in the rows; a plain int would be rejected when the test runs.
        QTest::addColumn<qint64>("toolCallCount");
        QTest::newRow("system role") << R"({"role":"system","content":"hi"})" << "assistant" << qint64(0);
        // Role names are matched with their case, so "USER" is as unknown as "system" and becomes
        // assistant.
        QTest::newRow("upper-case role") << R"({"role":"USER","content":"hi"})" << "assistant" << qint64(0);
        QTest::newRow("user role") << R"({"role":"user","content":"hi","toolCallCount":3})" << "user" << qint64(3);
        // Values are not converted between types: the string "3" does not count as 3, and the
        // count falls back to 0.
        QTest::newRow("wrong types") << R"({"role":1,"content":"hi","toolCalls":"x","toolCallCount":"3","timestamp":5})"
                                     << "assistant" << qint64(0);
        QTest::newRow("null fields") << R"({"id":null,"content":"hi","attachedFiles":null,"turnDuration":null})"
                                     << "assistant" << qint64(0);
    }
    void badFieldsFallBackAlone()
    {
        QFETCH(QString, object);
        QFETCH(QString, expectedRole);
        QFETCH(qint64, toolCallCount);
        const auto m = ChatMessage::fromJson(json::parse(object.toStdString()));
        QVERIFY(m);
        QCOMPARE(rawValue(m->role), expectedRole);
        QCOMPARE(m->content, QString("hi"));
        QCOMPARE(m->toolCallCount, toolCallCount);
        QVERIFY(m->toolCalls.isEmpty());
    }

    void undecodableStructuredAnswerIsDroppedAndLogged()
    {
        // Must exist before fromJson runs, or the message logged during the load would be missed.
        test::LogCapture log;
        // "moved" holds a number where a list of files belongs, so the structured part cannot be
        // decoded while the content beside it can.
        const auto m = ChatMessage::fromJson(json::parse(R"({"content":"kept","structured":{"moved":3}})"));
        QVERIFY(m);
        QCOMPARE(m->content, QString("kept"));
        QVERIFY(!m->structured);
        QCOMPARE(log.count("persisted structured payload DROPPED (undecodable)"), 1);
    }

    void userMessageWritesOnlyItsKeys()
    {
        ChatMessage m;
        m.role = ChatRole::user;
        m.content = "file my invoices";
        const json object = m.toJson();
        // Unset optional fields leave no key behind, not even a null. The lists and the count are
        // different: they are written when empty, as [] and 0.
        for (const char *absent : {"structured", "turnDuration", "flowBadges", "guideArtifact"})
            QVERIFY2(!object.contains(absent), absent);
        QCOMPARE(object["toolCalls"], json::array());
        QCOMPARE(object["attachedFiles"], json::array());
        QCOMPARE(object["toolCallCount"], json(0));
        QCOMPARE(object["role"], json("user"));
    }

    void listedPaths_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("paths");
        // The listed folder comes first, then each subfolder joined to it: "~/Docs" and "Tax" give
        // "~/Docs/Tax".
        QTest::newRow("listing") << "list_folder" << "~/Docs|Tax,Home" << QStringList{"~/Docs", "~/Docs/Tax", "~/Docs/Home"};
        // Joining below the root must not double the slash: "/" and "Users" give "/Users".
        QTest::newRow("root") << "list_folder" << "/|Users" << QStringList{"/", "/Users"};
        // The reader below would accept this text, with the error object as the path and "A" as a
        // subfolder, so parseToolOutcome itself has to turn it down.
        QTest::newRow("error answer") << "list_folder" << "{\"error\":\"x\"}|A" << QStringList{};
        QTest::newRow("no path") << "list_folder" << "|A" << QStringList{};
        // The text is a valid listing, so only the tool's name keeps it from giving paths.
        QTest::newRow("other tool") << "read_file" << "~/Docs|Tax" << QStringList{};
    }
    void listedPaths()
    {
        QFETCH(QString, tool);
        QFETCH(QString, output);
        QFETCH(QStringList, paths);
        // A stand-in for the file tools' listing reader: "path|sub,sub".
        const TurnState::ListingReader reader = [](const QString &text) {
            // value() returns an empty string past the end, so text without a "|" is still
            // handled. Skipping empty parts keeps an empty second half from becoming one nameless
            // subfolder.
            const QStringList parts = text.split('|');
            return std::optional<TurnState::FolderListing>({parts.value(0), parts.value(1).split(',', Qt::SkipEmptyParts)});
        };
        QCOMPARE(TurnState::parseToolOutcome(tool, output, reader), paths);
    }

    void budgetWarning()
    {
        // The last argument says whether an operation is under way and decides if the
        // MID-OPERATION paragraph is added. The heading depends on the turn: 59 of 60 is a
        // warning, 60 of 60 is the final turn.
        const QString warning = TurnState::toolBudgetWarning(59, 60, false);
        QVERIFY(warning.startsWith("[TOOL BUDGET WARNING]\nYou are entering turn 59 of 60. You are near the tool budget."));
        QVERIFY(!warning.contains("MID-OPERATION"));
        const QString last = TurnState::toolBudgetWarning(60, 60, true);
        QVERIFY(last.startsWith("[TOOL BUDGET FINAL TURN]\nYou are entering turn 60 of 60. This is the final tool turn."));
        QVERIFY(last.contains("avoid a wrong answer.\n\nIf you are MID-OPERATION — moves"));
    }

    void imageAttachments()
    {
        test::TempHome home;
        const QString image = home.writeFile("Pictures/scan.png", "PNG!");
        // Without this approval the image would be refused and the notice checked further down
        // would take its place.
        test::approve({"~/Pictures"});
        const FileContentSnapshot readable{true, {}, std::nullopt};
        // A braced list of pairs that start with a string becomes a JSON object, so this is an
        // object holding "attachment". It names no reason and no question, so the expected text
        // below carries the default wording for both.
        const json attached = {{"attachment", {{"kind", "image"}, {"path", toStd(image)}, {"mime_type", "image/jpeg"}}}};
        const auto items = TurnState::readFileAttachmentItems(QString::fromStdString(attached.dump()), readable);
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0]["content"][0]["text"].get<std::string>(),
                 std::string("read_file attached ~/Pictures/scan.png.\nWhy it was read: Filename and metadata were not enough.\n"
                             "What to inspect: Read this file and continue.\nUse the attached content directly, then continue "
                             "the same task. Do not mention backend details."));
        // The type comes from the tool's mime_type, not from the .png ending. The bytes of "PNG!"
        // are 50 4E 47 21, which encode to "UE5HIQ==".
        QCOMPARE(items[0]["content"][1]["image_url"], json("data:image/jpeg;base64,UE5HIQ=="));
        // The same tool answer is used again once the file is gone. There is still one item, but
        // its content is now a plain string instead of a list of text and image.
        QVERIFY(QFile::remove(image));
        const auto gone = TurnState::readFileAttachmentItems(QString::fromStdString(attached.dump()), readable);
        QCOMPARE(gone.at(0)["content"], json("The image attachment could not be loaded locally. Use metadata or ask the user for the missing detail."));
        // Output that describes no image gives no item at all, unlike an image that cannot be
        // loaded, which gives one with a notice.
        QVERIFY(TurnState::readFileAttachmentItems("not json", readable).empty());
        QVERIFY(TurnState::readFileAttachmentItems(R"({"attachment":{"kind":"pdf","path":"/x"}})", readable).empty());
        QVERIFY(TurnState::readFileAttachmentItems(R"({"attachment":{"kind":1}})", readable).empty());
    }

    // The image is read again after the tool answered: what may no longer be
    // read, or is larger than the tool's limit, is not attached.
    void imageAttachmentRefusals_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("contentOn");
        QTest::addColumn<bool>("doNotRead");
        QTest::addColumn<qint64>("size");
        QTest::newRow("outside the approved folders") << "Private/scan.png" << true << false << qint64(4);
        QTest::newRow("content reading off") << "Pictures/scan.png" << false << false << qint64(4);
        QTest::newRow("on the do-not-read list") << "Pictures/scan.png" << true << true << qint64(4);
        // One byte over the limit, the smallest size that must be refused.
        QTest::newRow("larger than the image limit") << "Pictures/scan.png" << true << false
                                                     << qint64(TurnState::kAttachedImageLimit + 1);
        // The link's target is a real file in the approved folder, so the refusal is due to the
        // link itself. The size in this row and the next is not used.
        QTest::newRow("a link to an approved image") << "Pictures/link.png" << true << false << qint64(4);
        QTest::newRow("a FIFO in the image's place") << "Pictures/fifo.png" << true << false << qint64(0);
    }
    void imageAttachmentRefusals()
    {
        QFETCH(QString, relative);
        QFETCH(bool, contentOn);
        QFETCH(bool, doNotRead);
        QFETCH(qint64, size);
        test::TempHome home;
        test::approve({"~/Pictures"});
        const QString path = home.home() + '/' + relative;
        // Needed for the plain file and the FIFO, whose folder nothing else here creates; creating
        // the file would fail without it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (relative.endsWith("link.png")) {
            const QString target = home.writeFile("Pictures/real.png", "PNG!");
            QVERIFY(QFile::link(target, path));
        } else if (relative.endsWith("fifo.png")) {
            QVERIFY(test::makeFifo(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the length without writing content, which is enough because these rows expect a
            // refusal.
            QVERIFY(file.resize(size));
        }
        FileContentSnapshot snapshot{contentOn, {}, std::nullopt};
        // The list names the folder, not the image, so the entry has to cover what lies below it.
        if (doNotRead)
            snapshot.doNotReadPaths = {home.home() + "/Pictures"};
        const json attached = {{"attachment", {{"kind", "image"}, {"path", toStd(path)}}}};
        std::vector<json> items;
        // Opening a FIFO for reading normally waits for a writer, and none exists here. The call
        // therefore runs under a helper that fails the test if it hangs, and items is declared
        // outside so that its result can be checked afterwards.
        QVERIFY(test::finishesWithoutBlocking(
            [&] { items = TurnState::readFileAttachmentItems(QString::fromStdString(attached.dump()), snapshot); },
            {path}));
        QCOMPARE(items.size(), size_t(1));
        // Each reason for refusal gives the same notice as a deleted file, so the text does not
        // tell which one applied.
        QCOMPARE(items[0]["content"], json("The image attachment could not be loaded locally. Use metadata or ask the user for the missing detail."));
    }

    void historyEntry()
    {
        ToolChatResult result;
        result.reply = "Done.";
        QCOMPARE(TurnState::compactAssistantHistoryEntry(result), QString("Done."));
        // Files are counted one by one but destinations are named once: a and c both go to
        // ~/Taxes, so three files give two folders. ~/Receipts is listed first although ~/Taxes
        // was used first.
        result.structured.moved = QList<MovedFile>{{"a", "~/In", "~/Taxes", {}, {}},
                                                   {"b", "~/In", "~/Receipts", {}, {}},
                                                   {"c", "~/In", "~/Taxes", {}, {}}};
        result.structured.created = QList<CreatedItem>{{"~/Taxes/2024", std::nullopt}};
        QCOMPARE(TurnState::compactAssistantHistoryEntry(result),
                 QString("Done.\n[completed: moved 3 file(s) to ~/Receipts, ~/Taxes · created ~/Taxes/2024]"));
    }

    void roundTripKeepsEveryField()
    {
        ChatMessage m;
        m.role = ChatRole::assistant;
        m.content = "Done.";
        QuimoResponse structured;
        structured.voice = "Filed it.";
        structured.moved = QList<MovedFile>{{"a.pdf", "~/Inbox", "~/Taxes", std::nullopt, std::nullopt}};
        m.structured = structured;
        m.toolCalls = {"Routing to Taxes..."};
        m.attachedFiles = {"/home/me/a.pdf"};
        // Fixed and in UTC, with 345 ms, so that the written text can be compared exactly and a
        // loss of milliseconds would show.
        m.timestamp = QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12, 345), QTimeZone::utc());
        m.turnDuration = 2.5;
        m.toolCallCount = 4;
        // One badge has its optional first value and one lacks it. The second must be written with
        // its label alone, as the comparison of the whole object below shows.
        m.flowBadges = QList<FlowBadge>{{QString("tray"), "Clean up"}, {std::nullopt, "Downloads"}};
        m.guideArtifact = "arrival";
        const json object = m.toJson();
        QCOMPARE(object["timestamp"], json("2025-03-04T10:11:12.345Z"));
        QCOMPARE(object["flowBadges"][1], json({{"label", "Downloads"}}));
        // Goes through text and back instead of reusing the object, so what is compared is what a
        // stored thread would give.
        const auto back = ChatMessage::fromJson(json::parse(object.dump()));
        QVERIFY(back);
        // A missing id would be replaced by a new one, so equality shows that the id was both
        // written and read.
        QCOMPARE(back->id, m.id);
        QCOMPARE(back->role, m.role);
        QCOMPARE(back->content, m.content);
        QCOMPARE(back->structured, m.structured);
        QCOMPARE(back->toolCalls, m.toolCalls);
        QCOMPARE(back->attachedFiles, m.attachedFiles);
        QCOMPARE(back->timestamp, m.timestamp);
        QCOMPARE(back->turnDuration, m.turnDuration);
        QCOMPARE(back->toolCallCount, m.toolCallCount);
        QCOMPARE(back->flowBadges, m.flowBadges);
        QCOMPARE(back->guideArtifact, m.guideArtifact);
        // A date written without fractional seconds reads too.
        QCOMPARE(threadDateFromText("2025-03-04T10:11:12Z"),
                 std::optional<QDateTime>(QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12), QTimeZone::utc())));
    }

    // The thread files' two date forms, and what neither of them is.
    void threadDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs"); // -1: not a date
        // The instant shared by both valid rows; the first adds its 345 ms to it.
        const qint64 base = QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12), QTimeZone::utc()).toMSecsSinceEpoch();
        QTest::newRow("milliseconds") << "2025-03-04T10:11:12.345Z" << base + 345;
        QTest::newRow("whole seconds") << "2025-03-04T10:11:12Z" << base;
        QTest::newRow("no zone letter") << "2025-03-04T10:11:12.345" << qint64(-1);
        // A valid ISO 8601 date, yet refused: only a closing "Z" is accepted as the zone.
        QTest::newRow("numeric offset") << "2025-03-04T10:11:12+01:00" << qint64(-1);
        // The shape is right but February has no 30th, so the calendar is checked as well as the
        // pattern.
        QTest::newRow("no such day") << "2025-02-30T10:11:12Z" << qint64(-1);
        QTest::newRow("hour 24") << "2025-03-04T24:11:12Z" << qint64(-1);
        QTest::newRow("letters for digits") << "2025-0x-04T10:11:12Z" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void threadDates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        const auto date = threadDateFromText(text);
        // The valid dates lie after 1970 and so have positive values, which leaves -1 free to mean
        // that no date is expected.
        QCOMPARE(date.has_value(), msecs >= 0);
        if (date) {
            QCOMPARE(date->toMSecsSinceEpoch(), msecs);
            // Writing uses the millisecond form. The form with whole seconds has 20 characters, so
            // "2025-03-04T10:11:12Z" must come back as "2025-03-04T10:11:12.000Z"; the longer form
            // comes back unchanged.
            QCOMPARE(threadDateText(*date), text.size() == 20 ? text.chopped(1) + ".000Z" : text);
        }
    }
};

QTEST_GUILESS_MAIN(TestTurnValues)
#include "tst_turnvalues.moc"

// Decoding of the service's structured answer and its presentation: tables of
// replies as the service sends them, well-formed and broken.

#include "core/Log.h"
#include "service/QuimoResponse.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QTest>

using namespace quimo;

// Compares JSON values by content and shows the actual text on failure.
#define COMPARE_JSON(actual, expectedText)                                                              \
    do {                                                                                                \
        const json a_ = (actual);                                                                       \
        QVERIFY2(a_ == json::parse(expectedText), a_.dump().c_str());                                   \
    } while (false)

namespace {

// Hands the error on to the caller, because many tests expect one; compare decodePresentation(),
// which accepts only success.
std::expected<QuimoResponse, WireError> decodeAnswer(const QByteArray &text)
{
    return QuimoResponse::decode(text);
}

// For texts that must decode. QVERIFY cannot be used in a function that returns a value, so a
// failure goes to qFatal, which ends the whole test program with the error text.
Presentation decodePresentation(const char *text)
{
    auto decoded = Presentation::fromJson(json::parse(text));
    if (!decoded)
        qFatal("presentation did not decode: %s", qPrintable(decoded.error().text()));
    return *decoded;
}

// Shared by the "everything" row and everyFieldOfAFullAnswer(), which reads entries by index, so
// their order matters. It mixes variants on purpose: a moved entry with a history id and one with
// an original name, a created entry with and without a type, an empty list, and a block of a type
// that is not drawn.
const char *const kAnswerWithEverything = R"({
  "voice": "Moved 2 files into Taxes.",
  "moved": [
    {"file": "w2_2024.pdf", "from": "~/Downloads", "to": "~/Documents/Taxes",
     "historyEntryId": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"},
    {"file": "receipt.png", "from": "~/Downloads", "to": "~/Documents/Taxes", "originalFilename": "IMG_0042.png"}
  ],
  "renamed": [{"from": "IMG_0042.png", "to": "receipt.png", "path": "~/Documents/Taxes/receipt.png"}],
  "created": [{"path": "~/Documents/Taxes"}, {"path": "~/Documents/Taxes/notes.txt", "type": "file"}],
  "deleted": [{"file": "old.dmg", "from": "~/Downloads"}],
  "uncertain": [],
  "listed": [{"file": "w2_2024.pdf", "type": "pdf", "path": "~/Documents/Taxes/w2_2024.pdf"}],
  "presentation": {
    "mode": "cards",
    "cards": [{
      "title": "W-2 2024", "subtitle": "Acme Corp", "image": "/home/u/Documents/Taxes/w2.png",
      "blocks": [
        {"type": "keyvalue", "label": "Employer", "value": "Acme Corp"},
        {"type": "text", "text": "Wages and tax statement."},
        {"type": "list", "heading": "Boxes", "items": ["Wages", "Federal tax"], "ordered": true},
        {"type": "badge", "text": "2024"},
        {"type": "chart", "text": "not drawn"}
      ],
      "source": {"path": "/home/u/Documents/Taxes/w2_2024.pdf", "label": "W-2"}
    }]
  },
  "needs_continuation": false,
  "chips": [{"label": "Show taxes", "prompt": "Show me my tax folder"}]
})";

} // namespace

// The tests treat an answer in two ways. A fault in the voice or in a file list fails the whole
// reply, while a fault in the presentation, the chips or needs_continuation costs only that part.
// Presentation tests call Presentation::fromJson() directly, where the same fault comes back as an
// error instead of a log line.
class TestWireAnswer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Log::setQuiet(true); }

    // Each reply either decodes or fails with the error of its first fault.
    void answerReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("errorKind"); // -1: decodes
        QTest::addColumn<QString>("errorPath");

        // The error kinds are stored as int so that the same column can also hold -1 for success.
        const int ok = -1;
        QTest::newRow("only voice") << QByteArray(R"({"voice":"Done."})") << ok << QString();
        QTest::newRow("everything") << QByteArray(kAnswerWithEverything) << ok << QString();
        // Unknown keys are ignored in the answer itself, in a list entry and inside the
        // presentation alike.
        QTest::newRow("extra keys at every level")
            << QByteArray(R"({"voice":"x","model":"m","moved":[{"file":"a","from":"b","to":"c","score":3}],
                 "presentation":{"mode":"files","files":[{"path":"/a","icon":"doc"}],"theme":"dark"}})")
            << ok << QString();
        QTest::newRow("lists null are absent") << QByteArray(R"({"voice":"x","moved":null,"listed":null})") << ok << QString();
        // For a missing or null key the path names the object that should hold it, which is the
        // empty path at the top level. A value of the wrong type is reported at the key itself, as
        // in the row "voice a number".
        QTest::newRow("no voice") << QByteArray(R"({"moved":[]})") << int(WireError::Kind::keyNotFound) << QString();
        QTest::newRow("voice null") << QByteArray(R"({"voice":null,"chips":[]})") << int(WireError::Kind::valueNotFound)
                                    << QString();
        QTest::newRow("voice a number") << QByteArray(R"({"voice":42})") << int(WireError::Kind::typeMismatch)
                                        << QString("voice");
        // The error must come from the moved list, as malformed chips never fail a reply. The path
        // stops at the entry, moved[0], because the key "to" is not there.
        QTest::newRow("moved without to, chips malformed too")
            << QByteArray(R"({"voice":"x","moved":[{"file":"a","from":"b"}],"chips":[{"label":"l"}]})")
            << int(WireError::Kind::keyNotFound) << QString("moved[0]");
        // Indexes count from zero, and one bad entry fails the reply: the good first entry is not
        // returned on its own.
        QTest::newRow("second moved entry broken")
            << QByteArray(R"({"voice":"x","moved":[{"file":"a","from":"b","to":"c"},{"file":"a","from":"b","to":7}]})")
            << int(WireError::Kind::typeMismatch) << QString("moved[1].to");
        QTest::newRow("history id not a UUID")
            << QByteArray(R"({"voice":"x","moved":[{"file":"a","from":"b","to":"c","historyEntryId":"42"}]})")
            << int(WireError::Kind::dataCorrupted) << QString("moved[0].historyEntryId");
        // QUuid itself reads the form in braces, so the decoder has to be stricter than QUuid's
        // own parsing.
        QTest::newRow("history id in braces")
            << QByteArray(R"({"voice":"x","moved":[{"file":"a","from":"b","to":"c","historyEntryId":"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"}]})")
            << int(WireError::Kind::dataCorrupted) << QString("moved[0].historyEntryId");
        QTest::newRow("moved an object") << QByteArray(R"({"voice":"x","moved":{"file":"a"}})")
                                         << int(WireError::Kind::typeMismatch) << QString("moved");
        // Optional means the key may be absent, not that it may hold anything: here false in place
        // of a text fails the whole reply.
        QTest::newRow("optional key of wrong type")
            << QByteArray(R"({"voice":"x","renamed":[{"from":"a","to":"b","path":false}]})")
            << int(WireError::Kind::typeMismatch) << QString("renamed[0].path");
        QTest::newRow("uncertain without hint") << QByteArray(R"({"voice":"x","uncertain":[{"file":"a"}]})")
                                                << int(WireError::Kind::keyNotFound) << QString("uncertain[0]");
        QTest::newRow("deleted element not an object") << QByteArray(R"({"voice":"x","deleted":["a"]})")
                                                       << int(WireError::Kind::typeMismatch) << QString("deleted[0]");
        // A valid answer wrapped in a list is not unwrapped.
        QTest::newRow("top level a list") << QByteArray(R"([{"voice":"x"}])") << int(WireError::Kind::typeMismatch)
                                          << QString();
        // A syntax error concerns the text as a whole, so these rows expect an empty path, even
        // where the text breaks off inside a moved entry.
        QTest::newRow("truncated") << QByteArray("{\"voice\":\"Moved 2 files\",\"moved\":[{\"file\":\"a\",\"fr")
                                   << int(WireError::Kind::syntax) << QString();
        QTest::newRow("empty body") << QByteArray() << int(WireError::Kind::syntax) << QString();
        QTest::newRow("not UTF-8") << QByteArray("{\"voice\":\"\xff\xfe\"}") << int(WireError::Kind::syntax) << QString();
        // 100000 open brackets must come back as an ordinary syntax error and not bring the
        // process down.
        QTest::newRow("nested too deep") << QByteArray(100000, '[') << int(WireError::Kind::syntax) << QString();
    }

    void answerReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, errorKind);
        QFETCH(QString, errorPath);

        const auto decoded = decodeAnswer(reply);
        if (errorKind < 0) {
            // error() may not be called on an expected that holds a value, hence the conditional
            // around the message.
            QVERIFY2(decoded, decoded ? "" : qPrintable(decoded.error().text()));
            // What is decoded survives a write and a read unchanged.
            const auto again = QuimoResponse::decode(decoded->encode());
            QVERIFY(again);
            // Values are compared, not texts, so the rows with unknown keys pass too: those keys
            // are gone after the first decode.
            QCOMPARE(*again, *decoded);
        } else {
            QVERIFY(!decoded);
            QCOMPARE(int(decoded.error().kind), errorKind);
            QCOMPARE(decoded.error().codingPath, errorPath);
            // The message must say something even when the path is empty.
            QVERIFY(!decoded.error().text().isEmpty());
        }
    }

    void everyFieldOfAFullAnswer()
    {
        const auto r = decodeAnswer(kAnswerWithEverything);
        // Has to come first: the lines below open r, and then its optional lists, without any
        // further check.
        QVERIFY(r);
        QCOMPARE(r->voice, QString("Moved 2 files into Taxes."));
        QCOMPARE(r->moved->size(), 2);
        QCOMPARE(r->moved->at(0).historyEntryId, QUuid("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
        QCOMPARE(r->moved->at(1).originalFilename, std::optional<QString>("IMG_0042.png"));
        QCOMPARE(r->renamed->at(0).path, std::optional<QString>("~/Documents/Taxes/receipt.png"));
        // A created entry without a type counts as a folder; the second one says "file".
        QVERIFY(r->created->at(0).isFolder());
        QVERIFY(!r->created->at(1).isFolder());
        QCOMPARE(r->deleted->at(0).from, std::optional<QString>("~/Downloads"));
        // A list sent as [] is present and empty, which is not the same as an absent one.
        QVERIFY(r->uncertain && r->uncertain->isEmpty());
        QCOMPARE(r->listed->at(0).type, std::optional<QString>("pdf"));
        QCOMPARE(r->needsContinuation, std::optional<bool>(false));
        QCOMPARE(r->chips->at(0).prompt, QString("Show me my tax folder"));

        const Presentation &p = *r->presentation;
        QVERIFY(p.hasContent());
        const PresentationCard &card = p.cards->at(0);
        QCOMPARE(card.image, std::optional<QString>("/home/u/Documents/Taxes/w2.png"));
        // Blocks of an unknown type are kept when decoding, so all five are here; isDrawn() is
        // what tells the last one, the chart, apart.
        QCOMPARE(card.blocks.size(), 5);
        QCOMPARE(card.blocks[0].label, std::optional<QString>("Employer"));
        QCOMPARE(card.blocks[2].items, std::optional<QList<QString>>({"Wages", "Federal tax"}));
        QCOMPARE(card.blocks[2].ordered, std::optional<bool>(true));
        QVERIFY(card.blocks[3].isDrawn());
        QVERIFY(!card.blocks[4].isDrawn());
        QCOMPARE(card.source->label, std::optional<QString>("W-2"));
    }

    // Every path of an answer names a place on disk, while the answer keeps
    // the service's spelling for what is shown and what is sent back. Only a
    // leading "~" is this user's home: another user's and one inside a name
    // are left as written.
    void answerPathsOnDisk_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("belowHome"); // empty: on disk as written
        QTest::newRow("below the home") << "~/Documents/Taxes" << "/Documents/Taxes";
        QTest::newRow("the home itself") << "~" << "";
        QTest::newRow("absolute") << "/srv/Taxes" << QString();
        QTest::newRow("another user's home") << "~bob/Taxes" << QString();
        QTest::newRow("a tilde inside a name") << "Taxes~/old" << QString();
    }
    void answerPathsOnDisk()
    {
        QFETCH(QString, written);
        QFETCH(QString, belowHome);
        // Must stay alive until the last path is resolved, since the expected values are built
        // from this home.
        const test::TempHome home;
        // isNull() makes the choice, not isEmpty(): a null text means the path stays as written,
        // while an empty one stands for the home directory itself. So "~/Documents/Taxes" is
        // expected as the temporary home followed by "/Documents/Taxes".
        const QString onDisk = belowHome.isNull() ? written : home.home() + belowHome;
        const json path = toStd(written);
        // Braces decide the JSON type here: pairs with a text in front form an object, and one
        // more pair of braces around it makes a list of one entry. Without that outer pair,
        // "moved" would be an object and the decode would fail.
        const json reply = {{"voice", "x"},
                            {"moved", {{{"file", "a.pdf"}, {"from", path}, {"to", path}}}},
                            {"renamed", {{{"from", "b.pdf"}, {"to", "c.pdf"}, {"path", path}}}},
                            {"created", {{{"path", path}}}},
                            {"listed", {{{"file", "a.pdf"}, {"path", path}}}}};
        const auto r = decodeAnswer(QByteArray::fromStdString(reply.dump()));
        QVERIFY(r);
        QCOMPARE(r->moved->at(0).fromOnDisk(), onDisk);
        QCOMPARE(r->moved->at(0).toOnDisk(), onDisk);
        QCOMPARE(r->renamed->at(0).pathOnDisk(), std::optional(onDisk));
        QCOMPARE(r->created->at(0).pathOnDisk(), onDisk);
        QCOMPARE(r->listed->at(0).pathOnDisk(), std::optional(onDisk));
        // Resolving happens only in the OnDisk calls; what is written back still has the "~".
        QVERIFY2(r->toJson() == reply, r->toJson().dump().c_str());
    }

    // For renamed and listed entries the path is optional, so its absence must come through as
    // nullopt and not as an empty path or the home directory.
    void absentPathsAreNotOnDisk()
    {
        const auto r = decodeAnswer(R"({"voice":"x","renamed":[{"from":"a","to":"b"}],"listed":[{"file":"a"}]})");
        QVERIFY(r);
        QCOMPARE(r->renamed->at(0).pathOnDisk(), std::nullopt);
        QCOMPARE(r->listed->at(0).pathOnDisk(), std::nullopt);
    }

    // Absent parts stay absent when written: neither null nor an empty list appears in their
    // place.
    void onlyVoiceWritesOnlyVoice()
    {
        const auto r = decodeAnswer(R"({"voice":"Done."})");
        QVERIFY(r);
        QVERIFY(!r->moved && !r->renamed && !r->created && !r->deleted && !r->uncertain && !r->listed);
        QVERIFY(!r->presentation && !r->needsContinuation && !r->chips);
        COMPARE_JSON(r->toJson(), R"({"voice":"Done."})");
    }

    // Writing the id takes a conversion of its own, because QUuid::toString() gives lower-case
    // digits. The comparison is on the text, as two QUuid values would be equal in either case.
    void historyIdIsReadInEitherCaseAndWrittenUpper()
    {
        const auto r = decodeAnswer(
            R"({"voice":"x","moved":[{"file":"a","from":"b","to":"c","historyEntryId":"3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]})");
        QVERIFY(r);
        QCOMPARE(QString::fromStdString(r->toJson()["moved"][0]["historyEntryId"].get<std::string>()),
                 QString("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        // Built in code: an empty list is written as [], an absent one not at all.
        QuimoResponse built;
        built.voice = "v";
        built.moved = QList<MovedFile>{};
        COMPARE_JSON(built.toJson(), R"({"voice":"v","moved":[]})");
    }

    // Only the presentation, the chips and needs_continuation are lenient.
    void lenientParts_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("logLine"); // empty: nothing logged
        QTest::addColumn<bool>("hasPresentation");
        QTest::addColumn<bool>("hasChips");
        QTest::addColumn<int>("continuation"); // -1 absent, 0 false, 1 true

        // The path in the log starts with "presentation.", since the fault is found while decoding
        // a whole answer. The valid moved entry is there to show that the file lists survive the
        // drop.
        QTest::newRow("presentation file without path")
            << QByteArray(R"({"voice":"x","moved":[{"file":"a","from":"b","to":"c"}],"presentation":{"mode":"files","files":[{"label":"a"}]}})")
            << QString("[Quimo] QuimoResponse: presentation DROPPED (malformed): keyNotFound at presentation.files[0]")
            << false << false << -1;
        // The expected line stops before the reason, so this row settles only that the
        // presentation is dropped and logged.
        QTest::newRow("presentation without mode")
            << QByteArray(R"({"voice":"x","presentation":{"files":[]}})")
            << QString("[Quimo] QuimoResponse: presentation DROPPED (malformed): ") << false << false << -1;
        QTest::newRow("presentation a text")
            << QByteArray(R"({"voice":"x","presentation":"files"})")
            << QString("[Quimo] QuimoResponse: presentation DROPPED (malformed): typeMismatch at presentation")
            << false << false << -1;
        // One bad chip drops them all, including the valid first one.
        QTest::newRow("chip without prompt")
            << QByteArray(R"({"voice":"x","chips":[{"label":"a","prompt":"b"},{"label":"c"}]})")
            << QString("[Quimo] QuimoResponse: chips DROPPED (malformed): keyNotFound at chips[1]") << false << false
            << -1;
        QTest::newRow("chips an object")
            << QByteArray(R"({"voice":"x","chips":{"label":"a"}})")
            << QString("[Quimo] QuimoResponse: chips DROPPED (malformed): typeMismatch at chips") << false << false << -1;
        // An empty list is well-formed, so it is kept as present and nothing is logged.
        QTest::newRow("empty chips") << QByteArray(R"({"voice":"x","chips":[]})") << QString() << false << true << -1;
        // A text or a number is not converted to a bool. The value is left absent, and unlike a
        // dropped presentation or dropped chips this leaves no log line.
        QTest::newRow("continuation as text") << QByteArray(R"({"voice":"x","needs_continuation":"true"})") << QString()
                                              << false << false << -1;
        QTest::newRow("continuation as number") << QByteArray(R"({"voice":"x","needs_continuation":1})") << QString()
                                                << false << false << -1;
        QTest::newRow("continuation true") << QByteArray(R"({"voice":"x","needs_continuation":true})") << QString()
                                           << false << false << 1;
        // Only the spelling with the underscore is read; the other one is just an unknown key.
        QTest::newRow("camel-case continuation ignored")
            << QByteArray(R"({"voice":"x","needsContinuation":true})") << QString() << false << false << -1;
        QTest::newRow("presentation null") << QByteArray(R"({"voice":"x","presentation":null})") << QString() << false
                                           << false << -1;
    }

    void lenientParts()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, logLine);
        QFETCH(bool, hasPresentation);
        QFETCH(bool, hasChips);
        QFETCH(int, continuation);

        // Created before decoding, as the lines are logged during decodeAnswer().
        test::LogCapture log;
        const auto r = decodeAnswer(reply);
        QVERIFY2(r, r ? "" : qPrintable(r.error().text()));
        QCOMPARE(r->voice, QString("x"));
        QCOMPARE(r->presentation.has_value(), hasPresentation);
        QCOMPARE(r->chips.has_value(), hasChips);
        // Folds the three states into one number to match the column: absent gives -1, false 0 and
        // true 1.
        QCOMPARE(r->needsContinuation.has_value() ? int(*r->needsContinuation) : -1, continuation);
        if (logLine.isEmpty()) {
            QCOMPARE(log.lines().size(), 0);
        } else {
            QCOMPARE(log.lines().size(), 1);
            // Compares only the start, so a row may leave out the end of the line.
            QVERIFY2(log.lines().first().startsWith(logLine), qPrintable(log.lines().first()));
        }
        if (reply.contains("\"moved\""))
            QCOMPARE(r->moved->size(), 1); // the strict parts are kept
    }

    void hugeStringsDecodeWhole()
    {
        // Each é is one QChar but two bytes in UTF-8, so 4194304 characters become 8388608 bytes
        // on the way in. The sizes below count QChars again, so a cut or a wrong conversion would
        // show.
        const QString big(4 * 1024 * 1024, QChar(u'é'));
        json answer = {{"voice", big.toStdString()},
                       {"presentation", {{"mode", "answer"}, {"answer", {{"body", big.toStdString()}}}}}};
        const auto r = QuimoResponse::fromJson(answer);
        QVERIFY(r);
        QCOMPARE(r->voice.size(), big.size());
        QCOMPARE(r->presentation->renderableAnswer()->body->size(), big.size());
    }

    // ---- presentation -------------------------------------------------

    void flattenedAnswerIsReadAndWrittenNested()
    {
        // In the flattened form the answer's keys stand directly beside "mode". Reading accepts
        // it, but toJson() writes the answer under its own key.
        const Presentation p = decodePresentation(R"({"mode":"answer","hero":"$1,204.50","mono":true})");
        QCOMPARE(p.answer->hero, std::optional<QString>("$1,204.50"));
        QCOMPARE(p.answer->mono, std::optional<bool>(true));
        QVERIFY(p.renderableAnswer());
        COMPARE_JSON(p.toJson(), R"({"mode":"answer","answer":{"hero":"$1,204.50","mono":true}})");
    }

    void flattenedFormOnlyInAnswerMode()
    {
        QVERIFY(!decodePresentation(R"({"mode":"files","hero":"x"})").answer);
        // Answer mode with no other key still gives an answer, though an empty one, and
        // renderableAnswer() holds that back because there is nothing to show.
        const Presentation bare = decodePresentation(R"({"mode":"answer"})");
        QVERIFY(bare.answer);
        QCOMPARE(*bare.answer, PresentationAnswer{});
        QVERIFY(!bare.renderableAnswer());
        QVERIFY(!bare.hasContent());
    }

    // A broken flattened answer leaves no answer; written and read back it
    // becomes an empty one, which shows the same: nothing.
    void brokenFlattenedAnswerShowsNothingAfterARoundTrip()
    {
        // The source lacks its path, which spoils the flattened answer, yet the presentation as a
        // whole still decodes.
        const Presentation p = decodePresentation(R"({"mode":"answer","hero":"42","source":{"label":"no path"}})");
        QVERIFY(!p.answer);
        const auto back = Presentation::fromJson(p.toJson());
        QVERIFY(back);
        QVERIFY(back->answer && !back->renderableAnswer());
        // Only hasContent() is compared, because the two values differ: p has no answer, back has
        // an empty one.
        QCOMPARE(back->hasContent(), p.hasContent());
    }

    void renderableAnswer_data()
    {
        QTest::addColumn<QByteArray>("presentation");
        QTest::addColumn<bool>("renderable");

        QTest::newRow("hero") << QByteArray(R"({"mode":"answer","answer":{"hero":"42"}})") << true;
        QTest::newRow("body only") << QByteArray(R"({"mode":"answer","answer":{"body":"Long text."}})") << true;
        // Texts made of blanks and line breaks count as missing when deciding whether there is
        // something to show.
        QTest::newRow("blank hero and body")
            << QByteArray(R"({"mode":"answer","answer":{"hero":"  \n ","body":"\t\n"}})") << false;
        // A total counts by being there, even with an empty value, unlike the hero and the body,
        // whose text is looked at.
        QTest::newRow("blank but total with empty value")
            << QByteArray(R"({"mode":"answer","answer":{"hero":" ","total":{"value":""}}})") << true;
        QTest::newRow("one breakdown row")
            << QByteArray(R"({"mode":"answer","answer":{"breakdown":[{"label":"Rent","value":"$900"}]}})") << true;
        QTest::newRow("empty breakdown") << QByteArray(R"({"mode":"answer","answer":{"breakdown":[]}})") << false;
        // These keys only accompany an answer; without a hero, a body, a total or a breakdown row
        // they show nothing.
        QTest::newRow("context subtext source only")
            << QByteArray(R"({"mode":"answer","answer":{"context":"c","subtext":"s","mono":true,"source":{"path":"/a"}}})")
            << false;
        // The mode is compared with its case, so "Answer" is not the answer mode.
        QTest::newRow("mode spelled Answer") << QByteArray(R"({"mode":"Answer","answer":{"hero":"42"}})") << false;
    }

    void renderableAnswer()
    {
        QFETCH(QByteArray, presentation);
        QFETCH(bool, renderable);
        const Presentation p = decodePresentation(presentation.constData());
        QCOMPARE(p.renderableAnswer().has_value(), renderable);
        QCOMPARE(p.hasContent(), renderable);
        if (renderable)
            QCOMPARE(*p.renderableAnswer(), *p.answer); // texts untrimmed
    }

    // Which presentations decode, and which fail as a whole.
    void presentationDecoding_data()
    {
        QTest::addColumn<QByteArray>("presentation");
        // Success needs a mark of its own, because an empty path is a real expectation: it is what
        // a missing mode gives.
        QTest::addColumn<QString>("errorPath"); // "-" : decodes
        QTest::addColumn<QString>("logLine");

        QTest::newRow("answer row without value")
            << QByteArray(R"({"mode":"answer","answer":{"breakdown":[{"label":"Rent"}]}})")
            << QString("answer.breakdown[0]") << QString();
        QTest::newRow("answer not an object") << QByteArray(R"({"mode":"answer","answer":"42"})") << QString("answer")
                                              << QString();
        // The same fault as in the first row, but in the flattened form, where it does not fail
        // the presentation. Nothing is logged either.
        QTest::newRow("flattened row without value")
            << QByteArray(R"({"mode":"answer","hero":"x","breakdown":[{"label":"Rent"}]})") << QString("-") << QString();
        // Groups are the lenient part inside a presentation: a bad one is logged and dropped,
        // while bad files, folders or cards fail the whole.
        QTest::newRow("group without items")
            << QByteArray(R"({"mode":"files","files":[{"path":"/a"}],"folders":[{"path":"/d"}],"summary":"Two",
                 "groups":[{"label":"Needs you","emphasis":true}]})")
            << QString("-") << QString("[Quimo] Presentation: groups DROPPED (malformed): keyNotFound at groups[0]");
        QTest::newRow("file without path") << QByteArray(R"({"mode":"files","files":[{"label":"a"}]})")
                                           << QString("files[0]") << QString();
        QTest::newRow("folders not a list") << QByteArray(R"({"mode":"folders","folders":"a"})") << QString("folders")
                                            << QString();
        QTest::newRow("card without blocks") << QByteArray(R"({"mode":"cards","cards":[{"title":"t"}]})")
                                             << QString("cards[0]") << QString();
        // The path leads through every level down to the first offending element.
        QTest::newRow("block items not texts")
            << QByteArray(R"({"mode":"cards","cards":[{"blocks":[{"type":"list","items":[1,2]}]}]})")
            << QString("cards[0].blocks[0].items[0]") << QString();
        // A card must have the key "blocks", but the list may be empty.
        QTest::newRow("card with empty blocks") << QByteArray(R"({"mode":"cards","cards":[{"blocks":[]}]})") << QString("-")
                                                << QString();
        // A summary of the wrong type is tolerated without a log line.
        QTest::newRow("summary a number") << QByteArray(R"({"mode":"files","files":[{"path":"/a"}],"summary":3})")
                                          << QString("-") << QString();
        QTest::newRow("mode missing") << QByteArray(R"({"files":[]})") << QString() << QString();
        QTest::newRow("mode a number") << QByteArray(R"({"mode":1})") << QString("mode") << QString();
    }

    void presentationDecoding()
    {
        QFETCH(QByteArray, presentation);
        QFETCH(QString, errorPath);
        QFETCH(QString, logLine);

        test::LogCapture log;
        // Decoded on its own, so error paths start at the presentation's own keys, for example
        // files[0] and not presentation.files[0].
        const auto p = Presentation::fromJson(json::parse(presentation.constData()));
        if (errorPath == "-") {
            QVERIFY2(p, p ? "" : qPrintable(p.error().text()));
        } else {
            QVERIFY(!p);
            QCOMPARE(p.error().codingPath, errorPath);
        }
        if (logLine.isEmpty())
            QCOMPARE(log.lines().size(), 0);
        else
            QVERIFY2(log.count(logLine) == 1, qPrintable(log.lines().join('\n')));
    }

    void droppedGroupsKeepTheRest()
    {
        test::LogCapture log;
        const Presentation p = decodePresentation(
            R"({"mode":"files","files":[{"path":"/a"}],"folders":[{"path":"/d"}],"summary":"Two","groups":[{"label":"x"}]})");
        QVERIFY(!p.groups);
        QCOMPARE(p.files->size(), 1);
        QCOMPARE(p.folders->size(), 1);
        QCOMPARE(p.summary, std::optional<QString>("Two"));
        // Dropped groups are not written back, neither as null nor as an empty list.
        QVERIFY(!p.toJson().contains("groups"));
    }

    void groupsDecode()
    {
        const Presentation p = decodePresentation(R"({"mode":"files","files":[{"path":"/a/b.pdf"}],"groups":[
            {"label":"Needs you","emphasis":true,"items":[{"path":"/a/b.pdf","label":"b"}],"more_count":3},
            {"label":"Other","items":[],"moreCount":9}]})");
        // The first group spells the count "more_count" and gets 3. The second spells it
        // "moreCount", which is ignored, so its 9 must not turn up. Its empty items list is
        // accepted.
        QCOMPARE(p.groups->size(), 2);
        QCOMPARE(p.groups->at(0).moreCount, std::optional<qint64>(3));
        QCOMPARE(p.groups->at(0).emphasis, std::optional<bool>(true));
        QCOMPARE(p.groups->at(0).items.at(0).label, std::optional<QString>("b"));
        QVERIFY(!p.groups->at(1).moreCount);
        COMPARE_JSON(p.toJson()["groups"][0]["more_count"], "3");
    }

    void whatEachModeShows_data()
    {
        QTest::addColumn<QByteArray>("presentation");
        QTest::addColumn<bool>("hasContent");

        QTest::newRow("files with one file") << QByteArray(R"({"mode":"files","files":[{"path":"/a"}]})") << true;
        // Files mode and folders mode both accept either list: one entry in files or in folders is
        // enough.
        QTest::newRow("files mode with only folders") << QByteArray(R"({"mode":"files","folders":[{"path":"/a"}]})") << true;
        QTest::newRow("folders mode with files") << QByteArray(R"({"mode":"folders","files":[{"path":"/a"}]})") << true;
        QTest::newRow("files mode, empty lists") << QByteArray(R"({"mode":"files","files":[],"folders":[]})") << false;
        // Groups alone do not count as content, even when they hold items.
        QTest::newRow("files mode, groups only")
            << QByteArray(R"({"mode":"files","groups":[{"label":"g","items":[{"path":"/a"}]}]})") << false;
        // A card counts even without any block.
        QTest::newRow("cards with one card") << QByteArray(R"({"mode":"cards","cards":[{"blocks":[]}]})") << true;
        QTest::newRow("cards empty") << QByteArray(R"({"mode":"cards","cards":[]})") << false;
        // An unknown mode still decodes, but shows nothing whatever lists come with it.
        QTest::newRow("unknown mode") << QByteArray(R"({"mode":"table","files":[{"path":"/a"}]})") << false;
    }

    void whatEachModeShows()
    {
        QFETCH(QByteArray, presentation);
        QFETCH(bool, hasContent);
        // Every row has to decode, as decodePresentation() would otherwise end the program.
        QCOMPARE(decodePresentation(presentation.constData()).hasContent(), hasContent);
    }
};

// Qt Test runs the private slots as tests and pairs each with the slot of the same name ending in
// _data, once per row. The pair must therefore be renamed together, and QFETCH must use the column
// names and types given there.
QTEST_GUILESS_MAIN(TestWireAnswer)
#include "tst_wire_answer.moc"

// The plain sort reply, the respond tool's input and the guards on the reply
// line the user reads.

#include "core/Log.h"
#include "service/ModelService.h"
#include "support/LogCapture.h"

#include <QTest>

using namespace quimo;

namespace {

// Throws when the value holds anything but text, so a block with a wrong type or a missing field
// stops the test instead of comparing as an empty string.
QString str(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The filter may answer with one of several lines, so callers can check membership but not an
// exact text.
bool isFallback(const QString &text)
{
    return ModelService::fallbackLines().contains(text);
}

// A reply with text and tool calls, good and broken. Quotes inside the
// argument texts are written as ^ and put in before parsing.
const char *const kToolCallReply = R"({
  "id": "chatcmpl-1", "object": "chat.completion",
  "choices": [{"index": 0, "finish_reason": "tool_calls", "message": {
    "role": "assistant", "content": "Looking at your folders.",
    "tool_calls": [
      {"id": "call_1", "type": "function", "function": {"name": "list_folder", "arguments": "{^path^:^~/Documents^}"}},
      {"id": "call_2", "type": "function", "function": {"arguments": "{}"}},
      {},
      {"id": 7, "type": "function", "function": {"name": "make_folder", "arguments": "{^path^:"}},
      {"type": "function", "function": {"name": "respond", "arguments": "[1,2]"}},
      {"id": "call_5", "function": {"name": "move_file", "arguments": {"from": "a"}}},
      {"id": "call_6", "function": "move_file"}
    ]}},
    {"index": 1, "message": {"content": "ignored"}}]
})";

} // namespace

// A slot named X_data fills a table, and Qt Test then runs slot X once per row. QFETCH looks
// columns up by name and type, so renaming or retyping a column in one of the two without the
// other breaks the test at run time, not at compile time.
class TestWireReplies : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. LogCapture still has to see lines in quiet mode, because
    // textAndToolCallsBecomeBlocks counts them.
    void initTestCase() { Log::setQuiet(true); }

    // ---- the plain sort reply -----------------------------------------

    void malformedSortReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Kinds are cast to int here and again on the parsed side, so both ends of the comparison
        // have one type.
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("message"); // exact, for the shape errors

        // Two messages share this kind: one for a top level of the wrong type, one for anything
        // wrong on the way down to the first message.
        const int shape = int(WireError::Kind::sortResponse);
        const QString notObject = "Invalid sort response: not a JSON object";
        const QString missing = "Invalid sort response: missing choices/message";
        QTest::newRow("top level a list") << QByteArray(R"([{"choices":[]}])") << shape << notObject;
        QTest::newRow("no choices") << QByteArray(R"({"id":"r1"})") << shape << missing;
        QTest::newRow("choices empty") << QByteArray(R"({"choices":[]})") << shape << missing;
        QTest::newRow("choices not a list") << QByteArray(R"({"choices":{"message":{}}})") << shape << missing;
        // The first choice is a usable object here, yet the 3 behind it spoils the whole reply:
        // all entries of the list have to be objects, even though only the first is read.
        QTest::newRow("a choice not an object") << QByteArray(R"({"choices":[{"message":{}},3]})") << shape << missing;
        QTest::newRow("first choice without message") << QByteArray(R"({"choices":[{"index":0}]})") << shape << missing;
        QTest::newRow("message a text") << QByteArray(R"({"choices":[{"message":"hi"}]})") << shape << missing;
        QTest::newRow("message null") << QByteArray(R"({"choices":[{"message":null}]})") << shape << missing;
        // A bare number or text is valid JSON, but it is reported as a syntax error, unlike the
        // top-level list above, which is a shape error.
        QTest::newRow("top level a number") << QByteArray("3") << int(WireError::Kind::syntax) << QString();
        QTest::newRow("top level a text") << QByteArray(R"("ok")") << int(WireError::Kind::syntax) << QString();
        QTest::newRow("truncated") << QByteArray("{\"choices\":[{\"message\":{\"content\":\"Mov") << int(WireError::Kind::syntax)
                                   << QString();
        QTest::newRow("HTML error page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                         << int(WireError::Kind::syntax) << QString();
        // The brackets are never closed, so this fails at any depth limit. What the row adds is
        // that 200,000 levels come back as an error and do not exhaust the stack.
        QTest::newRow("deep nesting") << QByteArray("{\"a\":" + QByteArray(200000, '[')) << int(WireError::Kind::syntax)
                                      << QString();
    }

    void malformedSortReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, errorKind);
        QFETCH(QString, message);
        const auto parsed = ModelService::parseSortResponse(reply);
        QVERIFY(!parsed);
        QCOMPARE(int(parsed.error().kind), errorKind);
        // Syntax rows leave the message empty, which means that only the kind is checked for them.
        if (!message.isEmpty())
            QCOMPARE(parsed.error().message, message);
    }

    void textAndToolCallsBecomeBlocks()
    {
        // Has to exist before the parse, or the lines written during it would not be counted.
        test::LogCapture log;
        QByteArray reply = kToolCallReply;
        // Turns {^path^:^~/Documents^} into {\"path\":\"~/Documents\"}, which is an object written
        // as text inside a JSON string. Plain quotes would end that string early.
        reply.replace('^', "\\\"");
        const auto parsed = ModelService::parseSortResponse(reply);
        // The message may be evaluated even when the check passes, and error() may only be read on
        // a failed result, hence the condition inside it.
        QVERIFY2(parsed, parsed ? "" : qPrintable(parsed.error().text()));
        const auto &blocks = parsed->content;
        // One text block plus four of the seven tool calls. The call without a name, the empty
        // object and the call whose function is a text are dropped, and the second choice adds
        // nothing.
        QCOMPARE(blocks.size(), std::size_t(5));
        QCOMPARE(str(blocks[0]["type"]), QString("text"));
        QCOMPARE(str(blocks[0]["text"]), QString("Looking at your folders."));

        QCOMPARE(str(blocks[1]["type"]), QString("tool_use"));
        QCOMPARE(str(blocks[1]["name"]), QString("list_folder"));
        QCOMPARE(str(blocks[1]["id"]), QString("call_1"));
        // The arguments arrive as text and have been parsed, so the input is a real object with a
        // path key.
        QCOMPARE(str(blocks[1]["input"]["path"]), QString("~/Documents"));

        // Arguments that are not JSON, or not an object: an empty input, one line each.
        QCOMPARE(str(blocks[2]["name"]), QString("make_folder"));
        QVERIFY(!blocks[2].contains("id")); // an id that is not text is left out, never null
        QVERIFY(blocks[2]["input"].is_object() && blocks[2]["input"].empty());
        QCOMPARE(str(blocks[3]["name"]), QString("respond"));
        QVERIFY(!blocks[3].contains("id"));
        QVERIFY(blocks[3]["input"].is_object() && blocks[3]["input"].empty());
        // One line for make_folder, whose text is cut off after the colon, and one for respond,
        // whose [1,2] parses but is a list.
        QCOMPARE(log.count("[Quimo] Tool argument validation failed; content omitted"), 2);

        // Arguments given as an object rather than text read as "{}", silently.
        QCOMPARE(str(blocks[4]["name"]), QString("move_file"));
        QVERIFY(blocks[4]["input"].empty());
        // Checks the total as well as the matching lines, so the three dropped calls must not have
        // logged anything either.
        QCOMPARE(log.lines().size(), 2);
        // Without a usage key the counts are absent, which differs from an empty usage object:
        // that one gives zeros.
        QVERIFY(!parsed->usage);
    }

    void emptyMessageGivesNoBlocks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("empty content") << QByteArray(R"({"choices":[{"message":{"content":""}}]})");
        // Null content and an empty list of calls are an ordinary empty message, not an error.
        QTest::newRow("null content") << QByteArray(R"({"choices":[{"message":{"content":null,"tool_calls":[]}}]})");
        QTest::newRow("content a list") << QByteArray(R"({"choices":[{"message":{"content":["a"]}}]})");
        QTest::newRow("tool calls not objects") << QByteArray(R"({"choices":[{"message":{"tool_calls":["a"]}}]})");
        QTest::newRow("tool calls an object") << QByteArray(R"({"choices":[{"message":{"tool_calls":{"id":"x"}}}]})");
        // A usage value of the wrong type is treated as absent and does not cost the user the
        // reply.
        QTest::newRow("usage not an object") << QByteArray(R"({"choices":[{"message":{}}],"usage":[1]})");
    }

    // Wrong types inside the message are tolerated, while a missing or mistyped message itself is
    // refused in malformedSortReplies.
    void emptyMessageGivesNoBlocks()
    {
        QFETCH(QByteArray, reply);
        const auto parsed = ModelService::parseSortResponse(reply);
        QVERIFY(parsed);
        QVERIFY(parsed->content.empty());
        QVERIFY(!parsed->usage);
    }

    void usage_data()
    {
        // Holds just the usage object; the test puts it into a fixed reply.
        QTest::addColumn<QByteArray>("usage");
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("cacheRead");
        QTest::addColumn<qint64>("output"); // -1: no key

        // The prompt count includes the cached tokens, so they are taken off the input: 100 - 30 =
        // 70.
        QTest::newRow("with cache") << QByteArray(R"({"prompt_tokens":100,"prompt_tokens_details":{"cached_tokens":30},"completion_tokens":20})")
                                    << qint64(70) << qint64(30) << qint64(20);
        // 100 - 150 would be -50, so the input stops at 0, while the cached count is still passed
        // on as it came.
        QTest::newRow("cache above prompt") << QByteArray(R"({"prompt_tokens":100,"prompt_tokens_details":{"cached_tokens":150},"completion_tokens":5})")
                                            << qint64(0) << qint64(150) << qint64(5);
        QTest::newRow("no completion") << QByteArray(R"({"prompt_tokens":12})") << qint64(12) << qint64(0) << qint64(-1);
        QTest::newRow("empty usage") << QByteArray("{}") << qint64(0) << qint64(0) << qint64(-1);
        QTest::newRow("fractional counts are absent")
            << QByteArray(R"({"prompt_tokens":10.5,"completion_tokens":3.2})") << qint64(0) << qint64(0) << qint64(-1);
        // 10.0 is accepted as 10 because nothing is lost, whereas 10.5 in the row above is ignored
        // and not rounded.
        QTest::newRow("whole doubles count") << QByteArray(R"({"prompt_tokens":10.0,"completion_tokens":3.0})") << qint64(10)
                                             << qint64(0) << qint64(3);
        QTest::newRow("texts are absent") << QByteArray(R"({"prompt_tokens":"10","completion_tokens":"3"})") << qint64(0)
                                          << qint64(0) << qint64(-1);
        // Subtracting the largest 64-bit value from the smallest overflows a signed integer, which
        // is undefined behaviour in C++. The input must be 0 here without that subtraction
        // wrapping to a positive number.
        QTest::newRow("extreme values do not overflow")
            << QByteArray(R"({"prompt_tokens":-9223372036854775808,"prompt_tokens_details":{"cached_tokens":9223372036854775807}})")
            << qint64(0) << qint64(9223372036854775807) << qint64(-1);
    }

    void usage()
    {
        QFETCH(QByteArray, usage);
        QFETCH(qint64, input);
        QFETCH(qint64, cacheRead);
        QFETCH(qint64, output);
        // The raw text stops right after the usage key, so the row's object and one closing brace
        // complete the reply.
        const auto parsed = ModelService::parseSortResponse(R"({"choices":[{"message":{"content":"x"}}],"usage":)" + usage + "}");
        QVERIFY(parsed);
        QVERIFY(parsed->usage);
        const auto &u = *parsed->usage;
        // No row expects -99, so a key that was left out fails the comparison and cannot pass for
        // a count of 0.
        QCOMPARE(u.value("input_tokens", -99), input);
        QCOMPARE(u.value("cache_read_input_tokens", -99), cacheRead);
        // A missing completion count leaves the key out altogether, so the output is unknown and
        // not 0.
        QCOMPARE(u.contains("output_tokens"), output >= 0);
        if (output >= 0)
            QCOMPARE(u.value("output_tokens"), output);
    }

    // ---- the respond tool ---------------------------------------------

    void respondToolCleansTheVoice_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("voice"); // "*" : one of the fallback lines

        QTest::newRow("plain") << QByteArray(R"({"voice":"Moved tax_2024.pdf to Taxes."})")
                               << QString("Moved tax_2024.pdf to Taxes.");
        // Emphasis, code marks and outer white space go, but the underscore inside q3_report stays
        // because it belongs to the file name.
        QTest::newRow("markdown") << QByteArray(R"({"voice":"  Moved **report** to `~/Work/q3_report.pdf`\n"})")
                                  << QString("Moved report to ~/Work/q3_report.pdf");
        // The asterisks around the phrase must not hide it from the phrase filter.
        QTest::newRow("stock phrase in bold") << QByteArray(R"({"voice":"**Certainly!** Filed it under Work."})")
                                              << QString("*");
        // A sorry that explains a failure carries information, so the filter leaves the line
        // alone.
        QTest::newRow("apology keeps its words")
            << QByteArray(R"({"voice":"I'm sorry, I couldn't move it: the folder is read-only."})")
            << QString("I'm sorry, I couldn't move it: the folder is read-only.");
        // A non-empty uncertain list switches the replacement off, as a fallback such as "Done."
        // would hide that files still need an answer.
        QTest::newRow("stock phrase with uncertain files")
            << QByteArray(R"({"voice":"Absolutely, here is what I found.","uncertain":[{"file":"scan.pdf","hint":"No project matches"}]})")
            << QString("Absolutely, here is what I found.");
        // An empty list counts as no uncertain files, so the phrase is replaced again.
        QTest::newRow("stock phrase with an empty uncertain list")
            << QByteArray(R"({"voice":"Absolutely, here is what I found.","uncertain":[]})") << QString("*");
    }

    void respondToolCleansTheVoice()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, voice);
        // Parsing from a char pointer reads up to the terminating zero, which QByteArray provides.
        const auto r = ModelService::parseRespondTool(json::parse(input.constData()));
        QVERIFY2(r, r ? "" : qPrintable(r.error().text()));
        if (voice == "*")
            QVERIFY2(isFallback(r->voice), qPrintable(r->voice));
        else
            QCOMPARE(r->voice, voice);
    }

    void respondToolKeepsEverythingElse()
    {
        const json input = json::parse(R"({"voice":"**Done**","moved":[{"file":"a","from":"b","to":"c"}],
            "presentation":{"mode":"files","files":[{"path":"/c/a"}]},"chips":[{"label":"l","prompt":"p"}]})");
        const auto r = ModelService::parseRespondTool(input);
        QVERIFY(r);
        // Decodes the same input without any cleaning, so the voice is the one field that has to
        // be adjusted before the two are compared.
        auto expected = QuimoResponse::fromJson(input);
        expected->voice = "Done";
        // Comparing whole responses shows that moved, presentation and chips come through the
        // cleaning unchanged.
        QCOMPARE(*r, *expected);
    }

    void respondToolRejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("errorKind");
        // The voice is the line the user reads, so a reply without it is refused even when its
        // lists are well formed.
        QTest::newRow("no voice") << QByteArray(R"({"moved":[]})") << int(WireError::Kind::keyNotFound);
        QTest::newRow("input not an object") << QByteArray(R"("Done")") << int(WireError::Kind::typeMismatch);
        // One incomplete entry fails the whole response; it is not skipped the way a broken tool
        // call is in parseSortResponse.
        QTest::newRow("bad list") << QByteArray(R"({"voice":"x","listed":[{"type":"pdf"}]})")
                                  << int(WireError::Kind::keyNotFound);
    }

    void respondToolRejectsBadInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, errorKind);
        const auto r = ModelService::parseRespondTool(json::parse(input.constData()));
        QVERIFY(!r);
        QCOMPARE(int(r.error().kind), errorKind);
    }

    // ---- guards -------------------------------------------------------

    void stripMarkdown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");

        // The outer spaces and the line break are trimmed along with the markers.
        QTest::newRow("bold, code, file name") << QString("  **Moved** `tax_2024.pdf`\n") << QString("Moved tax_2024.pdf");
        QTest::newRow("underscore emphasis") << QString("_really_ done") << QString("really done");
        QTest::newRow("double underscore bold") << QString("__Done__") << QString("Done");
        QTest::newRow("snake case kept") << QString("Moved my_file_name.txt") << QString("Moved my_file_name.txt");
        QTest::newRow("double underscore inside a name") << QString("a__b.txt") << QString("a__b.txt");
        // The outer pair of underscores is emphasis and goes, while the one between q3 and report
        // is kept.
        QTest::newRow("emphasised file name") << QString("_q3_report.pdf_") << QString("q3_report.pdf");
        // Removing the backticks leaves a line break on each side of ls, and trimming then takes
        // those away.
        QTest::newRow("code fence") << QString("```\nls\n```") << QString("ls");
        // The asterisk after "two" has no partner and is still removed, so asterisks need not come
        // in pairs.
        QTest::newRow("single asterisks") << QString("*one* two*") << QString("one two");
        QTest::newRow("headings and links untouched") << QString("# Title [a](b)") << QString("# Title [a](b)");
        // The result can be empty; stripping does not put a fallback line in its place.
        QTest::newRow("only markers") << QString(" ** __ ` ") << QString("");
    }

    void stripMarkdown()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(ModelService::stripMarkdown(text), stripped);
    }

    void bannedPhraseFilter_data()
    {
        QTest::addColumn<QString>("text");
        // Passed on as the filter's second argument: whether the reply also lists files it is
        // unsure about.
        QTest::addColumn<bool>("uncertain");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("begins with Certainly") << QString("Certainly! Filed under Work.") << false << true;
        QTest::newRow("capitals") << QString("CERTAINLY, moved.") << false << true;
        QTest::newRow("phrase at the end") << QString("Moved it, no problem") << false << true;
        QTest::newRow("every stock phrase: as a language model") << QString("As a language model I moved it.") << false
                                                                  << true;
        // "uncertainly" contains "certainly", so a plain substring search would wrongly replace
        // this line. The next row checks the same at the other end of a word.
        QTest::newRow("inside a longer word") << QString("Placed uncertainly in Misc.") << false << false;
        QTest::newRow("absolutely inside a word") << QString("Sorted the absolutelyfine folder.") << false << false;
        // Matching ignores case, but a line that is kept must come back in its own capitals, not
        // in a lowered copy.
        QTest::newRow("no phrase, capitals kept") << QString("Moved W2.PDF to Taxes.") << false << false;
        QTest::newRow("sorry, I couldn't") << QString("I'm sorry, I couldn't move it") << false << false;
        QTest::newRow("apology") << QString("I apologize, the move failed.") << false << false;
        QTest::newRow("stock phrase but a failure") << QString("Of course, but I was unable to find that file.") << false
                                                    << false;
        // The failure wording has to match with the curly apostrophe too, or a real failure would
        // be replaced by a cheerful fallback.
        QTest::newRow("typographic apostrophe failure") << QString("Sure thing, but it couldn\u2019t be moved.") << false
                                                        << false;
        // Stock phrases are caught whatever apostrophe they are written with,
        // in the same form the failure wording is matched.
        QTest::newRow("typographic I'm sorry") << QString("I\u2019m sorry, I moved it to Misc.") << false << true;
        QTest::newRow("typographic I'd be happy to") << QString("I\u2019d be happy to help. Filed it.") << false
                                                          << true;
        QTest::newRow("opening quote as apostrophe") << QString("I\u2018ve gone ahead and moved it.") << false << true;
        QTest::newRow("modifier apostrophe") << QString("I\u02BCd be happy to. Done.") << false << true;
        QTest::newRow("typographic sorry, but a failure") << QString("I\u2019m sorry, I couldn\u2019t find it.")
                                                          << false << false;
        QTest::newRow("stock phrase with uncertain files") << QString("Absolutely, here is what I found.") << true
                                                           << false;
    }

    void bannedPhraseFilter()
    {
        QFETCH(QString, text);
        QFETCH(bool, uncertain);
        QFETCH(bool, replaced);
        // The filter returns the text itself when it keeps a line, so the else branch below can
        // compare exactly.
        const QString result = ModelService::applyBannedPhraseFilter(text, uncertain);
        if (replaced)
            QVERIFY2(isFallback(result), qPrintable(result));
        else
            QCOMPARE(result, text);
    }

    void everyStockPhraseIsCaught()
    {
        // Pins the size of the list: adding or removing a phrase needs this number changed too.
        QCOMPARE(ModelService::v2BannedPhrases().size(), 17);
        // The comparison includes the order of the lines, not just their wording.
        QCOMPARE(ModelService::fallbackLines(),
                 QStringList({"Got it.", "Done.", "Handled.", "What's next?", "What else?"}));
        // Puts each phrase in the middle of a sentence. A phrase that itself contained failure
        // wording would be kept by the filter and so fail here.
        for (const QString &phrase : ModelService::v2BannedPhrases())
            QVERIFY2(isFallback(ModelService::applyBannedPhraseFilter("Well, " + phrase + ". Moved.")), qPrintable(phrase));
    }

    void fallbackLinesAreAllUsed()
    {
        QSet<QString> seen;
        for (int i = 0; i < 500 && seen.size() < 5; ++i)
            seen.insert(ModelService::applyBannedPhraseFilter("Certainly."));
        QCOMPARE(seen.size(), 5);
    }

    void hallucinationGuard_data()
    {
        QTest::addColumn<int>("movedEntries"); // -1: absent
        QTest::addColumn<int>("actualMoves");
        QTest::addColumn<bool>("guarded");

        QTest::newRow("claims two, none done") << 2 << 0 << true;
        // One real move is enough to let the claim of two stand; the guard does not compare the
        // counts.
        QTest::newRow("claims two, one done") << 2 << 1 << false;
        QTest::newRow("absent, none done") << -1 << 0 << false;
        QTest::newRow("empty, none done") << 0 << 0 << false;
        // Only a count of exactly 0 triggers the guard; -1 leaves the answer as it is.
        QTest::newRow("negative count") << 1 << -1 << false;
    }

    void hallucinationGuard()
    {
        QFETCH(int, movedEntries);
        QFETCH(int, actualMoves);
        QFETCH(bool, guarded);

        QuimoResponse answer;
        answer.voice = "Moved both files.";
        // At -1 the list is never created, so moved stays absent, whereas 0 gives a list that is
        // present but empty.
        if (movedEntries >= 0) {
            answer.moved = QList<MovedFile>{};
            for (int i = 0; i < movedEntries; ++i)
                answer.moved->append(MovedFile{QString("f%1").arg(i), "~/Downloads", "~/Work", {}, {}});
        }
        // Filled in so that the guarded case can show that renames and created folders survive
        // when the moves are thrown out.
        answer.renamed = QList<RenamedFile>{{"a", "b", {}}};
        answer.created = QList<CreatedItem>{{"~/Work", {}}};

        const QuimoResponse result = ModelService::applyHallucinationGuard(answer, actualMoves);
        // An answer that is not guarded must come back equal in every compared field, not just
        // with the same voice.
        if (!guarded) {
            QCOMPARE(result, answer);
            return;
        }
        QCOMPARE(result.voice, QString("Something went off. Try that again."));
        // The list is emptied but stays present, so readers of the result see "no moves" and not
        // "moves not mentioned".
        QVERIFY(result.moved && result.moved->isEmpty());
        QCOMPARE(result.renamed, answer.renamed);
        QCOMPARE(result.created, answer.created);
    }
};

// Runs the tests with a core application object, so no display is needed.
QTEST_GUILESS_MAIN(TestWireReplies)
#include "tst_wire_replies.moc"

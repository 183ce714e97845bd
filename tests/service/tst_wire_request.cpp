// The generic JSON value, the sort request body, the Project Builder's wire
// types and draft, and the folder sorter's models.

#include "service/FolderSorterModels.h"
#include "service/ModelService.h"
#include "service/ProjectBuilderDraft.h"

#include "support/PeakMemory.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using namespace quimo;

namespace {

// For literals that are known to be valid. A helper that returns a value cannot use QVERIFY, so a
// bad literal ends the whole test program through qFatal.
JSONValue decoded(const char *text)
{
    auto value = JSONValue::decode(QByteArray(text));
    if (!value)
        qFatal("did not decode: %s", qPrintable(value.error().text()));
    return *value;
}

// Sets the four texts that are written in every body and leaves the optional fields alone, so
// tests can add just the ones they are about.
SortContext minimalContext()
{
    SortContext context;
    context.date = "Tuesday, March 4, 2025";
    context.quimoRoot = "~/quimo";
    context.inboxList = "~/Downloads";
    context.topLevelTree = "~/Documents\n~/Work [project]";
    return context;
}

// The figures agree with one another: 100 + 20 = 120 files, the buckets 5 + 10 + 4 + 1 = 20, the
// four costs 0.12 + 0.4 + 0.07 + 0.01 = 0.6, and 0.6 + 0.06 of padding = 0.66. quoteNeedsEveryKey
// removes each top-level key in turn, so an optional key must not be added here.
const char *const kQuoteJson = R"({"version":2,"total_files":120,"phase1_count":100,"phase2_count":20,
  "phase2_buckets":{"high":5,"mid":10,"low":4,"none":1},"no_candidates_count":3,"vision_count":7,
  "phase1_usd":0.12,"phase2_usd":0.4,"vision_usd":0.07,"snippet_usd":0.01,"raw_total_usd":0.6,
  "total_usd":0.66,"estimate_low_usd":0.5,"estimate_high_usd":0.8,"safety_pad_usd":0.06,
  "breakdown":[{"stage":"phase1","units":100,"unit_label":"files","unit_cost_usd":0.0012,
                "subtotal_usd":0.12,"description":"Name and metadata"}]})";

} // namespace

// Decoding and encoding report failure as a value: the result tests false and carries a WireError
// with a kind, a message and a codingPath. Tests therefore check the result before dereferencing
// it, and pin the path where a caller needs to know which field was wrong.
class TestWireRequest : public QObject
{
    Q_OBJECT

private slots:
    // ---- JSONValue ----------------------------------------------------

    void decodeKeepsTheCases_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");

        QTest::newRow("3") << QByteArray("3") << int(JSONValue::Kind::int_);
        QTest::newRow("-7") << QByteArray("-7") << int(JSONValue::Kind::int_);
        QTest::newRow("3.5") << QByteArray("3.5") << int(JSONValue::Kind::double_);
        // The way a number is written decides its kind, not its value, so 3.0 and 1e3 are doubles
        // although both are whole.
        QTest::newRow("3.0 stays a double") << QByteArray("3.0") << int(JSONValue::Kind::double_);
        QTest::newRow("1e3") << QByteArray("1e3") << int(JSONValue::Kind::double_);
        // This is 2 to the power of 64, one more than the largest unsigned 64-bit integer. It
        // becomes a double and is not refused.
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551616") << int(JSONValue::Kind::double_);
        QTest::newRow("true") << QByteArray("true") << int(JSONValue::Kind::bool_);
        QTest::newRow("text 3") << QByteArray("\"3\"") << int(JSONValue::Kind::string);
        QTest::newRow("{}") << QByteArray("{}") << int(JSONValue::Kind::object);
        QTest::newRow("[]") << QByteArray("[]") << int(JSONValue::Kind::array);
        QTest::newRow("null") << QByteArray("null") << int(JSONValue::Kind::null);
    }

    void decodeKeepsTheCases()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        const auto value = JSONValue::decode(text);
        QVERIFY(value);
        QCOMPARE(int(value->kind()), kind);
    }

    void nestedValuesRoundTrip()
    {
        // The inner object lists b before a on purpose, so the text written below shows the
        // sorting.
        const JSONValue value = decoded(R"([1,"two",null,{"b":2.5,"a":[true,false]}])");
        const auto &array = *value.asArray();
        QCOMPARE(array.size(), std::size_t(4));
        QCOMPARE(*array[0].asInt(), qint64(1));
        QCOMPARE(*array[1].asString(), QString("two"));
        QVERIFY(array[2].isNull());
        QCOMPARE(*array[3].find("b")->asDouble(), 2.5);
        // Keys come out sorted at the inner level as well, while the list keeps its order.
        QCOMPARE(value.jsonString(false).value(), QString(R"([1,"two",null,{"a":[true,false],"b":2.5}])"));
        // The temporary byte array lives until the end of the full expression, so the pointer is
        // still valid while decoded() reads it.
        QCOMPARE(decoded(value.jsonString(false)->toUtf8().constData()), value);
        // A double that happens to be whole stays a double through a round trip.
        QCOMPARE(decoded(JSONValue::number(1.0).jsonString(false)->toUtf8().constData()).kind(), JSONValue::Kind::double_);
    }

    void decodeFailures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("truncated") << QByteArray("{\"a\":[1,");
        QTest::newRow("not JSON") << QByteArray("hello");
        // The brackets are balanced, so this is well-formed JSON and nothing but the depth limit
        // can refuse it.
        QTest::newRow("too deep") << QByteArray(5000, '[') + QByteArray(5000, ']');
    }

    void decodeFailures()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!JSONValue::decode(text));
    }

    void unsupportedValues()
    {
        // The json type can hold raw bytes, which no JSON text can produce, so this case comes up
        // only for values built in code.
        const json binary = json::binary({1, 2, 3});
        const auto value = JSONValue::decode(binary);
        QVERIFY(!value);
        QCOMPARE(value.error().message, QString("Unsupported JSON value"));
        // The two ways in differ: decode() reports the value as an error, while from() has no way
        // to fail and gives null.
        QVERIFY(JSONValue::from(binary).isNull());
        // Deep inside, the failure still names where it is.
        json nested = json::object();
        // The path is read from the outside in: key a, its second entry, key b, its second entry,
        // which gives a[1].b[1].
        nested["a"] = json::array({1, json::object({{"b", json::array({true, binary})}})});
        const auto inside = JSONValue::decode(nested);
        QVERIFY(!inside);
        QCOMPARE(inside.error().codingPath, QString("a[1].b[1]"));
    }

    // A value nested almost as deep as allowed, with long keys, decodes in
    // memory proportional to its size: no text is built per element for a
    // failure that does not happen.
    void deepValueWithLongKeysDecodesInLinearMemory()
    {
        // Stays 12 levels below the limit, so that the decode succeeds and the memory of the
        // successful path is what gets measured.
        const int depth = JSONValue::kMaxDepth - 12;
        // Each level takes about 2,000 characters. A path at level 300 would hold some 600,000 of
        // them, so building one for every level would cost memory that grows with the square of
        // the depth.
        const QByteArray key = "\"" + QByteArray(2000, 'k') + "\":";
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += "{" + key;
        // The innermost value, reached again at the end of the test by following every key.
        text += "1";
        text += QByteArray(depth, '}');
        // The peak is a figure for the whole process, so without a reset an earlier, larger peak
        // would hide or distort the growth.
        if (!test::PeakMemory::resetPeak())
            QSKIP("the memory high-water mark cannot be reset here");
        // Read after the text has been built, so the input itself is not counted as growth.
        const qint64 before = test::PeakMemory::residentBytes();
        const auto value = JSONValue::decode(text);
        // Taken straight after the decode, before the checks below can allocate anything of their
        // own.
        const qint64 growth = test::PeakMemory::peakBytes() - before;
        QVERIFY(value);
        // About 1 MB of text: its parsed form and the value take a few times
        // that; a path per element would take hundreds of megabytes.
        QVERIFY2(growth < 64 * 1024 * 1024, qPrintable(QString::number(growth)));
        // Follows the same key once per level. A level that is missing gives a null pointer, which
        // ends the loop and fails the check after it.
        const JSONValue *inner = &*value;
        for (int i = 0; i < depth && inner; ++i)
            inner = inner->find(QString(2000, u'k'));
        QVERIFY(inner && inner->isInt());
    }

    void fromDynamicValues()
    {
        // Mixes types that JSON knows with a date, raw bytes and an invalid QVariant, which it
        // does not.
        QVariantMap map{{"when", QDateTime::currentDateTime()},
                        {"bytes", QByteArray("x")},
                        {"n", 3},
                        {"d", 2.5},
                        {"flag", true},
                        {"list", QVariantList{1, "a"}},
                        {"none", QVariant()}};
        const JSONValue value = JSONValue::from(QVariant(map));
        QVERIFY(value.isObject());
        // An entry that cannot be converted keeps its key with a null value, so find() still
        // returns a pointer here.
        QVERIFY(value.find("when")->isNull());
        QVERIFY(value.find("bytes")->isNull());
        QCOMPARE(*value.find("n")->asInt(), qint64(3));
        QCOMPARE(*value.find("d")->asDouble(), 2.5);
        QCOMPARE(*value.find("flag")->asBool(), true);
        QCOMPARE(value.find("list")->asArray()->size(), std::size_t(2));
        QVERIFY(value.find("none")->isNull());
        // Empty containers must keep their kind and not collapse into null.
        QCOMPARE(JSONValue::from(QVariant(QVariantList{})), JSONValue::array());
        QCOMPARE(JSONValue::from(QVariant(QVariantMap{})), JSONValue::object());
        // The other from() takes a json value and must agree with decoding the same text; true
        // stays a boolean and does not become 1.
        QCOMPARE(JSONValue::from(json::parse(R"({"a":true,"b":1,"c":1.5})")), decoded(R"({"a":true,"b":1,"c":1.5})"));
    }

    void equality_data()
    {
        QTest::addColumn<JSONValue>("a");
        QTest::addColumn<JSONValue>("b");
        QTest::addColumn<bool>("equal");

        // Values of different kinds are never equal here, even when the numbers are.
        QTest::newRow("int 1 vs double 1.0") << JSONValue::integer(1) << JSONValue::number(1.0) << false;
        // Doubles compare as numbers, so the sign of zero makes no difference; a bytewise
        // comparison would tell them apart.
        QTest::newRow("doubles numerically") << JSONValue::number(0.0) << JSONValue::number(-0.0) << true;
        // The same word in two encodings: é as one code point, or as e followed by a combining
        // accent. A plain QString comparison would call them different.
        QTest::newRow("composed vs decomposed text")
            << JSONValue::string(QString::fromUtf8("caf\xc3\xa9")) << JSONValue::string(QString::fromUtf8("cafe\xcc\x81"))
            << true;
        // The same rule holds for keys, so looking up the raw key of one object in the other is
        // not enough to compare them.
        QTest::newRow("composed vs decomposed key")
            << JSONValue::object({{QString::fromUtf8("caf\xc3\xa9"), JSONValue::integer(1)}})
            << JSONValue::object({{QString::fromUtf8("cafe\xcc\x81"), JSONValue::integer(1)}}) << true;
        QTest::newRow("object order irrelevant") << decoded(R"({"a":1,"b":2})") << decoded(R"({"b":2,"a":1})") << true;
        QTest::newRow("array order matters") << decoded("[1,2]") << decoded("[2,1]") << false;
        QTest::newRow("null vs false") << JSONValue::null() << JSONValue::boolean(false) << false;
        // A key with a null value is not the same as a missing key.
        QTest::newRow("extra key") << decoded(R"({"a":1})") << decoded(R"({"a":1,"b":null})") << false;
    }

    void equality()
    {
        QFETCH(JSONValue, a);
        QFETCH(JSONValue, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Also compares the other way round: a check that only walked the keys of the left object
        // would find {"a":1} equal to the object with the extra b in one direction.
        QCOMPARE(b == a, equal);
    }

    void jsonStringSortsKeys()
    {
        JSONValue::Object object;
        // Inserted in reverse alphabetical order, so output in insertion order would fail both
        // checks below.
        for (const char *key : {"zeta", "mu", "alpha"})
            object.emplace(key, JSONValue::integer(1));
        const JSONValue value = JSONValue::object(object);
        const QString pretty = value.jsonString(true).value();
        QVERIFY(pretty.contains('\n'));
        QVERIFY(pretty.indexOf("alpha") < pretty.indexOf("mu") && pretty.indexOf("mu") < pretty.indexOf("zeta"));
        QCOMPARE(value.jsonString(false).value(), QString(R"({"alpha":1,"mu":1,"zeta":1})"));

        // JSON has no way to write infinity. The number sits inside a list to show that the
        // failure travels up to the caller and no null is written in its place.
        const auto infinite = JSONValue::array({JSONValue::number(std::numeric_limits<double>::infinity())}).jsonString(false);
        QVERIFY(!infinite);
        QCOMPARE(infinite.error().kind, WireError::Kind::encoding);
    }

    // ---- sort request -------------------------------------------------

    void minimalContextHasFourKeys()
    {
        // Optional fields that are not set leave no key at all, not even a null. The \n in the raw
        // text is a backslash and an n, just as the dump escapes a line break.
        QCOMPARE(QString::fromStdString(minimalContext().toJson().dump()),
                 QString(R"({"date":"Tuesday, March 4, 2025","inboxList":"~/Downloads","quimoRoot":"~/quimo","topLevelTree":"~/Documents\n~/Work [project]"})"));
    }

    void bodyIsCompactAndSorted()
    {
        // The role is given before the content, but the body has them the other way round because
        // keys are sorted inside messages too.
        const std::vector<json> messages{json::object({{"role", "user"}, {"content", "Sort report.pdf"}}),
                                         json::object({{"role", "assistant"}, {"tool_calls", json::array()}})};
        const auto bytes = ModelService::buildSortRequest(minimalContext(), messages, false);
        QVERIFY(bytes);
        // Compares the exact bytes, so added white space, another key order or an extra key would
        // each fail. The empty tool_calls list has to be sent as well.
        QCOMPARE(*bytes,
                 QByteArray(R"({"context":{"date":"Tuesday, March 4, 2025","inboxList":"~/Downloads","quimoRoot":"~/quimo",)"
                            R"("topLevelTree":"~/Documents\n~/Work [project]"},"messages":[{"content":"Sort report.pdf","role":"user"},)"
                            R"({"role":"assistant","tool_calls":[]}],"stream":false})"));
    }

    void everyOptionalField()
    {
        SortContext context = minimalContext();
        context.userName = "Ada";
        context.aboutText = "Accountant";
        context.memoryContext = "Invoices go to ~/Work/Invoices";
        context.projectSummary = "Work: ~/Work";
        // False is a setting of its own and must be written; leaving it out would look the same as
        // never having set it.
        context.fileContentAccessEnabled = false;
        context.renamingEnabled = false;
        // The last two arguments end up under retryKind and activeFilePath, which the calls with
        // three arguments leave out.
        const auto bytes = ModelService::buildSortRequest(context, {json::object({{"n", 1.5}})}, true, "no_respond",
                                                          "~/Downloads/a.pdf");
        QVERIFY(bytes);
        const json body = json::parse(bytes->toStdString());
        QVERIFY(body["context"]["fileContentAccessEnabled"] == json(false));
        QVERIFY(body["context"]["renamingEnabled"] == json(false));
        QVERIFY(body["context"]["userName"] == json("Ada"));
        // This key and promptKey below are not set by anything above and must not appear, not even
        // as null.
        QVERIFY(!body["context"].contains("sortPlanVersion"));
        QVERIFY(body["stream"] == json(true));
        QVERIFY(body["retryKind"] == json("no_respond"));
        QVERIFY(body["activeFilePath"] == json("~/Downloads/a.pdf"));
        QVERIFY(!body.contains("promptKey"));
        // The number must still be a double after passing through JSONValue and the encoder.
        QVERIFY(body["messages"][0]["n"].is_number_float());

        // The body reads back as what was sent.
        const auto back = SortRequestBody::fromJson(body);
        QVERIFY(back);
        QCOMPARE(back->context, context);
        // Messages are held as generic values, so they are compared with a decoded literal and not
        // with a typed message.
        QCOMPARE(back->messages.front(), decoded(R"({"n":1.5})"));
    }

    void aNonFiniteNumberFailsTheBuild()
    {
        // The json library writes NaN as null when it dumps, which would change the message
        // without a sign. The build has to fail instead and name the entry, here x in the first
        // message.
        const auto bytes = ModelService::buildSortRequest(
            minimalContext(), {json::object({{"x", std::numeric_limits<double>::quiet_NaN()}})}, false);
        QVERIFY(!bytes);
        QCOMPARE(bytes.error().kind, WireError::Kind::encoding);
        QCOMPARE(bytes.error().codingPath, QString("messages[0].x"));
    }

    // ---- Project Builder ----------------------------------------------

    void requestsWriteEveryKey()
    {
        // The braces fill the members by position, so changing their order in the struct changes
        // which value goes under which key.
        RulesPassRequest rules{"Photography business", decoded(R"({"folders":[]})"), {{"q1", "Yes"}}};
        QCOMPARE(rules.encode().value(),
                 QByteArray(R"({"folder_answers":{"q1":"Yes"},"folder_pass":{"folders":[]},"idea":"Photography business"})"));

        // A null folder pass and the empty maps and list are written out, so the receiver finds
        // all six keys even when there is nothing in them.
        ApplyRequest apply{"idea", JSONValue::null(), decoded("{}"), {}, {}, {}};
        QCOMPARE(apply.encode().value(),
                 QByteArray(R"({"addendums":[],"folder_answers":{},"folder_pass":null,"idea":"idea","rules_answers":{},"rules_pass":{}})"));

        // A missing plan is the exception: std::nullopt leaves the key out, where
        // JSONValue::null() above writes a null.
        AddendumRequest withoutPlan{"idea", std::nullopt, {}, "Also invoices"};
        QCOMPARE(withoutPlan.encode().value(),
                 QByteArray(R"({"addendum":"Also invoices","existing_answers":{},"idea":"idea"})"));
        AddendumRequest withPlan{"idea", decoded("[1]"), {}, "x"};
        QVERIFY(withPlan.encode()->contains(R"("plan":[1])"));

        // The extra parentheses are needed because the preprocessor does not respect braces and
        // would split the macro's arguments at the comma inside them.
        QCOMPARE((ReviseRequest{decoded(R"({"name":"P"})"), "Rename it"}.encode().value()),
                 QByteArray(R"({"current_draft":{"name":"P"},"message":"Rename it"})"));
        QCOMPARE((FolderPassRequest{"x"}.encode().value()), QByteArray(R"({"idea":"x"})"));
    }

    void rulesAnswerWinsInTheOverlay()
    {
        // Both maps answer b, and the second argument wins; a appears only in the first and is
        // kept.
        const StringMap merged = AddendumRequest::overlayAnswers({{"a", "folder"}, {"b", "folder"}}, {{"b", "rules"}});
        QCOMPARE(merged, StringMap({{"a", "folder"}, {"b", "rules"}}));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        // An empty path still means a failure, but one reported at the top level.
        QTest::addColumn<QString>("errorPath"); // "-" : decodes

        QTest::newRow("minimal") << QByteArray(R"({"payload":{},"elapsed_ms":1234.5,"model":"m1"})") << QString("-");
        QTest::newRow("all metrics and extras")
            << QByteArray(R"({"payload":[1],"elapsed_ms":10,"model":"m","cost_usd":0.002,"tokens_in":10,"tokens_out":5,"cache_read_tokens":0,"trace":"x"})")
            << QString("-");
        // The payload key has to be there, but its value may be null; the "no payload" row shows
        // the other side.
        QTest::newRow("payload null") << QByteArray(R"({"payload":null,"elapsed_ms":1,"model":"m"})") << QString("-");
        QTest::newRow("cost null") << QByteArray(R"({"payload":{},"elapsed_ms":1,"model":"m","cost_usd":null})") << QString("-");
        // A missing key is reported at the object that lacks it, here the top level. A value of
        // the wrong type is reported under its own key, as in the tokens_in row.
        QTest::newRow("no model") << QByteArray(R"({"payload":{},"elapsed_ms":1})") << QString();
        QTest::newRow("no elapsed") << QByteArray(R"({"payload":{},"model":"m"})") << QString();
        QTest::newRow("no payload") << QByteArray(R"({"elapsed_ms":1,"model":"m"})") << QString();
        QTest::newRow("tokens as text") << QByteArray(R"({"payload":{},"elapsed_ms":1,"model":"m","tokens_in":"10"})")
                                        << QString("tokens_in");
        QTest::newRow("elapsed as text") << QByteArray(R"({"payload":{},"elapsed_ms":"1","model":"m"})")
                                         << QString("elapsed_ms");
        // No bytes at all must give an error too, not a reply with default values.
        QTest::newRow("empty body") << QByteArray() << QString();
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, errorPath);
        const auto reply = FolderPassResponse::decode(body);
        if (errorPath == "-") {
            QVERIFY2(reply, reply ? "" : qPrintable(reply.error().text()));
        } else {
            QVERIFY(!reply);
            // The path is compared even when it is empty, so a top-level failure must not name a
            // key.
            QCOMPARE(reply.error().codingPath, errorPath);
        }
    }

    void minimalReplyLeavesOptionalsAbsent()
    {
        const auto reply = RulesPassResponse::decode(R"({"payload":{},"elapsed_ms":1234.5,"model":"m1"})");
        QVERIFY(reply);
        QCOMPARE(reply->elapsed_ms, 1234.5);
        // The metrics must be absent and not 0, so that "not reported" can be told from "free".
        QVERIFY(!reply->cost_usd && !reply->tokens_in && !reply->tokens_out && !reply->cache_read_tokens);
        // The reply types are not interchangeable: a revise reply carries a draft, and an apply
        // reply shaped like a folder pass is refused by the line below.
        QVERIFY(ReviseResponse::decode(R"({"draft":{"name":"x"},"elapsed_ms":1,"model":"m"})"));
        QVERIFY(!ApplyResponse::decode(R"({"payload":{},"elapsed_ms":1,"model":"m"})"));
    }

    void addendumReplyAndDraft()
    {
        const auto reply = AddendumResponse::decode(
            R"({"kind":"question","id":"q9","card_text":"Split by client?","options":[{"id":"y","label":"Yes"}],"elapsed_ms":5,"model":"m","cost_usd":0.5})");
        QVERIFY(reply);
        // The reply does not mention allow_custom, yet the question stored in the draft further
        // down gets it as true.
        QVERIFY(!reply->allow_custom);
        QVERIFY(!AddendumResponse::decode(R"({"elapsed_ms":5,"model":"m"})"));

        ProjectBuilderDraft draft;
        QCOMPARE(draft, ProjectBuilderDraft{});
        QCOMPARE(draft.templateKindRaw, QString("static"));
        // The questions are a text where a list is expected. Adding the addendum must replace it
        // with a list and not fail.
        draft.rulesPass = decoded(R"({"rules_narration":"n","questions":"broken"})");
        draft.addAddendum("Keep clients apart", *reply);
        draft.addMetrics(*reply);

        QCOMPARE(draft.addendums.size(), 1);
        // The entry keeps the user's own words under text and the reply's under card_text. The
        // missing normalized text becomes an empty string, and the options are not repeated here.
        QCOMPARE(draft.addendums.front(),
                 decoded(R"({"text":"Keep clients apart","kind":"question","id":"q9","card_text":"Split by client?","normalized":""})"));
        // The question takes over the reply's id and options, and its card_text becomes the
        // question text.
        QCOMPARE(*draft.rulesPass->find("questions"),
                 decoded(R"([{"id":"q9","question":"Split by client?","allow_custom":true,"options":[{"id":"y","label":"Yes"}]}])"));
        QCOMPARE(draft.totalCostUsd, 0.5);
        QCOMPARE(draft.totalElapsedMs, 5.0);

        // A plain note: defaults for the missing texts, no question.
        AddendumResponse note;
        note.kind = "note";
        draft.addAddendum("Tax", note);
        QCOMPARE(draft.addendums.back(), decoded(R"({"text":"Tax","kind":"note","id":"addendum","card_text":"Tax","normalized":""})"));
        // Still the one question from before: a note is recorded as an addendum but asks nothing.
        QCOMPARE(draft.rulesPass->find("questions")->asArray()->size(), std::size_t(1));
        draft.addMetrics(note); // no cost: counts as 0
        QCOMPARE(draft.totalCostUsd, 0.5);
    }

    void draftFromReply()
    {
        ProjectBuilderDraft draft;
        draft.takeDraft(decoded(R"({"name":"Studio","root_path":"~/Studio","template_kind":"hybrid","instantiation_summary":"3 folders"})"));
        QCOMPARE(draft.projectName, QString("Studio"));
        QCOMPARE(draft.rootPath, QString("~/Studio"));
        QCOMPARE(draft.instantiationSummary, QString("3 folders"));
        QCOMPARE(draft.templateKind(), ProjectBuilderDraft::TemplateKind::hybrid);
        // The draft held "hybrid" until here. A template kind that is not text resets it to
        // "static" and does not leave the old value standing.
        draft.takeDraft(decoded(R"({"name":"Studio","template_kind":7})"));
        QCOMPARE(draft.templateKindRaw, QString("static"));
        draft.takeDraft(decoded(R"({"template_kind":"per_placeholder"})"));
        QCOMPARE(draft.templateKind(), ProjectBuilderDraft::TemplateKind::perPlaceholder);
        // An unknown text is no error either; templateKind() falls back to the static kind.
        draft.takeDraft(decoded(R"({"template_kind":"tree"})"));
        QCOMPARE(draft.templateKind(), ProjectBuilderDraft::TemplateKind::staticKind);
    }

    void draftsDifferInOneNestedOption()
    {
        ProjectBuilderDraft a;
        a.rulesPass = decoded(R"({"questions":[{"id":"q","options":[{"id":"1","label":"A"},{"id":"2","label":"B"}]}]})");
        // Starts as a full copy, so the label changed below, B to C, is the single difference
        // between the two drafts.
        ProjectBuilderDraft b = a;
        QCOMPARE(a, b);
        b.rulesPass = decoded(R"({"questions":[{"id":"q","options":[{"id":"1","label":"A"},{"id":"2","label":"C"}]}]})");
        // The comparison has to go through the questions and their options; looking at ids or list
        // sizes alone would find the drafts equal.
        QVERIFY(!(a == b));
    }

    // ---- folder sorter ------------------------------------------------

    void planHashIsOptional()
    {
        const auto plan = Plan::fromJson(json::parse(R"({"moves":[{"file_path":"/a","destination_path":"/b","reason":"r"}],"folders":[{"path":"/b","why":"w"}],"unsure":[]})"));
        QVERIFY(plan);
        QVERIFY(!plan->planHash);
        // A move has no id of its own in the JSON; the file path serves as one.
        QCOMPARE(plan->moves.front().id(), QString("/a"));
        // An absent hash must not be written as null, so the plan reads back the same as it was.
        QVERIFY(!plan->toJson().contains("plan_hash"));
        QCOMPARE(Plan::fromJson(plan->toJson()).value(), *plan);

        // The unsure list is required even when there is nothing in it, unlike the hash.
        const auto noUnsure = Plan::fromJson(json::parse(R"({"moves":[],"folders":[]})"));
        QVERIFY(!noUnsure);
        QCOMPARE(noUnsure.error().kind, WireError::Kind::keyNotFound);
    }

    void ruleProfiles_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("ok");
        // The plus sign is part of the raw value, which is why the raw text and the enumerator's
        // name differ.
        QTest::newRow("sort_only, radios+extracted") << QString("sort_only") << QString("radios+extracted") << true;
        QTest::newRow("hyphen in place of underscore") << QString("sort-only") << QString("extracted") << false;
        QTest::newRow("unknown source") << QString("rename_only") << QString("manual") << false;
        // Raw values are matched exactly; neither case nor hyphens are adjusted.
        QTest::newRow("case differs") << QString("Sort_Only") << QString("extracted") << false;
    }

    void ruleProfiles()
    {
        QFETCH(QString, operation);
        QFETCH(QString, source);
        QFETCH(bool, ok);
        // Everything except operation and source is valid here, so a refused row can only be due
        // to one of those two.
        json value = json::parse(R"({"destination_root":"~/Sorted","sorting_destination":"mix","folder_strategy":"by_date",
            "renaming_strategy":"add_dates","aggressiveness":"bold","custom_instructions":"","user_musts":["Keep RAW files"]})");
        value["operation"] = operation.toStdString();
        value["source"] = source.toStdString();
        const auto profile = RuleProfile::fromJson(value);
        QCOMPARE(profile.has_value(), ok);
        if (!ok) {
            // A text outside the known raw values counts as a type mismatch, although its JSON
            // type is right.
            QCOMPARE(profile.error().kind, WireError::Kind::typeMismatch);
            return;
        }
        // A fixed value is enough, since the table has a single accepted row and its source is
        // radios+extracted.
        QCOMPARE(profile->source, RuleProfile::ProfileSource::radiosAndExtracted);
        QCOMPARE(profile->folderStrategy, RuleProfile::FolderStrategy::byDate);
        QCOMPARE(RuleProfile::fromJson(profile->toJson()).value(), *profile);
    }

    void rawValuesAndDefaults()
    {
        const RuleProfile defaults;
        QCOMPARE(rawValue(defaults.operation), QString("sort_only"));
        QCOMPARE(rawValue(defaults.sortingDestination), QString("mix"));
        QCOMPARE(rawValue(defaults.folderStrategy), QString("by_project"));
        QCOMPARE(rawValue(defaults.renamingStrategy), QString("clean_messy"));
        QCOMPARE(rawValue(defaults.aggressiveness), QString("balanced"));
        // Goes through the list of all strategies, so one whose raw text does not lead back to it
        // is caught.
        for (const auto value : kAllRenamingStrategies)
            QCOMPARE(fromRawValue<RuleProfile::RenamingStrategy>(rawValue(value)), value);
        QCOMPARE(kAllSortingDestinations.size(), std::size_t(4));
    }

    void quoteNeedsEveryKey()
    {
        const json full = json::parse(kQuoteJson);
        const auto quote = Quote::fromJson(full);
        QVERIFY2(quote, quote ? "" : qPrintable(quote.error().text()));
        QCOMPARE(quote->phase2Buckets.none, qint64(1));
        QCOMPARE(quote->breakdown.front().unitCostUsd, 0.0012);
        // Writing a quote returns a result that has to be unwrapped before it can be read back,
        // unlike the plan's toJson().
        QCOMPARE(Quote::fromJson(quote->toJson().value()).value(), *quote);

        for (const auto &[key, value] : full.items()) {
            // A fresh copy for each key, so exactly one key is missing at a time and the object
            // being looped over is not changed.
            json missing = full;
            missing.erase(key);
            QVERIFY2(!Quote::fromJson(missing), key.c_str());
        }
        // The loop above only removes top-level keys, so a bucket inside phase2_buckets needs its
        // own check.
        json noNone = full;
        noNone["phase2_buckets"].erase("none");
        const auto failed = Quote::fromJson(noNone);
        QVERIFY(!failed);
        // The path names the object that lacks the key, not the missing "none" itself.
        QCOMPARE(failed.error().codingPath, QString("phase2_buckets"));
    }

    void progressRowsCompareTheirStatus()
    {
        PerFileProgress a{"1", "a.pdf", "/a.pdf", 1, PerFileProgress::Done{"/Work", 0.01}, std::nullopt, 3};
        PerFileProgress b = a;
        QCOMPARE(a, b);
        // Still Done with the same folder; only the second value changes from 0.01 to 0.02.
        // Comparing just which status is held would miss it.
        b.status = PerFileProgress::Done{"/Work", 0.02};
        QVERIFY(!(a == b));
        // Whether a retry makes sense depends on the kind of error held: not for a missing
        // sign-in, but for a 503, which stands for a service that is temporarily unavailable.
        QVERIFY(!FolderSorterClientError{FolderSorterClientError::NotSigned{}}.isRetryable());
        QVERIFY(FolderSorterClientError{FolderSorterClientError::HttpError{503}}.isRetryable());
    }
};

QTEST_GUILESS_MAIN(TestWireRequest)
#include "tst_wire_request.moc"

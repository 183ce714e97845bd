// The service's documents as the Project Builder reads them, and the texts
// it composes from them.

#include "ui/builder/ProjectBuilderDocuments.h"

#include "core/Json.h"

#include <QTest>

using namespace quimo;
using namespace quimo::builderui;

namespace {

// The decoded result is dereferenced unchecked, so the text must be valid JSON; use it for
// literals written in the tests only.
JSONValue parsed(const char *text)
{
    return *JSONValue::decode(QByteArray(text));
}

// Flattens a question into id, wording, options and custom or fixed, separated by bars, so that
// one string comparison covers them together: {"id":"q","question":"Why?"} with option a/A and
// custom answers off gives "q|Why?|a=A|fixed". A question that couldn't be read gives "none",
// which differs from one whose texts are empty, "|||custom".
QString describe(const std::optional<QuestionSpec> &spec)
{
    if (!spec)
        return QStringLiteral("none");
    QStringList options;
    for (const auto &option : spec->options)
        options << option.id + '=' + option.label;
    return spec->id + '|' + spec->question + '|' + options.join(',') + '|' + (spec->allowCustom ? "custom" : "fixed");
}

} // namespace

// Checks plain functions that turn JSON and strings into values and texts, so no fixture, store or
// service is needed. Most tests are tables: Qt runs the slot once for each row of the slot with
// the same name plus _data, and QFETCH picks up the row's columns by name. Expected texts are
// written out in full, so a change of wording in the Project Builder has to be repeated here.
class TestBuilderDocuments : public QObject
{
    Q_OBJECT

private slots:
    // A question needs an id and a wording that are both strings, or there is no question at all.
    // The other keys are optional, and a value of the wrong type there falls back to a default
    // instead of rejecting the question.
    void questions_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("question");
        QTest::newRow("full") << QByteArray(R"({"id":"q","question":"Why?","options":[{"id":"a","label":"A"}],"allow_custom":false})")
                              << "q|Why?|a=A|fixed";
        // Only a real JSON false turns custom answers off. The text "false" and the number 0 are
        // both the wrong type, so they leave the default, which allows them.
        QTest::newRow("allow_custom as text") << QByteArray(R"({"id":"q","question":"Why?","allow_custom":"false"})") << "q|Why?||custom";
        QTest::newRow("allow_custom as number") << QByteArray(R"({"id":"q","question":"Why?","allow_custom":0})") << "q|Why?||custom";
        // Options are judged one by one: b lacks a label and "x" isn't an object, so both are left
        // out while a and c keep their order.
        QTest::newRow("option without label skipped") << QByteArray(R"({"id":"q","question":"?","options":[{"id":"a","label":"A"},{"id":"b"},{"id":"c","label":"C"},"x"]})")
                                                       << "q|?|a=A,c=C|custom";
        QTest::newRow("options not a list") << QByteArray(R"({"id":"q","question":"?","options":{"id":"a"}})") << "q|?||custom";
        QTest::newRow("no id") << QByteArray(R"({"question":"?"})") << "none";
        QTest::newRow("numeric question") << QByteArray(R"({"id":"q","question":3})") << "none";
        QTest::newRow("not an object") << QByteArray(R"("q")") << "none";
        // Present but empty is accepted; the "no id" row shows that only absence is refused.
        QTest::newRow("empty texts kept") << QByteArray(R"({"id":"","question":""})") << "|||custom";
    }
    void questions()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, question);
        QCOMPARE(describe(QuestionSpec::from(*JSONValue::decode(document))), question);
    }

    // Step two lists the pass's questions, then the name question; step three
    // the rules pass's questions only. Completeness counts untrimmed answers.
    void questionLists()
    {
        // Of the three entries under questions, "x" and 3 aren't objects and are skipped. Question
        // a remains and the name question follows it, which makes the two expected below.
        const auto folderPass = std::optional(parsed(R"({"questions":["x",3,{"id":"a","question":"A?"}],
                                                        "project_name_question":{"id":"name","question":"Name?"}})"));
        const auto asked = ProjectBuilderDocuments::folderQuestions(folderPass);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last().id, QStringLiteral("name"));
        // A pass that isn't an object, or whose questions aren't a list, yields no questions
        // rather than an error.
        QVERIFY(ProjectBuilderDocuments::folderQuestions(std::optional(parsed("[1,2]"))).isEmpty());
        QVERIFY(ProjectBuilderDocuments::rulesQuestions(std::optional(parsed(R"({"questions":"many"})"))).isEmpty());

        // Two spaces count as an answer to a, so what makes this incomplete is the missing answer
        // for name.
        StringMap answers{{QStringLiteral("a"), QStringLiteral("  ")}};
        QVERIFY(!ProjectBuilderDocuments::allAnswered(asked, answers));
        // An entry that exists but is empty is still no answer.
        answers.insert(QStringLiteral("name"), QString());
        QVERIFY(!ProjectBuilderDocuments::allAnswered(asked, answers));
        answers.insert(QStringLiteral("name"), QStringLiteral("Acme"));
        QVERIFY(ProjectBuilderDocuments::allAnswered(asked, answers));
        // With nothing asked everything is answered, so a pass that brings no questions doesn't
        // hold up its step.
        QVERIFY(ProjectBuilderDocuments::allAnswered({}, {}));
    }

    // Each rule is written out by two functions with different rules for gaps. The locked text
    // says "pending answer" where a value is still to come, while the review text shows a dash.
    // The rows are chosen mostly where the two disagree.
    void ruleValues_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<QString>("review");
        // The 7 isn't a string and is dropped from the list without affecting its neighbours.
        QTest::newRow("extensions") << QByteArray(R"({"rule_type":"extension","extensions":["pdf",7,"docx"]})") << "pdf, docx" << "pdf, docx";
        QTest::newRow("no extensions") << QByteArray(R"({"rule_type":"extension","extensions":[]})") << "pending answer" << "\u2014";
        // For the locked text a keyword of spaces is as good as none, but the review repeats it as
        // it stands.
        QTest::newRow("blank keyword") << QByteArray(R"({"rule_type":"keyword","keyword":"   "})") << "pending answer" << "   ";
        // The locked text drops the leading space yet keeps the line break at the end, so it
        // strips spaces and not every kind of whitespace. The review changes nothing.
        QTest::newRow("keyword line break kept") << QByteArray("{\"rule_type\":\"keyword\",\"keyword\":\" acme\\n\"}") << "acme\n" << " acme\n";
        QTest::newRow("empty keyword") << QByteArray(R"({"rule_type":"keyword","keyword":""})") << "pending answer" << "";
        QTest::newRow("missing keyword") << QByteArray(R"({"rule_type":"keyword"})") << "pending answer" << "\u2014";
        QTest::newRow("scheme") << QByteArray(R"({"rule_type":"namingScheme","scheme":"YYYY-MM"})") << "YYYY-MM" << "YYYY-MM";
        QTest::newRow("scheme read, not pattern") << QByteArray(R"({"rule_type":"namingScheme","pattern":"x"})") << "pending answer" << "\u2014";
        QTest::newRow("sources") << QByteArray(R"({"rule_type":"source","source_domains":["a.com"]})") << "a.com" << "a.com";
        // An empty pattern is a value for the locked text, unlike an empty keyword. The review
        // shows a dash for a pattern even when it has a value, as the "value says pending" row
        // confirms.
        QTest::newRow("empty pattern") << QByteArray(R"({"rule_type":"pattern","pattern":""})") << "" << "\u2014";
        QTest::newRow("numeric threshold") << QByteArray(R"({"rule_type":"sizeThreshold","threshold":10})") << "pending answer" << "\u2014";
        // One date is enough for a range: the arrow is written and the absent end stays empty.
        // Only when both are missing is the answer pending.
        QTest::newRow("start only") << QByteArray(R"({"rule_type":"dateRange","start":"2024"})") << "2024 \u2192 " << "\u2014";
        QTest::newRow("no dates") << QByteArray(R"({"rule_type":"dateRange"})") << "pending answer" << "\u2014";
        QTest::newRow("other kind") << QByteArray(R"({"rule_type":"chronological"})") << "\u2014" << "\u2014";
        // The words come from the rule itself here and pass through unchanged, so the locked text
        // alone can't tell such a value from a missing one.
        QTest::newRow("value says pending") << QByteArray(R"({"rule_type":"pattern","pattern":"pending answer"})") << "pending answer" << "\u2014";
        QTest::newRow("case matters") << QByteArray(R"({"rule_type":"Extension","extensions":["pdf"]})") << "\u2014" << "\u2014";
    }
    void ruleValues()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, locked);
        QFETCH(QString, review);
        const JSONValue value = *JSONValue::decode(rule);
        // Dereferenced unchecked, so every row needs a rule_type that is a string.
        const QString type = *value.stringAt(QStringLiteral("rule_type"));
        QCOMPARE(ProjectBuilderDocuments::lockedRuleValue(type, value), locked);
        QCOMPARE(ProjectBuilderDocuments::reviewRuleValue(type, value), review);
    }

    void onSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("templates");
        QTest::addColumn<QStringList>("subTemplates");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("sentence");
        const QString staticEnd = " with the folders below. No templates to invoke \u2014 drop files directly into the folders.";
        // Without templates the sentence is the static one, whatever the kind says and even with a
        // sub-template listed. The empty name becomes "the project", and that wording also ends
        // the path when no root is given.
        QTest::newRow("static, fallbacks") << "hybrid" << QStringList{} << QStringList{"x"} << "" << ""
                                           << "Static project. Saves once into ~/Projects/the project" + staticEnd;
        QTest::newRow("static, root as given") << "static" << QStringList{} << QStringList{} << "Acme" << "/data/acme"
                                               << "Static project. Saves once into /data/acme" + staticEnd;
        // One template takes the singular and a single example to say. The kind isn't hybrid, so
        // the remark about static folders is left off.
        QTest::newRow("one template") << "per_placeholder" << QStringList{"client"} << QStringList{} << "Acme" << ""
                                      << "Saves Acme, then includes 1 template: **client**. Say \"Make me a new client.\" and Quimo spawns the substructure.";
        // Shows the parts in order: the count, the bold names, one phrase per template joined by
        // "or", the nested sub-template, and last the remark that only the hybrid kind gets.
        QTest::newRow("worked example") << "hybrid" << QStringList{"Client", "Vendor"} << QStringList{"Invoice"} << "Acme" << ""
                                        << "Saves Acme, then includes 2 templates: **Client**, **Vendor**. Say \"Make me a new Client.\" or "
                                           "\"Make me a new Vendor.\" and Quimo spawns the substructure. Nested sub-template: **Invoice** \u2014 "
                                           "invoked separately inside the parent. Some folders are static (always present); others spawn per template.";
        // The kind is compared by exact case, so "Hybrid" loses the closing remark. The row also
        // covers three phrases joined by "or" and the plural for two sub-templates.
        QTest::newRow("capital H is not hybrid") << "Hybrid" << QStringList{"a", "b", "c"} << QStringList{"d", "e"} << "" << ""
                                                 << "Saves the project, then includes 3 templates: **a**, **b**, **c**. Say \"Make me a new a.\" or "
                                                    "\"Make me a new b.\" or \"Make me a new c.\" and Quimo spawns the substructure. Nested "
                                                    "sub-templates: **d**, **e** \u2014 invoked separately inside the parent.";
    }
    void onSave()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, templates);
        QFETCH(QStringList, subTemplates);
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QString, sentence);
        QCOMPARE(ProjectBuilderDocuments::whenInvokedCopy(kind, templates, subTemplates, name, root), sentence);
    }

    void projectDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("color");
        // The space becomes an underscore in the folder's name. The colour is a fixed literal
        // because the same name must give the same colour on every run.
        QTest::newRow("untitled") << "Untitled Project" << "/home/u/Projects/Untitled_Project" << "#f472b6";
        // Nothing of "!!" can be used in a path, so the folder falls back to "Untitled". The
        // colour has no such fallback to the other row's: it differs from that of "Untitled
        // Project".
        QTest::newRow("punctuation only") << "!!" << "/home/u/Projects/Untitled" << "#7ec8e3";
        // The é is kept as a letter, and the space, dash and space between the words shrink to a
        // single underscore. The null colour means that this row doesn't check one.
        QTest::newRow("letters of any script") << "Café — 2024" << "/home/u/Projects/Café_2024" << QString();
    }
    void projectDefaults()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QString, color);
        // The home folder is passed in, so the expected paths don't depend on the account that
        // runs the test.
        QCOMPARE(ProjectBuilderDocuments::defaultProjectRootPath(name, QStringLiteral("/home/u")), root);
        if (!color.isEmpty())
            QCOMPARE(ProjectBuilderDocuments::deterministicProjectColor(name), color);
    }

    // Three kinds have words of their own; transport and notSigned share the general line. The
    // kind is stored as an int in the table and cast back in the test.
    void friendlyErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using K = ProjectBuilderClientError::Kind;
        QTest::newRow("http") << int(K::httpError) << "Quimo hit a snag. Try again.";
        QTest::newRow("decode") << int(K::decodeFailure) << "Got an unexpected response. Try again or open a bug report.";
        QTest::newRow("not http") << int(K::invalidResponse) << "Got nothing back. Try again in a moment.";
        QTest::newRow("transport") << int(K::transport) << "Something didn't work. Try again.";
        QTest::newRow("unsigned") << int(K::notSigned) << "Something didn't work. Try again.";
    }
    void friendlyErrors()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Only the kind is set, so the text must follow from it alone, with the error's other
        // fields at their defaults.
        ProjectBuilderClientError error;
        error.kind = ProjectBuilderClientError::Kind(kind);
        QCOMPARE(ProjectBuilderDocuments::friendlyError(error), text);
    }
};

// No window is opened by these tests, so a QCoreApplication is enough and they run without a
// display.
QTEST_GUILESS_MAIN(TestBuilderDocuments)
#include "tst_builderdocuments.moc"

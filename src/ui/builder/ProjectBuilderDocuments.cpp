/*
 * Reads the JSON pass documents without relying on their shape, and words their contents for the
 * wizard's steps. text() and array() go through member(), and the question lists go through
 * array() and QuestionSpec::from, so a missing or mistyped member ends as an empty value instead
 * of a failure. The rule, sentence, path and colour functions work from their arguments alone and
 * keep no state that changes between calls. Only whenInvokedCopy, in its markup form, escapes
 * names; the other functions leave that to their caller.
 */
#include "ProjectBuilderDocuments.h"

#include "ui/design/NameDisplay.h"

#include <QSet>

namespace quimo::builderui {

std::optional<QuestionSpec> QuestionSpec::from(const JSONValue &value)
{
    const QString *id = value.stringAt(QStringLiteral("id"));
    const QString *question = value.stringAt(QStringLiteral("question"));
    if (!id || !question)
        return std::nullopt;
    QuestionSpec spec;
    spec.id = *id;
    spec.question = *question;
    // A missing or non-array "options" leaves the list empty, and the question is still returned,
    // just without choices.
    if (const JSONValue *options = value.find(QStringLiteral("options")); options && options->isArray())
        for (const JSONValue &option : *options->asArray()) {
            const QString *optionId = option.stringAt(QStringLiteral("id"));
            const QString *label = option.stringAt(QStringLiteral("label"));
            if (optionId && label)
                spec.options << Option{*optionId, *label};
        }
    // Anything but a boolean keeps the member's default of true, so a question without options can
    // still be answered in free text.
    if (const JSONValue *allow = value.find(QStringLiteral("allow_custom")); allow && allow->isBool())
        spec.allowCustom = *allow->asBool();
    return spec;
}

// The document's "allow_custom" leaves here as "allowCustom"; whatever reads the map must use
// these key names.
QVariantMap QuestionSpec::toVariant() const
{
    QVariantList chips;
    for (const Option &option : options)
        chips << QVariantMap{{QStringLiteral("id"), option.id}, {QStringLiteral("label"), option.label}};
    return {{QStringLiteral("id"), id},
            {QStringLiteral("question"), question},
            {QStringLiteral("options"), chips},
            {QStringLiteral("allowCustom"), allowCustom}};
}

namespace ProjectBuilderDocuments {

const JSONValue *member(const std::optional<JSONValue> &document, const QString &key)
{
    return document ? document->find(key) : nullptr;
}

QString text(const std::optional<JSONValue> &document, const QString &key)
{
    const JSONValue *value = member(document, key);
    return value && value->isString() ? *value->asString() : QString();
}

// The span points into the document's own array, so the document must outlive it; one passed as a
// temporary would be gone at the end of the calling expression.
std::span<const JSONValue> array(const std::optional<JSONValue> &document, const QString &key)
{
    const JSONValue *value = member(document, key);
    if (!value || !value->isArray())
        return {};
    return *value->asArray();
}

namespace {

// Appends to `out`, so several sources can fill one list in order. A value that is no valid
// question is dropped here and so never holds up allAnswered.
void readQuestions(std::span<const JSONValue> values, QList<QuestionSpec> &out)
{
    for (const JSONValue &value : values)
        if (auto spec = QuestionSpec::from(value))
            out << *spec;
}

// Takes nullptr, so the result of find() can be passed straight in. Elements that aren't text are
// skipped: ["pdf", 3, "png"] gives "pdf" and "png".
QStringList textsOf(const JSONValue *value)
{
    QStringList out;
    if (value && value->isArray())
        for (const JSONValue &element : *value->asArray())
            if (element.isString())
                out << *element.asString();
    return out;
}

const QString *textAt(const JSONValue &rule, const char *key)
{
    return rule.stringAt(QLatin1String(key));
}

QString boldList(const QStringList &names, CopyForm form)
{
    QStringList out;
    for (const QString &name : names)
        out << (form == CopyForm::markup ? QStringLiteral("<b>") + NameDisplay::markup(name) + QStringLiteral("</b>")
                                         : QStringLiteral("**") + name + QStringLiteral("**"));
    return out.join(QStringLiteral(", "));
}

} // namespace

QList<QuestionSpec> folderQuestions(const std::optional<JSONValue> &folderPass)
{
    QList<QuestionSpec> out;
    readQuestions(array(folderPass, QStringLiteral("questions")), out);
    // The name question is a single object, so it is viewed as a span of one element to share the
    // same reading. The null check must come first, as the span would otherwise claim one element
    // at a null address.
    if (const JSONValue *nameQuestion = member(folderPass, QStringLiteral("project_name_question")))
        readQuestions(std::span(nameQuestion, 1), out);
    return out;
}

QList<QuestionSpec> rulesQuestions(const std::optional<JSONValue> &rulesPass)
{
    QList<QuestionSpec> out;
    readQuestions(array(rulesPass, QStringLiteral("questions")), out);
    return out;
}

// With no questions the result is true, so a pass that asks nothing counts as complete.
bool allAnswered(const QList<QuestionSpec> &questions, const StringMap &answers)
{
    return std::all_of(questions.cbegin(), questions.cend(),
                       [&](const QuestionSpec &q) { return !answers.value(q.id).isEmpty(); });
}

QString lockedRuleValue(const QString &type, const JSONValue &rule)
{
    // ProjectBuilderPlanRows::rowsOf compares the returned value with this exact text to mark a
    // chip as pending, so both must change together.
    static const QString pending = QStringLiteral("pending answer");
    if (type == u"extension" || type == u"source") {
        const QStringList texts = textsOf(rule.find(type == u"extension" ? QStringLiteral("extensions") : QStringLiteral("source_domains")));
        return texts.isEmpty() ? pending : texts.join(QStringLiteral(", "));
    }
    if (type == u"keyword") {
        const QString *keyword = textAt(rule, "keyword");
        if (!keyword)
            return pending;
        // Only spaces and tabs are trimmed, by narrowing [from, to). For " tax " the range goes
        // from [0, 5) to [1, 4), which gives "tax". The test of from against to stops both loops
        // on a keyword made of blanks, which then counts as pending.
        qsizetype from = 0, to = keyword->size();
        auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (from < to && blank(keyword->at(from)))
            ++from;
        while (to > from && blank(keyword->at(to - 1)))
            --to;
        return from == to ? pending : keyword->mid(from, to - from);
    }
    if (type == u"namingScheme") {
        const QString *scheme = textAt(rule, "scheme");
        return !scheme || scheme->isEmpty() ? pending : *scheme;
    }
    // Only a missing value is pending for these two types; a text that is present is returned as
    // it stands, even when empty.
    if (type == u"pattern" || type == u"sizeThreshold") {
        const QString *value = textAt(rule, type == u"pattern" ? "pattern" : "threshold");
        return value ? *value : pending;
    }
    if (type == u"dateRange") {
        const QString *start = textAt(rule, "start");
        const QString *end = textAt(rule, "end");
        const QString s = start ? *start : QString();
        const QString e = end ? *end : QString();
        // One end is enough for the range to be shown: a start of "May" with no end gives "May →
        // ". Only when both are missing or empty is it pending.
        return s.isEmpty() && e.isEmpty() ? pending : s + QStringLiteral(" \u2192 ") + e;
    }
    return QStringLiteral("\u2014");
}

// Unlike lockedRuleValue, this returns a keyword untrimmed, and types other than the four handled
// here give the dash whatever the rule holds.
QString reviewRuleValue(const QString &type, const JSONValue &rule)
{
    static const QString dash = QStringLiteral("\u2014");
    if (type == u"extension" || type == u"source") {
        const QStringList texts = textsOf(rule.find(type == u"extension" ? QStringLiteral("extensions") : QStringLiteral("source_domains")));
        return texts.isEmpty() ? dash : texts.join(QStringLiteral(", "));
    }
    if (type == u"keyword" || type == u"namingScheme") {
        const QString *value = textAt(rule, type == u"keyword" ? "keyword" : "scheme");
        return value ? *value : dash;
    }
    return dash;
}

QString whenInvokedCopy(const QString &kind, const QStringList &templates, const QStringList &subTemplates,
                        const QString &projectName, const QString &rootPath, CopyForm form)
{
    const auto outside = [form](const QString &text) {
        return form == CopyForm::markup ? NameDisplay::markup(text) : text;
    };
    // From here on `name` is already in the form asked for. It must not go through `outside`
    // again, or its escapes would themselves be escaped in markup.
    const QString name = projectName.isEmpty() ? QStringLiteral("the project") : outside(projectName);
    // The static wording is chosen by the absence of templates, not by `kind`; `kind` matters only
    // further down, for the hybrid sentence.
    if (templates.isEmpty())
        return QStringLiteral("Static project. Saves once into ") +
               (rootPath.isEmpty() ? QStringLiteral("~/Projects/") + name : outside(rootPath)) +
               QStringLiteral(" with the folders below. No templates to invoke \u2014 drop files directly into the folders.");
    // Each template gives one quoted phrase, joined by "or": Client and Event become "Make me a
    // new Client." or "Make me a new Event."
    QStringList phrases;
    for (const QString &t : templates)
        phrases << QStringLiteral("\"Make me a new ") + outside(t) + QStringLiteral(".\"");
    QString out = QStringLiteral("Saves ") + name + QStringLiteral(", then includes ") +
                  (templates.size() == 1 ? QStringLiteral("1 template") : QString::number(templates.size()) + QStringLiteral(" templates")) +
                  QStringLiteral(": ") + boldList(templates, form) + QStringLiteral(". Say ") + phrases.join(QStringLiteral(" or ")) +
                  QStringLiteral(" and Quimo spawns the substructure.");
    if (!subTemplates.isEmpty())
        out += QStringLiteral(" Nested sub-template") + (subTemplates.size() == 1 ? QString() : QStringLiteral("s")) +
               QStringLiteral(": ") + boldList(subTemplates, form) + QStringLiteral(" \u2014 invoked separately inside the parent.");
    if (kind == u"hybrid")
        out += QStringLiteral(" Some folders are static (always present); others spawn per template.");
    return out;
}

QString friendlyError(const ProjectBuilderClientError &error)
{
    using Kind = ProjectBuilderClientError::Kind;
    // Words the session failure brings along win over the general line for the error's kind. A
    // session failure without words falls through to the switch.
    if (error.session)
        if (const auto words = error.session->words())
            return words->text;
    switch (error.kind) {
    case Kind::httpError: return QStringLiteral("Quimo hit a snag. Try again.");
    case Kind::decodeFailure: return QStringLiteral("Got an unexpected response. Try again or open a bug report.");
    case Kind::invalidResponse: return QStringLiteral("Got nothing back. Try again in a moment.");
    default: break;
    }
    return genericError();
}

QString defaultProjectRootPath(const QString &name, const QString &home)
{
    QStringList runs;
    QString run;
    // Walking code points rather than UTF-16 units keeps letters outside the basic plane whole; as
    // lone surrogates they would count as separators. "Tax 2024 (draft)" gives the runs Tax, 2024
    // and draft, so the folder is "Tax_2024_draft".
    for (const uint c : name.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            run += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    // A run is otherwise closed only by a separator, so a name ending in a letter or digit needs
    // this to keep its last run.
    if (!run.isEmpty())
        runs << run;
    return home + QStringLiteral("/Projects/") + (runs.isEmpty() ? QStringLiteral("Untitled") : runs.join(QLatin1Char('_')));
}

QString deterministicProjectColor(const QString &seed)
{
    // The order is part of the result: moving an entry changes the colour that existing seeds map
    // to. The modulus below must equal the length of this list.
    static const QStringList colors{QStringLiteral("#7ec8e3"), QStringLiteral("#4ade80"), QStringLiteral("#c4a0ff"),
                                    QStringLiteral("#fb923c"), QStringLiteral("#f472b6"), QStringLiteral("#34d399")};
    qint64 sum = 0;
    for (const uint c : seed.toUcs4())
        sum += c;
    // "Ab" sums to 65 + 98 = 163, and 163 % 6 = 1 picks the second colour. The order of the
    // characters doesn't count, so "bA" gets the same one, and an empty seed gets the first.
    return colors[int(std::llabs(sum) % 6)];
}

// The plural is formed by adding "s", also for zero ("0 folders"), so `one` must be a word that
// takes it.
QString counted(qsizetype n, const QString &one)
{
    return QString::number(n) + QLatin1Char(' ') + one + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace ProjectBuilderDocuments
} // namespace quimo::builderui

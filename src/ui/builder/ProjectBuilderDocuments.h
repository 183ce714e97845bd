#pragma once

#include "service/JSONValue.h"
#include "service/ProjectBuilderClient.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <span>

namespace quimo::builderui {

// One question read leniently from a pass document.
struct QuestionSpec {
    struct Option {
        QString id;
        QString label;
        bool operator==(const Option &) const = default;
    };
    QString id;
    QString question;
    QList<Option> options;
    bool allowCustom = true;

    // Nothing when the value is not an object with a text "id" and "question";
    // options without a text "id" and "label" are skipped; "allow_custom"
    // counts only as a boolean.
    static std::optional<QuestionSpec> from(const JSONValue &value);
    QVariantMap toVariant() const;
    bool operator==(const QuestionSpec &) const = default;
};

namespace ProjectBuilderDocuments {

// The member of an object document, or nullptr (also when the document is
// absent or not an object).
const JSONValue *member(const std::optional<JSONValue> &document, const QString &key);
QString text(const std::optional<JSONValue> &document, const QString &key);
// The elements of an array member, read in place: valid while the document
// stays as it is. A 2,000-folder draft is read this way on every review
// binding, where a copy would cost more than the reading.
std::span<const JSONValue> array(const std::optional<JSONValue> &document, const QString &key);

// Step two: the folder pass's "questions", then its "project_name_question".
QList<QuestionSpec> folderQuestions(const std::optional<JSONValue> &folderPass);
// Step three: the rules pass's "questions".
QList<QuestionSpec> rulesQuestions(const std::optional<JSONValue> &rulesPass);
// Whether every question has a non-empty (untrimmed) answer.
bool allAnswered(const QList<QuestionSpec> &questions, const StringMap &answers);

// The value of a rule as the locked plan shows it ("pending answer" where
// the answer is still missing, "—" for a kind it does not know).
QString lockedRuleValue(const QString &type, const JSONValue &rule);
// The value of a rule as the review shows it ("—" where it is missing).
QString reviewRuleValue(const QString &type, const JSONValue &rule);

// The one sentence that says what saving does with this draft. As plain
// text, spans in double asterisks are meant bold; as markup (for a rich-text
// view) every name is escaped before it is put in and bold spans are <b>.
enum class CopyForm { plain, markup };
QString whenInvokedCopy(const QString &kind, const QStringList &templates, const QStringList &subTemplates,
                        const QString &projectName, const QString &rootPath, CopyForm form = CopyForm::plain);

// The line shown for a failed pass.
QString friendlyError(const ProjectBuilderClientError &error);
inline QString genericError() { return QStringLiteral("Something didn't work. Try again."); }

// "<home>/Projects/" and the name's runs of letters and digits joined by "_",
// or "Untitled" when it has none.
QString defaultProjectRootPath(const QString &name, const QString &home);
// One of six colours chosen by the sum of the name's scalar values.
QString deterministicProjectColor(const QString &seed);

// "1 folder", "2 folders", ...
QString counted(qsizetype n, const QString &one);

} // namespace ProjectBuilderDocuments
} // namespace quimo::builderui

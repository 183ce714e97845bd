#pragma once

#include "service/JSONValue.h"
#include "service/ProjectBuilderWire.h"

#include <QList>
#include <QString>

#include <optional>

namespace quimo {

// The state of one Project Builder session. A new session starts from a
// default-built draft; two drafts are equal when every field is.
struct ProjectBuilderDraft {
    QString idea;
    std::optional<JSONValue> folderPass;
    QList<JSONValue> folderQuestions;
    StringMap folderAnswers;
    QString projectNameAnswer;
    std::optional<JSONValue> rulesPass;
    QList<JSONValue> rulesQuestions;
    StringMap rulesAnswers;
    std::optional<JSONValue> draft;
    QString instantiationSummary;
    QString projectName;
    QString templateKindRaw = QStringLiteral("static");
    QString rootPath;
    QList<JSONValue> addendums;
    double totalElapsedMs = 0;
    double totalCostUsd = 0;
    std::optional<QString> lastError;

    // Adds one reply's time and cost (an absent cost counts as 0).
    void addMetrics(const ProjectBuilderMetrics &metrics);

    // Takes a draft from an apply or revise reply, with its "instantiation_summary",
    // "name", "template_kind" ("static" when the draft has no such text) and "root_path".
    void takeDraft(const JSONValue &value);

    // The addendum item for a remark and the service's reply to it:
    // {"text", "kind", "id" (else "addendum"), "card_text" (else the remark),
    //  "normalized" (else "")}.
    static JSONValue addendumItem(const QString &remark, const AddendumResponse &reply);

    // Records a remark: appends its addendum item and, when the service turned
    // it into a question, appends that question to the rules pass payload's
    // "questions" (when the payload is an object).
    void addAddendum(const QString &remark, const AddendumResponse &reply);

    // The wizard's reading of templateKindRaw.
    enum class TemplateKind { staticKind, perPlaceholder, hybrid };
    TemplateKind templateKind() const;

    bool operator==(const ProjectBuilderDraft &) const = default;
};

} // namespace quimo

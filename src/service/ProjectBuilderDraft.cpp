#include "ProjectBuilderDraft.h"

namespace quimo {

void ProjectBuilderDraft::addMetrics(const ProjectBuilderMetrics &metrics)
{
    totalElapsedMs += metrics.elapsed_ms;
    totalCostUsd += metrics.cost_usd.value_or(0.0);
}

void ProjectBuilderDraft::takeDraft(const JSONValue &value)
{
    draft = value;
    const auto text = [&](const char *key) {
        const QString *found = value.stringAt(QString::fromLatin1(key));
        return found ? *found : QString();
    };
    instantiationSummary = text("instantiation_summary");
    projectName = text("name");
    const QString *kind = value.stringAt(QStringLiteral("template_kind"));
    templateKindRaw = kind ? *kind : QStringLiteral("static");
    rootPath = text("root_path");
}

JSONValue ProjectBuilderDraft::addendumItem(const QString &remark, const AddendumResponse &reply)
{
    JSONValue::Object item;
    item[QStringLiteral("text")] = JSONValue::string(remark);
    item[QStringLiteral("kind")] = JSONValue::string(reply.kind);
    item[QStringLiteral("id")] = JSONValue::string(reply.id.value_or(QStringLiteral("addendum")));
    item[QStringLiteral("card_text")] = JSONValue::string(reply.card_text.value_or(remark));
    item[QStringLiteral("normalized")] = JSONValue::string(reply.normalized.value_or(QString()));
    return JSONValue::object(std::move(item));
}

void ProjectBuilderDraft::addAddendum(const QString &remark, const AddendumResponse &reply)
{
    const JSONValue item = addendumItem(remark, reply);
    addendums.append(item);
    if (reply.kind != QLatin1String("question") || !rulesPass)
        return;
    JSONValue::Object *payload = rulesPass->asObject();
    if (!payload)
        return;
    JSONValue::Object question;
    question[QStringLiteral("id")] = *item.find(QStringLiteral("id"));
    question[QStringLiteral("question")] = *item.find(QStringLiteral("card_text"));
    question[QStringLiteral("allow_custom")] = JSONValue::boolean(reply.allow_custom.value_or(true));
    if (reply.options)
        question[QStringLiteral("options")] = JSONValue::array({reply.options->cbegin(), reply.options->cend()});
    JSONValue &questions = (*payload)[QStringLiteral("questions")];
    if (!questions.isArray())
        questions = JSONValue::array();
    questions.asArray()->push_back(JSONValue::object(std::move(question)));
}

ProjectBuilderDraft::TemplateKind ProjectBuilderDraft::templateKind() const
{
    if (templateKindRaw == QLatin1String("per_placeholder"))
        return TemplateKind::perPlaceholder;
    if (templateKindRaw == QLatin1String("hybrid"))
        return TemplateKind::hybrid;
    return TemplateKind::staticKind;
}

} // namespace quimo

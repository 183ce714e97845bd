#include "Presentation.h"

#include "WireCoding.h"
#include "core/Log.h"

namespace quimo {

using wire::put;
using wire::putList;
using wire::putValue;
using wire::Reader;

namespace {

template <typename T> std::expected<T, WireError> decodePathLabel(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        return T{r.string("path"), r.optString("label")};
    });
}

json encodePathLabel(const QString &path, const std::optional<QString> &label)
{
    json object = json::object();
    put(object, "path", path);
    put(object, "label", label);
    return object;
}

} // namespace

std::expected<PresentationFile, WireError> PresentationFile::fromJson(const json &value)
{
    return decodePathLabel<PresentationFile>(value);
}
json PresentationFile::toJson() const { return encodePathLabel(path, label); }

std::expected<PresentationFolder, WireError> PresentationFolder::fromJson(const json &value)
{
    return decodePathLabel<PresentationFolder>(value);
}
json PresentationFolder::toJson() const { return encodePathLabel(path, label); }

std::expected<CardSource, WireError> CardSource::fromJson(const json &value)
{
    return decodePathLabel<CardSource>(value);
}
json CardSource::toJson() const { return encodePathLabel(path, label); }

std::expected<PresentationGroup, WireError> PresentationGroup::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        PresentationGroup group;
        group.label = r.string("label");
        group.emphasis = r.optBool("emphasis");
        group.items = r.list<PresentationFile>("items");
        group.moreCount = r.optInteger("more_count");
        return group;
    });
}

json PresentationGroup::toJson() const
{
    json object = json::object();
    put(object, "label", label);
    put(object, "emphasis", emphasis);
    object["items"] = wire::listToJson(items);
    put(object, "more_count", moreCount);
    return object;
}

std::expected<BreakdownRow, WireError> BreakdownRow::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        BreakdownRow row;
        row.label = r.optString("label");
        row.value = r.string("value");
        row.emphasis = r.optBool("emphasis");
        return row;
    });
}

json BreakdownRow::toJson() const
{
    json object = json::object();
    put(object, "label", label);
    put(object, "value", value);
    put(object, "emphasis", emphasis);
    return object;
}

std::expected<PresentationAnswer, WireError> PresentationAnswer::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        PresentationAnswer answer;
        answer.context = r.optString("context");
        answer.hero = r.optString("hero");
        answer.mono = r.optBool("mono");
        answer.subtext = r.optString("subtext");
        answer.body = r.optString("body");
        answer.source = r.optValue<CardSource>("source");
        answer.breakdown = r.optList<BreakdownRow>("breakdown");
        answer.total = r.optValue<BreakdownRow>("total");
        return answer;
    });
}

json PresentationAnswer::toJson() const
{
    json object = json::object();
    put(object, "context", context);
    put(object, "hero", hero);
    put(object, "mono", mono);
    put(object, "subtext", subtext);
    put(object, "body", body);
    putValue(object, "source", source);
    putList(object, "breakdown", breakdown);
    putValue(object, "total", total);
    return object;
}

bool CardBlock::isDrawn() const
{
    return type == QLatin1String("keyvalue") || type == QLatin1String("text") || type == QLatin1String("list")
        || type == QLatin1String("badge");
}

std::expected<CardBlock, WireError> CardBlock::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        CardBlock block;
        block.type = r.string("type");
        block.label = r.optString("label");
        block.value = r.optString("value");
        block.text = r.optString("text");
        block.heading = r.optString("heading");
        block.ordered = r.optBool("ordered");
        block.items = r.optStringList("items");
        return block;
    });
}

json CardBlock::toJson() const
{
    json object = json::object();
    put(object, "type", type);
    put(object, "label", label);
    put(object, "value", value);
    put(object, "text", text);
    put(object, "heading", heading);
    put(object, "ordered", ordered);
    if (items)
        object["items"] = wire::stringsToJson(*items);
    return object;
}

std::expected<PresentationCard, WireError> PresentationCard::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        PresentationCard card;
        card.title = r.optString("title");
        card.subtitle = r.optString("subtitle");
        card.image = r.optString("image");
        card.blocks = r.list<CardBlock>("blocks");
        card.source = r.optValue<CardSource>("source");
        return card;
    });
}

json PresentationCard::toJson() const
{
    json object = json::object();
    put(object, "title", title);
    put(object, "subtitle", subtitle);
    put(object, "image", image);
    object["blocks"] = wire::listToJson(blocks);
    putValue(object, "source", source);
    return object;
}

std::expected<Presentation, WireError> Presentation::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        Presentation p;
        p.mode = r.string("mode");
        p.files = r.optList<PresentationFile>("files");
        p.folders = r.optList<PresentationFolder>("folders");
        p.cards = r.optList<PresentationCard>("cards");

        if (const json *summary = r.raw("summary"); summary && summary->is_string())
            p.summary = fromStd(summary->get_ref<const std::string &>());

        if (const json *groups = r.raw("groups")) {
            try {
                p.groups = Reader::listAt<PresentationGroup>(*groups, QStringLiteral("groups"));
            } catch (const wire::Failure &failure) {
                Log::warning(QStringLiteral("Presentation"),
                             QStringLiteral("groups DROPPED (malformed): %1").arg(failure.error.text()));
            }
        }

        p.answer = r.optValue<PresentationAnswer>("answer");
        if (!p.answer && p.mode == QLatin1String("answer")) {
            // The service may flatten the answer card into the presentation itself.
            if (auto flattened = PresentationAnswer::fromJson(value))
                p.answer = std::move(*flattened);
        }
        return p;
    });
}

json Presentation::toJson() const
{
    json object = json::object();
    put(object, "mode", mode);
    putList(object, "files", files);
    putList(object, "folders", folders);
    putList(object, "cards", cards);
    putValue(object, "answer", answer);
    put(object, "summary", summary);
    putList(object, "groups", groups);
    return object;
}

std::optional<PresentationAnswer> Presentation::renderableAnswer() const
{
    if (mode != QLatin1String("answer") || !answer)
        return std::nullopt;
    const QString hero = answer->hero.value_or(QString()).trimmed();
    const QString body = answer->body.value_or(QString()).trimmed();
    const bool hasContent = answer->total.has_value() || !hero.isEmpty() || !body.isEmpty()
                            || (answer->breakdown && !answer->breakdown->isEmpty());
    if (!hasContent)
        return std::nullopt;
    return answer;
}

bool Presentation::hasContent() const
{
    if (mode == QLatin1String("files") || mode == QLatin1String("folders"))
        return (files && !files->isEmpty()) || (folders && !folders->isEmpty());
    if (mode == QLatin1String("answer"))
        return renderableAnswer().has_value();
    if (mode == QLatin1String("cards"))
        return cards && !cards->isEmpty();
    return false;
}

} // namespace quimo

#include "ModelService.h"

#include "WireCoding.h"
#include "core/Log.h"

#include <QRandomGenerator>

namespace quimo::ModelService {

std::expected<QByteArray, WireError> buildSortRequest(const SortContext &context,
                                                      const std::vector<json> &messages,
                                                      bool stream,
                                                      const std::optional<QString> &retryKind,
                                                      const std::optional<QString> &activeFilePath)
{
    SortRequestBody body;
    body.context = context;
    body.messages.reserve(qsizetype(messages.size()));
    for (const json &message : messages)
        body.messages.append(JSONValue::from(message));
    body.stream = stream;
    body.retryKind = retryKind;
    body.activeFilePath = activeFilePath;
    auto encoded = body.toJson();
    if (!encoded)
        return std::unexpected(encoded.error());
    // json objects keep their keys sorted, nested ones included; dump() is compact.
    return wire::dump(*encoded);
}

namespace {

WireError sortResponseError(const char *message)
{
    return WireError{WireError::Kind::sortResponse, QString::fromLatin1(message), {}};
}

bool isListOfObjects(const json &value)
{
    if (!value.is_array() || value.empty())
        return false;
    for (const json &element : value)
        if (!element.is_object())
            return false;
    return true;
}

std::optional<json> toolCallBlock(const json &call)
{
    if (call.empty())
        return std::nullopt;
    const auto function = call.find("function");
    if (function == call.end() || !function->is_object())
        return std::nullopt;
    const auto name = function->find("name");
    if (name == function->end() || !name->is_string())
        return std::nullopt;

    const auto arguments = function->find("arguments");
    const std::string text = arguments != function->end() && arguments->is_string()
                                 ? arguments->get<std::string>()
                                 : std::string("{}");
    json input = json::object();
    auto parsed = wire::parse(QByteArray::fromStdString(text), true);
    if (parsed && parsed->is_object())
        input = std::move(*parsed);
    else
        Log::info(QString(), QStringLiteral("Tool argument validation failed; content omitted"));

    json block = json::object();
    block["type"] = "tool_use";
    block["name"] = *name;
    block["input"] = std::move(input);
    if (const auto id = call.find("id"); id != call.end() && id->is_string())
        block["id"] = *id;
    return block;
}

} // namespace

std::expected<SortResponse, WireError> parseSortResponse(const QByteArray &data)
{
    auto parsed = wire::parse(data, true);
    if (!parsed)
        return std::unexpected(parsed.error());
    const json &root = *parsed;
    if (!root.is_object())
        return std::unexpected(sortResponseError("Invalid sort response: not a JSON object"));

    const auto choices = root.find("choices");
    if (choices == root.end() || !isListOfObjects(*choices))
        return std::unexpected(sortResponseError("Invalid sort response: missing choices/message"));
    const json &first = choices->front();
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        return std::unexpected(sortResponseError("Invalid sort response: missing choices/message"));

    SortResponse response;
    if (const auto content = message->find("content");
        content != message->end() && content->is_string() && !content->get_ref<const std::string &>().empty()) {
        json block = json::object();
        block["type"] = "text";
        block["text"] = *content;
        response.content.push_back(std::move(block));
    }

    if (const auto calls = message->find("tool_calls"); calls != message->end() && isListOfObjects(*calls)) {
        for (const json &call : *calls)
            if (auto block = toolCallBlock(call))
                response.content.push_back(std::move(*block));
    }

    if (const auto usage = root.find("usage"); usage != root.end() && usage->is_object()) {
        qint64 prompt = 0;
        if (const auto p = usage->find("prompt_tokens"); p != usage->end())
            prompt = wire::asInteger(*p).value_or(0);
        qint64 cached = 0;
        if (const auto details = usage->find("prompt_tokens_details"); details != usage->end() && details->is_object())
            if (const auto c = details->find("cached_tokens"); c != details->end())
                cached = wire::asInteger(*c).value_or(0);
        QMap<QString, qint64> map;
        // Saturating: the figures come from outside and must not overflow.
        qint64 input = 0;
        if (__builtin_sub_overflow(prompt, cached, &input))
            input = cached > 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        map.insert(QStringLiteral("input_tokens"), std::max<qint64>(input, 0));
        map.insert(QStringLiteral("cache_read_input_tokens"), cached);
        if (const auto completion = usage->find("completion_tokens"); completion != usage->end())
            if (const auto out = wire::asInteger(*completion))
                map.insert(QStringLiteral("output_tokens"), *out);
        response.usage = std::move(map);
    }
    return response;
}

std::expected<QuimoResponse, WireError> parseRespondTool(const json &input)
{
    auto decoded = QuimoResponse::fromJson(input);
    if (!decoded)
        return std::unexpected(decoded.error());
    const bool hasUncertain = decoded->uncertain && !decoded->uncertain->isEmpty();
    decoded->voice = applyBannedPhraseFilter(stripMarkdown(decoded->voice), hasUncertain);
    return decoded;
}

QString stripMarkdown(const QString &text)
{
    QString s = text;
    s.remove(QStringLiteral("**"));
    s.remove(QStringLiteral("```"));
    s.remove(QLatin1Char('`'));
    s.remove(QLatin1Char('*'));

    // Underscores: emphasis markers go, but a run of underscores with a letter
    // or digit on both sides is part of a name and stays.
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] != u'_') {
            out.append(s[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < s.size() && s[end] == u'_')
            ++end;
        const bool wordBefore = i > 0 && s[i - 1].isLetterOrNumber();
        const bool wordAfter = end < s.size() && s[end].isLetterOrNumber();
        if (wordBefore && wordAfter)
            out.append(s.mid(i, end - i));
        i = end;
    }
    return out.trimmed();
}

const QStringList &v2BannedPhrases()
{
    static const QStringList phrases{
        QStringLiteral("certainly"),        QStringLiteral("of course"),
        QStringLiteral("i'd be happy to"),  QStringLiteral("great question"),
        QStringLiteral("sure thing"),       QStringLiteral("absolutely"),
        QStringLiteral("no problem"),       QStringLiteral("let me go ahead"),
        QStringLiteral("i've gone ahead"),  QStringLiteral("i apologize"),
        QStringLiteral("i'm sorry, i"),     QStringLiteral("as an ai"),
        QStringLiteral("as a language model"), QStringLiteral("how can i assist"),
        QStringLiteral("is there anything else"), QStringLiteral("pattern recognized"),
        QStringLiteral("pattern detected"),
    };
    return phrases;
}

const QStringList &fallbackLines()
{
    static const QStringList lines{
        QStringLiteral("Got it."),      QStringLiteral("Done."),     QStringLiteral("Handled."),
        QStringLiteral("What's next?"), QStringLiteral("What else?"),
    };
    return lines;
}

namespace {

// Whether `phrase` occurs in `lowered` with no letter or digit directly before
// or after it (so "certainly" is not found in "uncertainly").
bool containsWholePhrase(const QString &lowered, const QString &phrase)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lowered.indexOf(phrase, from);
        if (at < 0)
            return false;
        const qsizetype end = at + phrase.size();
        const bool boundaryBefore = at == 0 || !lowered[at - 1].isLetterOrNumber();
        const bool boundaryAfter = end >= lowered.size() || !lowered[end].isLetterOrNumber();
        if (boundaryBefore && boundaryAfter)
            return true;
        from = at + 1;
    }
}

// The one form in which the guards below match their phrases: lower case,
// with every apostrophe-like mark read as the plain one, so "I’m sorry"
// matches "i'm sorry" just as "I'm sorry" does.
QString lowerForMatching(const QString &text)
{
    QString lowered = text.toLower();
    for (QChar &c : lowered) {
        switch (c.unicode()) {
        case 0x2018: // left single quotation mark
        case 0x2019: // right single quotation mark, the typographic apostrophe
        case 0x201B: // single high-reversed-9 quotation mark
        case 0x02BC: // modifier letter apostrophe
        case 0x2032: // prime
        case 0xFF07: // fullwidth apostrophe
            c = QLatin1Char('\'');
            break;
        default:
            break;
        }
    }
    return lowered;
}

} // namespace

bool reportsFailure(const QString &text)
{
    static const QStringList markers{
        // Apologies alone are not failures (the stock phrases hold two); the
        // words that say what did not happen are.
        QStringLiteral("unfortunately"),  QStringLiteral("couldn't"),
        QStringLiteral("couldnt"),        QStringLiteral("could not"),      QStringLiteral("can't"),
        QStringLiteral("cant"),           QStringLiteral("cannot"),         QStringLiteral("can not"),
        QStringLiteral("unable"),         QStringLiteral("not able"),       QStringLiteral("wasn't able"),
        QStringLiteral("weren't able"),   QStringLiteral("failed"),         QStringLiteral("fail"),
        QStringLiteral("fails"),          QStringLiteral("failure"),        QStringLiteral("error"),
        QStringLiteral("didn't"),         QStringLiteral("did not"),        QStringLiteral("won't"),
        QStringLiteral("wouldn't"),       QStringLiteral("not found"),      QStringLiteral("no such"),
        QStringLiteral("doesn't exist"),  QStringLiteral("does not exist"), QStringLiteral("not possible"),
        QStringLiteral("not allowed"),    QStringLiteral("denied"),         QStringLiteral("went wrong"),
    };
    const QString lowered = lowerForMatching(text);
    for (const QString &marker : markers)
        if (containsWholePhrase(lowered, marker))
            return true;
    return false;
}

QString applyBannedPhraseFilter(const QString &text, bool hasUncertainFiles)
{
    const QString lowered = lowerForMatching(text);
    for (const QString &phrase : v2BannedPhrases()) {
        if (!containsWholePhrase(lowered, phrase))
            continue;
        // The fallbacks read as success: a reply that reports a failure or
        // leaves files for the user keeps its own words.
        if (hasUncertainFiles || reportsFailure(text))
            return text;
        const QStringList &lines = fallbackLines();
        return lines.at(qsizetype(QRandomGenerator::global()->bounded(quint32(lines.size()))));
    }
    return text;
}

QuimoResponse applyHallucinationGuard(const QuimoResponse &response, int actualMoveCount)
{
    if (!response.moved || response.moved->isEmpty() || actualMoveCount != 0)
        return response;
    QuimoResponse guarded = response;
    guarded.voice = hallucinationReply;
    guarded.moved = QList<MovedFile>{};
    return guarded;
}

} // namespace quimo::ModelService

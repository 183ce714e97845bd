// Feeds arbitrary bytes to every decoder of what the hosted service sends:
// the plain sort reply, the respond tool's input (the structured answer with
// its presentation), the Project Builder replies and the generic JSON value.
// Besides "never crash", what decodes must survive a write and a read unchanged.

#include "core/Log.h"
#include "service/ModelService.h"
#include "service/ProjectBuilderWire.h"
#include "service/QuimoResponse.h"
#include "service/WireCoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quimo;

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "round trip broken: %s\n", what);
        std::abort();
    }
}

// In mode "answer" a flattened answer that fails to decode leaves no answer,
// and the written form {"mode":"answer"} reads back as an empty one: the same
// on screen, not the same value. So: what is shown never changes, and from
// the first write on the value is stable.
bool sameOnScreen(const std::optional<Presentation> &a, const std::optional<Presentation> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->hasContent() == b->hasContent() && a->renderableAnswer() == b->renderableAnswer());
}

void answerRoundTrip(const QuimoResponse &answer)
{
    const auto once = QuimoResponse::decode(answer.encode());
    check(once.has_value(), "answer no longer decodes");
    check(once->voice == answer.voice && once->moved == answer.moved && once->chips == answer.chips,
          "answer changed");
    check(sameOnScreen(once->presentation, answer.presentation), "presentation shows something else");
    const auto twice = QuimoResponse::decode(once->encode());
    check(twice && *twice == *once, "answer not stable once written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        Log::setQuiet(true);
        return true;
    }();
    (void)quiet;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto reply = ModelService::parseSortResponse(bytes)) {
        for (const json &block : reply->content) {
            if (block.value("name", std::string()) != "respond")
                continue;
            if (const auto answer = ModelService::parseRespondTool(block["input"]))
                answerRoundTrip(*answer);
        }
    }

    if (const auto answer = QuimoResponse::decode(bytes))
        answerRoundTrip(*answer);

    if (const auto parsed = wire::parse(bytes)) {
        if (const auto presentation = Presentation::fromJson(*parsed)) {
            const auto once = Presentation::fromJson(presentation->toJson());
            check(once && sameOnScreen(*once, *presentation), "presentation shows something else");
            const auto twice = Presentation::fromJson(once->toJson());
            check(twice && *twice == *once, "presentation not stable once written");
        }
        (void)ModelService::parseRespondTool(*parsed);
        (void)AddendumResponse::fromJson(*parsed);
        (void)FolderPassResponse::fromJson(*parsed);
    }

    if (const auto value = JSONValue::decode(bytes)) {
        const auto text = value->jsonString(false);
        check(text.has_value(), "JSON value does not encode");
        const auto again = JSONValue::decode(text->toUtf8());
        check(again && *again == *value, "JSON value changed");
    }

    const QString text = QString::fromUtf8(bytes);
    (void)ModelService::applyBannedPhraseFilter(ModelService::stripMarkdown(text));
    return 0;
}

/*
 * Translates the service's final answer between JSON bytes and typed values. decode() parses the
 * bytes and passes the result to QuimoResponse::fromJson(), which reads the members through a
 * wire::Reader; toJson() and encode() go the other way. Each item type of the file lists has its
 * own fromJson() and toJson() pair with the same key names on both sides. A bad value is raised as
 * wire::Failure inside the lambda given to wire::decoding, and callers receive a WireError
 * instead. Paths are stored as the service wrote them and are expanded only by the OnDisk methods.
 */
#include "QuimoResponse.h"

#include "WireCoding.h"
#include "core/AppPaths.h"
#include "core/Log.h"

namespace quimo {

using wire::put;
using wire::putList;
using wire::Reader;

namespace {

// The service writes paths under the home folder with a leading "~"; the
// spelling is kept for what is shown, and this is the one place an answer's
// path becomes the one on disk.
QString onDisk(const QString &written)
{
    return AppPaths::expandTilde(written);
}

// An absent path stays absent instead of becoming an empty one.
std::optional<QString> onDisk(const std::optional<QString> &written)
{
    return written ? std::optional(onDisk(*written)) : std::nullopt;
}

} // namespace

// Worked out on each call and not stored, so toJson() still writes the service's spelling:
// "~/Documents" goes back out as "~/Documents".
QString MovedFile::fromOnDisk() const
{
    return onDisk(from);
}

QString MovedFile::toOnDisk() const
{
    return onDisk(to);
}

// Nothing when the service gave no path; none is put together from `from` and `to`.
std::optional<QString> RenamedFile::pathOnDisk() const
{
    return onDisk(path);
}

QString CreatedItem::pathOnDisk() const
{
    return onDisk(path);
}

std::optional<QString> ListedFile::pathOnDisk() const
{
    return onDisk(path);
}

std::expected<MovedFile, WireError> MovedFile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        MovedFile moved;
        moved.file = r.string("file");
        moved.from = r.string("from");
        moved.to = r.string("to");
        moved.originalFilename = r.optString("originalFilename");
        if (const auto id = r.optString("historyEntryId")) {
            // Only the standard 36-character form is a UUID here (no braces).
            const QUuid uuid = id->size() == 36 ? QUuid::fromString(*id) : QUuid();
            // QUuid::fromString() gives the null UUID for text it cannot parse, which is also what
            // the valid all-zero text gives, so that text is let through by its spelling. A braced
            // UUID has 38 characters, is never parsed and fails here.
            if (uuid.isNull() && *id != QLatin1String("00000000-0000-0000-0000-000000000000"))
                wire::fail(WireError::Kind::dataCorrupted,
                           QStringLiteral("attempted to decode UUID from invalid UUID string"),
                           r.pathOf("historyEntryId"));
            moved.historyEntryId = uuid;
        }
        return moved;
    });
}

json MovedFile::toJson() const
{
    json object = json::object();
    put(object, "file", file);
    put(object, "from", from);
    put(object, "to", to);
    put(object, "originalFilename", originalFilename);
    // WithoutBraces gives the 36-character form that fromJson() demands; the braced default of
    // toString() would be refused when read back.
    if (historyEntryId)
        put(object, "historyEntryId", historyEntryId->toString(QUuid::WithoutBraces).toUpper());
    return object;
}

std::expected<RenamedFile, WireError> RenamedFile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // The values fill the struct by position, so they must follow the order of its members;
        // swapping `from` and `to` in the struct would still compile. Braces also fix the order of
        // reading, left to right, so a bad "from" is reported before a bad "to".
        return RenamedFile{r.string("from"), r.string("to"), r.optString("path")};
    });
}

json RenamedFile::toJson() const
{
    json object = json::object();
    put(object, "from", from);
    put(object, "to", to);
    put(object, "path", path);
    return object;
}

std::expected<CreatedItem, WireError> CreatedItem::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // The type is kept as written, even when it is an unfamiliar word; isFolder() gives it its
        // meaning.
        return CreatedItem{r.string("path"), r.optString("type")};
    });
}

json CreatedItem::toJson() const
{
    json object = json::object();
    put(object, "path", path);
    put(object, "type", type);
    return object;
}

std::expected<DeletedFile, WireError> DeletedFile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        return DeletedFile{r.string("file"), r.optString("from")};
    });
}

json DeletedFile::toJson() const
{
    json object = json::object();
    put(object, "file", file);
    put(object, "from", from);
    return object;
}

std::expected<UncertainFile, WireError> UncertainFile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        return UncertainFile{r.string("file"), r.string("hint")};
    });
}

json UncertainFile::toJson() const
{
    json object = json::object();
    put(object, "file", file);
    put(object, "hint", hint);
    return object;
}

std::expected<ListedFile, WireError> ListedFile::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        // `type` and `path` have the same C++ type, so the compiler would not notice if their
        // order here stopped matching the struct.
        return ListedFile{r.string("file"), r.optString("type"), r.optString("path")};
    });
}

json ListedFile::toJson() const
{
    json object = json::object();
    put(object, "file", file);
    put(object, "type", type);
    put(object, "path", path);
    return object;
}

std::expected<SuggestionChip, WireError> SuggestionChip::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        return SuggestionChip{r.string("label"), r.string("prompt")};
    });
}

json SuggestionChip::toJson() const
{
    json object = json::object();
    put(object, "label", label);
    put(object, "prompt", prompt);
    return object;
}

std::expected<QuimoResponse, WireError> QuimoResponse::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        QuimoResponse response;
        // Read outside the inner try blocks, as are the file lists, so a failure in one of them
        // ends the whole decoding.
        response.voice = r.string("voice");
        response.moved = r.optList<MovedFile>("moved");
        response.renamed = r.optList<RenamedFile>("renamed");
        response.created = r.optList<CreatedItem>("created");
        response.deleted = r.optList<DeletedFile>("deleted");
        response.uncertain = r.optList<UncertainFile>("uncertain");
        response.listed = r.optList<ListedFile>("listed");

        if (const json *presentation = r.raw("presentation")) {
            // Caught here, before the failure can reach the outer wire::decoding, so the voice and
            // file lists already read survive. The assignment does not take place and the member
            // stays unset.
            try {
                response.presentation = Reader::nested<Presentation>(*presentation, QStringLiteral("presentation"));
            } catch (const wire::Failure &failure) {
                Log::warning(QStringLiteral("QuimoResponse"),
                             QStringLiteral("presentation DROPPED (malformed): %1").arg(failure.error.text()));
            }
        }

        // The type is tested first because get<bool>() on another type throws the JSON library's
        // own exception, not a wire::Failure. A 1 or a quoted "true" leaves the member unset.
        if (const json *flag = r.raw("needs_continuation"); flag && flag->is_boolean())
            response.needsContinuation = flag->get<bool>();

        if (const json *chips = r.raw("chips")) {
            try {
                // The list is taken whole or not at all: if the second of three chips makes
                // listAt() fail, the first is lost with it.
                response.chips = Reader::listAt<SuggestionChip>(*chips, QStringLiteral("chips"));
            } catch (const wire::Failure &failure) {
                Log::warning(QStringLiteral("QuimoResponse"),
                             QStringLiteral("chips DROPPED (malformed): %1").arg(failure.error.text()));
            }
        }
        return response;
    });
}

std::expected<QuimoResponse, WireError> QuimoResponse::decode(const QByteArray &bytes)
{
    // Bytes that are not JSON end here with the parser's error, before any member is looked at.
    auto parsed = wire::parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    return fromJson(*parsed);
}

// Built from the members alone, so keys that fromJson() does not read, and parts it dropped, are
// absent from the result.
json QuimoResponse::toJson() const
{
    json object = json::object();
    put(object, "voice", voice);
    putList(object, "moved", moved);
    putList(object, "renamed", renamed);
    putList(object, "created", created);
    putList(object, "deleted", deleted);
    putList(object, "uncertain", uncertain);
    putList(object, "listed", listed);
    if (presentation)
        object["presentation"] = presentation->toJson();
    putList(object, "chips", chips);
    put(object, "needs_continuation", needsContinuation);
    return object;
}

QByteArray QuimoResponse::encode() const
{
    return wire::dump(toJson());
}

} // namespace quimo

#pragma once

#include "core/Json.h"
#include "service/Presentation.h"
#include "service/WireError.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace quimo {

// The final structured answer of the hosted service (the input of its
// "respond" tool), and the file lists it reports. Keys are the field names,
// camel case included ("originalFilename", "historyEntryId"); the one snake
// case key is "needs_continuation". The file lists decode strictly.

struct MovedFile {
    QString file;
    QString from;
    QString to;
    std::optional<QString> originalFilename;
    std::optional<QUuid> historyEntryId; // written in upper case, read in either case

    // The folders as they are on disk; `from` and `to` stay as the service
    // wrote them, which is what a person is shown.
    QString fromOnDisk() const;
    QString toOnDisk() const;

    static std::expected<MovedFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const MovedFile &) const = default;
};

struct RenamedFile {
    QString from;
    QString to;
    std::optional<QString> path;

    std::optional<QString> pathOnDisk() const;

    static std::expected<RenamedFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const RenamedFile &) const = default;
};

struct CreatedItem {
    QString path;
    std::optional<QString> type; // "folder"; absent is read as a folder, anything else is a file

    bool isFolder() const { return !type || *type == QLatin1String("folder"); }
    QString pathOnDisk() const;

    static std::expected<CreatedItem, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const CreatedItem &) const = default;
};

struct DeletedFile {
    QString file;
    std::optional<QString> from;

    static std::expected<DeletedFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const DeletedFile &) const = default;
};

struct UncertainFile {
    QString file;
    QString hint;

    static std::expected<UncertainFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const UncertainFile &) const = default;
};

struct ListedFile {
    QString file;
    std::optional<QString> type;
    std::optional<QString> path;

    std::optional<QString> pathOnDisk() const;

    static std::expected<ListedFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const ListedFile &) const = default;
};

struct SuggestionChip {
    QString label;
    QString prompt;

    static std::expected<SuggestionChip, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const SuggestionChip &) const = default;
};

struct QuimoResponse {
    QString voice;
    std::optional<QList<MovedFile>> moved;
    std::optional<QList<RenamedFile>> renamed;
    std::optional<QList<CreatedItem>> created;
    std::optional<QList<DeletedFile>> deleted;
    std::optional<QList<UncertainFile>> uncertain;
    std::optional<QList<ListedFile>> listed;
    std::optional<Presentation> presentation;
    std::optional<bool> needsContinuation; // "needs_continuation"
    std::optional<QList<SuggestionChip>> chips;

    // "voice" and the six file lists are strict; a malformed presentation or
    // chips list is dropped with a log line, a malformed needs_continuation
    // silently.
    static QuimoResponse voiceOnly(const QString &voice)
    {
        QuimoResponse response;
        response.voice = voice;
        return response;
    }
    static std::expected<QuimoResponse, WireError> fromJson(const json &value);
    static std::expected<QuimoResponse, WireError> decode(const QByteArray &bytes);
    json toJson() const;
    QByteArray encode() const;
    bool operator==(const QuimoResponse &) const = default;
};

} // namespace quimo

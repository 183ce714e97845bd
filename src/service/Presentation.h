#pragma once

#include "core/Json.h"
#include "service/WireError.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace quimo {

// How an answer of the hosted service is shown: a list of files and folders
// (optionally grouped), an answer card, or content cards made of typed blocks.
// Every type is a plain value, built from its fields or decoded from JSON; the
// JSON key of each field is its name, except PresentationGroup::moreCount
// ("more_count"). Required fields decode strictly (missing, null or of another
// JSON type fails); optional ones are absent when missing or null.

struct PresentationFile {
    QString path;
    std::optional<QString> label;

    static std::expected<PresentationFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const PresentationFile &) const = default;
};

struct PresentationFolder {
    QString path;
    std::optional<QString> label;

    static std::expected<PresentationFolder, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const PresentationFolder &) const = default;
};

struct PresentationGroup {
    QString label;
    std::optional<bool> emphasis;
    QList<PresentationFile> items;
    std::optional<qint64> moreCount; // "more_count"

    static std::expected<PresentationGroup, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const PresentationGroup &) const = default;
};

struct BreakdownRow {
    std::optional<QString> label;
    QString value;
    std::optional<bool> emphasis;

    static std::expected<BreakdownRow, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const BreakdownRow &) const = default;
};

struct CardSource {
    QString path;
    std::optional<QString> label;

    static std::expected<CardSource, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const CardSource &) const = default;
};

struct PresentationAnswer {
    std::optional<QString> context;
    std::optional<QString> hero;
    std::optional<bool> mono;
    std::optional<QString> subtext;
    std::optional<QString> body;
    std::optional<CardSource> source;
    std::optional<QList<BreakdownRow>> breakdown;
    std::optional<BreakdownRow> total;

    static std::expected<PresentationAnswer, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const PresentationAnswer &) const = default;
};

// One block of a content card. The drawn types are "keyvalue" (label over
// value), "text" (text), "list" (heading over items, numbered when ordered)
// and "badge" (text); any other type decodes and is not drawn.
struct CardBlock {
    QString type;
    std::optional<QString> label;
    std::optional<QString> value;
    std::optional<QString> text;
    std::optional<QString> heading;
    std::optional<bool> ordered;
    std::optional<QList<QString>> items;

    bool isDrawn() const;

    static std::expected<CardBlock, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const CardBlock &) const = default;
};

struct PresentationCard {
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> image; // absolute path of a local image
    QList<CardBlock> blocks;      // required, may be empty
    std::optional<CardSource> source;

    static std::expected<PresentationCard, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const PresentationCard &) const = default;
};

struct Presentation {
    QString mode; // "files", "folders", "answer" or "cards"; anything else shows nothing
    std::optional<QList<PresentationFile>> files;
    std::optional<QList<PresentationFolder>> folders;
    std::optional<QList<PresentationCard>> cards;
    std::optional<PresentationAnswer> answer;
    std::optional<QString> summary;
    std::optional<QList<PresentationGroup>> groups;

    // The answer when mode is exactly "answer" and the answer has something to
    // show (a total, a non-blank hero or body, or at least one breakdown row).
    std::optional<PresentationAnswer> renderableAnswer() const;

    // Whether the mode has anything to show (an absent presentation has nothing).
    bool hasContent() const;

    // Lenient where it may be: a malformed summary is ignored, malformed groups
    // are dropped with a log line, and in mode "answer" without an "answer"
    // object the answer is read from the presentation's own keys.
    static std::expected<Presentation, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const Presentation &) const = default;
};

} // namespace quimo

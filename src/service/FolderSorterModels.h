#pragma once

#include "core/Json.h"
#include "service/WireError.h"

#include <QList>
#include <QString>

#include <array>
#include <expected>
#include <optional>
#include <variant>

namespace quimo {

// The folder sorter's data: the extracted rule profile, the service's cost
// quote, the plan of moves, and the progress rows of a running clean-up.
// Coded types use snake-case keys; every key is required except "plan_hash",
// unknown keys are ignored and an enum text outside its raw values fails.

struct RuleProfile {
    enum class Operation { sortOnly, renameOnly, sortAndRename };
    enum class SortingDestination { useExisting, createNew, mix, custom };
    enum class FolderStrategy { byProject, byDate, byClient, custom };
    enum class RenamingStrategy { dontRename, cleanMessy, contentDescriptive, standardize, addDates, custom };
    enum class Aggressiveness { conservative, balanced, bold };
    enum class ProfileSource { extracted, deterministic, radiosAndExtracted };

    QString destinationRoot;
    Operation operation = Operation::sortOnly;
    SortingDestination sortingDestination = SortingDestination::mix;
    FolderStrategy folderStrategy = FolderStrategy::byProject;
    RenamingStrategy renamingStrategy = RenamingStrategy::cleanMessy;
    Aggressiveness aggressiveness = Aggressiveness::balanced;
    QString customInstructions;
    QList<QString> userMusts;
    ProfileSource source = ProfileSource::extracted;

    static std::expected<RuleProfile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const RuleProfile &) const = default;
};

// Raw texts of the profile's enumerations ("sort_only", "radios+extracted", ...).
QString rawValue(RuleProfile::Operation value);
QString rawValue(RuleProfile::SortingDestination value);
QString rawValue(RuleProfile::FolderStrategy value);
QString rawValue(RuleProfile::RenamingStrategy value);
QString rawValue(RuleProfile::Aggressiveness value);
QString rawValue(RuleProfile::ProfileSource value);

// The case with this raw text, or nothing.
template <typename E> std::optional<E> fromRawValue(const QString &raw);
template <> std::optional<RuleProfile::Operation> fromRawValue(const QString &raw);
template <> std::optional<RuleProfile::SortingDestination> fromRawValue(const QString &raw);
template <> std::optional<RuleProfile::FolderStrategy> fromRawValue(const QString &raw);
template <> std::optional<RuleProfile::RenamingStrategy> fromRawValue(const QString &raw);
template <> std::optional<RuleProfile::Aggressiveness> fromRawValue(const QString &raw);
template <> std::optional<RuleProfile::ProfileSource> fromRawValue(const QString &raw);

// Every case in declaration order, for the five enumerations the screens list
// (the profile's source is not offered as a choice).
inline constexpr std::array kAllOperations{RuleProfile::Operation::sortOnly, RuleProfile::Operation::renameOnly,
                                           RuleProfile::Operation::sortAndRename};
inline constexpr std::array kAllSortingDestinations{
    RuleProfile::SortingDestination::useExisting, RuleProfile::SortingDestination::createNew,
    RuleProfile::SortingDestination::mix, RuleProfile::SortingDestination::custom};
inline constexpr std::array kAllFolderStrategies{RuleProfile::FolderStrategy::byProject,
                                                 RuleProfile::FolderStrategy::byDate,
                                                 RuleProfile::FolderStrategy::byClient,
                                                 RuleProfile::FolderStrategy::custom};
inline constexpr std::array kAllRenamingStrategies{
    RuleProfile::RenamingStrategy::dontRename, RuleProfile::RenamingStrategy::cleanMessy,
    RuleProfile::RenamingStrategy::contentDescriptive, RuleProfile::RenamingStrategy::standardize,
    RuleProfile::RenamingStrategy::addDates, RuleProfile::RenamingStrategy::custom};
inline constexpr std::array kAllAggressiveness{RuleProfile::Aggressiveness::conservative,
                                               RuleProfile::Aggressiveness::balanced,
                                               RuleProfile::Aggressiveness::bold};

struct QueuedMove {
    QString filePath;        // "file_path"; identifies the move
    QString destinationPath; // "destination_path"
    QString reason;

    const QString &id() const { return filePath; }

    static std::expected<QueuedMove, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const QueuedMove &) const = default;
};

struct QueuedFolder {
    QString path;
    QString why;

    static std::expected<QueuedFolder, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const QueuedFolder &) const = default;
};

struct UnsureFile {
    QString filePath; // "file_path"
    QString reason;

    static std::expected<UnsureFile, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const UnsureFile &) const = default;
};

struct Plan {
    QList<QueuedMove> moves;
    QList<QueuedFolder> folders;
    QList<UnsureFile> unsure;
    std::optional<QString> planHash; // "plan_hash"

    static std::expected<Plan, WireError> fromJson(const json &value);
    json toJson() const;
    bool operator==(const Plan &) const = default;
};

// The service's cost estimate of a run, amounts in US dollars.
struct Quote {
    struct Phase2Buckets {
        qint64 high = 0;
        qint64 mid = 0;
        qint64 low = 0;
        qint64 none = 0;

        static std::expected<Phase2Buckets, WireError> fromJson(const json &value);
        json toJson() const;
        bool operator==(const Phase2Buckets &) const = default;
    };
    struct BreakdownEntry {
        QString stage;
        qint64 units = 0;
        QString unitLabel;        // "unit_label"
        double unitCostUsd = 0;   // "unit_cost_usd"
        double subtotalUsd = 0;   // "subtotal_usd"
        QString description;

        static std::expected<BreakdownEntry, WireError> fromJson(const json &value);
        // Fails only for an amount that is not a finite number.
        std::expected<json, WireError> toJson() const;
        bool operator==(const BreakdownEntry &) const = default;
    };

    qint64 version = 0;
    qint64 totalFiles = 0;
    qint64 phase1Count = 0;
    qint64 phase2Count = 0;
    Phase2Buckets phase2Buckets;
    qint64 noCandidatesCount = 0;
    qint64 visionCount = 0;
    double phase1Usd = 0;
    double phase2Usd = 0;
    double visionUsd = 0;
    double snippetUsd = 0;
    double rawTotalUsd = 0;
    double totalUsd = 0;
    double estimateLowUsd = 0;
    double estimateHighUsd = 0;
    double safetyPadUsd = 0;
    QList<BreakdownEntry> breakdown;

    static std::expected<Quote, WireError> fromJson(const json &value);
    // Fails only for an amount that is not a finite number.
    std::expected<json, WireError> toJson() const;
    bool operator==(const Quote &) const = default;
};

// One row of a running clean-up (not coded).
struct PerFileProgress {
    struct Done {
        QString destination;
        double costUsd = 0;
        bool operator==(const Done &) const = default;
    };
    struct Unsure {
        QString reason;
        bool operator==(const Unsure &) const = default;
    };
    struct Queued {
        bool operator==(const Queued &) const = default;
    };
    struct InProgress {
        bool operator==(const InProgress &) const = default;
    };
    using Status = std::variant<Done, Unsure, Queued, InProgress>;

    QString id;
    QString name;
    QString path;
    qint64 phase = 0;
    Status status = Queued{};
    std::optional<QString> currentTool;
    qint64 stepCount = 0;

    bool operator==(const PerFileProgress &) const = default;
};

// The error of the folder sorter's service calls. It has no text of its own:
// the arrival flow words `notSigned` as a failure a retry cannot mend and every
// other case as its retryable sorting failure.
struct FolderSorterClientError {
    struct HttpError {
        int statusCode = 0;
        bool operator==(const HttpError &) const = default;
    };
    struct DecodeFailure {
        WireError error;
        bool operator==(const DecodeFailure &) const = default;
    };
    struct MissingPath {
        QString path;
        bool operator==(const MissingPath &) const = default;
    };
    struct NotSigned {
        bool operator==(const NotSigned &) const = default;
    };
    struct InvalidResponse {
        bool operator==(const InvalidResponse &) const = default;
    };
    using Case = std::variant<HttpError, DecodeFailure, MissingPath, NotSigned, InvalidResponse>;

    Case value;

    bool isRetryable() const { return !std::holds_alternative<NotSigned>(value); }
    bool operator==(const FolderSorterClientError &) const = default;
};

} // namespace quimo

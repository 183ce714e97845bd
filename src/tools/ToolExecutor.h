#pragma once

#include "ContentSearchSource.h"

#include "core/CancellationToken.h"
#include "core/Json.h"
#include "files/CheckedPath.h"
#include "files/FileContentSnapshot.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

struct stat;

namespace quimo {

// Which agent makes a tool call.
enum class ToolPipeline { sort, chat };

// One tool call's context: who calls, what may be read, and (for a sort) the
// canonical paths of the files being sorted, the only ones it may read.
struct ToolExecutionContext {
    std::optional<ToolPipeline> pipeline;
    FileContentSnapshot snapshot;
    QSet<QString> allowedContentReadPaths;
    // The caller's cancellation: the batch searches stop their walks and
    // answer that the search was cancelled.
    CancellationToken cancellation;

    // Canonicalises every path; paths that do not canonicalise are dropped.
    static ToolExecutionContext make(std::optional<ToolPipeline> pipeline, FileContentSnapshot snapshot,
                                     const QStringList &allowedContentReadPaths = {});
    bool isSort() const { return pipeline == ToolPipeline::sort; }
    bool isChat() const { return pipeline == ToolPipeline::chat; }
};

// The local side of the hosted service's file tools. Every answer is text that
// goes back to the service unchanged (a wire format); no call fails otherwise.
// The synchronous handlers block (a walk, a child process): call them through
// `executeAsync`, which runs them on a worker thread.
namespace ToolExecutor {

QCoro::Task<QString> executeAsync(QString name, json input, ToolExecutionContext context);
// The whole table on the calling thread (blocking); what executeAsync runs.
QString executeBlocking(const QString &name, const json &input, const ToolExecutionContext &context);
// The synchronous part of the table.
QString execute(const QString &name, const json &input, const ToolExecutionContext &context);

QString jsonError(const QString &message);
// The effective approved roots, read afresh at every call.
QStringList loadApprovedExpandedPaths();
QString shellSingleQuote(const QString &text);
// "QUIMO_MKDIR_OK::" / "QUIMO_MV_OK::" and a UUID made once per process.
const QString &mkdirSuccessSentinel();
const QString &mvSuccessSentinel();

// ---- run_command
QString executeRunCommand(const json &input, bool exclusiveMkdirReceipt);
QString expandCommandPaths(const QString &command, const QString &home, const QString &workDir);
std::optional<char32_t> forbiddenCommandScalar(const QString &text);
std::optional<QStringList> tokenizeForArgv(const QString &text);
// How long a command may run; tests shorten it.
void setCommandTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
// The programs run for mkdir (and, in tests, stand-ins that misbehave).
void setCommandProgramForTesting(const QString &word, const QString &program, const QStringList &leadingArgs = {});

// ---- make_folder
// One folder given as a value, never as command text: the command tool's
// path checks and answers for mkdir (with -p when `withParents`), made in
// process through held descriptors.
QString makeFolder(const QString &path, bool withParents, bool exclusiveReceipt);
QString executeMakeFolder(const json &input);
QString executeOpenChatMakeFolder(const json &input);

// ---- list_folder, get_metadata
QString executeListFolder(const json &input, std::optional<ToolPipeline> pipeline);
QString listFolderStatusFraming(std::optional<ToolPipeline> pipeline, qsizetype fileCount, qsizetype folderCount);
QString executeGetMetadata(const json &input, const ToolExecutionContext &context);

// ---- read_file
QString executeReadFile(const json &input, const ToolExecutionContext &context);
bool isHiddenFromContentRead(const QString &path, const ToolExecutionContext &context);
bool isHiddenFromContentRead(const CheckedPath &path, const ToolExecutionContext &context);
// A path argument the service sent, checked once: inside the approved folders.
std::optional<CheckedPath> approvedArgument(const QString &path);
bool isWithinReadSizeLimit(const QString &expandedPath);
// The same on the status of a file already open.
bool isWithinReadSizeLimit(const struct stat &status, const QString &extension);
QString mimeType(const QString &extension);
// One of the 35 types read_file and the sort evidence take (lower-case extension).
bool isReadableType(const QString &extension);
// PDF text from the index that is too thin to trust (only "pdfkit" text).
bool isSuspiciouslyThinExtraction(const ContentSearchSource::StoredText &stored, qint64 fileSizeBytes);
std::pair<QString, bool> relevantExcerpt(const QString &text, const QString &question);

// ---- search_content
QString executeSearchContent(const json &input, const ToolExecutionContext &context);
QString executeContentSearchBatch(const json &input, const ToolExecutionContext &context);
QStringList parseSearchKeywords(const json *value);

// ---- find_files / find_files_or_folders
QString executeFindFilesOrFolders(const json &input);
QString executeFindBatch(const json &input, const ToolExecutionContext &context);
// How long a find walk may run (3 s); tests shorten it.
void setFindTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit);

} // namespace ToolExecutor

// The "queries" argument of the content search's batch form: 1 to 4 groups
// of 1 to 4 trimmed terms of at most 160 bytes, or nothing.
namespace FastSearchPolicy {
std::optional<QList<QStringList>> groups(const json &input);
}

// The chat's folder-creation rules.
namespace OpenChatPolicy {
bool validChild(const QString &name);
std::optional<std::pair<QString, bool>> confirmedFolder(const QString &result);
QString partialVoice(qint64 moves, qint64 folders);
} // namespace OpenChatPolicy

// One page of the chat's folder listing, and the reader of both listing layouts.
namespace FolderListingPage {
QString render(const QStringList &folders, const QStringList &files, const std::optional<QString> &after, qint64 limit);
struct Parsed {
    QString path;
    QStringList folders;
    QStringList files;
};
Parsed parse(const QString &text);
} // namespace FolderListingPage

} // namespace quimo

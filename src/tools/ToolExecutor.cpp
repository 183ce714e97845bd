#include "ToolExecutor.h"

#include "ContentSearchSource.h"
#include "ToolJson.h"

#include "core/Async.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"

#include <QUuid>

#include <mutex>

namespace quimo {

namespace {
std::mutex g_sourceLock;
std::shared_ptr<ContentSearchSource> g_source;
} // namespace

std::shared_ptr<ContentSearchSource> contentSearchSource()
{
    std::lock_guard lock(g_sourceLock);
    return g_source;
}

void setContentSearchSource(std::shared_ptr<ContentSearchSource> source)
{
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

ToolExecutionContext ToolExecutionContext::make(std::optional<ToolPipeline> pipeline, FileContentSnapshot snapshot,
                                                const QStringList &allowedContentReadPaths)
{
    ToolExecutionContext context;
    context.pipeline = pipeline;
    context.snapshot = std::move(snapshot);
    for (const QString &path : allowedContentReadPaths) {
        if (auto canonical = CanonicalPath::canonicalize(path))
            context.allowedContentReadPaths.insert(*canonical);
    }
    return context;
}

namespace ToolExecutor {

QString jsonError(const QString &message)
{
    return ToolJson::error(message);
}

QStringList loadApprovedExpandedPaths()
{
    return ApprovedRoots::expandedPaths();
}

std::optional<CheckedPath> approvedArgument(const QString &path)
{
    return CheckedPath::allowed(path, loadApprovedExpandedPaths());
}

QString shellSingleQuote(const QString &text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

static QString makeSentinel(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

const QString &mkdirSuccessSentinel()
{
    static const QString value = makeSentinel("QUIMO_MKDIR_OK::");
    return value;
}

const QString &mvSuccessSentinel()
{
    static const QString value = makeSentinel("QUIMO_MV_OK::");
    return value;
}

QString execute(const QString &name, const json &input, const ToolExecutionContext &context)
{
    if (name == QLatin1String("list_folder"))
        return executeListFolder(input, context.pipeline);
    if (name == QLatin1String("get_metadata"))
        return executeGetMetadata(input, context);
    if (name == QLatin1String("run_command"))
        return executeRunCommand(input, context.isSort());
    if (name == QLatin1String("read_file"))
        return QStringLiteral(
            "{\"error\": \"read_file requires async execution. Try again with the active tool runner.\"}");
    if (name == QLatin1String("search_content"))
        return jsonError(QStringLiteral("search_content requires async execution."));
    if (name == QLatin1String("find_files_or_folders"))
        return executeFindFilesOrFolders(input);
    if (name == QLatin1String("move_file"))
        return jsonError(QStringLiteral("Moves require the durable operation runner."));
    if (name == QLatin1String("make_folder"))
        return executeMakeFolder(input);
    if (name == QLatin1String("find_files"))
        return executeFindFilesOrFolders(input);
    return ToolJson::literalError(QStringLiteral("unknown tool: ") + name);
}

QString executeBlocking(const QString &name, const json &input, const ToolExecutionContext &context)
{
    if (name == QLatin1String("read_file"))
        return executeReadFile(input, context);
    if (name == QLatin1String("search_content") && ToolJson::has(input, "queries"))
        return executeContentSearchBatch(input, context);
    if (name == QLatin1String("find_files_or_folders") && ToolJson::has(input, "patterns"))
        return executeFindBatch(input, context);
    if (name != QLatin1String("search_content"))
        return execute(name, input, context);
    return executeSearchContent(input, context);
}

QCoro::Task<QString> executeAsync(QString name, json input, ToolExecutionContext context)
{
    // Every tool may walk, read or wait for a child: never on the caller's thread.
    auto task = runOnWorker([name = std::move(name), input = std::move(input), context = std::move(context)]() {
        return executeBlocking(name, input, context);
    });
    co_return co_await task;
}

} // namespace ToolExecutor
} // namespace quimo

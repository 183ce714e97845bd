/*
 * Answers two content-search tools from the source the application has set, and puts every hit
 * through the read permission and identity tests before it is shown. The single search checks its
 * input, asks for one hit list and filters it. The batch search asks for one list per query group
 * and fuses them by rank into one list with one entry per path. It notes the access epoch before
 * searching and compares it twice afterwards, so results gathered under earlier settings are
 * thrown away. With no source set, both answer with an empty result list.
 */
#include "ToolExecutor.h"

#include "ContentSearchSource.h"
#include "ToolJson.h"

#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/CanonicalPath.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"
#include "model/GraphemeText.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <sys/stat.h>

namespace quimo {

namespace {

// Size and time must both be equal, and the time is compared as an exact double, so the indexed
// value has to come from the same conversion as here. A file that is gone or cannot be examined
// counts as changed.
bool identityMatches(const QString &path, qint64 size, double mtime)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_size == size && FileOps::secondsSinceEpoch(st.st_mtim) == mtime;
}

// A hit the user may still read: allowed, not on the Do-Not-Read list, and
// unchanged since it was indexed.
bool mayStillRead(const ContentSearchSource::Hit &hit, const ToolExecutionContext &context)
{
    // The tests run from left to right and stop at the first refusal, so the file itself is
    // examined only after its path has passed both permission tests.
    return FileAccessPolicy::allows(hit.path, ToolExecutor::loadApprovedExpandedPaths())
           && !ToolExecutor::isHiddenFromContentRead(hit.path, context)
           && identityMatches(hit.path, hit.sizeBytes, hit.mtime);
}

json hitObject(const ContentSearchSource::Hit &hit)
{
    return {{"path", hit.path.toStdString()},
            {"display_path", ToolJson::displayPath(hit.path).toStdString()},
            {"kind", hit.kind.toStdString()},
            {"snippet", hit.snippet.toStdString()}};
}

// Roots without an anchor are left out, so the result can be shorter than the input and its
// positions need not match.
QStringList anchorsOf(const QStringList &roots)
{
    QStringList anchors;
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &root : roots) {
        if (auto anchor = ApprovedPath::anchor(root, defaults))
            anchors << *anchor;
    }
    return anchors;
}

} // namespace

namespace FastSearchPolicy {

// All or nothing: one bad group or term rejects the whole input, so the caller never runs part of
// what was asked.
std::optional<QList<QStringList>> groups(const json &input)
{
    if (!ToolJson::has(input, "queries"))
        return std::nullopt;
    const json &queries = input.at("queries");
    if (!queries.is_array() || queries.empty() || queries.size() > 4)
        return std::nullopt;
    QList<QStringList> out;
    for (const json &group : queries) {
        if (!group.is_array() || group.empty() || group.size() > 4)
            return std::nullopt;
        QStringList terms;
        for (const json &term : group) {
            if (!term.is_string())
                return std::nullopt;
            const QString trimmed = GraphemeText::trimmed(QString::fromStdString(term.get<std::string>()));
            // The limit counts UTF-8 bytes after trimming, not letters: 80 two-byte letters make
            // 160 and pass, 81 make 162 and fail.
            if (trimmed.isEmpty() || trimmed.toUtf8().size() > 160)
                return std::nullopt;
            terms << trimmed;
        }
        out << terms;
    }
    return out;
}

} // namespace FastSearchPolicy

namespace ToolExecutor {

// More lenient than the batch parser: array items that are not strings are passed over, and a null
// or otherwise typed value gives an empty list, which the caller reports as missing.
QStringList parseSearchKeywords(const json *value)
{
    QStringList items;
    if (value && value->is_array()) {
        for (const json &v : *value)
            if (v.is_string())
                items << QString::fromStdString(v.get<std::string>());
    } else if (value && value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>());
        // Only a plain string is split, so "tax, 2023" becomes two keywords, while an array item
        // keeps its inner spaces and can be a phrase.
        for (const QString &piece : text.split(QRegularExpression(QStringLiteral("[ ,]")), Qt::SkipEmptyParts))
            items << piece;
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString &item : items) {
        const QString trimmed = GraphemeText::trimmed(item);
        // Duplicates are found without regard to case and the first spelling wins: "Tax", "tax",
        // "Invoice" gives "Tax", "Invoice".
        if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
            continue;
        seen.insert(trimmed.toLower());
        out << trimmed;
        // Counted after blanks and duplicates are dropped, so neither uses up one of the four
        // places.
        if (out.size() == 4)
            break;
    }
    return out;
}

QString executeSearchContent(const json &input, const ToolExecutionContext &context)
{
    if (context.isSort())
        return jsonError(QStringLiteral("search_content isn't available while sorting."));
    if (!context.snapshot.contentAccessEnabled)
        return jsonError(
            QStringLiteral("Content access is off. Turn it on in Settings to let me search inside your files."));
    const json *value = ToolJson::has(input, "keywords") ? &input.at("keywords") : nullptr;
    const QStringList keywords = parseSearchKeywords(value);
    if (keywords.isEmpty())
        return jsonError(QStringLiteral("search_content: missing 'keywords'."));
    // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int: 0
    // becomes 1 and 5000 becomes 10.
    const int limit = int(std::clamp<qint64>(ToolJson::integer(input, "limit").value_or(8), 1, 10));
    QList<ContentSearchSource::Hit> hits;
    if (const auto source = contentSearchSource())
        hits = source->search(keywords, limit);
    json results = json::array();
    // Filtering comes after the limit, so refused hits are not replaced and the answer may hold
    // fewer than asked for.
    for (const auto &hit : hits)
        if (mayStillRead(hit, context))
            results.push_back(hitObject(hit));
    return ToolJson::write(json{{"results", results}});
}

QString executeContentSearchBatch(const json &input, const ToolExecutionContext &context)
{
    if (!context.isChat() || !context.snapshot.contentAccessEnabled)
        return jsonError(QStringLiteral("Content access is off or unavailable here. Enable Content Access in Files & "
                                        "Privacy to search inside files."));
    const auto groups = FastSearchPolicy::groups(input);
    if (!groups)
        return jsonError(QStringLiteral("Use 1–4 queries, each with 1–4 short content terms."));
    // Must be taken before the scope is checked and the search runs, or a change of settings in
    // between would go unnoticed.
    const quint64 epoch = ContentAccessEpoch::current();
    std::optional<QString> scope;
    if (auto within = ToolJson::string(input, "within")) {
        QString s = *within;
        if (s == QLatin1String("~") || s.startsWith(QLatin1String("~/")))
            s = CanonicalPath::standardize(s);
        if (!FileAccessPolicy::allows(s, loadApprovedExpandedPaths()))
            return jsonError(QStringLiteral("Search scope is unavailable."));
        scope = s;
    }
    const int limit = int(std::clamp<qint64>(ToolJson::integer(input, "limit").value_or(8), 1, 10));
    QList<QList<ContentSearchSource::Hit>> lists;
    // Each group asks for 40 hits whatever the limit, which leaves spares for those filtered out
    // below and lets a file placed low in several lists still rise.
    if (const auto source = contentSearchSource())
        lists = source->searchBatch(*groups, 40, scope);
    if (context.cancellation.isCancelled() || !ContentAccessEpoch::isCurrent(epoch))
        return jsonError(QStringLiteral(
            "Access changed or search was cancelled. Search again under the current settings."));

    // When a scope was given but has no canonical form, this stays empty and the loop below drops
    // every hit instead of searching unscoped.
    const std::optional<QString> scopeCanonical = scope ? CanonicalPath::canonicalize(*scope) : std::nullopt;
    const QStringList anchors = anchorsOf(loadApprovedExpandedPaths());
    struct Fused {
        ContentSearchSource::Hit best;
        double score = 0;
        QStringList snippets;
    };
    std::map<QString, Fused> fused;
    bool capped = false;
    for (const auto &list : lists) {
        // A full list may have been cut by the source, so the answer is marked truncated even if
        // few hits survive.
        if (list.size() >= 40)
            capped = true;
        for (qsizetype r = 0; r < list.size(); ++r) {
            const auto &hit = list[r];
            if (scope) {
                const auto c = CanonicalPath::canonicalize(hit.path);
                if (!c || !scopeCanonical
                    || !(*c == *scopeCanonical || c->startsWith(*scopeCanonical + QLatin1Char('/'))))
                    continue;
            }
            if (!FileAccessPolicy::permits(hit.path) || !ApprovedPath::contains(hit.path, anchors))
                continue;
            if (isHiddenFromContentRead(hit.path, context) || !identityMatches(hit.path, hit.sizeBytes, hit.mtime))
                continue;
            Fused &f = fused[hit.path];
            f.best = hit;
            // Places add up across lists, counted from 0 and including hits that were dropped.
            // First place in one list scores 1/60, about 0.017; sixth place in two lists scores
            // 2/65, about 0.031, and ranks higher.
            f.score += 1.0 / (60.0 + double(r));
            if (f.snippets.size() < 2 && !f.snippets.contains(hit.snippet))
                f.snippets << hit.snippet;
        }
    }
    // Points into the map's own entries, so the map must not be changed or destroyed while this is
    // in use.
    std::vector<const std::pair<const QString, Fused> *> ranked;
    for (const auto &entry : fused)
        ranked.push_back(&entry);
    // Equal scores fall back to path order, which keeps the answer the same from run to run.
    std::stable_sort(ranked.begin(), ranked.end(), [](auto *a, auto *b) {
        if (a->second.score != b->second.score)
            return a->second.score > b->second.score;
        return a->first < b->first;
    });
    const bool moreThanLimit = qsizetype(ranked.size()) > limit;
    if (moreThanLimit)
        ranked.resize(size_t(limit));
    json results = json::array();
    for (const auto *entry : ranked) {
        // Tested again just before output, since a file or its permission may have changed during
        // the fusion. A hit dropped here is not replaced.
        if (!mayStillRead(entry->second.best, context))
            continue;
        json object = hitObject(entry->second.best);
        object["snippet"] = entry->second.snippets.join(QStringLiteral("\n…\n")).toStdString();
        json excerpts = json::array();
        for (const QString &s : entry->second.snippets)
            excerpts.push_back(s.toStdString());
        object["excerpts"] = excerpts;
        results.push_back(object);
    }
    if (context.cancellation.isCancelled() || !ContentAccessEpoch::isCurrent(epoch))
        return jsonError(QStringLiteral("Access changed or search was cancelled."));
    return ToolJson::write(json{
        {"results", results},
        {"query_count", groups->size()},
        {"sampled", true},
        {"truncated", moreThanLimit || capped},
        {"coverage", "Relevant indexed excerpts only; not a complete file inventory. Cuts are marked …; read a source "
                     "if the requested fact is incomplete or conflicts."}});
}

} // namespace ToolExecutor
} // namespace quimo

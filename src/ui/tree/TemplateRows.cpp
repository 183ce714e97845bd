/*
 * Turns the JSON structure texts of templates into tree rows for folders at or below a "{" token,
 * and maps such rows to the folders of one named instance. build() makes the rows; plan() takes a
 * list of rows, the id of a token row and the name typed for it, and pairs each template path with
 * an instance path. Both split and check paths with the same helpers, so a path build() accepts is
 * judged the same way in plan(). No state is kept between calls.
 */
#include "TemplateRows.h"

#include "FolderOperations.h"

#include "core/FileName.h"
#include "core/Json.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quimo::treeui::TemplateRows {

namespace {

QStringList components(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// A template path that may be joined below the project root: relative, and
// no component that climbs or stays in place.
bool safeTemplatePath(const QString &path)
{
    // Looked for in the raw text: components() drops empty parts, so "/a" would come out as "a"
    // and pass for a relative path.
    if (path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    const QStringList parts = components(path);
    return !parts.isEmpty() && FolderOperations::isRelativePath(parts.join(u'/'));
}

// The components up to and including the first that begins with "{"; empty
// when none does.
QStringList tokenPrefix(const QStringList &parts)
{
    // Only a leading brace counts: "a/{b}/{c}" gives "a/{b}", while "a/v{n}" gives nothing and so
    // gets no row from build().
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i].startsWith(u'{'))
            return parts.mid(0, i + 1);
    return {};
}

} // namespace

QList<TemplateTreeRow> build(const QStringList &structureJsons)
{
    QList<TemplateTreeRow> rows;
    // Shared by all the texts, so a token folder found in two templates gets one token row, with
    // the note from the first.
    QSet<QString> seen;
    for (const QString &text : structureJsons) {
        const QByteArray utf8 = text.toUtf8();
        // With exceptions off, text that does not parse comes back as a discarded value, so one
        // bad template is skipped and the others still give rows.
        const json structure = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (structure.is_discarded() || !structure.is_object())
            continue;
        const auto folders = structure.find("folders");
        if (folders == structure.end() || !folders->is_array()
            || !std::all_of(folders->begin(), folders->end(), [](const json &e) { return e.is_object(); }))
            continue;
        QHash<QString, QString> notes;
        QStringList tokenPaths;
        for (const json &entry : *folders) {
            const auto path = entry.find("path");
            if (path == entry.end() || !path->is_string())
                continue;
            const QString p = QString::fromStdString(path->get<std::string>());
            if (!safeTemplatePath(p))
                continue;
            // The wizard and the assistant write "description"; templates saved
            // before they agreed on it carry "note".
            auto note = entry.find("description");
            if (note == entry.end() || !note->is_string())
                note = entry.find("note");
            // Kept for plain paths too; a path listed twice in one template keeps the later
            // entry's note.
            notes.insert(p, note != entry.end() && note->is_string() ? QString::fromStdString(note->get<std::string>()) : QString());
            if (p.contains(u'{') && !tokenPaths.contains(p))
                tokenPaths << p;
        }
        // Sorting puts a folder ahead of the folders inside it, since a path that is the start of
        // another sorts first.
        std::sort(tokenPaths.begin(), tokenPaths.end());
        for (const QString &p : tokenPaths) {
            const QStringList parts = components(p);
            const QStringList prefixParts = tokenPrefix(parts);
            if (prefixParts.isEmpty())
                continue;
            const QString prefix = prefixParts.join(u'/');
            // The token row is made even when the template lists only folders beneath it; its note
            // is then empty.
            if (!seen.contains(prefix)) {
                seen.insert(prefix);
                rows << TemplateTreeRow{prefix, prefix, 0, notes.value(prefix), true};
            }
            // Depth counts from the token, not from the project root: "clients/{client}/docs/in"
            // has four parts and a prefix of two, so its row is "in" at depth 2.
            if (p != prefix)
                rows << TemplateTreeRow{p, parts.last(), int(parts.size() - prefixParts.size()), notes.value(p), false};
        }
    }
    return rows;
}

std::expected<SpawnPlan, QString> plan(const QList<TemplateTreeRow> &rows, const QString &targetId, const QString &spawnName)
{
    QString name = spawnName;
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t'))
        name.chop(1);
    // Comes before the checks, so that "a/b" is judged as the single folder name "a-b" instead of
    // adding a level to the instance path.
    name.replace(u'/', u'-');
    if (name.contains(u'{'))
        return std::unexpected(kPlainNameMessage);
    if (auto refused = FolderOperations::nameRefusal(name))
        return std::unexpected(*refused);

    const QStringList parts = components(targetId);
    if (parts.isEmpty() || !parts.last().startsWith(u'{') || !safeTemplatePath(targetId))
        return std::unexpected(QString());
    // The folders above the token are made too when missing, so their
    // names (written by the assistant) pass the same rule first.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (auto refused = FolderOperations::nameRefusal(parts[i]))
            return std::unexpected(*refused);

    SpawnPlan out;
    out.name = name;
    QStringList instanceParts = parts.mid(0, parts.size() - 1);
    instanceParts << name;
    out.instancePath = instanceParts.join(u'/');
    const QString prefix = parts.join(u'/');
    for (const TemplateTreeRow &row : rows) {
        // Rebuilt from its parts, as the prefix is, so that stray slashes do not upset the
        // comparison or the cut at prefix.size().
        const QString id = components(row.id).join(u'/');
        // The added "/" keeps siblings out: "{client}-old" starts with "{client}" but is not
        // inside it.
        if (id != prefix && !id.startsWith(prefix + u'/'))
            continue;
        const QStringList below = components(id.mid(prefix.size()));
        const auto refusedAt = std::find_if(below.cbegin(), below.cend(),
                                            [](const QString &part) { return FileName::refusal(part).has_value(); });
        if (refusedAt != below.cend()) {
            // Said once, for the folder that holds the name; what is below it is left out with it.
            if (refusedAt + 1 == below.cend())
                out.refused << *FolderOperations::nameRefusal(*refusedAt);
            continue;
        }
        out.templatePaths << row.id;
        // The rest of the id keeps its leading "/": with the name "North", "clients/{client}/docs"
        // becomes "clients/North" plus "/docs". For the token row the rest is empty, which leaves
        // the instance path itself. Both lists grow together, so equal positions belong together.
        out.folders << out.instancePath + id.mid(prefix.size());
    }
    return out;
}

} // namespace quimo::treeui::TemplateRows

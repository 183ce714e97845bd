/*
 * Reads templates out of folder paths and lays the paths out as a drawn tree. Both halves rest on
 * segments(), so doubled, leading or trailing slashes make no difference to either. The classifier
 * recognises placeholder segments through tokenName() and derives a folder's role from where they
 * stand in its path. The layout sorts the paths with drawingOrder(), works out in build() which
 * lines go on beside each row, and leaves prefix() to turn one row into text. No state is kept
 * between calls.
 */
#include "ProjectBuilderTemplateClassification.h"

#include "model/GraphemeText.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace quimo::builderui {

namespace {

using Kind = ProjectBuilderTemplateRole::Kind;

// Null when the folder has no "path" text; callers have to test for it.
const QString *pathOf(const JSONValue &folder)
{
    return folder.stringAt(QStringLiteral("path"));
}

// A QSet has no fixed order of iteration, so without the sort the same folders could give their
// names in a different order from run to run.
QStringList sortedPlain(const QSet<QString> &names)
{
    QStringList out(names.begin(), names.end());
    std::sort(out.begin(), out.end(), ProjectBuilderTemplateClassifier::plainLess);
    return out;
}

// `count` must lie between 0 and the number of segments. For Clients, Acme, Docs a count of 2
// gives "Clients/Acme"; 0 gives the empty text, which stands for the group of top-level folders.
QString parentKey(const QStringList &segments, qsizetype count)
{
    return QStringList(segments.begin(), segments.begin() + count).join(QLatin1Char('/'));
}

} // namespace

QString ProjectBuilderTemplateRole::pillText() const
{
    switch (kind) {
    case Kind::templateRoot: return QStringLiteral("TEMPLATE: ") + name;
    case Kind::subTemplateRoot: return QStringLiteral("SUB-TEMPLATE: ") + name;
    case Kind::templateMember:
    case Kind::subTemplateMember: return name;
    case Kind::staticFolder: break;
    }
    return {};
}

QString ProjectBuilderTemplateRole::kindName() const
{
    switch (kind) {
    case Kind::templateRoot: return QStringLiteral("templateRoot");
    case Kind::templateMember: return QStringLiteral("templateMember");
    case Kind::subTemplateRoot: return QStringLiteral("subTemplateRoot");
    case Kind::subTemplateMember: return QStringLiteral("subTemplateMember");
    case Kind::staticFolder: break;
    }
    return QStringLiteral("staticFolder");
}

namespace ProjectBuilderTemplateClassifier {

QStringList segments(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The braces must enclose the whole segment: "{client}" gives "client", while "old {client}" and
// "{}" give nothing. Spaces inside the braces stay part of the name.
QString tokenName(const QString &segment)
{
    if (!segment.startsWith(QLatin1Char('{')) || !segment.endsWith(QLatin1Char('}')))
        return {};
    if (GraphemeText::length(segment) < 3)
        return {};
    return segment.mid(1, segment.size() - 2);
}

// The last segment decides between root and member, the ones before it between template and
// sub-template. "Clients/{client}" is the root of client and "Clients/{client}/Docs" a member of
// it; "{client}/{project}" is the sub-template root of project, and "{client}/{project}/Docs" a
// member of that.
ProjectBuilderTemplateRole classify(const QString &folderPath)
{
    const QStringList parts = segments(folderPath);
    if (parts.isEmpty())
        return {};
    QStringList before;
    // Stops short of the last segment, which is judged by itself below.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (const QString name = tokenName(parts[i]); !name.isEmpty())
            before << name;
    if (const QString own = tokenName(parts.last()); !own.isEmpty())
        return {before.isEmpty() ? Kind::templateRoot : Kind::subTemplateRoot, own};
    if (before.isEmpty())
        return {};
    // A member belongs to the nearest placeholder above it, hence the last name and not the first.
    return {before.size() == 1 ? Kind::templateMember : Kind::subTemplateMember, before.last()};
}

QStringList templateNames(std::span<const JSONValue> folders)
{
    QSet<QString> names;
    for (const JSONValue &folder : folders) {
        const QString *path = pathOf(folder);
        if (!path)
            continue;
        for (const QString &part : segments(*path))
            if (const QString name = tokenName(part); !name.isEmpty()) {
                names.insert(name);
                // Only the outermost placeholder names a template; those further down are for
                // subTemplateNames.
                break;
            }
    }
    return sortedPlain(names);
}

QStringList subTemplateNames(std::span<const JSONValue> folders)
{
    QSet<QString> names;
    for (const JSONValue &folder : folders) {
        const QString *path = pathOf(folder);
        if (!path)
            continue;
        // Cleared by the first placeholder, not by the first segment: in
        // "Clients/{client}/{project}" the plain "Clients" leaves it set, "client" clears it, and
        // only "project" is collected. A name can be in both lists when it is outermost in one
        // path and nested in another.
        bool first = true;
        for (const QString &part : segments(*path)) {
            const QString name = tokenName(part);
            if (name.isEmpty())
                continue;
            if (!first)
                names.insert(name);
            first = false;
        }
    }
    return sortedPlain(names);
}

QString displayLeaf(const QString &path)
{
    const QStringList parts = segments(path);
    return parts.isEmpty() ? path : parts.last();
}

bool plainLess(const QString &a, const QString &b)
{
    // Composing first makes an accented letter compare equal whether it is written as one
    // character or as a letter with a combining mark.
    const QString left = a.normalized(QString::NormalizationForm_C);
    const QString right = b.normalized(QString::NormalizationForm_C);
    // By scalar value: UTF-32 order, so a character above the BMP sorts
    // after every BMP character, as it does by code point.
    const QList<uint> l = left.toUcs4();
    const QList<uint> r = right.toUcs4();
    return std::lexicographical_compare(l.cbegin(), l.cend(), r.cbegin(), r.cend());
}

} // namespace ProjectBuilderTemplateClassifier

namespace ProjectBuilderTreeLayout {

// The paths "a b", "a/c", "a" give the order 2, 1, 0. Segment lists are compared, and a list that
// is the beginning of another sorts before it, which is what puts a parent above its children.
QList<qsizetype> drawingOrder(const QStringList &paths)
{
    // Split and composed once per path here, as the sort looks at each path many times.
    std::vector<QList<QList<uint>>> levels;
    levels.reserve(paths.size());
    for (const QString &path : paths) {
        QList<QList<uint>> scalars;
        for (const QString &segment : ProjectBuilderTemplateClassifier::segments(path))
            scalars << segment.normalized(QString::NormalizationForm_C).toUcs4();
        levels.push_back(std::move(scalars));
    }
    QList<qsizetype> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that two spellings of the same folder keep the order they had in the list.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto &left = levels[size_t(a)];
        const auto &right = levels[size_t(b)];
        return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend(), [](const QList<uint> &l, const QList<uint> &r) {
            return std::lexicographical_compare(l.cbegin(), l.cend(), r.cbegin(), r.cend());
        });
    });
    return order;
}

// Needs two passes: whether a folder is the last of its siblings is known only after the whole
// list has been seen.
QList<ProjectBuilderTreeRow> build(const QStringList &paths)
{
    struct Entry {
        QString path;
        QStringList segments;
        QString key; // the segments joined: the folder, however its slashes are written
    };
    std::vector<Entry> entries;
    entries.reserve(paths.size());
    for (const qsizetype i : drawingOrder(paths)) {
        const QStringList segments = ProjectBuilderTemplateClassifier::segments(paths[i]);
        entries.push_back({paths[i], segments, segments.join(u'/')});
    }

    // The last folder of each parent's group, in drawing order.
    QHash<QString, QString> lastOfGroup;
    // insert() replaces an earlier value, so after the loop each parent's key holds the child
    // drawn last. This depends on the entries already being in drawing order.
    for (const Entry &entry : entries)
        lastOfGroup.insert(parentKey(entry.segments, std::max<qsizetype>(0, entry.segments.size() - 1)), entry.key);

    QList<ProjectBuilderTreeRow> rows;
    rows.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries) {
        ProjectBuilderTreeRow row;
        row.path = entry.path;
        const qsizetype count = entry.segments.size();
        row.depth = int(std::max<qsizetype>(0, count - 1));
        row.isLastSibling = lastOfGroup.value(parentKey(entry.segments, std::max<qsizetype>(0, count - 1))) == entry.key;
        if (count >= 2) {
            row.verticalAtDepth.reserve(row.depth);
            // Column d belongs to the ancestor made of the first d + 1 segments: its line goes on
            // unless that ancestor is the last of its group. With "A", "A/x" and "B", the row of
            // "A/x" has a line in column 0, because "B" still follows "A".
            for (int d = 0; d < row.depth; ++d) {
                const QString ancestor = parentKey(entry.segments, d + 1);
                const auto found = lastOfGroup.constFind(parentKey(entry.segments, d));
                row.verticalAtDepth << !(found != lastOfGroup.cend() && *found == ancestor);
            }
        }
        rows << row;
    }
    return rows;
}

QString prefix(const ProjectBuilderTreeRow &row)
{
    if (row.depth <= 0)
        return {};
    QString out;
    out.reserve(4 * (row.depth + 1));
    // A row whose list is shorter than its depth gets blanks for the missing columns. At depth 2
    // the result is 12 characters: two columns and the connector.
    for (int d = 0; d < row.depth; ++d)
        out += d < row.verticalAtDepth.size() && row.verticalAtDepth[d] ? QStringLiteral("\u2502   ") : QStringLiteral("    ");
    out += row.isLastSibling ? QStringLiteral("\u2514\u2500\u2500 ") : QStringLiteral("\u251c\u2500\u2500 ");
    return out;
}

} // namespace ProjectBuilderTreeLayout
} // namespace quimo::builderui

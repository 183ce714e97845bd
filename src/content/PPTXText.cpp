/*
 * Collects the text of a presentation's slides in reading order. extract asks presentationOrder to
 * join the slide ids of the presentation part to package paths through the relationships part, and
 * uses filenameOrder when either part cannot be read. It then inflates the slides one by one, has
 * slideText parse each, and puts a heading before those with text. One inflation budget is shared
 * by the two index parts and the slides, so what the index uses is no longer there for the slides.
 */
#include "PPTXText.h"

#include "ZipReader.h"

#include "readers/FormatReaders.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace quimo::PPTXText {

namespace {

// Bounds both ways of ordering: the ids read from the slide list, and the entries kept after
// sorting by number.
constexpr int kMaxSlides = 200;
const QString kSlidePrefix = QStringLiteral("ppt/slides/slide");

bool isDrawingML(QStringView ns)
{
    return ns == u"http://schemas.openxmlformats.org/drawingml/2006/main" ||
           ns == u"http://purl.oclc.org/ooxml/drawingml/main";
}

// position is the number shown in the slide's heading. It is stored because slides can be left out
// later without renumbering the others.
struct SlidePair {
    int position;
    ZipReader::Entry entry;
};

// Text counts only inside "t" elements, so whitespace between tags is dropped; the end of a "p"
// element ends a line. Malformed XML discards the whole slide, even text already gathered, and
// extract then goes on to the next one. There is no length limit here: the inflation budget bounds
// the input.
std::optional<QString> slideText(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    QString text;
    bool inTextRun = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return std::nullopt; // no presentation declares one; its entities could expand without end
        case QXmlStreamReader::StartElement:
            if (isDrawingML(reader.namespaceUri())) {
                if (reader.name() == u"t")
                    inTextRun = true;
                else if (reader.name() == u"br")
                    text += QLatin1Char('\n');
            }
            break;
        case QXmlStreamReader::EndElement:
            if (isDrawingML(reader.namespaceUri())) {
                if (reader.name() == u"t")
                    inTextRun = false;
                else if (reader.name() == u"p")
                    text += QLatin1Char('\n');
            }
            break;
        case QXmlStreamReader::Characters:
            if (inTextRun)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return text;
}

// Gathers relationship ids in document order, duplicates included. Past the cap ids are ignored
// but parsing goes on, so an error later in the XML still rejects the list.
std::optional<QStringList> slideList(const QByteArray &xml, int cap)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    QStringList ids;
    bool inSlideList = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        if (token == QXmlStreamReader::StartElement) {
            if (reader.name() == u"sldIdLst") {
                inSlideList = true;
            } else if (reader.name() == u"sldId" && inSlideList && ids.size() < cap) {
                const QXmlStreamAttributes attributes = reader.attributes();
                QString id;
                bool found = false;
                // The usual prefix is tried first, then any other prefix ending in ":id". The
                // element's plain "id" attribute has no colon and so cannot be mistaken for the
                // relationship id.
                for (const QXmlStreamAttribute &a : attributes)
                    if (a.qualifiedName() == u"r:id") {
                        id = a.value().toString();
                        found = true;
                        break;
                    }
                if (!found)
                    for (const QXmlStreamAttribute &a : attributes)
                        if (a.qualifiedName().endsWith(u":id")) {
                            id = a.value().toString();
                            found = true;
                            break;
                        }
                if (found)
                    ids.append(id);
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"sldIdLst") {
            inSlideList = false;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return ids;
}

// Maps relationship ids to their raw targets. Only ids in keeping are stored, so the map cannot
// outgrow the slide list however many relationships the part declares. If an id is repeated, the
// last target replaces the earlier one.
std::optional<QHash<QString, QString>> relationships(const QByteArray &xml, const QSet<QString> &keeping)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    QHash<QString, QString> map;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        if (token != QXmlStreamReader::StartElement || reader.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        // The leading slash matters: a type ending in "/slideLayout" or "/slideMaster" does not
        // pass. Comparing just the ending accepts the differing URI bases of the transitional and
        // strict forms.
        if (!a.hasAttribute(QStringLiteral("Type")) || !a.value(QStringLiteral("Type")).endsWith(u"/slide"))
            continue;
        // An absent TargetMode means Internal. Other modes point outside the package, where there
        // is no entry to look up.
        const QStringView mode = a.hasAttribute(QStringLiteral("TargetMode")) ? a.value(QStringLiteral("TargetMode"))
                                                                             : QStringView(u"Internal");
        if (mode.compare(u"Internal", Qt::CaseInsensitive) != 0)
            continue;
        if (!a.hasAttribute(QStringLiteral("Id")) || !a.hasAttribute(QStringLiteral("Target")))
            continue;
        const QString id = a.value(QStringLiteral("Id")).toString();
        if (keeping.contains(id))
            map.insert(id, a.value(QStringLiteral("Target")).toString());
    }
    if (reader.hasError())
        return std::nullopt;
    return map;
}

// Returns nothing when an index part is absent or unreadable, which makes extract use the file
// names. A list that was read but led to no entry comes back as an empty vector instead, and that
// does not bring in the file names.
std::optional<std::vector<SlidePair>> presentationOrder(const ZipReader::Catalog &catalog, QByteArrayView file,
                                                        ZipReader::Budget &budget)
{
    const auto rels = catalog.constFind(QStringLiteral("ppt/_rels/presentation.xml.rels"));
    const auto presentation = catalog.constFind(QStringLiteral("ppt/presentation.xml"));
    if (catalog.isEmpty() || rels == catalog.cend() || presentation == catalog.cend())
        return std::nullopt;
    const auto relsBytes = ZipReader::inflate(*rels, file, budget);
    if (!relsBytes)
        return std::nullopt;
    const auto presentationBytes = ZipReader::inflate(*presentation, file, budget);
    if (!presentationBytes)
        return std::nullopt;
    const auto ids = slideList(*presentationBytes, kMaxSlides);
    if (!ids)
        return std::nullopt;
    const auto map = relationships(*relsBytes, QSet<QString>(ids->begin(), ids->end()));
    if (!map)
        return std::nullopt;
    std::vector<SlidePair> order;
    // Positions count the ids, not the slides found: with three ids whose second has no entry, the
    // result holds positions 1 and 3.
    for (int i = 0; i < ids->size(); ++i) {
        const auto target = map->constFind(ids->at(i));
        if (target == map->cend())
            continue;
        const auto path = resolveTarget(*target);
        if (!path)
            continue;
        const auto entry = catalog.constFind(*path);
        if (entry != catalog.cend())
            order.push_back({i + 1, *entry});
    }
    return order;
}

// Orders slides by the number in their part names. The catalog is a hash with no useful order of
// its own, and comparing numbers puts slide2 before slide10, which comparing names would not.
std::vector<SlidePair> filenameOrder(const ZipReader::Catalog &catalog)
{
    std::vector<std::pair<qint64, ZipReader::Entry>> numbered;
    for (const ZipReader::Entry &entry : catalog) {
        const QString &name = entry.name;
        if (!name.startsWith(kSlidePrefix) || !name.endsWith(QLatin1String(".xml")) || name.contains(QLatin1String("_rels")))
            continue;
        // Takes what lies between the prefix and the 4 characters of ".xml":
        // "ppt/slides/slide12.xml" has 22 characters, so 22 - 16 - 4 leaves the 2 digits "12". The
        // length cannot be negative, as prefix and suffix cannot overlap.
        const QStringView digits = QStringView(name).sliced(kSlidePrefix.size(), name.size() - kSlidePrefix.size() - 4);
        QStringView body = digits;
        if (!body.isEmpty() && (body.front() == u'+' || body.front() == u'-'))
            body = body.sliced(1);
        // With only an optional sign and ASCII digits let through, the conversion below can fail
        // only by overflow. Such a number is taken as the largest value, so the slide sorts last
        // instead of being lost.
        if (body.isEmpty() || !std::all_of(body.begin(), body.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        numbered.emplace_back(ok ? number : std::numeric_limits<qint64>::max(), entry);
    }
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<SlidePair> order;
    // The position is the rank, not the number in the name: slide3 and slide7 alone become 1 and
    // 2.
    for (size_t i = 0; i < numbered.size() && i < size_t(kMaxSlides); ++i)
        order.push_back({int(i + 1), numbered[i].second});
    return order;
}

} // namespace

// Relative targets start from "ppt", the folder of the presentation part, and a leading slash
// starts from the package root. "slides/slide1.xml" and "/ppt/slides/slide1.xml" both give
// "ppt/slides/slide1.xml", and "../a.xml" gives "a.xml". A ".." that would climb above the root
// gives nothing, as does a path with no components left.
std::optional<QString> resolveTarget(const QString &target)
{
    QStringList path;
    if (!target.startsWith(QLatin1Char('/')))
        path.append(QStringLiteral("ppt"));
    for (const QString &component : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (path.isEmpty())
                return std::nullopt;
            path.removeLast();
            continue;
        }
        path.append(component);
    }
    if (path.isEmpty())
        return std::nullopt;
    return path.join(QLatin1Char('/'));
}

std::optional<QString> extract(QByteArrayView file, qsizetype maxChars)
{
    const auto catalog = ZipReader::catalog(file);
    if (!catalog)
        return std::nullopt;
    ZipReader::Budget budget;
    // value_or evaluates its argument first, so the file names are sorted even when the slide list
    // is used. That reads only the catalog and takes nothing from the budget.
    const std::vector<SlidePair> order = presentationOrder(*catalog, file, budget).value_or(filenameOrder(*catalog));
    if (order.empty())
        return std::nullopt;
    QString collected;
    for (const SlidePair &pair : order) {
        // A slide that cannot be inflated or parsed is passed over, so one bad part does not cost
        // the text of the others.
        const auto bytes = ZipReader::inflate(pair.entry, file, budget);
        if (!bytes)
            continue;
        const auto text = slideText(*bytes);
        if (!text)
            continue;
        const QString trimmed = text->trimmed();
        if (trimmed.isEmpty())
            continue;
        collected += QStringLiteral("[Slide %1]\n").arg(pair.position) + trimmed + QLatin1Char('\n');
        // Checked after a whole slide is added, so collected may run past the limit; it is cut
        // below.
        if (collected.size() > maxChars)
            break;
    }
    const QString trimmed = collected.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Trimmed again because the cut can fall just after a space or newline.
    const QString cut = FormatReaders::limited(trimmed, maxChars).trimmed();
    if (cut.isEmpty())
        return std::nullopt;
    return cut;
}

} // namespace quimo::PPTXText

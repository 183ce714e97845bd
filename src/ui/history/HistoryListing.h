#pragma once

#include "model/Instant.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Which history records the History screen lists, in which order and under
// which section headers. Plain values in, row positions out, so the list
// model and its tests share one arrangement.
namespace quimo::HistoryListing {

enum class SortKey { recent, oldest, name, size };
// An unknown or differently cased text reads as recent.
SortKey sortKeyFromRaw(const QString &raw);
QString rawValue(SortKey key);
QString menuTitle(SortKey key);
QString icon(SortKey key);

struct Item {
    QString filename;
    QString destinationPath;
    std::optional<QString> projectName;
    std::optional<QString> projectColor;
    Instant timestamp;
    qint64 fileSize = 0;
    bool isUndone = false; // an undone change left the file in no project
};

struct ProjectRoot {
    QString name;
    QString color;
    QString rootPath;
};

struct Attribution {
    QString name;
    QString color;
    bool operator==(const Attribution &) const = default;
};

// The first project (in the order given) whose root holds the destination,
// else the project recorded with the record when both its name and colour are.
std::optional<Attribution> attribution(const Item &item, const std::vector<ProjectRoot> &projects, const QString &home);

// The projects by their expanded roots, made once for a list of projects: a
// record finds its project by looking up each folder above its destination,
// in place of trying every project in turn.
class ProjectIndex
{
public:
    ProjectIndex() = default;
    ProjectIndex(const std::vector<ProjectRoot> &projects, const QString &home);
    // As `attribution()` above, over the projects the index was made of.
    std::optional<Attribution> attribution(const Item &item) const;

private:
    QString m_home;
    std::vector<Attribution> m_projects;
    // An expanded root to the first project (in the order given) that has it.
    QHash<QString, int> m_firstOfRoot;
};

// What every arrangement of one read of the records needs of them, worked
// out once: each record's project and the lower-cased texts a search looks
// through. Most records share their folder and project with many others, so
// those are kept once for each distinct combination.
struct Prepared {
    struct Context {
        std::optional<Attribution> attribution;
        QString foldedProjectName; // empty when the record names no project
        QString foldedAttribution;
        QString foldedDestination;
    };
    std::vector<Context> contexts;
    std::vector<int> contextOf;      // by item
    std::vector<QString> foldedNames; // by item
};
Prepared prepare(const std::vector<Item> &items, const ProjectIndex &index);

struct Query {
    bool projectsOnly = false;
    QString searchText;
    SortKey sortKey = SortKey::recent;
    QString home;
    QDate today;
};

struct Row {
    int index = 0;       // into the items given
    QString section;     // header text; empty in a flat list
    QString sectionColor; // a project section's colour
};

// `projects` in ascending name order, as the screen's query delivers them.
std::vector<Row> arrange(const std::vector<Item> &items, const std::vector<ProjectRoot> &projects, const Query &query);

// The same over prepared records. Gives up and returns nothing once
// `cancelled` answers true (asked now and then on the way).
std::vector<Row> arrange(const std::vector<Item> &items, const Prepared &prepared, const Query &query,
                         const std::function<bool()> &cancelled = {});

// The rows of an arrangement without search that `searchText` keeps, in the
// same order and sections: what arranging with that search gives. `rows` may
// also be an arrangement with a search that `searchText` contains, since every
// record the longer text matches the shorter one matches too.
// Under the Projects filter (`projectsOnly`) a section takes the colour of
// the first record it keeps.
std::vector<Row> search(const Prepared &prepared, const std::vector<Row> &rows, const QString &searchText, bool projectsOnly);

// "Today", "Yesterday", or the date as "MMMM d, yyyy".
QString dayLabel(QDate day, QDate today);

} // namespace quimo::HistoryListing

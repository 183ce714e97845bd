#pragma once

#include "model/Instant.h"

#include <QDate>
#include <QString>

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

// "Today", "Yesterday", or the date as "MMMM d, yyyy".
QString dayLabel(QDate day, QDate today);

} // namespace quimo::HistoryListing

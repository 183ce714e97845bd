#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace quimo {

// A list model that is brought to a new list of entries in place, never
// reset: entries are matched by key, so one that stays keeps its row (and
// the delegate a view drew for it), and the views are told each removal,
// move, insertion and change of data as it happens. A view makes only the
// rows that came, and only those it shows.
class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Brings `rows` to `wanted`. `keyOf(entry)` names an entry (unique within
    // a list); `keep(kept, fresh)` merges a fresh entry into the one that
    // stays, answering whether its data changed; `came(entry)` is told of an
    // entry just before its row is inserted, `went(entry)` just after its row
    // is removed.
    template <typename T, typename KeyOf, typename Keep, typename Came, typename Went>
    void follow(QList<T> &rows, QList<T> wanted, KeyOf keyOf, Keep keep, Came came, Went went)
    {
        using Key = decltype(keyOf(std::declval<const T &>()));
        QHash<Key, qsizetype> wantedAt;
        wantedAt.reserve(wanted.size());
        for (qsizetype i = 0; i < wanted.size(); ++i)
            wantedAt.insert(keyOf(wanted.at(i)), i);
        // The rows whose entries went, a run at a time, from the end.
        for (qsizetype last = rows.size() - 1; last >= 0;) {
            if (wantedAt.contains(keyOf(rows.at(last)))) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !wantedAt.contains(keyOf(rows.at(first - 1))))
                --first;
            beginRemoveRows({}, int(first), int(last));
            const QList<T> gone = rows.mid(first, last - first + 1);
            rows.remove(first, last - first + 1);
            endRemoveRows();
            for (const T &entry : gone)
                went(entry);
            last = first - 1;
        }
        QHash<Key, bool> present;
        present.reserve(rows.size());
        for (const T &entry : std::as_const(rows))
            present.insert(keyOf(entry), true);
        // Then in the new order: a row that stays is moved to its place and
        // merged, a run of new entries comes as one insertion.
        for (qsizetype at = 0; at < wanted.size(); ++at) {
            const Key key = keyOf(wanted.at(at));
            if (present.contains(key)) {
                qsizetype from = at;
                while (keyOf(rows.at(from)) != key)
                    ++from;
                if (from != at) {
                    beginMoveRows({}, int(from), int(from), {}, int(at));
                    rows.move(from, at);
                    endMoveRows();
                }
                if (keep(rows[at], std::move(wanted[at])))
                    emit dataChanged(index(int(at)), index(int(at)));
                continue;
            }
            qsizetype end = at + 1;
            while (end < wanted.size() && !present.contains(keyOf(wanted.at(end))))
                ++end;
            for (qsizetype i = at; i < end; ++i)
                came(wanted[i]);
            beginInsertRows({}, int(at), int(end - 1));
            for (qsizetype i = at; i < end; ++i)
                rows.insert(i, std::move(wanted[i]));
            endInsertRows();
            at = end - 1;
        }
    }
};

} // namespace quimo

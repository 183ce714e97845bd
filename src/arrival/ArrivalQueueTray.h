#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace quimo {

// One row of the waiting-files tray under the banner.
struct ArrivalQueueRow {
    QUuid id;
    QString filename;
    QString fileExtension;
    bool isDownloading = false;
    std::optional<QUuid> groupID;
    std::optional<QUrl> sourceURL;
    bool operator==(const ArrivalQueueRow &) const = default;
};

// The twelve ways the tray edits the queue; the tray never edits it itself.
// A row passes its own arrival id; `ungroup` takes a group id; `reorder`
// takes the dragged and the target row's ids. `reorder` and `addToCurrent`
// answer whether the drop succeeded.
struct ArrivalQueueActions {
    std::function<void(QUuid)> sortFirst;
    std::function<void(QUuid)> beginPicking;
    std::function<void(QUuid)> togglePick;
    std::function<void()> commitPicking;
    std::function<void()> cancelPicking;
    std::function<void()> groupAll;
    std::function<void(QUuid)> ungroup;
    std::function<void(QUuid)> remove;
    std::function<void()> clear;
    std::function<bool(QUuid, QUuid)> reorder;
    std::function<bool(QUuid)> addToCurrent;
    std::function<void(bool)> dragChanged;
};

} // namespace quimo

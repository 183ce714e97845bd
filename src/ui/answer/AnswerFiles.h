#pragma once

#include "core/Async.h"
#include "core/FileOps.h"
#include "files/CheckedPath.h"

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <optional>

class QQmlEngine;

namespace quimo {

// What the answer views may do with a file named by an answer, and the
// low-priority worker pool their reads run on. The checks run on the main
// thread; the reads go through what the gate held (CheckedPath::openFile,
// openFolder), never through the path again.
namespace AnswerFileAccess {

// The pool of the answer views' disk work: few threads, low priority, so
// drawing a banner or a chat never waits for the disk.
QThreadPool &pool();

// The path, checked, when it lies inside the approved or inbox folders (it is
// taken as written: it must be absolute; "~" and addresses are refused; it is
// judged where it resolves).
std::optional<CheckedPath> approvedTarget(const QString &path);
// The same, and content reading is on and allows the path.
std::optional<CheckedPath> readableTarget(const QString &path);
// Content reading is on and allows an approved target.
bool mayRead(const CheckedPath &target);
// A path inside the stash folder: Quimo's own folder, whose items it previews
// whatever the content reading setting says.
std::optional<CheckedPath> stashTarget(const QString &path);

// Runs `work` on the pool and resumes the awaiting coroutine with its result.
template <typename F>
auto run(F function) -> QCoro::Task<std::invoke_result_t<F>>
{
    OneShot<std::invoke_result_t<F>> done;
    pool().start([done, function = std::move(function)]() mutable { done.resume(function()); });
    co_return co_await done;
}

} // namespace AnswerFileAccess

// The views' open and reveal actions: through the safe revealer, which keeps
// to the approved folders and shows programs, scripts and launchers in the
// file manager instead of running them. A refusal is only logged.
class AnswerActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AnswerActions(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool open(const QString &path, const QString &logTag);
    Q_INVOKABLE bool reveal(const QString &path, const QString &logTag);
    // `path` when a drag may carry it: absolute, inside the approved folders
    // and already its own canonical form, so no link on the way is followed;
    // otherwise empty.
    Q_INVOKABLE QString draggablePath(const QString &path) const;
};

// "image://fileicon/<MIME type>": the desktop icon theme's icon for the type,
// its generic icon, else our own file or folder drawing.
class FileIconProvider : public QQuickImageProvider
{
public:
    FileIconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// Registers the answer views' image providers with an engine that already has
// the design system.
void installAnswerViews(QQmlEngine &engine);

} // namespace quimo

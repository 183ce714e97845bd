#pragma once

#include <QString>

#include <optional>
#include <QStringList>

#include <expected>

namespace quimo::treeui {

// The folder changes the project tree makes on disk, each blocking (run them
// on a worker). Every path the user or a drag hands in is a path relative to
// the project root; it is checked before it is joined (no "..", no ".", no
// empty or absolute part), every folder on the way below the root is opened
// from the one before without following a link, and the change itself goes
// through the access gate, which never replaces an existing item.
namespace FolderOperations {

// What failed: the line for the log, the errno of the call that failed
// (0 where no call did), and whether the line already is the sentence the
// user reads (a name that can't be a folder's, a folder Quimo can't change).
struct Failure {
    QString message;
    int code = 0;
    bool said = false;
    Failure(QString line, int errnoCode = 0, bool isSentence = false)
        : message(std::move(line)), code(errnoCode), said(isSentence)
    {
    }
};
using Result = std::expected<void, Failure>;

// True for a path of the tree's own form: components joined by "/", none
// empty, "." or "..", no leading "/". The empty path (the root) is valid.
bool isRelativePath(const QString &path);
// The parent's relative path ("" for a folder directly below the root).
QString parentOf(const QString &relativePath);
QString lastComponent(const QString &relativePath);
// `parent` and `name` joined ("name" alone below the root).
QString joined(const QString &parent, const QString &name);

// Why a name typed or given for a new folder may not be one, as the sentence
// the user reads; none when it may (the one file-name rule).
std::optional<QString> nameRefusal(const QString &name);

// What the tree does to a folder, for the sentences below.
enum class Change { rename, move, trash, create, moveIn };
// Why the tree will not make `change` to the folder at `relativePath` (or
// into `intoPath`), as the sentence the user reads; none when it may. A
// folder whose name, or a parent's name, is not UTF-8 is listed, but the
// gate that checks every change reads paths as text, so such a folder is
// changed in the user's file manager instead.
std::optional<QString> changeRefusal(Change change, const QString &relativePath, const QString &intoPath = {});

// The sentence the user reads when `change` failed: `name` is the folder
// made, the new name, or the item moved. It says why where the cause is one
// the user can act on (the name is taken, the disk is full, no permission)
// and that nothing was changed.
QString failureSentence(Change change, const QString &name, const Failure &failure);

// The project root as the tree works on it: "~" expanded, canonical, inside
// the home folder (never the home folder itself, never "/"), an existing
// folder, and allowed by the gate among the approved folders.
std::expected<QString, QString> checkedRoot(const QString &rootPath, const QString &home, const QStringList &approvedRoots);

// True when every component of `relativePath` below `root` is a real folder
// (no link anywhere), read through descriptors from the root down.
bool isRealFolder(const QString &root, const QString &relativePath);

// A new folder `name` (trimmed; a "/" inside it makes the levels between)
// inside `parent`; missing parents are made again.
Result create(const QString &root, const QString &parent, const QString &name);
// `relativePath` gets `newName` (no "/") in the same parent.
Result rename(const QString &root, const QString &relativePath, const QString &newName);
// `from` moves into the folder `toParent` under `newName` (a plain name):
// a rename and a move in one step.
Result relocate(const QString &root, const QString &from, const QString &toParent, const QString &newName);
// `from` moves into `to` ("" for the root) under its own name.
Result move(const QString &root, const QString &from, const QString &to);
// An item from outside the project (a file manager's drop) moves into `to`.
// `outside` is an absolute path; where it lies inside the root, use `move`.
Result moveIn(const QString &root, const QString &outside, const QString &to);
// `relativePath` goes to the user's Trash; `trashedPath` receives where.
Result trash(const QString &root, const QString &relativePath, QString *trashedPath = nullptr);

} // namespace FolderOperations
} // namespace quimo::treeui

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quimo::treeui {

// What a drop on the tree may move. Only two kinds of drag are taken: the
// tree's own, which carries a folder's path relative to the project root in
// its own MIME type, and a file manager's, which carries file URLs. Plain
// text, from whatever application, is never read as a path.
namespace FolderDrop {

inline const QString kMimeType = QStringLiteral("application/x-quimo-project-folder");

struct Source {
    enum class Kind { refused, internal, outside };
    Kind kind = Kind::refused;
    QString path; // internal: relative to the root; outside: absolute
    bool operator==(const Source &) const = default;
};

// `formats` are the drop's MIME types, `internalPayload` the text of the
// tree's own type (when present), `urls` the drop's URLs; `root` is the
// project root (canonical). Only the first item of a drop counts. A file
// URL inside the root is the folder it names there.
Source classify(const QStringList &formats, const QString &internalPayload, const QList<QUrl> &urls, const QString &root);

} // namespace FolderDrop
} // namespace quimo::treeui

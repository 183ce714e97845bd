/*
 * Sorts a drop by the text of its formats, payload and first URL. The tree's own type is tried
 * first, and a bad payload there is refused without falling back to the URLs.
 */
#include "FolderDrop.h"

#include "FolderOperations.h"

#include "files/CanonicalPath.h"

namespace quimo::treeui::FolderDrop {

Source classify(const QStringList &formats, const QString &internalPayload, const QList<QUrl> &urls, const QString &root)
{
    if (formats.contains(kMimeType)) {
        if (internalPayload.isEmpty() || !FolderOperations::isRelativePath(internalPayload))
            return {};
        return {Source::Kind::internal, internalPayload};
    }
    // Without a checked root nothing from outside can be placed.
    if (root.isEmpty() || urls.isEmpty() || !formats.contains(QStringLiteral("text/uri-list")))
        return {};
    const QUrl &first = urls.front();
    if (!first.isLocalFile() || !first.host().isEmpty())
        return {};
    const auto path = CanonicalPath::fromOutside(first.toString(QUrl::FullyEncoded));
    if (!path || !path->startsWith(u'/') || CanonicalPath::hasDotDotComponent(*path))
        return {};
    const QString clean = CanonicalPath::standardize(*path);
    if (clean == root)
        return {};
    // The extra character skipped is the slash: root "/home/u/p" and clean "/home/u/p/docs/x" give
    // "docs/x". The root itself was refused above, so something remains.
    if (CanonicalPath::isWithin(clean, root))
        return {Source::Kind::internal, clean.mid(root.size() + 1)};
    return {Source::Kind::outside, clean};
}

} // namespace quimo::treeui::FolderDrop

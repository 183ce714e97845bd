/*
 * Keeps two records of a run's files, the paths as the caller spelled them and the identities by
 * key, and moves both on when a receipt says a file went elsewhere. Two lookups over answer
 * headers follow, both ignoring the case of names.
 */
#include "RunFiles.h"

namespace quimo::agent {

RunFiles::RunFiles(const QStringList &paths)
    : m_paths(paths)
    , m_members(DurableMove::membersOf(paths))
{
}

RunMembers RunFiles::members() const
{
    return m_members;
}

QStringList RunFiles::contentReadPaths() const
{
    return m_paths;
}

void RunFiles::follow(const ChatFileMove &receipt)
{
    // The receipt's source is canonical; the list keeps the caller's
    // spelling, so both are compared by their keys.
    const auto moved = DurableMove::memberKey(receipt.source);
    if (!moved)
        return;
    // A receipt for a file that isn't a member, or whose inode differs from the member's, changes
    // nothing. A stored inode of 0 skips the inode test.
    const auto member = m_members.constFind(*moved);
    if (member == m_members.constEnd() || (member->inode != 0 && member->inode != receipt.inode))
        return;
    for (QString &path : m_paths) {
        const auto key = DurableMove::memberKey(path);
        if (key && *key == *moved)
            path = receipt.destination;
    }
    // Removing comes first so that a receipt whose source and destination are the same key still
    // leaves the member in.
    m_members.remove(*moved);
    m_members.insert(receipt.destination, MemberIdentity{receipt.device, receipt.inode});
}

QMap<QString, QString> quimoHeaders(const QMap<QString, QString> &headers)
{
    QMap<QString, QString> out;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().startsWith(QLatin1String("x-quimo"), Qt::CaseInsensitive))
            out.insert(it.key(), it.value());
    return out;
}

std::optional<QString> headerValue(const QMap<QString, QString> &headers, const QString &name)
{
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

} // namespace quimo::agent

/*
 * Decides which files may be attached to a chat, and checks again later whether an attached file
 * is still the same one. admit() sorts paths by refusal() into accepted ones and one warning text,
 * comparing canonical paths against the folder lists canonicalised in the constructor. seen()
 * records what a path led to, and unsendable() compares that record with the disk. The record must
 * therefore be taken when the file is attached, before there is anything to compare.
 */
#include "AttachGate.h"

#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/CanonicalPath.h"
#include "files/ChatFileMove.h"
#include "files/DragCopyExport.h"
#include "files/FileAccessPolicy.h"
#include "files/FileContentSnapshot.h"
#include "tools/ToolExecutor.h"
#include "ui/design/NameDisplay.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace quimo::chatui {

namespace {

// A path that cannot be canonicalised is left out, so the result can be shorter than the input.
QStringList canonicalAll(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        if (const auto c = CanonicalPath::canonicalize(p))
            out << *c;
    return out;
}

// Both sides must already be canonical, since this compares text only. The added slash keeps
// "/home/u/Docs2" out of "/home/u/Docs"; the root itself counts as inside, and "/" is not given a
// second slash.
bool inside(const QString &canonical, const QStringList &canonicalRoots)
{
    for (const QString &root : canonicalRoots) {
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if (canonical == root || canonical.startsWith(prefix))
            return true;
    }
    return false;
}

QString sentence(int count, const QString &name, const QString &one, const QString &many)
{
    return count == 1 ? name + one : QString::number(count) + many;
}

} // namespace

// The lists are canonicalised once here, because refusal() compares them with canonical paths; a
// root reached through a link would otherwise match nothing.
AttachGate::AttachGate(Inputs inputs)
    : m_in(std::move(inputs))
{
    m_in.roots = canonicalAll(m_in.roots);
    m_in.forbidden = canonicalAll(m_in.forbidden);
    m_in.doNotRead = canonicalAll(m_in.doNotRead);
}

// Broad access replaces the list of approved folders, it does not add to it.
QStringList AttachGate::approvedFolderPaths()
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess))
        return FileAccessPolicy::broadRoots();
    return AccessSettings::folderList(defaults, AccessSettings::kApprovedFolders);
}

// The folder lists are read at this moment, so a gate that is kept does not see later changes to
// them. The permits test is different: it asks the policy anew for each path.
AttachGate AttachGate::current()
{
    QStringList forbidden = DragCopyExport::forbiddenRoots();
    forbidden << ChatFileMove::forbiddenPlaces();
    return AttachGate({approvedFolderPaths(), forbidden, FileContentSnapshot::loadDoNotReadRawPaths(),
                       [](const QString &path) { return FileAccessPolicy::permits(path); }});
}

// The order of the tests picks the reason given: a file that is both in a forbidden place and
// outside the roots is reported as protected. The answer means something only while *accepted is
// false.
AttachGate::Refusal AttachGate::refusal(const QString &path, bool *accepted) const
{
    *accepted = false;
    const auto canonical = CanonicalPath::canonicalize(path);
    if (!canonical)
        return Refusal::outside;
    if (inside(*canonical, m_in.forbidden))
        return Refusal::protectedPlace;
    if (inside(*canonical, m_in.doNotRead))
        return Refusal::doNotRead;
    // The test is optional; a gate made without one goes by the folder lists alone.
    if (m_in.permits && !m_in.permits(*canonical))
        return Refusal::protectedPlace;
    if (!inside(*canonical, m_in.roots))
        return Refusal::outside;
    *accepted = true;
    // A value has to be returned here, but with *accepted set it is no refusal and admit() does
    // not look at it.
    return Refusal::outside;
}

AttachGate::Outcome AttachGate::admit(const QStringList &paths, const QStringList &already) const
{
    Outcome out;
    QStringList outside, protectedPlaces, doNotRead;
    for (const QString &path : paths) {
        // Repeats are passed over without a warning. They are recognised by the path as written,
        // not by the canonical one.
        if (already.contains(path) || out.accepted.contains(path))
            continue;
        bool ok = false;
        const Refusal why = refusal(path, &ok);
        if (ok) {
            out.accepted << path;
            continue;
        }
        // Shown as the name display shows it: a line break or a direction
        // control in the name cannot split or reorder the warning.
        const QString name = NameDisplay::text(QFileInfo(path).fileName());
        switch (why) {
        case Refusal::outside: outside << name; break;
        case Refusal::protectedPlace: protectedPlaces << name; break;
        case Refusal::doNotRead: doNotRead << name; break;
        }
    }
    // One sentence per reason, in a fixed order. With a.txt outside and two files on the list, the
    // warning names a.txt in the first sentence and begins the second with "2 files are on your
    // Do-Not-Read list".
    QStringList parts;
    if (!outside.isEmpty())
        parts << sentence(int(outside.size()), outside.first(),
                          QStringLiteral(" isn't in a watched folder. Drop it in one and I can see it."),
                          QStringLiteral(" files aren't in watched folders. Drop them in and I can see them."));
    if (!doNotRead.isEmpty())
        parts << sentence(int(doNotRead.size()), doNotRead.first(),
                          QStringLiteral(" is on your Do-Not-Read list, so I won't attach it."),
                          QStringLiteral(" files are on your Do-Not-Read list, so I won't attach them."));
    if (!protectedPlaces.isEmpty())
        parts << sentence(int(protectedPlaces.size()), protectedPlaces.first(),
                          QStringLiteral(" is in a protected place, so I won't attach it."),
                          QStringLiteral(" files are in protected places, so I won't attach them."));
    out.warning = parts.join(u' ');
    return out;
}

// The canonical path stays empty when the file cannot be resolved or is not there; unsendable()
// then answers that it is gone.
AttachGate::Attached AttachGate::seen(const QString &path)
{
    Attached was;
    was.link = QFileInfo(path).isSymLink();
    if (const auto canonical = CanonicalPath::canonicalize(path); canonical && QFileInfo::exists(*canonical)) {
        was.canonical = *canonical;
        was.folder = QFileInfo(*canonical).isDir();
    }
    return was;
}

// Answers the reason as a phrase without a closing full stop, or nullopt when the file passes
// every test. The comparisons with the record come first, the access policy last.
std::optional<QString> AttachGate::unsendable(const QString &path, const Attached &was)
{
    const QString name = QStringLiteral("\u201C%1\u201D").arg(NameDisplay::text(QFileInfo(path).fileName()));
    const QString replaced = name + QStringLiteral(" was replaced by a link since it was attached");
    const QString gone = name + QStringLiteral(" is no longer there");
    // A path that was a link from the start is accepted; only one that has become a link since is
    // refused here.
    if (QFileInfo(path).isSymLink() && !was.link)
        return replaced;
    const auto canonical = CanonicalPath::canonicalize(path);
    if (!canonical || !QFileInfo::exists(*canonical) || was.canonical.isEmpty())
        return gone;
    // Catches a link that was pointed elsewhere, and also a folder further up the path that was
    // replaced by a link.
    if (*canonical != was.canonical)
        return name + QStringLiteral(" now leads somewhere else than when it was attached");

    // Where it leads, opened through its folder without following a link:
    // a link put in its place since the path was resolved shows here.
    const qsizetype slash = canonical->lastIndexOf(u'/');
    // "/a" splits into "/" and "a". For "/" itself the last part is empty, and the opened folder
    // is examined directly with fstat.
    const QString folder = slash > 0 ? canonical->left(slash) : QStringLiteral("/");
    const QString last = canonical->mid(slash + 1);
    const auto dir = FileOps::openDirectoryNoLinks(AT_FDCWD, folder);
    struct stat st {};
    const bool found = dir && (last.isEmpty() ? ::fstat(dir->get(), &st) == 0
                                              : ::fstatat(dir->get(), QFile::encodeName(last).constData(), &st,
                                                          AT_SYMLINK_NOFOLLOW) == 0);
    if (!found)
        return gone;
    if (S_ISLNK(st.st_mode))
        return replaced;
    // The kind must match the record. Anything attached as a non-folder has to be a regular file
    // now, so a pipe, socket or device is refused as well.
    if (was.folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return name + (was.folder ? QStringLiteral(" is no longer a folder")
                                  : QStringLiteral(" is no longer a regular file, as it was when it was attached"));

    // The test the send filters the attached files by.
    if (!FileAccessPolicy::allows(path, ToolExecutor::loadApprovedExpandedPaths()))
        return name + (FileAccessPolicy::permits(path) ? QStringLiteral(" is outside the folders you approved for Quimo")
                                                        : QStringLiteral(" is inside a protected folder"));
    return std::nullopt;
}

} // namespace quimo::chatui

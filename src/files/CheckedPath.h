#pragma once

#include "core/FileOps.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

struct stat;

namespace quimo {

// A path the access gate has let through. Text that names a path (a setting,
// a tool's argument, what a screen is given) becomes one where it enters:
// "~" expanded, made canonical and judged by the access policy's deny test
// (key files, the system's places, the home folder's hidden entries and
// Quimo's own folders refuse it in every mode). Only the gate makes one, so a
// function that takes a CheckedPath needs no expansion, canonicalisation or
// deny test of its own; the live tests may still judge it again against the
// settings of a later moment, without resolving it again.
class CheckedPath
{
public:
    // Who an approved folder was when the path was found inside it: enough to
    // notice another folder put under its name since.
    struct Folder {
        QString anchor;     // its canonical path
        quint64 device = 0; // major << 32 | minor
        quint64 inode = 0;
        qint64 born = 0;    // birth time in ns, 0 where the file system keeps none
        bool operator==(const Folder &) const = default;
    };

    // The gate's constructors (they live with the access policy's live tests).
    // Text from outside: permitted by the live deny test, else nothing.
    static std::optional<CheckedPath> permitted(const QString &text);
    // Permitted and inside one of the roots that are still anchored; the
    // anchor that holds it and who that folder was are kept.
    static std::optional<CheckedPath> allowed(const QString &text, const QStringList &roots);
    // The same, judging only the folder the text resolves to (its spelling may
    // run through a link elsewhere): for a path a view shows or a drag carries.
    static std::optional<CheckedPath> allowedWhereItResolves(const QString &text, const QStringList &roots);

    // The canonical path: every link of its existing part resolved.
    const QString &path() const { return m_canonical; }
    // The text as given with "~" expanded, no link resolved: the name the
    // caller meant (a link keeps its own name here), judged too.
    const QString &spelling() const { return m_spelling; }
    // The approved folder that held it (allowed() only).
    const std::optional<Folder> &folder() const { return m_folder; }

    // Where the gate found it, held for the act: the folder that holds the
    // entry, opened by the gate along the judged path one component at a
    // time with no link followed (from the approved folder it lies in, which
    // must still be the folder kept for it), and the entry's name there.
    // Every act on the path renames and opens through these, so a folder
    // swapped for a link after the gate looked leads nowhere else: the act
    // fails instead. The entry is the one the spelling names: a spelling
    // whose last component is a link holds the link itself, in its own
    // folder (a move moves the link), while `openFile` reads what it leads
    // to. -1 when the folder could not be opened (it is missing, or a link
    // was put on the way meanwhile).
    int heldFolder() const { return m_named ? m_named->folder.get() : -1; }
    const QByteArray &heldName() const;
    // Why nothing is held (0 when something is): the folder's open error.
    int heldError() const;
    // Nothing is held because a link, or another folder, stood on the way
    // (as against a folder that is missing): the act is a refusal.
    bool heldRefused() const;
    // The held folder's path, for messages and records only.
    QString heldFolderPath() const;
    // The held entry is still the one the gate saw (device and inode); an
    // entry that was absent then may be anything now. ENOENT when there is
    // no held folder or the entry went, ESTALE when another took its name.
    std::expected<void, FileOpError> sameEntry() const;
    // The canonical entry opened for reading through its held folder: a
    // regular file, no final link followed, without waiting, and the entry
    // the gate saw.
    std::expected<FileOps::Descriptor, FileOpError> openFile(struct stat *status = nullptr) const;
    // The same for a folder, opened for listing.
    std::expected<FileOps::Descriptor, FileOpError> openFolder() const;

    // Equal when they name the same checked place (what is held is not compared).
    bool operator==(const CheckedPath &other) const
    {
        return m_spelling == other.m_spelling && m_canonical == other.m_canonical && m_folder == other.m_folder;
    }

    // What is held (one per entry, shared by copies).
    struct Held {
        FileOps::Descriptor folder;
        QByteArray name;
        bool entryExisted = false;
        quint64 entryDevice = 0; // st_dev
        quint64 entryInode = 0;
        int error = 0; // why the folder could not be opened
    };

private:

    CheckedPath(QString spelling, QString canonical) : m_spelling(std::move(spelling)), m_canonical(std::move(canonical)) {}
    static std::optional<CheckedPath> admitted(QString spelling, QString canonical, const QStringList &roots);
    // Opens what the gate just judged (CheckedPath.cpp). `writtenFolder` is
    // the spelling's folder with a home reached through a link written as
    // where it lands; `folderPermitted` judges the folder of a spelling that
    // ends in a link.
    void hold(const QString &writtenFolder, const std::function<bool(const QString &)> &folderPermitted);

    QString m_spelling;
    QString m_canonical;
    std::optional<Folder> m_folder;
    std::shared_ptr<const Held> m_named;  // the entry the spelling names
    std::shared_ptr<const Held> m_target; // the canonical entry (the same unless the spelling ends in a link)
};

} // namespace quimo

#pragma once

#include "model/Instant.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quimo {

// The fields of one checked move of a file or folder: what the journal
// records and what the undo builds. The checks and the move itself belong to
// the file-access layer above (ChatFileMove, which is this value with its
// operations).
struct ChatFileMoveData {
    struct DirectoryIdentity {
        QString path;       // canonical
        quint64 device = 0; // file system id
        quint64 inode = 0;
        bool operator==(const DirectoryIdentity &) const = default;
    };

    QUuid id;
    QString source;      // canonical path of the item
    QString destination; // the full path it will have; free when prepared
    qint64 fileSize = 0; // a file's size; a folder's regular files (up to where they pass the vault's limit)
    QString vaultFilename; // a bare UUID without a backup for a large item
    bool isLargeFile = false;
    quint64 device = 0;  // the source's file system id (persistent form)
    quint64 inode = 0;
    std::optional<Instant> modifiedAt;
    qint64 sourceSize = 0; // the item's own size (a folder's entry)
    // The source's birth time, where its file system keeps one: a file
    // deleted and written again (cp -p, tar x) may get the same inode, size
    // and time at once, but never the same birth.
    std::optional<qint64> birthTimeNs;
    // When the source's inode last changed, as it was prepared: a file
    // rewritten in place whose size and date were put back (touch -r) keeps
    // its inode, size, date and birth, never its change time. Only between
    // preparing and performing one move: any rename changes it too, Quimo's
    // own earlier moves of the item among them, so it is taken afresh for
    // every move and never compared across moves. Absent: not compared.
    std::optional<qint64> changeTimeNs;
    std::optional<DirectoryIdentity> expectedDirectoryIdentity;

    bool operator==(const ChatFileMoveData &) const = default;

    // Names never collide: the counter's name for a taken target, built from
    // the target (never from an earlier candidate): "report (2).pdf",
    // "notes (1)". A name's extension follows its last dot, unless that dot
    // begins or ends the name.
    static QString numberedCandidate(const QString &target, int counter)
    {
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        const QString folder = target.left(slash + 1);
        const QString name = target.mid(slash + 1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const bool hasExtension = dot > 0 && dot < name.size() - 1;
        QString candidate = QStringLiteral("%1 (%2)").arg(hasExtension ? name.left(dot) : name).arg(counter);
        if (hasExtension)
            candidate += name.mid(dot);
        return folder + candidate;
    }
    // The target itself and the counters 1 to 9998.
    static constexpr int kNameAttempts = 9999;
};

} // namespace quimo

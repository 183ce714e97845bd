#pragma once

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quimo::test {

// What is swapped: a folder inside an approved one for a link to a folder
// that is not approved, or the approved folder itself for that folder.
enum class Swapped { InsideForLink, ApprovedForFolder };

// Another local user's folder exchanged again and again with a place of the
// person's that is not approved: a link to it (the folder lies inside an
// approved one), or the unapproved folder itself (the folder is an approved
// one). Each exchange is one rename (RENAME_EXCHANGE): at every moment the
// name is either the folder or the other.
class Swapper
{
public:
    Swapper(const QString &folder, const QString &other)
        : m_folder(QFile::encodeName(folder))
        , m_other(QFile::encodeName(other))
        , m_inode(inodeOf(m_folder))
        , m_thread([this] {
            while (!m_stop.load()) {
                if (exchange())
                    m_swaps.fetch_add(1);
            }
        })
    {
    }
    // Stops, and leaves the folder under its own name.
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
        if (inodeOf(m_folder) != m_inode)
            exchange();
    }
    int swaps() const { return m_swaps.load(); }

private:
    static ino_t inodeOf(const QByteArray &path)
    {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0 ? st.st_ino : 0;
    }
    bool exchange() const
    {
        return ::syscall(SYS_renameat2, AT_FDCWD, m_folder.constData(), AT_FDCWD, m_other.constData(), RENAME_EXCHANGE) == 0;
    }

    QByteArray m_folder;
    QByteArray m_other;
    ino_t m_inode;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    std::thread m_thread;
};

// What a folder holds: every name below it with its bytes, a folder as "/".
inline QMap<QString, QByteArray> swapContents(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isDir()) {
            out.insert(path.mid(folder.size()), "/");
            continue;
        }
        QFile f(path);
        out.insert(path.mid(folder.size()), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return out;
}

} // namespace quimo::test

Q_DECLARE_METATYPE(quimo::test::Swapped)

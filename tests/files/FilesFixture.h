#pragma once

#include "support/TempHome.h"

#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace quimo::test {

inline QString mkdirs(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

inline QString touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

inline QByteArray jsonStrings(const QStringList &list)
{
    json array = json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    return QByteArray::fromStdString(array.dump());
}

// Approves the folders as the settings object would: the list under
// "approvedFolders" and an anchor per folder.
inline void approve(const QStringList &folders)
{
    UserDefaults &d = UserDefaults::standard();
    for (const QString &f : folders)
        ApprovedPath::recordGrant(f, d);
    d.setValue(QStringLiteral("approvedFolders"), jsonStrings(folders));
}

} // namespace quimo::test

#include "platform/Volumes.h"

namespace quimo::test {

// A fake set of removable drives: a media root, a mount table, by-uuid links
// and device files, all in a temporary folder. Restores the real sources.
class FakeDrives
{
public:
    explicit FakeDrives(const QString &base)
        : m_base(base)
    {
        QDir().mkpath(base + "/media/me");
        QDir().mkpath(base + "/dev");
        QDir().mkpath(base + "/by-uuid");
        Volumes::setMountInfoPathForTesting(base + "/mountinfo");
        Volumes::setByUuidDirForTesting(base + "/by-uuid");
        Volumes::setRemovableMediaRootsForTesting({mediaRoot()});
        setMounts({});
    }
    ~FakeDrives()
    {
        Volumes::setMountInfoPathForTesting({});
        Volumes::setByUuidDirForTesting({});
        Volumes::setRemovableMediaRootsForTesting({});
    }

    QString mediaRoot() const { return m_base + "/media/me"; }

    struct Mount {
        QString name;     // folder under the media root, or an absolute mount point
        QString device;   // e.g. "sdb1" (a fake device file) or a source text
        QString fsType = QStringLiteral("ext4");
        QString uuid;     // by-uuid link name, empty for none
    };

    // Rewrites the mount table with "/" plus the given mounts.
    void setMounts(const QList<Mount> &mounts)
    {
        QByteArray text = "1 0 8:1 / / rw - ext4 /dev/root rw\n";
        int id = 40;
        for (const Mount &m : mounts) {
            const QString point = m.name.startsWith('/') ? m.name : mediaRoot() + '/' + m.name;
            QDir().mkpath(point);
            QString source = m.device;
            if (!m.device.contains('/') && !m.device.contains(':')) {
                source = m_base + "/dev/" + m.device;
                touch(source, "");
            }
            if (!m.uuid.isEmpty()) {
                QFile::remove(m_base + "/by-uuid/" + m.uuid);
                QFile::link(source, m_base + "/by-uuid/" + m.uuid);
            }
            QString escaped = point;
            escaped.replace(' ', "\\040");
            text += QStringLiteral("%1 1 8:%2 / %3 rw - %4 %5 rw\n").arg(id).arg(id).arg(escaped, m.fsType, source).toUtf8();
            ++id;
        }
        QFile f(m_base + "/mountinfo");
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

private:
    QString m_base;
};

} // namespace quimo::test

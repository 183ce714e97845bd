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

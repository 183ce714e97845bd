#pragma once

#include "FilesFixture.h"

#include "core/FileOps.h"

namespace quimo::test::safekeeping {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Something is at the path (a link counts as itself).
inline bool exists(const QString &path)
{
    return FileOps::captureIdentity(path).has_value();
}

} // namespace quimo::test::safekeeping

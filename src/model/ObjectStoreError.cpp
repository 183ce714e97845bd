#include "ObjectStoreError.h"

namespace quimo {

QString ObjectStoreError::description() const
{
    if (code == Code::sqlite && sqliteCode != 0)
        return QStringLiteral("%1 (SQLite error %2)").arg(message).arg(sqliteCode);
    return message;
}

} // namespace quimo

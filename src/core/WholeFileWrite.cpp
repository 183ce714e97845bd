#include "WholeFileWrite.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace quimo {

std::expected<void, WholeFileWriteError> writeWholeFile(const QString &path, const QByteArray &bytes,
                                                        QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    const auto failed = [&file](const char *step, const QString &message) {
        file.cancelWriting();
        return std::unexpected(WholeFileWriteError{QLatin1String(step), message});
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed("open", file.errorString());
    file.setPermissions(permissions);
    if (file.write(bytes) != bytes.size())
        return failed("write", file.errorString());
    if (!file.flush())
        return failed("flush", file.errorString());
    // Some file systems take the bytes and tell of the lack of room only
    // when they are made to keep them; the commit would let that pass.
    if (::fsync(file.handle()) != 0)
        return failed("sync", qt_error_string(errno));
    if (!file.commit())
        return std::unexpected(WholeFileWriteError{QStringLiteral("commit"), file.errorString()});
    return {};
}

} // namespace quimo

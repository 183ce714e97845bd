/*
 * Derives a file's extension from its name alone and builds a DetectedFile from a path, where the
 * mode decides whether that extension is left out.
 */
#include "DetectedFile.h"

#include <QDir>
#include <QFileInfo>

namespace quimo {

QString nameExtension(const QString &filename)
{
    // "Report.PDF" gives "pdf" and "a.tar.gz" gives "gz"; ".profile" (dot at 0), "notes." and
    // "README" (-1) give nothing.
    const qsizetype dot = filename.lastIndexOf(u'.');
    if (dot <= 0 || dot == filename.size() - 1)
        return {};
    return filename.mid(dot + 1).toLower();
}

QString arrivalExtension(const QString &filename)
{
    const QString extension = nameExtension(filename);
    return extension.isEmpty() ? QStringLiteral("file") : extension;
}

QString sortedExtension(const DetectedFile &file)
{
    return file.fileExtension.isEmpty() ? QString() : nameExtension(file.filename);
}

DetectedFile DetectedFile::at(const QString &path, unsigned mode)
{
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    return {QUrl::fromLocalFile(clean), name, S_ISDIR(mode) ? QString() : arrivalExtension(name)};
}

} // namespace quimo

#include "BuildTree.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace quimo::test {

namespace {

constexpr char kIndexName[] = "built-targets.txt";

// The build tree's list, read once: `name=path` lines, the source tree's
// folder under the name `:source`.
const QHash<QString, QString> &index()
{
    static const QHash<QString, QString> entries = [] {
        QHash<QString, QString> read;
        // The program that runs is in the build tree, however deep; a
        // program copied elsewhere finds no list and says so.
        QDir dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
        while (!dir.exists(QLatin1String(kIndexName)) && dir.cdUp()) {
        }
        QFile file(dir.filePath(QLatin1String(kIndexName)));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "no" << kIndexName << "above the running program";
            return read;
        }
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine());
            if (line.endsWith(u'\n'))
                line.chop(1);
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0)
                read.insert(line.left(equals), line.mid(equals + 1));
        }
        return read;
    }();
    return entries;
}

} // namespace

QString builtFile(QAnyStringView target)
{
    const QString name = target.toString();
    const QString path = index().value(name);
    if (path.isEmpty())
        qWarning() << "the build makes no target" << name;
    return path;
}

QString sourceFile(QAnyStringView relative)
{
    return index().value(QStringLiteral(":source")) + u'/' + relative.toString();
}

} // namespace quimo::test

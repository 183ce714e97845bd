#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// The symbol and colour that stand for a kind of file wherever a file is
// listed, from one table, so that the same kind looks the same everywhere.
class FileChipTable : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Kind {
        QString symbol;
        QColor color;
    };

    // The extension as a caller has it: dots at either end and letter case
    // do not count; an unknown or empty one gets the question-mark page.
    static Kind kindOf(const QString &fileExtension);
    // What a screen reader says: the extension as given, then " file"; an
    // entry without one (a folder among them) is just "file".
    static QString accessibleName(const QString &fileExtension)
    {
        return fileExtension.isEmpty() ? QStringLiteral("file") : fileExtension + QStringLiteral(" file");
    }

    Q_INVOKABLE QString symbol(const QString &fileExtension) const { return kindOf(fileExtension).symbol; }
    Q_INVOKABLE QColor color(const QString &fileExtension) const { return kindOf(fileExtension).color; }
    Q_INVOKABLE QString label(const QString &fileExtension) const { return accessibleName(fileExtension); }
};

} // namespace quimo

#pragma once

#include "files/CheckedPath.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo {

// The preview of a file hero: "pending" while it is worked out, "image" for a
// picture (drawn scaled by AnswerPicture), "text" for the first lines of a
// text file, else "none" (the file's icon is shown). Only files inside the
// approved folders with content reading allowed are read, off the main
// thread; a result for an earlier path is dropped.
class FilePreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // A stashed file, whose record gives its extension: read inside the stash
    // folder only, whatever the content reading setting says, and by the
    // stash card's own list of kinds and reading of texts.
    Q_PROPERTY(bool stash READ stash WRITE setStash NOTIFY pathChanged)
    Q_PROPERTY(QString extension READ extension WRITE setExtension NOTIFY pathChanged)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    static constexpr int kTextBytes = 1024;
    static constexpr int kTextLines = 6;

    explicit FilePreview(QObject *parent = nullptr) : QObject(parent) {}

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool stash() const { return m_stash; }
    void setStash(bool stash);
    QString extension() const { return m_extension; }
    void setExtension(const QString &extension);
    QString state() const { return m_state; }
    QString text() const { return m_text; }

    // The kind of preview a lower-cased extension gives.
    static QString kindFor(const QString &extension);
    // The first lines of the file's first bytes, trimmed; empty when
    // unreadable. The file is the one the gate held, read through its held
    // folder: its path is not looked up again.
    static QString readText(const CheckedPath &file);
    // A stashed file's kind by its extension, in any letter case: "image"
    // (pictures and the first page of a PDF), "text" or "none".
    static QString stashKindFor(const QString &extension);
    // A stashed text's first six lines of its first 1,024 bytes, each of the
    // Unicode line breaks ending a line of its own, trimmed; empty when the
    // file cannot be read or those bytes are not whole UTF-8.
    static QString readStashText(const CheckedPath &file);
    // How many leading bytes hold whole UTF-8 characters only: a character
    // cut off at the end is left out.
    static qsizetype wholeUtf8Prefix(const QByteArray &bytes);

signals:
    void pathChanged();
    void changed();

private:
    void start();
    void startStash(quint64 generation);
    void apply(const QString &state, const QString &text);

    QString m_path;
    bool m_stash = false;
    QString m_extension;
    QString m_state = QStringLiteral("pending");
    QString m_text;
    quint64 m_generation = 0;
};

// How many entries a folder hero's folder holds (hidden ones too), counted off
// the main thread for folders inside the approved folders; -1 while unknown
// or when the folder cannot be listed.
class FolderCount : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    explicit FolderCount(QObject *parent = nullptr) : QObject(parent) {}

    QString path() const { return m_path; }
    void setPath(const QString &path);
    int count() const { return m_count; }
    // "0 items", "1 item", "12 items"; empty while unknown.
    QString text() const;

    // The entries of the folder the gate held.
    static std::optional<int> countEntries(const CheckedPath &folder);

signals:
    void pathChanged();
    void changed();

private:
    QString m_path;
    int m_count = -1;
    quint64 m_generation = 0;
};

} // namespace quimo

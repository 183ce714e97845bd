#pragma once

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quimo {

class HandoffDoor;
class NotificationEngine;

// The main window's "Sort these files?" sheet over the arrival engine: shows
// the file-manager hand-off the engine holds and its error, and answers it.
// The sheet is open exactly while the engine holds a request; confirming
// leaves it open with the engine's error when the files no longer pass, and
// every other way of closing it drops the request. Files the "ask" entry
// refused are shown in it the same way, asking about them, already refused.
class FileManagerSortConfirmation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application over its arrival engine")
    Q_PROPERTY(bool presented READ presented NOTIFY changed)
    Q_PROPERTY(QStringList paths READ paths NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(int refusedCount READ refusedCount NOTIFY changed)
public:
    explicit FileManagerSortConfirmation(NotificationEngine &engine, QObject *parent = nullptr);

    bool presented() const;
    QStringList paths() const;
    // One {name, path, refusal} per path, in order: the name is the last
    // component, the path as shownPath gives it, the refusal why that file
    // was refused, naming it through the name display ("" when it was not).
    QVariantList entries() const;
    // "1 file", "0 files", "12 files".
    QString countText() const;
    // The engine's error; for files the ask entry refused, then on a line
    // of its own the first refused file named with why, and how many more.
    QString error() const;
    bool hasError() const;
    // How many of the files were refused each on its own account.
    int refusedCount() const;
    // The files were sent to be asked about, not sorted.
    bool asking() const;

    static QString fileName(const QString &path);
    // A path in the home folder as "~/…", so that the line shows where the
    // file is rather than the home folder's own path; any other in full.
    static QString shownPath(const QString &path);
    static QString countText(qsizetype count);

    // The Sort files button: the engine checks the files again and takes them
    // in, or keeps the request with its error.
    Q_INVOKABLE void confirm();
    // The Cancel button, Escape and any other closing of the sheet by the
    // user: the held request is dropped. A sheet that closes because the
    // engine already let the request go changes nothing.
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    // Why the file at `index` was refused, naming it; "" when it was not.
    QString refusal(qsizetype index) const;

    HandoffDoor &m_door; // all the sheet may call of the engine
};

} // namespace quimo

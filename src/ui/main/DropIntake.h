#pragma once

#include <QCoro/QCoroTask>
#include <QFont>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quimo::mainui {

// The checks a dropped item passes before it goes to the arrival flow.
struct DropGate {
    // The access gate's allow test on a canonical path: permitted, and inside
    // a folder Quimo may use.
    std::function<bool(const QString &canonicalPath)> allows;
    // Whether a whole folder may be moved (every item passes the gate, no
    // link inside, not too many items).
    std::function<bool(const QString &canonicalPath)> folderMayMove;

    // The gate over the settings of this moment.
    static DropGate current();
};

// What the gate made of one drop.
struct DropSorting {
    // The checked files and folders, canonical, in the order of the drag;
    // an item dropped twice is there twice.
    QList<QUrl> taken;
    // One short sentence when something was left out; empty otherwise.
    QString refusal;
    // The outside name the sentence names, if it names one.
    QString refusedName;
};

// Sorts a drop's items: only local file URLs that name an existing file or
// folder (not a symbolic link) the gate allows are taken. `hadText` says the
// drag also carried text that named no file. Blocking: runs off the main
// thread.
DropSorting checkDrop(const QList<QUrl> &urls, bool hadText, const DropGate &gate);

// The window's drop target: takes what is dropped on the content area,
// checks it off the main thread and hands the files to the arrival flow's
// drop door. What is refused is said in `message` for a few seconds.
class DropIntake : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The drag format of a file dragged out of the banner's waiting tray,
    // which carries the file's queue id.
    Q_PROPERTY(QString waitingFileType MEMBER waitingFileType CONSTANT)
    // The drag format of one of Quimo's own files dragged out as a copy
    // (a row of the stash, the history, an answer), which carries its path.
    Q_PROPERTY(QString ownFileType MEMBER ownFileType CONSTANT)

public:
    explicit DropIntake(QObject *parent = nullptr);

    // The arrival flow's door for dropped files; the gate (the settings' by
    // default), made on the worker that checks the drop.
    std::function<void(const QList<QUrl> &)> door;
    std::function<DropGate()> gate = &DropGate::current;
    // How long a refusal stays.
    int messageMs = 5000;

    QString message() const { return m_message; }

    // The inbox folders, where a dropped file already is in place; any other
    // is moved into the first of them.
    std::function<QStringList()> inboxes;

    // The name of the file waiting under a queue id, empty when none does.
    QString waitingFileType;
    std::function<QString(const QUuid &)> waitingName;
    QString ownFileType;

    // The chat screen and the bug report take no drops of the window.
    Q_INVOKABLE bool acceptsOn(const QString &tab) const;
    // What the drop does to its files, for the drag's source: Qt::MoveAction
    // when any of them is moved into the inbox (a file the gate takes, from
    // outside the inboxes), else Qt::CopyAction (each is left where it is).
    Q_INVOKABLE int actionFor(const QList<QUrl> &urls) const;
    // A drop on the content area: its URLs and whether it carried plain text.
    Q_INVOKABLE void take(const QList<QUrl> &urls, bool hadText);
    // Which of the two markers of a file that is Quimo's already a drop's
    // `formats` carry (the waiting tray's first), empty when neither. Such a
    // drop takes nothing: what other programs get from its drag is a copy.
    Q_INVOKABLE QString markerIn(const QStringList &formats) const;
    // Says why a drop carrying `marker` took nothing; `data` is what the drag
    // carries under it. A file of the waiting tray (a queue id) is in the
    // inbox already and waits its turn; one of Quimo's own files (a path),
    // dragged out of its window and back, is neither moved nor copied into
    // the inbox, and the sentence says where such a drag goes.
    Q_INVOKABLE void refuseMarked(const QString &marker, const QString &data);
    // `message` as drawn on one line of `width` in `font`: the name it holds
    // cut in the middle to leave the words around it whole.
    Q_INVOKABLE QString fittedMessage(const QString &message, const QFont &font, qreal width) const;
    // The arrival flow could not move these handed-over files into the
    // inbox (a drop, or a hand-off from the file manager): says so.
    void tellNotTaken(const QStringList &names, const QStringList &reasons = {});

signals:
    void messageChanged();
    // A drop was checked; `taken` files went to the door.
    void checked(int taken);

private:
    void show(const QString &message, const QString &name = {});
    // The inbox folders, canonical, each with its closing slash.
    QStringList inboxFolders() const;
    bool inInbox(const QString &path) const;
    static QCoro::Task<void> checkAndHand(QPointer<DropIntake> self, QList<QUrl> urls, bool hadText,
                                          std::function<DropGate()> makeGate);

    QString m_message;
    QString m_name; // the outside name in the message, if any
    QTimer m_messageTimer;
};

} // namespace quimo::mainui

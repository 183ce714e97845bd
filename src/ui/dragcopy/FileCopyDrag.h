#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "DesktopDrag.h"

class QMimeData;

namespace quimo {

// The drag format that marks a file of Quimo's own being dragged; it carries
// the file's path. Quimo's own window knows its own file by it and takes
// nothing: the drag hands out a copy, never the file itself.
inline constexpr char kOwnFileMimeType[] = "application/x-quimo-own-file";

// Dragging a file out of a list as a copy: the desktop receives the file's
// own location as `text/uri-list` and is offered only the copy action, so a
// drop elsewhere copies it and the file stays where it is. Rows and cards
// start it once the pointer moved far enough with the button down.
class FileCopyDrag : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit FileCopyDrag(QObject *parent = nullptr) : QObject(parent) {}

    bool active() const { return m_active; }

    // Drags the file at `path`. Only an absolute path naming a regular file
    // itself (not a link) is dragged; anything else, or a drag already
    // running, starts nothing and answers false. The drag is active at once
    // and runs from the next turn, so the caller may go while it runs.
    Q_INVOKABLE bool start(const QString &path);

    // What a drag of `path` carries: its location, and the own-file mark.
    static QMimeData *payload(const QString &path);

    // Runs the drag; replaced in tests.
    CopyDragRunner runDrag;

signals:
    void activeChanged();

private:
    void run(const QString &path);

    bool m_active = false;
};

} // namespace quimo

// A plain drop target of a process of its own, as another program on the
// desktop is one: a window that takes any drag with the copy action and, on
// each drop, prints what it was given. A file the drop names is read at the
// drop, as a program that takes files reads them, so that what it printed is
// what the drag's source served then and not what lies there later.
//
// Lines on standard output:
//   READY <x> <y> <width> <height>      the window is drawn there on the screen
//   ENTER <formats, comma-separated>    a drag came onto it
//   OVER                                it moved over it (and was taken)
//   DROP <action> <formats>             a drop, then for each format:
//   DATA <format> <bytes, base64>
//   then for each file URL of the drop:
//   FILE <url, encoded> <contents, base64> | FILE <url> MISSING
//   END

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DropTarget : public QWidget
{
public:
    DropTarget()
    {
        setAcceptDrops(true);
        // Above the other program's windows even after a press in them
        // raises them (the press that starts a drag does), so that the drag
        // finds this window where it is drawn.
        setWindowFlag(Qt::WindowStaysOnTopHint);
        setWindowTitle(QStringLiteral("Drop target"));
        setAutoFillBackground(true);
        QPalette shade = palette();
        shade.setColor(QPalette::Window, QColor(0x33, 0x33, 0x55));
        setPalette(shade);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_shown = true;
    }
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        // Once drawn, where it is: the window manager may have placed it
        // elsewhere than asked.
        if (m_shown && !m_told) {
            m_told = true;
            const QPoint at = mapToGlobal(QPoint(0, 0));
            say(QByteArray("READY ") + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' '
                + QByteArray::number(width()) + ' ' + QByteArray::number(height()));
        }
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        say("ENTER " + event->mimeData()->formats().join(u',').toUtf8());
        take(event);
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        take(event);
        say("OVER");
    }
    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        take(event);
        say("DROP " + QByteArray::number(int(event->dropAction())) + ' ' + data->formats().join(u',').toUtf8());
        for (const QString &format : data->formats())
            say("DATA " + format.toUtf8() + ' ' + data->data(format).toBase64());
        for (const QUrl &url : data->urls()) {
            QFile file(url.toLocalFile());
            const QByteArray name = url.toEncoded();
            say("FILE " + name + ' ' + (file.open(QIODevice::ReadOnly) ? file.readAll().toBase64() : QByteArray("MISSING")));
        }
        say("END");
    }

private:
    static void take(QDropEvent *event)
    {
        if (event->possibleActions() & Qt::CopyAction) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    bool m_shown = false;
    bool m_told = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DropTarget target;
    // Where to put it, when asked: drop_target <x> <y> <width> <height>.
    const QStringList place = app.arguments().mid(1);
    if (place.size() == 4)
        target.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    else
        target.resize(320, 240);
    target.show();
    return app.exec();
}

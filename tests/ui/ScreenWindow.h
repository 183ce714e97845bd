#pragma once

#include "ui/answer/AnswerFiles.h"
#include "ui/banner/QuickLook.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/dragcopy/FileCopyDrag.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

namespace quimo::test {

// A screen's harness (a Window taking `services`) made and shown; the window
// is null when the harness did not load or show.
inline std::unique_ptr<QObject> showScreen(QQmlEngine &engine, const char *harness, QObject *services, QQuickWindow **window)
{
    installDesignSystem(engine);
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(QStringLiteral("qrc:/screenharness.qml")));
    *window = nullptr;
    if (!component.isReady()) {
        qWarning() << component.errors();
        return nullptr;
    }
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"services", QVariant::fromValue(services)}}));
    *window = qobject_cast<QQuickWindow *>(root.get());
    if (*window && !QTest::qWaitForWindowExposed(*window))
        *window = nullptr;
    return root;
}

// The entries of the menu open in that window, top to bottom.
inline QList<QQuickItem *> shownMenuEntries(QQuickWindow *window)
{
    QList<QQuickItem *> entries;
    QList<QQuickItem *> todo{window->contentItem()};
    while (!todo.isEmpty()) {
        QQuickItem *item = todo.takeLast();
        if (item->inherits("QQuickMenuItem") && item->isVisible())
            entries << item;
        todo << item->childItems();
    }
    std::sort(entries.begin(), entries.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return entries;
}

// A sort menu as drawn: no box to tick on any entry; the current order
// (`current`, of `keys` in menu order) shows the checkmark, every other its
// own symbol, each a different one. Empty when so, else what is wrong.
inline QString sortMenuFault(const QList<QQuickItem *> &entries, const QStringList &keys, const QString &current)
{
    if (entries.size() != keys.size())
        return QStringLiteral("%1 entries for %2 orders").arg(entries.size()).arg(keys.size());
    QStringList icons;
    for (QQuickItem *entry : entries) {
        if (auto *box = entry->property("indicator").value<QQuickItem *>(); box && box->isVisible())
            return QStringLiteral("a box to tick");
        icons << QQmlProperty::read(entry, QStringLiteral("icon.source")).toString();
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const bool mark = icons[i].contains(QStringLiteral("/checkmark/"));
        if (icons[i].isEmpty() || mark != (keys[i] == current) || icons.count(icons[i]) != 1)
            return icons.join(u' ');
    }
    return {};
}

// With QUIMO_SCREENSHOTS set, the drawn window is kept there as a picture.
inline void shootScreen(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(400);
    QDir().mkpath(dir);
    window->grabWindow().save(dir + '/' + QString(name).replace(' ', '-') + ".png");
}

// What a row or card hands out: the file Space previews once the pointer is
// over it, and the files a press-and-drag from its middle carries (empty
// when nothing was previewed or dragged).
struct HandedOut {
    QString previewed;
    QStringList dragged;
};
// Whether the list holding `item` has taken the pointer's hover: each
// screen keeps the row it points at in one of these properties.
inline bool screenPointsAt(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (const QVariant v = i->property("hoveredIndex"); v.isValid())
            return v.toInt() >= 0;
        if (const QVariant v = i->property("hoveredPath"); v.isValid())
            return !v.toString().isEmpty();
        if (const QVariant v = i->property("pointedIndex"); v.isValid())
            return v.toInt() >= 0;
    }
    return false;
}

inline HandedOut handOut(QQmlEngine &engine, QQuickWindow *window, QQuickItem *item)
{
    HandedOut out;
    auto *look = engine.singletonInstance<QuickLook *>(qmlTypeId("Quimo.Banner", 1, 0, "QuickLook"));
    auto *drag = engine.singletonInstance<FileCopyDrag *>(qmlTypeId("Quimo.DragCopy", 1, 0, "FileCopyDrag"));
    if (!look || !drag) {
        qWarning() << "no preview or drag singleton";
        return out;
    }
    look->setPreviewerServiceForTesting(QString());
    // The preview draws a file's type icon, as in the application.
    if (!engine.imageProvider(QStringLiteral("fileicon")))
        installAnswerViews(engine);
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        qWarning() << "window not active";
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    // A row under a pointer that has not moved since is hovered at the next
    // frame, which a busy machine may be slow to draw.
    if (!QTest::qWaitFor([item] { return screenPointsAt(item); }))
        qWarning() << "the screen never took the pointer's hover";
    shootScreen(window, QStringLiteral("hovered-") + QString::fromUtf8(QTest::currentDataTag()));
    QTest::keyClick(window, Qt::Key_Space);
    if (look->shown()) {
        out.previewed = look->shownPath();
        look->close();
    }
    drag->runDrag = [&out](QMimeData *mime) {
        for (const QUrl &url : mime->urls())
            out.dragged << url.toLocalFile();
        delete mime;
    };
    QTest::mousePress(window, Qt::LeftButton, {}, centre);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(window, centre + QPoint(step * 6, step * 2));
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre + QPoint(48, 16));
    // The drag runs from the turn after the move that began it.
    if (!QTest::qWaitFor([drag] { return !drag->active(); }))
        qWarning() << "the drag never ended";
    drag->runDrag = nullptr;
    return out;
}

// The cases of a row that hands out its file ("handed" says whether it
// does): the file where it was filed, the file gone, a link in its place,
// its record undone (which each test marks in its own record).
inline void addHandOutCases()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("handed");
    QTest::newRow("the file where it was filed") << "none" << true;
    QTest::newRow("the file gone") << "gone" << false;
    QTest::newRow("a link in the file's place") << "link" << false;
    QTest::newRow("the record undone") << "undone" << false;
}

// Makes a case's change to the filed `file`: gone, or a link in its place
// to a new file at `elsewhere`. False when the folder refused it.
inline bool changeFiledFile(const QString &change, const QString &file, const QString &elsewhere)
{
    if (change != QLatin1String("gone") && change != QLatin1String("link"))
        return true;
    if (!QFile::remove(file))
        return false;
    if (change == QLatin1String("gone"))
        return true;
    QFile other(elsewhere);
    if (!other.open(QIODevice::WriteOnly) || other.write("%PDF-1.4 b") <= 0)
        return false;
    other.close();
    return QFile::link(elsewhere, file);
}

} // namespace quimo::test

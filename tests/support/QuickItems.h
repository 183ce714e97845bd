#pragma once

#include <algorithm>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QQuickWindow>
#include <QStringList>

namespace quimo::test {

// What an offscreen view test needs: every warning (and worse) that Qt or QML
// writes, kept so that a test can fail on it, and the items of a window by
// object name.
inline QStringList g_warnings;
inline QtMessageHandler g_previous = nullptr;

inline void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
    g_previous(type, context, message);
}

// The design system's reduced-motion switch of that engine.
inline void setReduceMotion(QQmlEngine &engine, bool on)
{
    QQmlComponent setter(&engine);
    setter.setData(QByteArray("import QtQml\nimport Quimo.Design\nQtObject { Component.onCompleted: Design.reduceMotion = ")
                       + (on ? "true" : "false") + " }",
                   QUrl());
    delete setter.create();
}

// Every item of that name under `item`, in drawing order (items made by
// repeaters are not QObject children, so the item tree is walked).
inline void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

inline QList<QQuickItem *> itemsNamed(QQuickWindow *window, const QString &name, bool visibleOnly = true)
{
    QList<QQuickItem *> found;
    collect(window->contentItem(), name, found);
    if (visibleOnly)
        found.removeIf([](QQuickItem *i) { return !i->isVisible(); });
    return found;
}

// Whether the window's keyboard is on `control` and its focus ring shows:
// the ring of the control itself, or one drawn beside it for it.
inline bool keysOnWithRing(QQuickWindow *window, const QQuickItem *control)
{
    if (!control || window->activeFocusItem() != control)
        return false;
    QList<QQuickItem *> rings;
    collect(control->parentItem() ? control->parentItem() : window->contentItem(), QStringLiteral("focusRing"), rings);
    return std::ranges::any_of(rings, [control](const QQuickItem *ring) {
        return ring->isVisible() && ring->property("control").value<QQuickItem *>() == control;
    });
}
// What the keyboard is on, said for a failed check.
inline QByteArray keysOn(QQuickWindow *window)
{
    const QQuickItem *now = window->activeFocusItem();
    if (!now)
        return "nothing";
    QByteArray said = now->metaObject()->className();
    for (const QQuickItem *at = now; at; at = at->parentItem())
        if (!at->objectName().isEmpty())
            return said + " in " + at->objectName().toUtf8();
    return said;
}

// The first shown text item of the window (popups in its overlay included)
// that holds exactly `text`; none while no such text is shown.
inline QQuickItem *shownText(QQuickWindow *window, const QString &text)
{
    QList<QQuickItem *> items{window->contentItem()};
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->isVisible() && items[i]->width() > 0 && items[i]->inherits("QQuickText")
            && items[i]->property("text").toString() == text)
            return items[i];
        items += items[i]->childItems();
    }
    return nullptr;
}

// Whether an item is drawn as it stays: it and every item above it shown,
// opaque and at their own size, so no fade or zoom is midway.
inline bool fullyShown(const QQuickItem *item)
{
    if (!item)
        return false;
    for (; item; item = item->parentItem())
        if (!item->isVisible() || item->opacity() != 1.0 || item->scale() != 1.0)
            return false;
    return true;
}

// The texts of the shown items of a window that are cut short (elided, or
// past their line limit): what a person cannot read in full.
inline QStringList truncatedTexts(QQuickWindow *window)
{
    QStringList texts;
    QList<QQuickItem *> all{window->contentItem()};
    for (qsizetype i = 0; i < all.size(); ++i) {
        QQuickItem *item = all.at(i);
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        all.append(item->childItems());
        if (item->inherits("QQuickText") && item->property("truncated").toBool())
            texts.append(item->property("text").toString());
    }
    return texts;
}

// The texts of the shown items of a window that a person cannot read whole
// though none is elided: drawn over another text, or cut at the side by a
// clipping item or the window's edge. Each text counts as drawn (its painted
// lines, placed by its alignment), less what clipping items above it hide;
// a text scrolled out of sight counts for nothing.
inline QStringList overlappingTexts(QQuickWindow *window)
{
    struct Drawn {
        QString text;
        QRectF rect;
    };
    QList<Drawn> drawn;
    QStringList faults;
    const QRectF screen(QPointF(0, 0), QSizeF(window->size()));
    const auto walk = [&](auto &&self, QQuickItem *item, QRectF clip) -> void {
        if (!item->isVisible() || item->opacity() == 0)
            return;
        const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->clip())
            clip = clip.intersected(own);
        if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()) {
            const qreal w = item->property("paintedWidth").toReal();
            const qreal h = item->property("paintedHeight").toReal();
            const int halign = item->property("effectiveHorizontalAlignment").toInt();
            const int valign = item->property("verticalAlignment").toInt();
            const qreal x = halign & Qt::AlignRight ? item->width() - w : halign & Qt::AlignHCenter ? (item->width() - w) / 2 : 0;
            const qreal y = valign & Qt::AlignBottom ? item->height() - h : valign & Qt::AlignVCenter ? (item->height() - h) / 2 : 0;
            const QRectF painted = item->mapRectToScene(QRectF(x, y, w, h)).adjusted(0.5, 0.5, -0.5, -0.5);
            const QRectF seen = painted.intersected(clip);
            const QString text = item->property("text").toString();
            if (!seen.isEmpty()) {
                if (seen.left() > painted.left() + 1 || seen.right() < painted.right() - 1)
                    faults << QStringLiteral("cut: ") + text;
                for (const Drawn &other : drawn)
                    if (other.rect.intersects(seen))
                        faults << QStringLiteral("over \"%1\": %2").arg(other.text, text);
                drawn.append({text, seen});
            }
        }
        for (QQuickItem *child : item->childItems())
            self(self, child, clip);
    };
    walk(walk, window->contentItem(), screen);
    return faults;
}

// With QUIMO_SCREENSHOTS set, the window as drawn now is kept there as
// `<name>.png` (spaces become dashes), after its animations have settled
// (or, to show one midway, after `settleMs`).
inline void saveScreenshot(QQuickWindow *window, const QString &name, int settleMs = 400)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(settleMs);
    QDir().mkpath(dir);
    window->grabWindow().save(dir + '/' + QString(name).replace(' ', '-') + ".png");
}

} // namespace quimo::test

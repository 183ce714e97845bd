#pragma once

#include "arrival/EngineLinks.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QTimer;
class QVariantAnimation;
class QWindow;

namespace quimo {

class BannerModel;
class DragCopyCache;
class PreparationStatusModel;
class QueueDragSource;
class QueueTrayModel;

// The arrival banner's panel: one frameless tool window for the engine's
// whole life that stays on top on every desktop, never takes focus when it
// appears (only while the user types an instruction), slides in at the
// banner's corner, grows and shrinks with its content and slides out when
// dismissed. It hosts the chrome (dismiss button, card, waiting-files tray,
// drag-copy footer) over the card's view model.
class NotificationWindow : public QObject, public BannerWindowLink
{
    Q_OBJECT
    Q_PROPERTY(qreal cardWidth READ cardWidth NOTIFY geometryChanged)
    Q_PROPERTY(QPointF slideOffset READ slideOffset NOTIFY slideOffsetChanged)
    Q_PROPERTY(bool translucent READ translucent CONSTANT)
    // The file under the pointer that Space previews: a waiting file of the
    // tray, or a file the answer names or shows; "" when none with a place is.
    Q_PROPERTY(QString hoveredFile READ hoveredFile NOTIFY hoveredFileChanged)
public:
    static constexpr qreal kMinCardWidth = 360.0;
    static constexpr qreal kMinPanelHeight = 160.0;
    static constexpr int kSlideInMs = 450;
    static constexpr int kSlideOutMs = 350;

    // `engine`: the QML engine the chrome is made in (a private one when null).
    explicit NotificationWindow(QQmlEngine *engine = nullptr, std::shared_ptr<DragCopyCache> dragCache = nullptr,
                                QObject *parent = nullptr);
    ~NotificationWindow() override;

    void updateQueue(const QList<ArrivalQueueRow> &rows, const std::optional<QSet<QUuid>> &picking) override;
    void updateBanner(const BannerUpdate &update) override;
    void dismiss(std::function<void()> completion) override;
    void setEvents(BannerWindowEvents events) override { m_events = std::move(events); }
    BannerBindingState *bannerState() override { return m_binding; }
    void setQueueActions(ArrivalQueueActions actions) override;

    // Called with true while Escape should reach the banner from anywhere
    // (while it is up), false when that ends. The application connects it to
    // a global key grab; none is taken here.
    std::function<void(bool)> escapeGrab;
    // Called with true while Space should reach the banner from anywhere (a
    // file with a place on disk, waiting or named by an answer, is under the
    // pointer and the user is not typing), false when that ends: Space then
    // previews that file whichever window is in front. Connected like
    // `escapeGrab`.
    std::function<void(bool)> spaceGrab;
    // Where the application's main window has its menu bar on screen, when
    // it shows one: the banner's default corner stays clear of it.
    std::function<std::optional<QRectF>()> keepClearOf;
    // That menu bar moved (the window was maximised, moved or shown): a
    // banner resting at its default corner follows, so it never rests on the
    // bar; one the person placed stays where they put it.
    void keepClearMoved();

    // An open menu of the application's main window, on screen, or none. That
    // window draws its menus inside itself, under this panel, which stays on
    // top: while one is open the panel steps out of its way, and Escape is
    // left to the menu, which it closes first.
    void setOpenMenu(const std::optional<QRectF> &frame);
    std::optional<QRectF> openMenu() const { return m_openMenu; }

    // F6 in the application's window `from`: the panel takes the keyboard,
    // its first control the focus, until the banner leaves or the person
    // types (both give it back to `from`). The banner never takes it by
    // itself, which would steal what a person types into another program.
    // False when no banner is up or it has nothing to reach.
    bool takeKeyboard(QWindow *from);
    bool hasLentKeyboard() const { return m_keyboardLender != nullptr; }
    // F6 in the banner: the keyboard goes back to the window it came from.
    Q_INVOKABLE void returnKeyboard();

    // Makes the panel ahead of the first banner, so that the first arrival
    // does not wait for it.
    void prepare() { ensurePanel(); }

    QQuickWindow *panel() const { return m_view; }
    QQuickItem *chrome() const;
    BannerModel *model() const { return m_model; }
    QueueTrayModel *tray() const { return m_tray; }
    QueueDragSource *queueDrag() const { return m_drag; }
    // The content-preparation pill under the card; opening its details holds
    // the banner up (the engine's settings-opened event), closing them lets
    // it go again.
    PreparationStatusModel *preparation() const { return m_preparation; }
    qreal cardWidth() const { return m_cardWidth; }
    qreal panelHeight() const { return m_panelHeight; }
    QPointF slideOffset() const { return m_slideOffset; }
    bool translucent() const { return m_translucent; }
    QString hoveredFile() const;
    bool isUp() const;
    bool hasFinishedSlideIn() const { return m_hasFinishedSlideIn; }
    // The panel's frame on screen (without the slide).
    QRectF onscreenFrame() const;
    // What of the panel is drawn (the card, its dismiss button and the tray),
    // in window coordinates. Only there does the panel take the pointer: a
    // click on its empty margin reaches whatever lies below. Without a
    // compositor the panel is cut to it as well, so the margin is not drawn.
    QRegion visibleRegion() const;
    QRegion inputRegion() const { return m_inputRegion; }

    // From the chrome.
    Q_INVOKABLE void reportHeight(qreal height, int generation);
    Q_INVOKABLE void hoverChanged(bool inside);
    Q_INVOKABLE void escapePressed();
    // Space through the grab above: the chrome previews the hovered file.
    void spacePressed() { emit spaceFromAnywhere(); }
    Q_INVOKABLE void pointerPressed(QPointF global);
    Q_INVOKABLE void pointerMoved(QPointF global);
    Q_INVOKABLE void pointerReleased();
    Q_INVOKABLE int layoutGeneration() const { return m_layoutGeneration; }

signals:
    void geometryChanged();
    void slideOffsetChanged();
    void slideInFinished();
    void slidOut();
    void spaceFromAnywhere();
    void hoveredFileChanged();

private:
    void ensurePanel();
    void slideIn();
    void applyHeight(qreal height);
    void placePanel();
    void setSlideOffset(const QPointF &offset);
    void updateFocus(bool typing);
    void updateEscapeGrab();
    void updateRegion();
    void updateSpaceGrab();
    void schedulePendingQueue();
    void flushPendingQueue();
    QList<QRectF> visibleAreas() const;
    std::optional<QRectF> bannerArea() const;
    QPointF defaultTopLeft() const;
    qreal fallbackWidth() const;

    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QQuickWindow *m_view = nullptr;
    QQuickItem *m_root = nullptr;
    // The card's background, drawn again for the frame after a change.
    QPointer<QQuickItem> m_cardBackground;
    BannerBindingState *m_binding = nullptr;
    BannerModel *m_model = nullptr;
    QueueTrayModel *m_tray = nullptr;
    QueueDragSource *m_drag = nullptr;
    PreparationStatusModel *m_preparation = nullptr;
    QVariantAnimation *m_slide = nullptr;
    BannerWindowEvents m_events;
    std::function<void()> m_pendingCompletion;

    qreal m_cardWidth = kMinCardWidth;
    qreal m_panelHeight = kMinPanelHeight;
    std::optional<qreal> m_pendingHeight;
    int m_layoutGeneration = 0;
    int m_slideGeneration = 0;
    bool m_hasFinishedSlideIn = false;
    bool m_slidingOut = false;
    bool m_promotedForTyping = false;
    // The window that had the keyboard before typing took it, to get it back.
    unsigned m_keyboardBeforeTyping = 0;
    // The application window that handed the keyboard over by F6.
    QPointer<QWindow> m_keyboardLender;
    bool m_lentWasActive = false;
    bool m_hovered = false;
    // The next frame is the one drawn again for the hover to see the layout settled.
    bool m_settlingHover = false;
    bool m_translucent = true;
    bool m_grabbingEscape = false;
    bool m_grabbingSpace = false;
    QPointF m_slideOffset;
    QRegion m_inputRegion;
    // The queue's last push, drawn in a turn of its own after the one that
    // pushed it.
    struct PendingQueue {
        QList<ArrivalQueueRow> rows;
        std::optional<QSet<QUuid>> picking;
    };
    std::optional<PendingQueue> m_pendingQueue;
    QTimer *m_queueFlush = nullptr;
    // The state whose first frame is still to be logged.
    QString m_stateToLog;
    std::optional<QPointF> m_sessionTopLeft;
    std::optional<QRectF> m_openMenu;
    // Drag to move.
    std::optional<QPointF> m_dragStartMouse;
    std::optional<QPointF> m_dragStartOrigin;
    bool m_didDrag = false;
};

} // namespace quimo

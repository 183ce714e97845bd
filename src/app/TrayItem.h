#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QQuickView;
class QSystemTrayIcon;
class QAction;
class QIcon;

namespace quimo {

class TrayMenuModel;

// The tray item: an icon that shows whether watching is paused, a panel with
// the everyday controls on a left click, and a plain menu of the main actions
// for trays that only show menus.
class TrayItem : public QObject
{
    Q_OBJECT
public:
    explicit TrayItem(TrayMenuModel &model, QObject *parent = nullptr);
    ~TrayItem() override;

    void show();
    // A short message from the tray icon.
    void showMessage(const QString &title, const QString &text);
    bool isAvailable() const;
    // Opens the panel (near the icon when the tray reports where it is).
    void showPanel();
    QQuickView *panel() const { return m_panel.get(); }
    QMenu *menu() const { return m_menu.get(); }

    static QIcon activeIcon();
    static QIcon pausedIcon();

protected:
    // Escape on the panel closes it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateState();
    void hidePanel();

    TrayMenuModel &m_model;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QQuickView> m_panel;
    QAction *m_pauseAction = nullptr;
    QAction *m_stashAction = nullptr;
    QAction *m_footerAction = nullptr;
    // The panel has had the keyboard since it was last shown: losing it then
    // means the person went elsewhere.
    bool m_panelWasActive = false;
};

} // namespace quimo

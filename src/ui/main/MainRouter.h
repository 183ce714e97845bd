#pragma once

#include "NavigationTab.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo::mainui {

// The one way the main window changes its screen. The sidebar, the keyboard,
// the in-process notices asking for a tab and the chat hand-off all come
// through here, and so does the unsaved-rules guard: while the Projects screen
// holds rule edits that are not saved, no switch leaves it silently.
//
// A switch the user makes in the sidebar (or with the keyboard) is refused
// with a sound and a shake. A switch asked for by another part of the
// application is held and the user is asked whether to leave the unsaved
// edits; it goes through only if they choose to.
//
// It also keeps what the screens share and what outlives a switch (a screen is
// made afresh each time its tab is shown): the settings screen's own tab, the
// project the Projects screen should select next, the chat screen's surface
// mode, the guard flag itself.
class MainRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList sidebarTabs READ sidebarTabs NOTIFY developerModeChanged)
    // `quimo --developer`: the developer tab is listed last in the sidebar and
    // can be shown; otherwise no switch reaches it.
    Q_PROPERTY(bool developerMode READ developerMode WRITE setDeveloperMode NOTIFY developerModeChanged)
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed WRITE setSidebarCollapsed NOTIFY sidebarCollapsedChanged)
    Q_PROPERTY(bool hasUnsavedProjectRules READ hasUnsavedProjectRules WRITE setHasUnsavedProjectRules NOTIFY
                   hasUnsavedProjectRulesChanged)
    Q_PROPERTY(QString settingsSubTab READ settingsSubTab WRITE setSettingsSubTab NOTIFY settingsSubTabChanged)
    Q_PROPERTY(QString pendingSelectProjectId READ pendingSelectProjectId WRITE setPendingSelectProjectId NOTIFY
                   pendingSelectProjectIdChanged)
    // The chat screen's surface by raw name; every chat screen is bound to it.
    Q_PROPERTY(QString chatSurfaceMode READ chatSurfaceMode WRITE setChatSurfaceMode NOTIFY chatSurfaceModeChanged)
    Q_PROPERTY(bool showWhatsNew READ showWhatsNew WRITE setShowWhatsNew NOTIFY showWhatsNewChanged)
    // The tab a held switch would go to; empty while no one is asked.
    Q_PROPERTY(QString guardPromptTab READ guardPromptTab NOTIFY guardPromptTabChanged)
    // The window was asked to close over unsaved rule edits: the question
    // (save, discard, cancel) is up.
    Q_PROPERTY(bool closePrompt READ closePrompt NOTIFY closePromptChanged)
    // Counts refused switches; views that watch it shake.
    Q_PROPERTY(int blockSignal READ blockSignal NOTIFY refused)
    // The notices and hand-offs are followed only while the main screens are
    // shown (not during onboarding or the welcome-back flow).
    Q_PROPERTY(bool listening READ listening WRITE setListening NOTIFY listeningChanged)

public:
    explicit MainRouter(QObject *parent = nullptr);

    // The in-process notice names this router follows.
    static inline const QString kOpenProject = QStringLiteral("quimo.openProject");
    // The chat surface a hand-off opens on.
    static inline const QString kEmptyChat = QStringLiteral("emptyChat");

    QString selectedTab() const { return rawValue(m_tab); }
    NavigationTab tab() const { return m_tab; }
    QVariantList sidebarTabs() const;
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    void setSidebarCollapsed(bool collapsed);
    bool hasUnsavedProjectRules() const { return m_unsavedRules; }
    void setHasUnsavedProjectRules(bool unsaved);
    QString settingsSubTab() const { return m_settingsSubTab; }
    void setSettingsSubTab(const QString &tab);
    QString pendingSelectProjectId() const { return m_pendingProject; }
    void setPendingSelectProjectId(const QString &id);
    QString chatSurfaceMode() const { return m_chatSurfaceMode; }
    void setChatSurfaceMode(const QString &mode);
    bool showWhatsNew() const { return m_showWhatsNew; }
    void setShowWhatsNew(bool show);
    bool closePrompt() const { return m_closePrompt; }
    QString guardPromptTab() const { return m_prompt ? rawValue(*m_prompt) : QString(); }
    int blockSignal() const { return m_blockSignal; }
    bool listening() const { return m_listening; }
    void setListening(bool listening);
    bool developerMode() const { return m_developerMode; }
    void setDeveloperMode(bool on);

    // The user picked a tab in the sidebar or with the keyboard. False when
    // the guard refused it (or the name is no tab).
    Q_INVOKABLE bool select(const QString &tab);
    // Another part of the application asks for a tab (a screen's link, a
    // notice, a hand-off). False when it is held behind the guard's question.
    Q_INVOKABLE bool request(const QString &tab);
    // The answers to the guard's question: leave the unsaved edits (the held
    // switch goes through and the edits are dropped with their screen), or
    // stay where they are.
    Q_INVOKABLE void leaveUnsaved();
    Q_INVOKABLE void stay();
    // The window asks before it closes: true when it may close now; false
    // while rule edits are unsaved (the question goes up instead).
    Q_INVOKABLE bool mayClose();
    // The answers: save the edits and close once they are stored; drop them
    // and close; or keep the window. A save the store refused keeps the
    // window too (the Projects screen reports it through closeCancelled).
    Q_INVOKABLE void saveAndClose();
    Q_INVOKABLE void discardAndClose();
    Q_INVOKABLE void cancelClose();
    // The tab a step of the keyboard's up/down moves to from the current one
    // (among the sidebar's entries, not wrapping).
    Q_INVOKABLE QString neighbour(int step) const;

    // A notice by name from another part of the application.
    void notice(const QString &name, const QVariantMap &userInfo = {});
    // The arrival engine holds a new chat hand-off: the chat surface goes
    // back to the empty chat, then the chat tab is asked for.
    void chatHandOff();

signals:
    void selectedTabChanged();
    void sidebarCollapsedChanged();
    void hasUnsavedProjectRulesChanged();
    void settingsSubTabChanged();
    void pendingSelectProjectIdChanged();
    void chatSurfaceModeChanged();
    void showWhatsNewChanged();
    void guardPromptTabChanged();
    void listeningChanged();
    void developerModeChanged();
    // A switch was refused; the application plays its refusal sound.
    void refused();
    // A hand-off asks for the main window in front of the others.
    void raiseRequested();
    void closePromptChanged();
    // To the Projects screen: store the unsaved rule edits / drop them.
    void saveRulesRequested();
    void discardRulesRequested();
    // The edits are stored or dropped: the window closes now.
    void closeApproved();

private:
    bool guarded(NavigationTab to) const { return m_unsavedRules && to != m_tab; }
    void show(NavigationTab tab);
    void hold(NavigationTab tab);

    NavigationTab m_tab = NavigationTab::chat;
    bool m_sidebarCollapsed = false;
    bool m_unsavedRules = false;
    QString m_settingsSubTab = QStringLiteral("general");
    QString m_pendingProject;
    QString m_chatSurfaceMode = kEmptyChat;
    bool m_showWhatsNew = false;
    std::optional<NavigationTab> m_prompt;
    int m_blockSignal = 0;
    bool m_closePrompt = false;
    bool m_closeAfterSave = false;
    bool m_listening = false;
    bool m_developerMode = false;
    // No tab, or the developer tab without developer mode.
    std::optional<NavigationTab> reachable(const QString &raw) const;
};

} // namespace quimo::mainui

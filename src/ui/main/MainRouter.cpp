/*
 * Keeps the state of the main window's navigation and decides whether a switch or a close may go
 * ahead while project rules are unsaved. A guarded switch is either refused outright by select or
 * held by request until the rules are settled. A guarded close works through a prompt of its own
 * and ends in closeApproved. Both meet in setHasUnsavedProjectRules, whose change to false
 * releases what was waiting. Application notices enter through the same request path, once
 * listening is on.
 */
#include "MainRouter.h"

#include "core/NotificationCenter.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace quimo::mainui {

// Both signals are connected from the start; notices that come before listening is switched on are
// dropped in notice, not queued.
MainRouter::MainRouter(QObject *parent) : QObject(parent)
{
    NotificationCenter &centre = NotificationCenter::instance();
    connect(&centre, &NotificationCenter::posted, this, [this](const QString &name) { notice(name); });
    connect(&centre, &NotificationCenter::postedWithInfo, this,
            [this](const QString &name, const QVariantMap &info) { notice(name, info); });
}

QVariantList MainRouter::sidebarTabs() const
{
    QVariantList tabs;
    for (const SidebarEntry &entry : sidebarEntries())
        tabs.append(QVariantMap{{QStringLiteral("tab"), rawValue(entry.tab)},
                                {QStringLiteral("label"), entry.label},
                                {QStringLiteral("symbol"), entry.symbol}});
    if (m_developerMode)
        tabs.append(QVariantMap{{QStringLiteral("tab"), rawValue(NavigationTab::dev)},
                                {QStringLiteral("label"), QStringLiteral("Developer")},
                                {QStringLiteral("symbol"), QStringLiteral("wand.and.stars")}});
    return tabs;
}

void MainRouter::setDeveloperMode(bool on)
{
    if (m_developerMode == on)
        return;
    m_developerMode = on;
    emit developerModeChanged();
}

// An unknown name gives an empty optional, which compares unequal to the developer tab and is
// returned as it is. The developer tab counts as unknown while developer mode is off.
std::optional<NavigationTab> MainRouter::reachable(const QString &raw) const
{
    const std::optional<NavigationTab> tab = navigationTabFromRaw(raw);
    if (tab == NavigationTab::dev && !m_developerMode)
        return std::nullopt;
    return tab;
}

void MainRouter::setSidebarCollapsed(bool collapsed)
{
    if (m_sidebarCollapsed == collapsed)
        return;
    m_sidebarCollapsed = collapsed;
    emit sidebarCollapsedChanged();
}

void MainRouter::setHasUnsavedProjectRules(bool unsaved)
{
    if (m_unsavedRules == unsaved)
        return;
    m_unsavedRules = unsaved;
    emit hasUnsavedProjectRulesChanged();
    // A close waiting for the save comes before a held switch. The flag is cleared before the
    // signal, so one save approves one close.
    if (!unsaved && m_closeAfterSave) {
        m_closeAfterSave = false;
        emit closeApproved();
        return;
    }
    // Saved or discarded meanwhile: nothing is left to ask about, and the
    // held switch goes through.
    if (!unsaved && m_prompt) {
        // The prompt is emptied before its signal goes out, so listeners already read it as gone.
        // The switch uses show directly and is not put to the guard again.
        const NavigationTab held = *std::exchange(m_prompt, std::nullopt);
        emit guardPromptTabChanged();
        show(held);
    }
}

void MainRouter::setSettingsSubTab(const QString &tab)
{
    if (m_settingsSubTab == tab)
        return;
    m_settingsSubTab = tab;
    emit settingsSubTabChanged();
}

void MainRouter::setPendingSelectProjectId(const QString &id)
{
    if (m_pendingProject == id)
        return;
    m_pendingProject = id;
    emit pendingSelectProjectIdChanged();
}

void MainRouter::setChatSurfaceMode(const QString &mode)
{
    if (m_chatSurfaceMode == mode)
        return;
    m_chatSurfaceMode = mode;
    emit chatSurfaceModeChanged();
}

void MainRouter::setShowWhatsNew(bool show)
{
    if (m_showWhatsNew == show)
        return;
    m_showWhatsNew = show;
    emit showWhatsNewChanged();
}

void MainRouter::setListening(bool listening)
{
    if (m_listening == listening)
        return;
    m_listening = listening;
    emit listeningChanged();
}

// Switches without asking the guard; callers have settled that first.
void MainRouter::show(NavigationTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit selectedTabChanged();
}

// One tab is held at a time: a request for another replaces it, and a repeat of the same one
// signals nothing.
void MainRouter::hold(NavigationTab tab)
{
    if (m_prompt == tab)
        return;
    m_prompt = tab;
    emit guardPromptTabChanged();
}

bool MainRouter::select(const QString &raw)
{
    const std::optional<NavigationTab> tab = reachable(raw);
    if (!tab)
        return false;
    // Unlike request, a refused select holds nothing, so the switch does not happen later. The
    // counter goes up before the signal, so listeners read the new value.
    if (guarded(*tab)) {
        ++m_blockSignal;
        emit refused();
        return false;
    }
    show(*tab);
    return true;
}

bool MainRouter::request(const QString &raw)
{
    const std::optional<NavigationTab> tab = reachable(raw);
    if (!tab)
        return false;
    if (guarded(*tab)) {
        hold(*tab);
        return false;
    }
    show(*tab);
    return true;
}

void MainRouter::leaveUnsaved()
{
    if (!m_prompt)
        return;
    // Dropping the flag lets the held switch through (see the setter).
    setHasUnsavedProjectRules(false);
}

bool MainRouter::mayClose()
{
    // False keeps the window open for now; the go-ahead comes later as closeApproved. Asking again
    // while the prompt is up does not signal it twice.
    if (!m_unsavedRules)
        return true;
    if (!m_closePrompt) {
        m_closePrompt = true;
        emit closePromptChanged();
    }
    return false;
}

void MainRouter::saveAndClose()
{
    if (!m_closePrompt)
        return;
    m_closePrompt = false;
    emit closePromptChanged();
    // Must be set before the save is requested: a listener that saves at once calls the setter
    // with false during the emit, and the setter approves the close only if it finds this flag.
    m_closeAfterSave = true;
    emit saveRulesRequested();
}

void MainRouter::discardAndClose()
{
    if (!m_closePrompt)
        return;
    m_closePrompt = false;
    emit closePromptChanged();
    emit discardRulesRequested();
    // Cleared so that the setter below does not approve the close itself; the approval comes from
    // the last line. A held switch is still carried out on the way.
    m_closeAfterSave = false;
    setHasUnsavedProjectRules(false);
    emit closeApproved();
}

void MainRouter::cancelClose()
{
    // Comes before the prompt test because saveAndClose has already taken the prompt down while
    // the close still waits for the save.
    m_closeAfterSave = false;
    if (!m_closePrompt)
        return;
    m_closePrompt = false;
    emit closePromptChanged();
}

void MainRouter::stay()
{
    if (!m_prompt)
        return;
    m_prompt.reset();
    emit guardPromptTabChanged();
}

QString MainRouter::neighbour(int step) const
{
    const auto &entries = sidebarEntries();
    int at = 0;
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[i].tab == m_tab)
            at = i;
    // Stops at both ends instead of wrapping: with five entries, a step of 1 from index 4 stays at
    // 4. A current tab not in the list counts as index 0. The list must not be empty.
    const int to = std::clamp(at + step, 0, int(entries.size()) - 1);
    return rawValue(entries[to].tab);
}

void MainRouter::notice(const QString &name, const QVariantMap &userInfo)
{
    if (!m_listening)
        return;
    if (name == kOpenProject) {
        // Only a UUID value names a project: anything else (a text among
        // them) leaves the pending selection alone. The Projects screen is
        // shown either way.
        const QVariant id = userInfo.value(QStringLiteral("projectId"));
        if (id.metaType() == QMetaType::fromType<QUuid>())
            setPendingSelectProjectId(id.toUuid().toString(QUuid::WithoutBraces));
        // The project is set first, so the Projects screen finds it when shown. If the switch is
        // held, the pending project stays set meanwhile.
        request(rawValue(NavigationTab::projects));
    } else if (name == Notifications::menuOpenStash) {
        request(rawValue(NavigationTab::stash));
    } else if (name == Notifications::showWhatsNew) {
        setShowWhatsNew(true);
    }
}

void MainRouter::chatHandOff()
{
    if (!m_listening)
        return;
    // Before the switch, so that the chat screen it makes opens on the empty chat.
    setChatSurfaceMode(kEmptyChat);
    request(rawValue(NavigationTab::chat));
    // Raised even when the switch was held, which brings the prompt into view.
    emit raiseRequested();
}

} // namespace quimo::mainui

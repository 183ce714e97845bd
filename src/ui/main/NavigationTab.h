#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quimo::mainui {

// The screens of the main window, in their declared order. The raw values are
// the tabs' names wherever a tab is written down (the router, the screens'
// table, a request from another part of the application).
enum class NavigationTab { home, history, chat, projects, stash, settings, bugReport, dev };

inline constexpr std::array kAllTabs{NavigationTab::home,     NavigationTab::history, NavigationTab::chat,
                                     NavigationTab::projects, NavigationTab::stash,   NavigationTab::settings,
                                     NavigationTab::bugReport, NavigationTab::dev};

QString rawValue(NavigationTab tab);
// Exactly the eight raw values, case-sensitive; anything else is no tab.
std::optional<NavigationTab> navigationTabFromRaw(const QString &raw);

// What the sidebar lists, top to bottom: every tab but the developer screen.
struct SidebarEntry {
    NavigationTab tab;
    QString label;
    QString symbol;
};
const std::array<SidebarEntry, 7> &sidebarEntries();

} // namespace quimo::mainui

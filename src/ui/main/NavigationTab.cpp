/*
 * Converts the main window's tabs to and from their written names and supplies the sidebar's list.
 * Parsing searches kAllTabs through rawValue, so the switch is the one place where the names are
 * spelt. A new tab needs a case there and an entry in kAllTabs before its name resolves.
 */
#include "NavigationTab.h"

namespace quimo::mainui {

QString rawValue(NavigationTab tab)
{
    switch (tab) {
    case NavigationTab::home: return QStringLiteral("home");
    case NavigationTab::history: return QStringLiteral("history");
    case NavigationTab::chat: return QStringLiteral("chat");
    case NavigationTab::projects: return QStringLiteral("projects");
    case NavigationTab::stash: return QStringLiteral("stash");
    case NavigationTab::settings: return QStringLiteral("settings");
    case NavigationTab::bugReport: return QStringLiteral("bugReport");
    case NavigationTab::dev: return QStringLiteral("dev");
    }
    return {};
}

std::optional<NavigationTab> navigationTabFromRaw(const QString &raw)
{
    for (NavigationTab tab : kAllTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

const std::array<SidebarEntry, 7> &sidebarEntries()
{
    // Built on the first call and kept for the whole run, so callers may hold the reference.
    // Labels are not raw names: home reads Dashboard and chat reads Quimo.
    static const std::array<SidebarEntry, 7> entries{{
        {NavigationTab::chat, QStringLiteral("Quimo"), QStringLiteral("QuimoSF")},
        {NavigationTab::home, QStringLiteral("Dashboard"), QStringLiteral("house")},
        {NavigationTab::history, QStringLiteral("History"), QStringLiteral("clock")},
        {NavigationTab::projects, QStringLiteral("Projects"), QStringLiteral("folder")},
        {NavigationTab::stash, QStringLiteral("Stash"), QStringLiteral("tray")},
        {NavigationTab::settings, QStringLiteral("Settings"), QStringLiteral("gear")},
        {NavigationTab::bugReport, QStringLiteral("Bug Report"), QStringLiteral("ant")},
    }};
    return entries;
}

} // namespace quimo::mainui

#pragma once

#include <QString>

#include <optional>

// Names the user types for a project and its folder. A project's folder is
// made from its name, so the name must be one plain path component: never a
// way to reach another folder, and never text that shows differently from
// what it is.
namespace quimo::projectsui::ProjectNames {

inline constexpr int kNameLimit = 25;
inline constexpr int kNotesLimit = 100;

// Spaces and tabs off both ends (line breaks stay).
QString trimSpacesAndTabs(const QString &text);

// Why the text cannot name a folder, as a sentence for the user; nothing when
// it can.
std::optional<QString> folderNameProblem(const QString &name);

// The path with the home folder's path shown as "~".
QString withTilde(const QString &path, const QString &home);

} // namespace quimo::projectsui::ProjectNames

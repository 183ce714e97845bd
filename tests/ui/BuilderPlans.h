/*
 * Builds canned JSON answers in memory, with no network or disk access, and lists the folders on
 * disk so a test can compare them before and after. The folder pass, rules pass and draft share
 * the same folder paths, so a path changed in one has to change in the others. Each builder
 * returns a bare body, which builderMetrics then tops up with timing, model and cost fields.
 */
#pragma once

// A small studio plan as the hosted service's Project Builder passes answer it.

#include "core/Json.h"

#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <optional>

namespace quimo::test {

inline json builderMetrics(json body, double elapsed = 10, std::optional<double> cost = 0.01)
{
    // The body is a by-value copy, so the caller's object stays as it was; a key already there is
    // overwritten.
    body["elapsed_ms"] = elapsed;
    body["model"] = "fake-model";
    // Tests presence, not amount: 0.0 still writes cost_usd, while nullopt leaves the key out
    // altogether.
    if (cost)
        body["cost_usd"] = *cost;
    return body;
}

inline json studioFolderPass()
{
    return {{"folder_narration", "Clients at the top, one folder per client."},
            {"questions", json::array({{{"id", "split"}, {"question", "Split by year?"},
                                        {"options", json::array({{{"id", "y"}, {"label", "Yes, by year"}}, {{"id", "n"}, {"label", "No"}}})}}})},
            {"project_name_question", {{"id", "name"}, {"question", "What should the project be called?"}}}};
}

inline json studioRulesPass()
{
    // The three entries differ on purpose in shape: an empty rule list, a keyword of two blanks,
    // and a usable extension rule. Only the first carries a description.
    return {{"rules_narration", "Invoices by type, raw footage by extension."},
            {"rules_per_folder", json::array({{{"folder_path", "Clients"}, {"description", "Every client"}, {"rules", json::array()}},
                                              {{"folder_path", "Clients/{client}"},
                                               {"rules", json::array({{{"rule_type", "keyword"}, {"keyword", "  "}}})}},
                                              {{"folder_path", "Clients/{client}/Invoices"},
                                               {"rules", json::array({{{"rule_type", "extension"}, {"extensions", {"pdf", "docx"}}}})}}})},
            {"questions", json::array({{{"id", "kw"}, {"question", "Which word marks a client's files?"}}})}};
}

// A draft of `folders` under `root` (relative paths), each with a rule.
inline json studioDraft(const QString &root, const QStringList &folders = {"Clients", "Clients/{client}", "Clients/{client}/Invoices", "Archive"})
{
    json list = json::array();
    // Keeps the caller's order; the default list names parents before their children.
    for (const QString &path : folders)
        list.push_back({{"path", path.toStdString()},
                        {"description", ("Files of " + path).toStdString()},
                        {"rules", json::array({{{"rule_type", "extension"}, {"extensions", {"pdf"}}}})}});
    return {{"name", "Studio"},
            {"root_path", root.toStdString()},
            {"template_kind", "hybrid"},
            {"instantiation_summary", "Say make me a new client."},
            {"project_notes", "A small studio."},
            {"folders", list}};
}

// Every folder below `root`, links not followed, sorted: what a save of
// the plan must leave as it was.
inline QStringList foldersBelow(const QString &root)
{
    QStringList out;
    // Hidden folders count, files and the root itself don't.
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // QDirIterator promises no order, so two listings compare equal only once sorted.
    out.sort();
    return out;
}

} // namespace quimo::test

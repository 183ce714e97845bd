/*
 * Turns a tool's name into a symbol name by one lookup in a fixed table, built on the first call
 * and shared by all later ones.
 */
#include "ActivitySymbol.h"

#include <QHash>

namespace quimo {

QString activitySymbol(const std::optional<QString> &toolName)
{
    // Each symbol here, "ellipsis" included, is also a key of the table in
    // DesignTokens::symbolFile. A new symbol needs an entry there too, because that lookup gives
    // an empty string for a name it lacks.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("list_folder"), QStringLiteral("folder")},
        {QStringLiteral("find_files_or_folders"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("find_files"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("search_content"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("read_file"), QStringLiteral("doc.text")},
        {QStringLiteral("get_metadata"), QStringLiteral("info.circle")},
        {QStringLiteral("move_file"), QStringLiteral("arrow.right.doc.on.clipboard")},
        {QStringLiteral("undo"), QStringLiteral("arrow.uturn.backward")},
        {QStringLiteral("make_folder"), QStringLiteral("folder.badge.plus")},
        {QStringLiteral("create_project"), QStringLiteral("folder.badge.plus")},
        {QStringLiteral("add_rule"), QStringLiteral("slider.horizontal.3")},
        {QStringLiteral("update_rule"), QStringLiteral("slider.horizontal.3")},
        {QStringLiteral("run_command"), QStringLiteral("gearshape")},
    };
    if (!toolName)
        return QStringLiteral("ellipsis");
    return symbols.value(*toolName, QStringLiteral("ellipsis"));
}

} // namespace quimo

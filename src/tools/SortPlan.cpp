#include "SortPlan.h"

#include "ToolJson.h"

namespace quimo::SortPlan {

QString folderSuccess(const QString &path, std::optional<bool> createdNow)
{
    json object = {
        {"status", "success"},
        {"path", path.toStdString()},
        {"next_step",
         "Proceed with the planned move or terminal plan. Do not list this folder or its parent solely to verify "
         "creation. Read or list only for genuinely missing decision evidence. No deletion is authorized."},
    };
    if (createdNow)
        object["created_now"] = *createdNow;
    if (createdNow == true)
        object["empty_at_creation"] = true;
    else
        object["contents_verified"] = false;
    return ToolJson::write(object);
}

} // namespace quimo::SortPlan

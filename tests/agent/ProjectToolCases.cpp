/*
 * Supplies the input and expected answer of the create_project and add_rule test rows, both as
 * JSON text. The text <ID> takes the place of a real project id in inputs and answers, because a
 * generated id cannot be written down beforehand. The add_rule rows target 2024 and
 * Clients/{client}, the two folders that the first create_project row declares, so a change to
 * those names has to be made in both tables. Refusals are spelled out in full, so a new wording in
 * the tools means a new wording here.
 */
#include "ProjectToolCases.h"

// The answers hold only for a home prepared to match: ~/Work exists, is approved and contains
// file.txt, ~/Elsewhere is not approved, and a project named Existing has its root at
// ~/Work/Existing. The rows also fix the order of the checks. The row with the grade as text has
// no name and no parent_path, yet its answer speaks of the grade, so the grade has to be judged
// first. Moving that check behind the others would change the answer of that row.
std::vector<CreateCase> createProjectCases()
{
    // An unfinished piece of JSON: the "folders" key with one valid entry and no closing brace. A
    // row that uses it must end its own text with a comma and append "}" afterwards. With one
    // plain folder and one note, the successful rows that use it expect folders_created 1,
    // template_folders 0 and notes_stored 1. Rows that test the folder list itself write their own
    // instead.
    const QString folders = R"("folders":[{"path":"2024","note":"this year"}])";
    // Grades lose their fraction: 3.7 is stored as 3, while 0.9 falls below 1 and is refused. In
    // the first row " 2024/ " is a plain folder and is created, and Clients/{client} counts as a
    // template because of its braces, which gives 1 created, 1 template and 2 notes. The row of
    // bad paths sends six, and its answer names the first five in input order, with a missing path
    // shown as (empty). There a..b is refused too, as two dots are not accepted even inside a
    // name.
    return {
        {"valid, one template folder", QString(R"({"complexity":3.7,"complexity_reason":" Tax papers ","name":" Taxes ","parent_path":"~/Work","folders":[{"path":" 2024/ ","note":"this year"},{"path":"Clients/{client}","note":"per client"}]})"), QString(R"({"status": "created", "project_id": "<ID>", "complexity": 3, "root": "~/Work/Taxes", "folders_created": 1, "template_folders": 1, "notes_stored": 2})")},
        {"quotes stay valid JSON", QString(R"({"complexity":1,"complexity_reason":"r","name":"Bob \"B\" Co","parent_path":"~/Work",)" + folders + "}"), QString(R"({"status": "created", "project_id": "<ID>", "complexity": 1, "root": "~/Work/Bob \"B\" Co", "folders_created": 1, "template_folders": 0, "notes_stored": 1})")},
        {"grade as text, checked before the name", QString(R"({"complexity":"3","complexity_reason":"r",)" + folders + "}"), QString(R"({"error": "create_project: commit the complexity grade first — 'complexity' (1-5 per <complexity_discipline>) and 'complexity_reason' (one sentence naming what this project fundamentally is). Then the design."})")},
        {"grade 0.9", QString(R"({"complexity":0.9,"complexity_reason":"r","name":"A","parent_path":"~/Work",)" + folders + "}"), QString(R"({"error": "create_project: commit the complexity grade first — 'complexity' (1-5 per <complexity_discipline>) and 'complexity_reason' (one sentence naming what this project fundamentally is). Then the design."})")},
        {"blank name", QString(R"({"complexity":2,"complexity_reason":"r","name":"  ","parent_path":"~/Work",)" + folders + "}"), QString(R"({"error": "create_project: missing 'name'."})")},
        {"relative location", QString(R"({"complexity":2,"complexity_reason":"r","name":"A","parent_path":"Work",)" + folders + "}"), QString(R"({"error": "create_project: parent_path must be an existing absolute folder path. Use the location from the user's brief."})")},
        {"location is a file", QString(R"({"complexity":2,"complexity_reason":"r","name":"A","parent_path":"~/Work/file.txt",)" + folders + "}"), QString(R"({"error": "create_project: parent_path must be an existing absolute folder path. Use the location from the user's brief."})")},
        {"outside approved folders", QString(R"({"complexity":2,"complexity_reason":"r","name":"A","parent_path":"~/Elsewhere",)" + folders + "}"), QString(R"({"error": "Access denied. That location is outside approved folders."})")},
        {"folders not objects", QString(R"({"complexity":2,"complexity_reason":"r","name":"A","parent_path":"~/Work","folders":["a"]})"), QString(R"({"error": "create_project: 'folders' must be a non-empty array of {path, note}."})")},
        {"duplicate name", QString(R"({"complexity":2,"complexity_reason":"r","name":"Existing","parent_path":"~/Work",)" + folders + "}"), QString(R"({"error": "A project named 'Existing' already exists. Pick a different name or add rules to the existing one."})")},
        {"another case is another name", QString(R"({"complexity":2,"complexity_reason":"r","name":"existing","parent_path":"~/Work",)" + folders + "}"), QString(R"({"status": "created", "project_id": "<ID>", "complexity": 2, "root": "~/Work/existing", "folders_created": 1, "template_folders": 0, "notes_stored": 1})")},
        {"../, absolute, ~ and empty paths", QString(R"({"complexity":2,"complexity_reason":"r","name":"A","parent_path":"~/Work","folders":[{"path":"../up","note":"n"},{"path":"/abs","note":"n"},{"path":"~/h","note":"n"},{"path":"a..b","note":"n"},{"note":"n"},{"path":"x/../../y","note":"n"}]})"), QString(R"({"error": "create_project: invalid folder path(s): ../up, /abs, ~/h, a..b, (empty). Paths are RELATIVE to the project root — no leading /, no ~, no '..'. Re-send the full call."})")},
        {"missing note", QString(R"({"complexity":2,"complexity_reason":"r","name":"A","parent_path":"~/Work","folders":[{"path":"x/","note":" "}]})"), QString(R"({"error": "create_project: every folder needs a note. Missing on: x. Re-send the full call with a note on each folder."})")},
        {"nests in another project", QString(R"({"complexity":2,"complexity_reason":"r","name":"Inner","parent_path":"~/Work/Existing",)" + folders + "}"), QString(R"({"error": "That location would nest with the existing project 'Existing' — projects can never contain each other. Ask the user for a different location."})")},
    };
}

// The number in each row goes with limits that show up when the same rule is added repeatedly to
// one folder, and the answer is the one due after that many calls. A second keyword rule is
// refused, while pattern rules are accepted up to three and refused at the fourth. A second naming
// scheme is refused with its own message, but a second folder note succeeds because it replaces
// the first. The two answers that end in an asterisk leave the rest of the store's message open.
std::vector<AddRuleCase> addRuleCases()
{
    // Extension lists are cleaned entry by entry: "PDF" and ".Docx" are usable, "." and " " are
    // not, and the rule is accepted as long as something usable remains. A number in the list
    // refuses the whole rule, even beside a good "pdf". A naming pattern is judged without its
    // extension, so ".<ext>" has nothing left and fails, while "<date>_<vendor>.<FileFormat>"
    // passes. The id "nope" is refused for its form, whereas the well-formed unknown id gets as
    // far as the project lookup. Quotes in a folder name must come back escaped, as in the row
    // with Gone.
    return {
        {"extensions cleaned", QString(R"({"project_id":"<ID>","target_folder":" 2024/ ","rule_type":"extension","extensions":["PDF",".Docx","."," "]})"), 1, QString(R"({"status": "rule_added", "type": "extension", "folder": "2024"})")},
        {"no usable extension", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"extension","extensions":[".",""]})"), 1, QString(R"({"error": "add_rule: extension rules need 'extensions'."})")},
        {"number among extensions", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"extension","extensions":["pdf",1]})"), 1, QString(R"({"error": "add_rule: extension rules need 'extensions'."})")},
        {"bad id", QString(R"({"project_id":"nope","target_folder":"2024","rule_type":"keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: 'project_id' must be the id returned by create_project."})")},
        {"../ folder", QString(R"({"project_id":"<ID>","target_folder":"../2024","rule_type":"keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: 'target_folder' must be a folder path relative to the project root."})")},
        {"absolute folder", QString(R"({"project_id":"<ID>","target_folder":"/tmp","rule_type":"keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: 'target_folder' must be a folder path relative to the project root."})")},
        {"rule type in other case", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"Keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: rule_type must be one of extension, keyword, pattern, source, naming_scheme, folder_note."})")},
        {"unknown project", QString(R"({"project_id":"6F1C2E0A-1111-4222-8333-944455556666","target_folder":"2024","rule_type":"keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: no project with that id. Use the project_id from create_project's result."})")},
        {"folder not in the project", QString(R"({"project_id":"<ID>","target_folder":"Gone \"x\"","rule_type":"keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: 'Gone \"x\"' is not a folder of this project. Use a path from create_project exactly."})")},
        {"declared template folder", QString(R"({"project_id":"<ID>","target_folder":"Clients/{client}","rule_type":"keyword","keyword":"k","note":" n "})"), 1, QString(R"({"status": "rule_added", "type": "keyword", "folder": "Clients/{client}"})")},
        {"undeclared template folder", QString(R"({"project_id":"<ID>","target_folder":"Other/{x}","rule_type":"keyword","keyword":"k"})"), 1, QString(R"({"error": "add_rule: 'Other/{x}' is not a folder of this project. Use a path from create_project exactly."})")},
        {"second keyword rule: store limit", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"keyword","keyword":"k"})"), 2, QString(R"({"error": "Could not save that rule: *)")},
        {"third pattern rule allowed", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"pattern","pattern":"inv*"})"), 3, QString(R"({"status": "rule_added", "type": "pattern", "folder": "2024"})")},
        {"fourth pattern rule refused", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"pattern","pattern":"inv*"})"), 4, QString(R"({"error": "Could not save that rule: *)")},
        {"naming scheme", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"naming_scheme","naming_pattern":" <date>_<vendor>.<FileFormat> ","naming_description":"d"})"), 1, QString(R"({"status": "rule_added", "type": "naming_scheme", "folder": "2024"})")},
        {"second naming scheme", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"naming_scheme","naming_pattern":"<date>","naming_description":"d"})"), 2, QString(R"({"error": "'2024' already has a naming scheme — one per folder. Amend it in the Projects tab instead."})")},
        {"pattern of only an extension", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"naming_scheme","naming_pattern":".<ext>","naming_description":"d"})"), 1, QString(R"({"error": "add_rule: naming_scheme rules need 'naming_pattern' with <variable> tokens (no extension)."})")},
        {"scheme without description", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"naming_scheme","naming_pattern":"<date>"})"), 1, QString(R"({"error": "add_rule: naming_scheme rules need 'naming_description' — where each variable's value comes from."})")},
        {"blank folder note", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"folder_note","note":"  "})"), 1, QString(R"({"error": "add_rule: folder_note rules need 'note'."})")},
        {"folder note replaced", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"folder_note","note":"new"})"), 2, QString(R"({"status": "rule_added", "type": "folder_note", "folder": "2024"})")},
        {"source domains", QString(R"({"project_id":"<ID>","target_folder":"2024","rule_type":"source","source_domains":["","Bank.example"]})"), 1, QString(R"({"status": "rule_added", "type": "source", "folder": "2024"})")},
    };
}

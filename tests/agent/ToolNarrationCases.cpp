/*
 * Lists tool calls with the short status line and the bucket key expected for each. The bucket
 * usually joins the kind of action and the name that the label shows, as in mkdir:Tax, and drops
 * the name when none could be read. The inputs are JSON inside C++ strings, so \\t and \\n reach
 * the parser as JSON escapes and become a real tab and line break there.
 */
#include "ToolNarrationCases.h"

// Where two readings of a call are possible, the rows settle which one wins. A usable status beats
// the tool's own arguments, but a blank one counts as absent, so make_folder falls back to its
// name 2024. Both respond and a tool without a narration expect an empty label and an empty
// bucket.
std::vector<NarrationCase> narrationCases()
{
    // A move within one folder is told as a rename, any other by its target folder. A last part
    // with a dot is read as a file name, so ~/Archive/Vol.2 gives Archive. In searches
    // "*invoice*2023*.pdf" loses its wildcards and extension and becomes "invoice 2023", while "*"
    // leaves nothing and takes the fallback. Keywords skip the number 1 and strip "~/tax'" down to
    // tax.
    return {
        {"list_folder path", "list_folder", QString::fromUtf8("{\"path\": \"~/Documents/Invoices/\"}"), "Checking Invoices...", "list-folder:Invoices"},
        {"list_folder home", "list_folder", QString::fromUtf8("{\"path\": \"~\"}"), "Checking the shelf...", "list-folder:root"},
        {"list_folder root", "list_folder", QString::fromUtf8("{\"path\": \"/\"}"), "Checking the shelf...", "list-folder:root"},
        {"mkdir -p", "run_command", QString::fromUtf8("{\"command\": \"mkdir -p ~/Projects/Tax\"}"), "Making Tax...", "mkdir:Tax"},
        {"mkdir refused by the splitter", "run_command", QString::fromUtf8("{\"command\": \"mkdir -p ~/A && mv ~/x ~/A\"}"), "Making a new folder...", "mkdir"},
        {"rename in place", "run_command", QString::fromUtf8("{\"command\": \"mv ~/Downloads/a.pdf ~/Downloads/b.pdf\"}"), "Renaming to b.pdf...", "rename:b.pdf"},
        {"move into a folder", "run_command", QString::fromUtf8("{\"command\": \"mv ~/Downloads/a.pdf ~/Documents/Tax/\"}"), "Routing to Tax...", "mv:Tax"},
        {"move to a full path", "run_command", QString::fromUtf8("{\"command\": \"mv ~/Downloads/a.pdf ~/Documents/Tax/a.pdf\"}"), "Routing to Tax...", "mv:Tax"},
        {"batch", "run_command", QString::fromUtf8("{\"command\": \"mv ~/a.pdf ~/B && mv ~/c.pdf ~/B\"}"), "Filing the batch...", "mv-batch"},
        {"into its own folder", "run_command", QString::fromUtf8("{\"command\": \"mv ~/Docs/a.pdf ~/Docs/\"}"), "Renaming to Docs...", "rename:Docs"},
        {"folder with a dot", "run_command", QString::fromUtf8("{\"command\": \"mv ~/a.pdf ~/Archive/Vol.2\"}"), "Routing to Archive...", "mv:Archive"},
        {"cmd key, ls", "run_command", QString::fromUtf8("{\"cmd\": \"ls ~/Docs\"}"), "Checking the shelf...", "ls"},
        {"other command", "run_command", QString::fromUtf8("{\"command\": \"du -sh ~\"}"), "Handling the errand...", "bash-run"},
        {"find, phrase", "find_files", QString::fromUtf8("{\"pattern\": \"*invoice*2023*.pdf\"}"), "Chasing invoice 2023...", "glob:invoice 2023"},
        {"find, PDFs", "find_files", QString::fromUtf8("{\"pattern\": \"*.pdf\"}"), "Chasing PDFs...", "glob:PDFs"},
        {"find, category from the whole pattern", "find_files_or_folders", QString::fromUtf8("{\"pattern\": \"Invoices/*\"}"), "Chasing invoices...", "glob:invoices"},
        {"find, IMG phrase first", "find_files", QString::fromUtf8("{\"pattern\": \"IMG_*\"}"), "Chasing IMG...", "glob:IMG"},
        {"find, nothing", "find_files", QString::fromUtf8("{\"pattern\": \"*\"}"), "Widening the hunt...", "glob-fallback"},
        {"move_file", "move_file", QString::fromUtf8("{\"destination\": \"~/Documents/Receipts\"}"), "Routing to Receipts...", "mv:Receipts"},
        {"move_file, relative", "move_file", QString::fromUtf8("{\"destination\": \"Documents/Receipts\"}"), "Putting it away...", "mv-fallback"},
        {"move_file, none", "move_file", QString::fromUtf8("{}"), "Putting it away...", "mv-fallback"},
        {"search keywords", "search_content", QString::fromUtf8("{\"keywords\": [1, \"~/tax'\"]}"), "Digging through your files for tax...", "search:tax"},
        {"status wins", "read_file", QString::fromUtf8("{\"status\": \"  Reading   the\\tlease\\nsecond line\"}"), "Reading the lease", "narrated:Reading the lease"},
        {"blank status", "make_folder", QString::fromUtf8("{\"status\": \"   \", \"name\": \"2024\"}"), "Making 2024...", "mkdir:2024"},
        {"respond", "respond", QString::fromUtf8("{}"), "", ""},
        {"unknown tool", "create_project", QString::fromUtf8("{}"), "", ""},
    };
}

/*
 * Carries out a one-line mkdir or mdls command without a shell, and answers with text whether it
 * worked or was refused. A command is expanded, checked character by character, split into words,
 * held to the few options known for its program, and has its paths resolved against the approved
 * folders before anything is made. makeFolder joins that route at the path step, so both entries
 * share the same path rules. Expansion has to come first because it replaces characters that the
 * check would refuse. The timeout and programs that tests set are kept between calls under one
 * lock.
 */
#include "ToolExecutor.h"

#include "ChildProcess.h"
#include "FileMetadataReader.h"
#include "ToolJson.h"

#include "core/FileName.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "files/FolderMaker.h"
#include "model/GraphemeText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::ToolExecutor {

namespace {

// The ASCII characters a command may hold. Leaving out $, ;, |, &, <, > and the backtick refuses
// shell syntax, and leaving out tab and newline makes the space the sole ASCII separator. #, * and
// the backslash are judged by what follows them in forbiddenCommandScalar.
const QString kAllowed = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-~ =\"',:()");
// Held in lower case because the requested name is lowered before the lookup.
const QStringList kForbiddenMdlsAttributes = {QStringLiteral("kmditemtextcontent"), QStringLiteral("kmditemlyrics"),
                                              QStringLiteral("kmditemheadline"), QStringLiteral("kmditemdescription"),
                                              QStringLiteral("kmditeminformation")};
constexpr qsizetype kOutputCharacters = 50000;
constexpr qsizetype kErrorCharacters = 5000;

struct Program {
    QString path;
    QStringList leadingArgs;
};

// Guards the two overrides below. The readers copy a value out and release the lock, so it is not
// held while a child runs.
std::mutex g_testLock;
std::optional<std::chrono::milliseconds> g_timeout;
QHash<QString, Program> g_programs;

std::chrono::milliseconds commandTimeout()
{
    std::lock_guard lock(g_testLock);
    return g_timeout.value_or(std::chrono::milliseconds(30000));
}

// A program a test stands in for mkdir, to drive the child handling; mkdir
// itself runs in process.
std::optional<Program> standInProgram()
{
    std::lock_guard lock(g_testLock);
    if (auto it = g_programs.constFind(QStringLiteral("mkdir")); it != g_programs.constEnd())
        return *it;
    return std::nullopt;
}

void blocked(const QString &what)
{
    Log::info(QStringLiteral("ToolExecutor"), QStringLiteral("BLOCKED ") + what);
}

QString literal(const QString &message)
{
    return ToolJson::literalError(message);
}

// "~" and "~user" at the start, as the system's own tilde expansion reads them.
std::optional<QString> expandTilde(const QString &path, const QString &home)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    // For "~bob/x" the slash is at 4, so user is "bob" and rest is "/x"; a lone "~" gives an empty
    // user and so the caller's home.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return home + rest;
    struct passwd pw {};
    struct passwd *found = nullptr;
    char buffer[4096];
    const QByteArray name = user.toLocal8Bit();
    // getpwnam_r returns 0 with a null result for an unknown user, hence both tests. pw_dir points
    // into buffer, so it is copied out before the return.
    if (::getpwnam_r(name.constData(), &pw, buffer, sizeof buffer, &found) != 0 || !found || !pw.pw_dir)
        return std::nullopt;
    return QFile::decodeName(pw.pw_dir) + rest;
}

// lstat does not follow a final link, so a dangling link counts as existing and its name as taken.
// A path that cannot be examined counts as missing.
bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Turns a program's bytes into answer text: decoded first so the cut falls between characters
// rather than bytes, then with the home folder shortened to ~. An empty home is skipped because
// replacing an empty string would insert ~ throughout the text.
QString capped(const QByteArray &bytes, bool truncated, qsizetype characters, const QString &home)
{
    QString text = ToolJson::decodeUtf8(bytes, truncated);
    if (text.size() > characters)
        text = GraphemeText::prefix(text, characters);
    if (!home.isEmpty())
        text.replace(home, QStringLiteral("~"));
    return text;
}

// The mdls argument rules; an error text, or nothing when they pass.
std::optional<QString> checkMdlsArguments(const QStringList &args, QStringList &attributes)
{
    const QString bare = QStringLiteral(
        "mdls requires explicit -name <attribute> scoping in Quimo. Use e.g. mdls -name kMDItemWhereFroms <path>, or "
        "get_metadata for structured output.");
    const auto terminator = [] {
        blocked(QStringLiteral("mdls -- (option terminator)"));
        return literal(QStringLiteral(
            "mdls cannot use -- (option terminator). Pass mdls -name <attribute> <path> in standard order."));
    };
    const auto unsupported = [](const QString &arg) {
        blocked(QStringLiteral("mdls unsupported option ") + arg);
        return literal(QStringLiteral("mdls only supports -name <attribute> in run_command. Got unexpected option: ")
                       + arg + QStringLiteral(". Use get_metadata for structured output."));
    };
    if (args.isEmpty()) {
        blocked(QStringLiteral("bare mdls (no -name)"));
        return literal(bare);
    }
    qsizetype i = 0;
    // Takes leading -name pairs until the first other word, so i ends at the first path. For -name
    // kMDItemFSSize /r/a.pdf, i goes from 0 to 2 and one attribute is kept.
    while (i < args.size()) {
        if (args[i] == QLatin1String("--"))
            return terminator();
        if (args[i] != QLatin1String("-name"))
            break;
        if (i + 1 >= args.size())
            return literal(QStringLiteral("mdls -name must be followed by an attribute name."));
        const QString attribute = args[i + 1].toLower();
        if (kForbiddenMdlsAttributes.contains(attribute)) {
            blocked(QStringLiteral("mdls -name kMDItemTextContent"));
            return literal(QStringLiteral(
                "mdls cannot return Spotlight content-preview attributes (kMDItemTextContent). Use mdls -name with "
                "metadata attributes only (e.g., kMDItemWhereFroms, kMDItemContentType, kMDItemFSSize), or use "
                "get_metadata."));
        }
        for (const QChar c : attribute) {
            if (!c.isLetterOrNumber() && !c.isMark()) {
                blocked(QStringLiteral("mdls -name with non-alphanumeric attribute"));
                return literal(
                    QStringLiteral("mdls -name attribute must be alphanumeric (e.g., kMDItemWhereFroms). Got: ")
                    + attribute);
            }
        }
        attributes << args[i + 1];
        i += 2;
    }
    // A -- or -name at this position was already dealt with by the loop, so this is some other
    // option, such as -raw before a path.
    if (i < args.size() && args[i].startsWith(QLatin1Char('-')))
        return unsupported(args[i]);
    // Options after the first path are refused too, so the caller can treat each word that is left
    // as a path.
    for (qsizetype j = i; j < args.size(); ++j) {
        if (args[j] == QLatin1String("--"))
            return terminator();
        if (args[j] == QLatin1String("-name"))
            return literal(
                QStringLiteral("mdls -name must precede paths. Standard form: mdls -name <attribute> <path>."));
        if (args[j].startsWith(QLatin1Char('-')))
            return unsupported(args[j]);
    }
    if (attributes.isEmpty()) {
        blocked(QStringLiteral("bare mdls (no -name)"));
        return literal(bare);
    }
    return std::nullopt;
}

// The metadata tool's answer, made in process from our own reader.
QString answerMdls(const QStringList &attributes, const QStringList &paths, const QString &home, const QStringList &roots)
{
    const QStringList known = FileMetadataReader::baseAttributes() + FileMetadataReader::contentAttributes();
    QStringList names;
    // Gives a known attribute the reader's own spelling, so that a request in other letter case
    // still matches; an unknown one is passed on as typed.
    for (const QString &a : attributes) {
        QString name = a;
        for (const QString &k : known)
            if (k.compare(a, Qt::CaseInsensitive) == 0)
                name = k;
        names << name;
    }
    if (paths.isEmpty())
        return QStringLiteral("Usage: mdls -name <attribute> [-name <attribute> ...] <path> ...");
    // Errors are collected apart and shown just when no path gave any text, so one unreadable path
    // does not hide the others' answers.
    QString out, err;
    for (const QString &path : paths) {
        // Read where the gate finds it now, through what it holds.
        const auto checked = CheckedPath::allowed(path, roots);
        const auto text = checked ? FileMetadataReader::attributeText(*checked, names) : std::nullopt;
        if (!text) {
            err += path + QStringLiteral(": could not find ") + path + QStringLiteral(".\n");
            continue;
        }
        out += *text;
    }
    if (!home.isEmpty()) {
        out.replace(home, QStringLiteral("~"));
        err.replace(home, QStringLiteral("~"));
    }
    if (!GraphemeText::trimmed(out).isEmpty())
        return GraphemeText::prefix(out, kOutputCharacters);
    if (!GraphemeText::trimmed(err).isEmpty())
        return GraphemeText::prefix(err, kErrorCharacters);
    return QStringLiteral("(no output)");
}


// Every path resolved once, to the absolute canonical form that is checked
// and then used; the refusal the service reads when one fails.
std::expected<QStringList, QString> resolvePaths(const QStringList &pathArgs, const QString &home,
                                                 const QString &workDir, const QStringList &roots)
{
    QStringList resolvedPaths;
    for (const QString &arg : pathArgs) {
        const auto tilde = expandTilde(arg, home);
        QString path = tilde.value_or(arg);
        // Must come before canonicalize and cleanPath, since cleanPath folds /r/a/../b into /r/b
        // and the .. would no longer be seen.
        if (CanonicalPath::hasDotDotComponent(path)) {
            blocked(QStringLiteral("path with .. component"));
            return std::unexpected(literal(QStringLiteral(
                "Paths containing .. are not allowed in run_command. Use absolute paths from approved folders. (Audit "
                "Stage 13d — symlink/.. interaction is unsafe in tool argv.)")));
        }
        // A relative path names a place below the working folder; it is
        // made absolute here so that the checked path is the one used.
        if (tilde && !QDir::isAbsolutePath(path))
            path = workDir + QLatin1Char('/') + path;
        // A path that cannot be canonicalised falls back to its tidied text, and the policy then
        // judges that. An unknown ~user keeps the argument as typed and is refused below without
        // asking the policy.
        const QString resolved = tilde ? CanonicalPath::canonicalize(path).value_or(QDir::cleanPath(path)) : arg;
        if (!tilde || !FileAccessPolicy::allows(resolved, roots)) {
            // One refused path ends the whole command, so no folder is made for the paths before
            // it.
            blocked(QStringLiteral("path outside approved folders"));
            QString shown = resolved;
            shown.replace(home, QStringLiteral("~"));
            return std::unexpected(
                literal(QStringLiteral("Access denied. '") + shown +
                        QStringLiteral("' is outside approved folders. Only use paths from the folder tree above.")));
        }
        resolvedPaths << resolved;
    }
    return resolvedPaths;
}

// What mkdir(1) would print and exit with, done here: each folder is made
// through held descriptors below its approved root, so a folder swapped for
// a link after the check cannot send it elsewhere.
ChildProcess::Result makeFoldersInProcess(const QStringList &paths, bool withParents, const QStringList &roots)
{
    ChildProcess::Result result;
    result.started = true;
    result.exitStatus = 0;
    for (const QString &path : paths) {
        // Each level this makes takes its name from the command: one that
        // may not be a folder name is refused with its reason, the others made.
        std::optional<QString> refused;
        // For /r/a/b with /r present this tests b, then a, and stops at /r, as names already on
        // disk are not the command's doing. The size test ends the climb at /.
        for (QString level = path; !refused && level.size() > 1 && !exists(level); level = QFileInfo(level).path())
            refused = FileName::refusal(QFileInfo(level).fileName());
        if (refused) {
            result.exitStatus = 1;
            // Passing both values in one arg call keeps a %2 inside the path from being taken for
            // a placeholder.
            result.err += QStringLiteral("mkdir: cannot create directory '%1': %2\n").arg(path, *refused).toUtf8();
            continue;
        }
        const auto made = FolderMaker::make(path, roots, withParents);
        if (made)
            continue;
        result.exitStatus = 1;
        result.err += QStringLiteral("mkdir: cannot create directory '%1': %2\n")
                          .arg(path, QString::fromLocal8Bit(std::strerror(made.error().code)))
                          .toUtf8();
    }
    return result;
}

// mkdir of checked, resolved paths, answered as the command tool answers.
QString runMkdir(const QStringList &resolvedPaths, bool withParents, bool exclusiveReceipt, const QString &home,
                 const QString &workDir)
{
    // Lists each path and its missing parents while they are still missing; once the folders are
    // made, exists would be true and nothing would be listed. With /r present, /r/a/b gives /r/a/b
    // and /r/a. A missing parent shared by two paths is listed twice, so it is expected and
    // forgotten the same number of times.
    QStringList ownWrites;
    for (const QString &resolved : resolvedPaths) {
        QString p = resolved;
        while (!p.isEmpty() && p != QLatin1String("/") && !exists(p)) {
            ownWrites << p;
            p = QFileInfo(p).path();
        }
    }
    // Announced before any folder is made, so the expectation is in place when the change happens;
    // forgetAll takes it back when the command fails.
    for (const QString &p : ownWrites)
        SelfWrites::expect(p);
    const auto forgetAll = [&] {
        for (const QString &p : ownWrites)
            SelfWrites::forget(p);
    };

    ChildProcess::Result result;
    if (const auto standIn = standInProgram()) {
        ChildProcess::Options run;
        run.program = standIn->path;
        run.arguments = standIn->leadingArgs + (withParents ? QStringList{QStringLiteral("-p")} : QStringList())
                        + resolvedPaths;
        run.workingDirectory = workDir;
        // The same folder that $HOME stands for in expandCommandPaths: the first approved one, or
        // home when there is none.
        run.home = workDir;
        run.timeout = commandTimeout();
        // Bytes, not characters: UTF-8 takes up to 4 bytes for a code point, so 200,004 bytes hold
        // at least 50,001 of them, enough to pass the limit that capped applies.
        run.stdoutCap = kOutputCharacters * 4 + 4;
        run.stderrCap = kErrorCharacters * 4 + 4;
        result = ChildProcess::run(run);
    } else {
        result = makeFoldersInProcess(resolvedPaths, withParents, loadApprovedExpandedPaths());
    }
    if (!result.started) {
        forgetAll();
        return literal(QStringLiteral("Bash failed: ") + result.launchError);
    }
    if (result.timedOut) {
        forgetAll();
        return literal(QStringLiteral("command timed out after 30s"));
    }
    if (result.exitStatus != 0)
        forgetAll();
    const QString out = capped(result.out, result.outTruncated, kOutputCharacters, home);
    const QString err = capped(result.err, result.errTruncated, kErrorCharacters, home);
    const bool outEmpty = GraphemeText::trimmed(out).isEmpty();
    const bool errEmpty = GraphemeText::trimmed(err).isEmpty();
    // The sentinel is for a silent success without -p. mkdir -p also succeeds on a folder that
    // already exists, so its success cannot tell the caller that the folder is new.
    if (exclusiveReceipt && !withParents && result.exitStatus == 0 && outEmpty && errEmpty)
        return mkdirSuccessSentinel();
    if (!outEmpty)
        return out;
    if (!errEmpty)
        return err;
    // A failure that says nothing must not read as the silent success of mkdir.
    if (result.exitStatus != 0)
        return literal(QStringLiteral("mkdir failed with exit status %1").arg(result.exitStatus));
    return QStringLiteral("(no output)");
}

} // namespace

void setCommandTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout)
{
    std::lock_guard lock(g_testLock);
    g_timeout = timeout;
}

// An empty program removes the override. Of the words set here, standInProgram looks up just
// mkdir.
void setCommandProgramForTesting(const QString &word, const QString &program, const QStringList &leadingArgs)
{
    std::lock_guard lock(g_testLock);
    if (program.isEmpty())
        g_programs.remove(word);
    else
        g_programs.insert(word, Program{program, leadingArgs});
}

// Rewrites home shorthand in the raw text, before the split into words. ~ becomes the user's home,
// while $HOME and ${HOME} become the working folder: with home /home/u and workDir /home/u/Docs,
// "mkdir $HOME/a" names /home/u/Docs/a. It must run before forbiddenCommandScalar, which refuses $
// and braces.
QString expandCommandPaths(const QString &command, const QString &home, const QString &workDir)
{
    QString text = command;
    text.replace(QStringLiteral("~/"), home + QLatin1Char('/'));
    text.replace(QStringLiteral(" ~ "), QLatin1Char(' ') + home + QLatin1Char(' '));
    if (text.endsWith(QLatin1String(" ~"))) {
        text.chop(1);
        text += home;
    }
    text.replace(QStringLiteral("${HOME}"), workDir);
    text.replace(QStringLiteral("$HOME"), workDir);
    return text;
}

// Works on whole code points, so an emoji outside the 16-bit range is judged as one character.
// ASCII must be in the allowed list, apart from the cases below, while anything beyond it passes
// unless it is a control character or a line or paragraph separator.
std::optional<char32_t> forbiddenCommandScalar(const QString &text)
{
    const QList<uint> scalars = text.toUcs4();
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        const auto at = [&](qsizetype j) -> char32_t { return j < scalars.size() ? scalars[j] : 0; };
        if (c == U'#' || c == U'*') {
            // # and * pass just as the base of a keycap emoji: followed by U+20E3, or by U+FE0F
            // and then U+20E3.
            if (at(i + 1) == 0x20E3 || (at(i + 1) == 0xFE0F && at(i + 2) == 0x20E3))
                continue;
            return c;
        }
        // A backslash may only escape a space; tokenizeForArgv relies on this and handles no other
        // escape.
        if (c == U'\\') {
            if (at(i + 1) == U' ')
                continue;
            return c;
        }
        if (c <= 0x7F) {
            if (!kAllowed.contains(QChar(char16_t(c))))
                return c;
            continue;
        }
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Separator_Line || category == QChar::Separator_Paragraph
            || category == QChar::Other_Control)
            return c;
    }
    return std::nullopt;
}

// Splits on spaces, with quotes or a backslash keeping a space inside a word; nothing is returned
// for a forbidden character or an unclosed quote. Quoted and bare parts that touch are joined:
// mkdir "a b"/c gives the two words mkdir and a b/c.
std::optional<QStringList> tokenizeForArgv(const QString &text)
{
    if (forbiddenCommandScalar(text))
        return std::nullopt;
    const QList<uint> scalars = text.toUcs4();
    QStringList words;
    QString word;
    // Tells a word that has begun from no word at all, so "" yields an empty word while a run of
    // spaces yields none.
    bool started = false;
    char32_t quote = 0;
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        // Comes before the quote test, so an escaped space loses its backslash inside quotes as
        // well.
        if (c == U'\\' && i + 1 < scalars.size() && scalars[i + 1] == U' ') {
            word += QLatin1Char(' ');
            started = true;
            ++i;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += QString::fromUcs4(&c, 1);
            continue;
        }
        if (c == U'"' || c == U'\'') {
            quote = c;
            started = true;
        } else if (c == U' ') {
            if (started)
                words << word;
            word.clear();
            started = false;
        } else {
            word += QString::fromUcs4(&c, 1);
            started = true;
        }
    }
    if (quote)
        return std::nullopt;
    if (started)
        words << word;
    return words;
}

QString executeRunCommand(const json &input, bool exclusiveMkdirReceipt)
{
    QString command;
    if (auto c = ToolJson::string(input, "command"))
        command = *c;
    else if (auto c2 = ToolJson::string(input, "cmd"))
        command = *c2;
    if (command.isEmpty())
        return literal(QStringLiteral("no command provided"));

    const QString home = AppPaths::home();
    const QStringList roots = loadApprovedExpandedPaths();
    // Relative paths and $HOME start from the first approved folder, or from home when none is
    // approved.
    const QString workDir = roots.isEmpty() ? home : roots.first();
    const QString expanded = expandCommandPaths(command, home, workDir);

    if (const auto bad = forbiddenCommandScalar(expanded)) {
        blocked(QStringLiteral("run_command — forbidden character U+%1")
                    .arg(QString::number(quint32(*bad), 16).toUpper(), 4, QLatin1Char('0')));
        return literal(QStringLiteral("Character not allowed in run_command. Unicode filenames, including emoji, are "
                                      "supported; control characters and shell metacharacters are not."));
    }
    const auto words = tokenizeForArgv(expanded);
    if (!words)
        return literal(QStringLiteral("Could not parse run_command input as argv. Use simple `cmd arg1 arg2` form "
                                      "with optional quoted paths."));
    if (words->isEmpty())
        return literal(QStringLiteral("empty command"));
    const QString word = words->first();
    if (word == QLatin1String("mv"))
        return QStringLiteral("{\"error\":\"Moves require the durable operation runner. Use move_file.\"}");
    const bool isMkdir = word == QLatin1String("mkdir");
    const bool isMdls = word == QLatin1String("mdls");
    if (!isMkdir && !isMdls) {
        blocked(QStringLiteral("non-allowlisted command: ") + word);
        return literal(QStringLiteral(
            "Only mv, mkdir, and mdls are allowed in run_command. Use move_file for file moves, make_folder for new "
            "folders, list_folder for directory inspection, find_files_or_folders for search, get_metadata for "
            "structured file metadata."));
    }
    const QStringList args = words->mid(1);

    QStringList attributes;
    QStringList pathArgs;
    QStringList options;
    if (isMdls) {
        if (auto refusal = checkMdlsArguments(args, attributes))
            return *refusal;
        // checkMdlsArguments has made sure that each -name has a value, so stepping over it stays
        // in range and the attribute is not taken for a path.
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("-name")) {
                ++i;
                continue;
            }
            if (!args[i].startsWith(QLatin1Char('-')))
                pathArgs << args[i];
        }
    } else {
        // -p may stand before, between or after the paths, and repeating it changes nothing.
        for (const QString &arg : args) {
            if (!arg.startsWith(QLatin1Char('-'))) {
                pathArgs << arg;
                continue;
            }
            // Only the one option whose meaning is known; a mode or any other
            // option could give the folder rights or a shape not checked here.
            if (arg != QLatin1String("-p")) {
                blocked(QStringLiteral("mkdir unsupported option ") + arg);
                return literal(QStringLiteral("mkdir only supports -p in run_command. Got unexpected option: ") + arg
                               + QStringLiteral(". Use make_folder for new folders."));
            }
            if (!options.contains(arg))
                options << arg;
        }
    }

    const auto resolvedPaths = resolvePaths(pathArgs, home, workDir, roots);
    if (!resolvedPaths)
        return resolvedPaths.error();
    if (isMdls)
        return answerMdls(attributes, *resolvedPaths, home, roots);
    return runMkdir(*resolvedPaths, options.contains(QStringLiteral("-p")), exclusiveMkdirReceipt, home, workDir);
}

// Takes the path as one argument that is not split into words, so spaces need no quoting; a
// leading ~ is still expanded by resolvePaths.
QString makeFolder(const QString &path, bool withParents, bool exclusiveReceipt)
{
    const QString home = AppPaths::home();
    const QStringList roots = loadApprovedExpandedPaths();
    const QString workDir = roots.isEmpty() ? home : roots.first();
    const auto resolved = resolvePaths({path}, home, workDir, roots);
    if (!resolved)
        return resolved.error();
    return runMkdir(*resolved, withParents, exclusiveReceipt, home, workDir);
}

} // namespace quimo::ToolExecutor

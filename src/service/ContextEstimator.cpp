/*
 * Estimates how many tokens the folder tree, projects, rules, memories and persona take up, and
 * counts the subfolders of the given folders. recalculate runs the scan set by setFolderScan
 * through runOnWorker, then derives the figures from its lines and the arguments, at four
 * characters to a token. Each result goes through publish, which signals only real changes. A
 * generation counter lets the latest of several overlapping recalculations win.
 */
#include "ContextEstimator.h"

#include "core/AppPaths.h"
#include "core/Async.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace quimo {

namespace {

// Spaces and tabs only: line breaks count as content here.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Stores the value before emitting, so a directly connected slot already reads the new one; an
// equal value emits nothing.
template <typename T, typename Signal>
void publish(ContextEstimator *self, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(self->*signal)();
}

} // namespace

ContextEstimator::ContextEstimator(QObject *parent) : QObject(parent) {}

void ContextEstimator::setFolderScan(FolderScan scan)
{
    // A running recalculation keeps the copy it took at its start; a new scan takes effect from
    // the next one.
    m_scan = std::move(scan);
}

// Counts what a reader sees as characters, not UTF-16 units: a letter followed by a combining
// accent is one. The finder starts at 0 and reports each later boundary, including the end of the
// text, so "ab" gives 2.
int ContextEstimator::characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// True when the line names the folder or something below it, with the path written in full, with
// "~" or as given. For home "/home/u" and path "/home/u/Docs", "~/Docs" and "~/Docs/a" match,
// while "~/Docs2" does not, because the prefix ends in a slash.
bool ContextEstimator::lineMatches(const QString &line, const QString &path, const QString &home)
{
    const QString expanded = AppPaths::expandTilde(path);
    QString abbreviated = expanded;
    if (!home.isEmpty())
        abbreviated.replace(home, QStringLiteral("~"));
    for (const QString &form : {abbreviated, expanded, path}) {
        if (line == form)
            return true;
        const QString prefix = form.endsWith(u'/') ? form : form + u'/';
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

QVariantMap ContextEstimator::subfolderCountsMap() const
{
    QVariantMap map;
    for (auto it = m_subfolderCounts.cbegin(); it != m_subfolderCounts.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The arguments are taken by value because they must live in the coroutine across the scan;
// references could dangle by the time it resumes.
QCoro::Task<void> ContextEstimator::recalculate(QStringList approvedFolders,
                                                QStringList inboxPaths,
                                                QString userName,
                                                QString aboutText,
                                                QList<Project> projects,
                                                int memoryCount)
{
    const quint64 generation = ++m_generation;
    // The estimator may be destroyed during the scan, so this pointer is tested before any member
    // is read again.
    QPointer<ContextEstimator> self(this);

    // The scan captures nothing of the estimator.
    // (Kept in a named task: GCC 12 destroys non-trivial temporaries of a
    // co_await full-expression twice.)
    auto scanTask = runOnWorker([scan = m_scan]() -> QStringList { return scan ? scan() : QStringList(); });
    const QStringList lines = co_await std::move(scanTask);

    // A newer recalculation started while this one scanned: its figures win.
    if (!self || generation != m_generation)
        co_return;

    const QString home = AppPaths::home();
    QMap<QString, int> counts;
    const auto countBelow = [&](const QString &path) {
        int matching = 0;
        for (const QString &line : lines)
            if (lineMatches(line, path, home))
                ++matching;
        // The folder's own line matches as well and is taken off: "~/Docs", "~/Docs/a" and
        // "~/Docs/a/b" give 2 for "~/Docs". Without any match the result stays 0, not -1.
        return std::max(matching - 1, 0);
    };
    for (const QString &path : approvedFolders)
        counts.insert(path, countBelow(path));
    for (const QString &path : inboxPaths)
        if (!counts.contains(path))
            counts.insert(path, countBelow(path));

    int personaCharacters = 0;
    // Trimming only decides whether the text is blank; the untrimmed text is what gets counted.
    if (!trimSpacesAndTabs(userName).isEmpty())
        personaCharacters += characterCount(QStringLiteral("USER: ") + userName + u'\n');
    if (!trimSpacesAndTabs(aboutText).isEmpty())
        personaCharacters += characterCount(QStringLiteral("ABOUT: ") + aboutText + u'\n');

    const int treeCharacters = characterCount(lines.join(u'\n'));

    int projectCharacters = 0;
    int rules = 0;
    for (const Project &project : projects) {
        projectCharacters += characterCount(project.name) + 5 + characterCount(project.rootPath);
        if (!project.projectNotes.isEmpty())
            projectCharacters += characterCount(project.projectNotes) + 4;
        rules += project.ruleCount;
    }

    const int treeTokens = treeCharacters / 4;
    const int projectTokensValue = projectCharacters / 4;
    // Each rule is taken as 40 characters (10 tokens) and each memory as 60 (15 tokens), whatever
    // their real length.
    const int ruleTokensValue = rules * 40 / 4;
    const int memoryTokensValue = memoryCount * 60 / 4;
    const int personaTokensValue = personaCharacters / 4 + 700;
    // Adds the parts after each was rounded down. With 400 tree, 40 project and 10 persona
    // characters, 3 rules and 2 memories: 100 + 10 + 30 + 30 + 702 + 680 = 1552.
    const int estimate = treeTokens + projectTokensValue + ruleTokensValue + memoryTokensValue + personaTokensValue + 680;
    int subfolders = 0;
    for (const int count : std::as_const(counts))
        subfolders += count;

    // All figures are ready before the first signal, but the fields change one by one: a slot run
    // by an early signal still reads old values in those published after it.
    publish(this, m_folderTreeTokens, treeTokens, &ContextEstimator::folderTreeTokensChanged);
    publish(this, m_projectTokens, projectTokensValue, &ContextEstimator::projectTokensChanged);
    publish(this, m_ruleTokens, ruleTokensValue, &ContextEstimator::ruleTokensChanged);
    publish(this, m_memoryTokens, memoryTokensValue, &ContextEstimator::memoryTokensChanged);
    publish(this, m_personaTokens, personaTokensValue, &ContextEstimator::personaTokensChanged);
    publish(this, m_totalSubfolders, subfolders, &ContextEstimator::totalSubfoldersChanged);
    publish(this, m_projectCount, int(projects.size()), &ContextEstimator::projectCountChanged);
    publish(this, m_ruleCount, rules, &ContextEstimator::ruleCountChanged);
    publish(this, m_memoryCount, memoryCount, &ContextEstimator::memoryCountChanged);
    publish(this, m_estimatedTokens, estimate, &ContextEstimator::estimatedTokensChanged);
    publish(this, m_subfolderCounts, counts, &ContextEstimator::subfolderCountsChanged);
    publish(this, m_cachedPaths, lines, &ContextEstimator::cachedPathsChanged);
}

} // namespace quimo

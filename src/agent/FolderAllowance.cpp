#include "FolderAllowance.h"

#include "SortPreflight.h"

#include "core/AppPaths.h"
#include "files/CanonicalPath.h"
#include "tools/ToolExecutor.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quimo::agent {

int FolderAllowance::left(int round) const
{
    return std::max(0, std::min(kPerRound - m_byRound.value(round), kPerRun - m_made));
}

void FolderAllowance::spend(int round, int count)
{
    m_made += count;
    m_byRound[round] += count;
}

int FolderAllowance::leftInRun() const
{
    return std::max(0, kPerRun - m_made);
}

QString folderLimitReached(const FolderAllowance &folders, int round, int asked)
{
    // The service calls a round of tool calls a turn, and the whole sort or
    // chat message a request: the answer names the limit that stopped this
    // call, so that a turn's refusal does not read as the end of folders.
    const int left = folders.left(round);
    const int inRun = folders.leftInRun();
    const bool turnLimit = left < inRun;
    const QString rest = QStringLiteral("file the remaining files into folders that exist, or leave them in place and call "
                                        "respond with what was done.");
    QString message;
    if (asked > 0 && left > 0)
        message = QStringLiteral("Folder refused: this command would make %1 new folders, more than this %2 may still make "
                                 "(%3 left). Nothing was made. Make fewer folders at once, %4")
                      .arg(asked)
                      .arg(turnLimit ? QStringLiteral("turn") : QStringLiteral("request"))
                      .arg(left)
                      .arg(rest);
    else if (turnLimit)
        message = QStringLiteral("Folder refused: this turn has made as many new folders as one turn may (%1); this request "
                                 "may still make %2 more in later turns. Nothing was made. Make the folders still needed in "
                                 "the next turn, %3")
                      .arg(FolderAllowance::kPerRound)
                      .arg(inRun)
                      .arg(rest);
    else
        message = QStringLiteral("Folder refused: this request has made as many new folders as one request may (%1). Nothing "
                                 "was made. File the remaining files into folders that exist, or leave them in place and "
                                 "call respond with what was done.")
                      .arg(FolderAllowance::kPerRun);
    return fromStd(json{{"error", toStd(message)}}.dump());
}

QString projectLayoutTooLarge(int asked, int left)
{
    const QString message =
        QStringLiteral("Project refused: this layout would make %1 folders (the project's own folder and every parent counted), "
                       "and this request may make at most %2 more. Nothing was made. Re-send the full call with fewer folders: keep "
                       "the main ones, merge or drop the rest, and use a template folder such as Clients/{client} for folders made "
                       "again and again.")
            .arg(asked)
            .arg(std::max(0, left));
    return fromStd(json{{"error", toStd(message)}}.dump());
}

MkdirTargets mkdirTargets(const json &input, const CommandReader &reader)
{
    const QString home = AppPaths::home();
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    const QString workDir = roots.isEmpty() ? home : roots.first();
    const auto words = reader.tokenizeForArgv(reader.expandCommandPaths(SortPreflight::commandOf(input), home, workDir));
    MkdirTargets targets;
    if (!words || words->isEmpty() || words->first() != QLatin1String("mkdir"))
        return targets;
    for (const QString &word : words->mid(1)) {
        if (word.startsWith(QLatin1Char('-')))
            continue;
        QString path = AppPaths::expandTilde(word);
        if (!QDir::isAbsolutePath(path))
            path = workDir + QLatin1Char('/') + path;
        path = CanonicalPath::canonicalize(path).value_or(QDir::cleanPath(path));
        targets.named << path;
        QStringList chain;
        for (QString p = path; p.size() > 1 && !QFileInfo::exists(p); p = QFileInfo(p).path())
            chain.prepend(p);
        for (const QString &p : chain)
            if (!targets.missing.contains(p))
                targets.missing << p;
    }
    return targets;
}

} // namespace quimo::agent

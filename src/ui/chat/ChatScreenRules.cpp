#include "ChatScreenRules.h"

#include <QRandomGenerator>

namespace quimo::chatui::ChatScreenRules {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString greeting(const QString &userName)
{
    const QString trimmed = userName.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Hello.");
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    return QStringLiteral("Hello, ") + (words.isEmpty() ? trimmed : words.first()) + u'.';
}

QStringList greetingQuips(int inboxFileCount)
{
    QStringList quips{QStringLiteral("What are we tidying today?"), QStringLiteral("Ask me to find, move or sort anything."),
                      QStringLiteral("Looking for a file? Describe it."), QStringLiteral("Something on your mind?"),
                      QStringLiteral("Point me at a folder and I'll sort it out.")};
    if (inboxFileCount >= 3)
        quips << QStringLiteral("Your inbox has %1 files waiting.").arg(inboxFileCount)
              << QStringLiteral("Want me to clear out the inbox?");
    return quips;
}

QString greetingQuip(int inboxFileCount)
{
    const QStringList quips = greetingQuips(inboxFileCount);
    if (quips.isEmpty())
        return QStringLiteral("Something on your mind?");
    return quips.at(QRandomGenerator::global()->bounded(int(quips.size())));
}

QString relativeAge(const QDateTime &date, const QDateTime &now)
{
    const double elapsed = double(date.msecsTo(now)) / 1000.0;
    if (elapsed < 90)
        return QStringLiteral("just now");
    if (elapsed < 3600)
        return QString::number(qint64(elapsed / 60)) + QStringLiteral("m ago");
    if (elapsed < 86400)
        return QString::number(qint64(elapsed / 3600)) + QStringLiteral("h ago");
    return QString::number(qint64(elapsed / 86400)) + QStringLiteral("d ago");
}

bool shouldRotate(const RotationState &s)
{
    if (!s.leftAt)
        return false;
    const double away = double(s.leftAt->msecsTo(s.now)) / 1000.0;
    if (away <= kFreshStartSeconds)
        return false;
    return !s.requestPending && !s.threadEmpty && !s.busy && !s.flowOpen && trimSpacesAndTabs(s.composerText).isEmpty()
        && !s.filesAttached;
}

bool showsCount(int userMessageCount)
{
    return userMessageCount >= kCountFrom && userMessageCount < kThreadCap;
}

QString countText(int userMessageCount)
{
    if (!showsCount(userMessageCount))
        return {};
    return QStringLiteral("%1/%2").arg(userMessageCount).arg(kThreadCap);
}

bool atCap(int userMessageCount)
{
    return userMessageCount >= kThreadCap;
}

QString placeholder(bool threadEmpty)
{
    return threadEmpty ? QStringLiteral("Message Quimo...") : QStringLiteral("Reply...");
}

bool canSend(bool loading, const QString &text, bool filesAttached)
{
    return !loading && (!trimSpacesAndTabs(text).isEmpty() || filesAttached);
}

QString limited(const QString &text)
{
    if (text.size() <= kTextLimit)
        return text;
    // Never split a surrogate pair at the cut.
    qsizetype cut = kTextLimit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString openingQuestion(const QString &filename, const std::optional<QString> &autoSortReply)
{
    if (!autoSortReply)
        return QStringLiteral("About ") + filename;
    return QStringLiteral("The file ") + filename + QStringLiteral(" was sorted. ") + *autoSortReply
         + QStringLiteral(" What else should I do with it?");
}

QString referenceText(const QString &filename)
{
    return QStringLiteral("About ") + filename + QStringLiteral(" — ");
}

QString storedSubtitle(const QDateTime &lastActivity, qint64 messageCount, const QDateTime &now)
{
    return relativeAge(lastActivity, now) + QStringLiteral(" · ") + QString::number(messageCount)
         + QStringLiteral(" messages");
}

QString currentSubtitle(qint64 messageCount)
{
    return QStringLiteral("Current · ") + QString::number(messageCount) + QStringLiteral(" messages");
}

} // namespace quimo::chatui::ChatScreenRules

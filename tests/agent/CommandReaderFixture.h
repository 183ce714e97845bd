#pragma once

#include "agent/DurableSortMove.h"
#include "agent/RuleHooks.h"

namespace quimo::test {

// A stand-in for the file tools' command reading: "~" expanded, a few
// shell characters refused, words split with quotes.
class TestCommandReader : public agent::CommandReader
{
public:
    QString expandCommandPaths(const QString &command, const QString &home, const QString &) const override
    {
        QString out = command;
        return out.replace("~", home);
    }
    std::optional<QChar> forbiddenCommandScalar(const QString &command) const override
    {
        for (QChar c : command)
            if (QStringLiteral(";&|*").contains(c))
                return c;
        return std::nullopt;
    }
    std::optional<QStringList> tokenizeForArgv(const QString &command) const override { return agent::RuleHooks::words(command); }
};


} // namespace quimo::test

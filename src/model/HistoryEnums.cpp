/*
 * Supplies the raw texts of the four history enums. Each list is built on the first call, kept for
 * the life of the program and returned by reference. Its texts stand in the order of the
 * enumerators in the header, so the two must be edited together.
 */
#include "HistoryEnums.h"

namespace quimo {

const QStringList &RawEnumTraits<HistoryAction>::rawValues()
{
    static const QStringList raws{QStringLiteral("move"), QStringLiteral("rename"), QStringLiteral("makeFolder"), QStringLiteral("trash")};
    return raws;
}

const QStringList &RawEnumTraits<RoutingTrigger>::rawValues()
{
    static const QStringList raws{QStringLiteral("voice"), QStringLiteral("auto"),  QStringLiteral("drop"),  QStringLiteral("rule"),
                                  QStringLiteral("inbox"), QStringLiteral("llm"),   QStringLiteral("stash"), QStringLiteral("folderSorter"),
                                  QStringLiteral("typed")};
    return raws;
}

const QStringList &RawEnumTraits<ConfidenceLevel>::rawValues()
{
    static const QStringList raws{QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")};
    return raws;
}

const QStringList &RawEnumTraits<HistoryFileIdentityStatus>::rawValues()
{
    // The last text is in snake case while its enumerator is outsideScope, so the texts can't be
    // derived from the C++ names.
    static const QStringList raws{QStringLiteral("current"), QStringLiteral("relocated"), QStringLiteral("missing"),
                                  QStringLiteral("ambiguous"), QStringLiteral("outside_scope")};
    return raws;
}

} // namespace quimo

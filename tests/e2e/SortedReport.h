#pragma once

// The record of report.pdf as a sort leaves it: moved by a rule from
// ~/Downloads into ~/Documents/Invoices of the home `h`, where it is now.

#include "model/HistoryEntry.h"

#include <QFileInfo>

namespace quimo::test {

inline HistoryEntry::Init sortedReportRecord(const QString &h)
{
    const QString sorted = h + QStringLiteral("/Documents/Invoices/report.pdf");
    HistoryEntry::Init init;
    init.filename = QStringLiteral("report.pdf");
    init.fileExtension = QStringLiteral("pdf");
    init.fileSize = QFileInfo(sorted).size();
    init.sourcePath = QStringLiteral("~/Downloads");
    init.destinationPath = QStringLiteral("~/Documents/Invoices");
    init.trigger = RoutingTrigger::rule;
    init.action = HistoryAction::move;
    init.ruleType = QStringLiteral("extension");
    init.currentFilePath = sorted;
    return init;
}

} // namespace quimo::test

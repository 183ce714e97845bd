#pragma once

// A temporary home as a long-time user has it: onboarding and the welcome-back
// flow done, ~/Documents and ~/Downloads approved (~/Downloads the inbox), and
// a store of `historyRows` sorted files, filed into ~/Documents/Archive or
// into the folder `destinationOf` gives the file of that number.

#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FilesFixture.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "store/SettingsManager.h"

#include <QDir>
#include <QUuid>

#include <cstdlib>
#include <functional>

namespace quimo::bench {

inline void seedLongTimeUser(const QString &home, int historyRows, const std::function<QString(int)> &destinationOf = {})
{
    auto container = ContainerFactory::makeContainer();
    auto context = container->makeContext();
    for (int i = 0; i < historyRows; ++i) {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("file-%1.pdf").arg(i);
        init.fileExtension = QStringLiteral("pdf");
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = destinationOf ? destinationOf(i) : QStringLiteral("~/Documents/Archive");
        init.timestamp = Instant::now().addSeconds(-i * 60);
        (*context)->insert(HistoryEntry(init));
    }
    if (!(*context)->save())
        std::abort();
    QDir().mkpath(home + QStringLiteral("/Downloads"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    test::approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
    BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
    BookmarkManager::saveBookmark(QStringLiteral("~/Downloads"));
    UserDefaults::standard().setValue(QStringLiteral("inboxPath"), QByteArray(R"(["~/Downloads"])"));
    UserDefaults::standard().setValue(SettingsManager::kOnboardingCompleteKey, true);
    UserDefaults::standard().setValue(SettingsManager::kAlphaContinuationSeenKey, true);
}

} // namespace quimo::bench

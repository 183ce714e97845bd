#pragma once

// A temporary home as a long-time user has it: onboarding and the welcome-back
// flow done, ~/Documents and ~/Downloads approved (~/Downloads the inbox), and
// a store of `historyRows` sorted files, filed into ~/Documents/Archive or
// into the folder `destinationOf` gives the file of that number; and what
// such a user has parked in the Stash.

#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FilesFixture.h"
#include "files/StashManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "store/SettingsManager.h"

#include <QDir>
#include <QFile>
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

// `items` small text files in the stash folder with their records, the
// newest stashed now and each a minute before the last.
inline void seedStash(int items)
{
    auto container = ContainerFactory::makeContainer();
    auto context = container->makeContext();
    if (!StashManager::ensureStashDirectory())
        std::abort();
    const Instant now = Instant::now();
    for (int i = 0; i < items; ++i) {
        const QString name = QStringLiteral("stashed-%1.txt").arg(i);
        const QString path = StashManager::stashDirectory() + u'/' + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("Meeting notes\n- agenda\n") < 0)
            std::abort();
        (*context)->insert(StashEntry(QUuid::createUuid(), name, QStringLiteral("txt"), file.size(), QString(), path,
                                      now.addSeconds(-i * 60), now.addSeconds(7 * 86400 - i * 60), std::nullopt));
    }
    if (!(*context)->save())
        std::abort();
}

} // namespace quimo::bench

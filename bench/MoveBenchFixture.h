#pragma once

// A temporary home with an inbox and a work folder (both approved), a store,
// and batches of 1,000 files of 100 KiB to move: the one setting of the move
// benchmarks, so that their figures compare.

#include "core/Json.h"
#include "files/ChatFileMove.h"
#include "store/ChatMoveJournal.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace quimo::bench {

constexpr int kMoveFiles = 1000;
constexpr int kMoveFileSize = 100 * 1024;

struct MoveSetup {
    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<ModelContainer> container;
    QString h;
    QStringList roots;
    int batch = 0;
};

inline MoveSetup &moveSetup()
{
    static MoveSetup s = [] {
        MoveSetup s;
        s.home = std::make_unique<test::TempHome>();
        s.h = s.home->home();
        QDir().mkpath(s.h + "/Inbox");
        QDir().mkpath(s.h + "/Work");
        UserDefaults &d = UserDefaults::standard();
        for (const char *f : {"~/Work", "~/Inbox"})
            ApprovedPath::recordGrant(QString::fromLatin1(f), d);
        d.setValue(QStringLiteral("approvedFolders"), QByteArray::fromStdString(json::array({"~/Work", "~/Inbox"}).dump()));
        s.roots = {s.h + "/Work", s.h + "/Inbox"};
        StoreFileServices::install();
        s.container = ContainerFactory::makeContainer(s.home->path() + "/bench.store");
        // The home (a gigabyte of moved files and backups) goes while the
        // application still stands: a static's own end comes too late for it.
        qAddPostRoutine([] {
            MoveSetup &setup = moveSetup();
            setup.container.reset();
            setup.home.reset();
        });
        return s;
    }();
    return s;
}

// A fresh batch of files and an empty destination folder.
inline std::pair<QStringList, QString> makeMoveBatch(MoveSetup &s)
{
    const int n = ++s.batch;
    const QString from = QStringLiteral("%1/Inbox/batch%2").arg(s.h).arg(n);
    const QString to = QStringLiteral("%1/Work/batch%2").arg(s.h).arg(n);
    QDir().mkpath(from);
    QDir().mkpath(to);
    const QByteArray bytes(kMoveFileSize, 'q');
    QStringList files;
    for (int i = 0; i < kMoveFiles; ++i) {
        const QString path = QStringLiteral("%1/file-%2.dat").arg(from).arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        files << path;
    }
    return {files, to};
}

// The checked move of the file layer for one file: backup, journal row,
// checked rename, journal close.
inline bool checkedMove(MoveSetup &s, ChatMoveJournalCore &journal, const QString &file, const QString &to)
{
    auto move = ChatFileMove::prepare(file, to, s.roots);
    return move && journal.beginChatMove(*move, std::nullopt) && move->perform(s.roots) && journal.finishChatMove(move->id);
}

// The checked move over one journal, for every file of each batch.
inline void runCheckedMoves(benchmark::State &state)
{
    MoveSetup &s = moveSetup();
    ChatMoveJournalCore journal(s.container->mainContext());
    for (auto _ : state) {
        state.PauseTiming();
        const auto [files, to] = makeMoveBatch(s);
        state.ResumeTiming();
        for (const QString &file : files) {
            if (!checkedMove(s, journal, file, to)) {
                state.SkipWithError("a move failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoveFiles);
}

} // namespace quimo::bench

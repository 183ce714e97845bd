#pragma once

// Chat threads as a user's folder holds them: ordinary ones of a few messages
// and, beside them, one 100 MB thread (a long thread of long answers) left
// current at the last quit. The one setting of the benchmarks that open the
// chat, so that their figures compare.

#include "chat/ChatThreadStore.h"
#include "chat/ThreadRecords.h"

#include <QTimeZone>
#include <QUuid>

#include <vector>

namespace quimo::bench {

inline chat::ThreadRecord makeThread(int messages, int seed)
{
    chat::ThreadRecord r;
    r.id = QUuid::createUuid();
    r.title = QStringLiteral("Thread %1").arg(seed);
    r.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + seed, QTimeZone::utc());
    r.lastActivityAt = r.createdAt.addSecs(seed);
    for (int i = 0; i < messages; ++i) {
        agent::ChatMessage m;
        m.role = i % 2 ? agent::ChatRole::assistant : agent::ChatRole::user;
        m.content = QStringLiteral("Message %1: move the March invoices from ~/Downloads into ~/Documents/Finance/2024 "
                                   "and tell me what is left over.").arg(i);
        m.timestamp = r.createdAt.addSecs(i);
        if (i % 2) {
            QuimoResponse answer;
            answer.voice = m.content;
            answer.moved = QList<MovedFile>{{"invoice.pdf", "~/Downloads", "~/Documents/Finance", std::nullopt, QUuid::createUuid()}};
            m.structured = answer;
            m.toolCalls = {QStringLiteral("Looking in Downloads"), QStringLiteral("Routing to Finance...")};
        }
        r.messages << m;
    }
    return r;
}

// Writes 199 ordinary threads and the huge one (current) into `folder`;
// returns their ids, the huge one last.
inline std::vector<QUuid> writeThreadsWithAHugeOne(const QString &folder)
{
    std::vector<QUuid> ids;
    chat::ChatThreadStore store(folder);
    for (int i = 0; i < 199; ++i) {
        const chat::ThreadRecord r = makeThread(6, i);
        store.writeThreadFile(r);
        store.upsertStub(r);
        ids.push_back(r.id);
    }
    chat::ThreadRecord huge = makeThread(200, 999);
    for (agent::ChatMessage &m : huge.messages)
        m.content = QString(500 * 1024, u'x');
    store.writeThreadFile(huge);
    store.upsertStub(huge);
    store.setCurrentThreadId(huge.id);
    ids.push_back(huge.id);
    store.writeIndex();
    return ids;
}

} // namespace quimo::bench

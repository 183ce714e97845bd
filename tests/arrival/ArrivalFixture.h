#pragma once

#include "support/TempHome.h"

#include "arrival/InboxWatcher.h"
#include "core/Async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quimo::test {

inline QString kindName(InboxEvent::Kind kind)
{
    switch (kind) {
    case InboxEvent::Kind::appeared: return QStringLiteral("appeared");
    case InboxEvent::Kind::appearedBurst: return QStringLiteral("appearedBurst");
    case InboxEvent::Kind::stable: return QStringLiteral("stable");
    case InboxEvent::Kind::lost: return QStringLiteral("lost");
    case InboxEvent::Kind::vanished: return QStringLiteral("vanished");
    case InboxEvent::Kind::folderBack: return QStringLiteral("folderBack");
    }
    return {};
}

// Every event of a watcher, as "kind name[,name...]", with when it came.
struct EventRecord {
    QStringList lines;
    QList<qint64> at; // ms on `clock`
    QList<InboxEvent> events;
    QElapsedTimer clock;

    EventRecord() { clock.start(); }

    InboxWatcher::EventHandler handler()
    {
        return [this](const InboxEvent &event) {
            QStringList names;
            for (const DetectedFile &f : event.files)
                names << f.filename;
            if (names.isEmpty())
                names << QFileInfo(event.url.toLocalFile()).fileName();
            lines << kindName(event.kind) + u' ' + names.join(u',');
            at << clock.elapsed();
            events << event;
        };
    }
    // How often the file was announced, alone or in a burst.
    int announced(const QString &name) const
    {
        int n = 0;
        for (const InboxEvent &e : events)
            if (e.kind == InboxEvent::Kind::appeared || e.kind == InboxEvent::Kind::appearedBurst)
                for (const DetectedFile &f : e.files)
                    n += f.filename == name;
        return n;
    }
    int count(const QString &line) const { return int(lines.count(line)); }
    qint64 timeOf(const QString &line) const { return at.value(lines.indexOf(line), -1); }
};

// Writes `bytes` to the file (creating it), without closing it in between.
inline void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(bytes);
}

inline QString writeFile(const QString &path, const QByteArray &bytes = "content")
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Writes the files in `staging` and then renames them into `folder` between
// two of the watcher's looks at it: a burst is files that appear together,
// and even renames made one call after the other from here can have a look
// fall between them on a busy machine.
inline void moveInTogether(InboxWatcher &watcher, const QString &staging, const QString &folder, const QStringList &names)
{
    QDir().mkpath(staging);
    std::vector<std::pair<QByteArray, QByteArray>> moves;
    for (const QString &name : names) {
        writeFile(staging + u'/' + name);
        moves.emplace_back(QFile::encodeName(staging + u'/' + name), QFile::encodeName(folder + u'/' + name));
    }
    bool moved = true;
    watcher.runBetweenLooks([&] {
        for (const auto &[from, to] : moves)
            moved = ::rename(from.constData(), to.constData()) == 0 && moved;
    });
    QVERIFY(moved);
}

// Spins the event loop until `done` holds (at most 30 s: a whole sort
// against the stand-in service, on a loaded machine, has taken more than
// five); finer than QTRY's 50 ms steps for loops that hand a manual clock to
// another thread.
template <typename F>
bool waitUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// Lets the watcher's thread and the event loop catch up for `ms`.
inline void settle(int ms)
{
    QTest::qWait(ms);
}

} // namespace quimo::test

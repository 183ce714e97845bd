#pragma once

#include <QString>

#include <functional>

namespace quimo {

// The application's one logger. Every event is one line on stderr and, where a
// systemd journal listens, one journal entry:
//   "[Quimo] Component: message"   ("[Quimo] message" when the component is empty)
//   "[QuimoTiming] <sortId> <phase> <ms>ms"
// Credentials, keys and signatures never reach a log line: callers pass only
// texts that are safe to show.
namespace Log {

void info(const QString &component, const QString &message);
void warning(const QString &component, const QString &message);
void error(const QString &component, const QString &message);

// One line exactly as given (the sort run's own "[QuimoTiming] sort=..." lines).
void line(const QString &text);

// "[QuimoTiming] sort=<id> phase=<phase> ms=<n>", then any extra fields.
void timing(const QString &sortId, const QString &phase, qint64 milliseconds, const QString &extra = {});

// The content indexer's own channel (subsystem "app.quimo.Quimo", category "index").
void index(const QString &message);

// Every line that is written also goes to each registered sink; tests use this
// to see what was logged. Returns an id for removeSink. Thread-safe.
using Sink = std::function<void(const QString &line)>;
int addSink(Sink sink);
void removeSink(int id);

// Switches stderr and journal output off (sinks still receive lines).
void setQuiet(bool quiet);

} // namespace Log
} // namespace quimo

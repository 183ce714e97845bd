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

// A sort's timing line: "[QuimoTiming] sort=<id> phase=<phase>", where the
// phase text carries the phase's name and its fields ("copy_join ms=3 proceed=1").
void timing(const QString &sortId, const QString &phase);
// A timing line that names something other than a sort: "[QuimoTiming] <fields>"
// (a speech capture's "capture=<id> phase=<phase> since_stop_ms=<ms>", say).
void timingFields(const QString &fields);

// The content indexer's own channel (subsystem "app.quimo.Quimo", category "index").
void index(const QString &message);

// Every line that is written also goes to each registered sink; tests use this
// to see what was logged. Returns an id for removeSink. Thread-safe.
using Sink = std::function<void(const QString &line)>;
int addSink(Sink sink);
void removeSink(int id);

// The text with every control character (line breaks, terminal escapes,
// direction overrides) written as a visible escape ("\n", "\x1b", "\u202e").
// Every line is written through it.
QString escapeControls(const QString &text);

// Switches stderr and journal output off (sinks still receive lines).
void setQuiet(bool quiet);

} // namespace Log
} // namespace quimo

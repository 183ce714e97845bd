#pragma once

// A program of a benchmark on the accessibility bus, driven as a person
// drives it: its controls pressed and keys typed through the bus, and the
// time from an input to a line of its log taken.

#include "LoggingProcess.h"

#include "e2e/AccessibilityBus.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo::bench {

// One program on the accessibility bus, driven as a person drives it.
class Driven
{
public:
    Driven(const QString &program, const QStringList &arguments, const QString &name) : m_process(program, arguments)
    {
        if (!m_process.waitFor("first frame shown"))
            return;
        m_tree = test::AccessibleTree::ofSession();
        m_app = m_tree ? m_tree->waitForApplication(name) : std::nullopt;
    }
    bool ready() const { return m_app.has_value(); }

    std::optional<test::Node> find(const QString &role, const QString &name)
    {
        return test::waitFor([&] { return m_tree->find(*m_app, role, name); });
    }
    bool press(const QString &role, const QString &name)
    {
        const auto node = find(role, name);
        if (!node || !m_tree->press(*node)) {
            std::fprintf(stderr, "could not press %s \"%s\"\n", qPrintable(role), qPrintable(name));
            return false;
        }
        return true;
    }

    // Milliseconds from `input` to `line` in the log; -1 when either failed.
    // `fromAfter`: the clock starts once the input is made (typed keys).
    double timed(const std::function<bool()> &input, const QByteArray &line, bool fromAfter = false)
    {
        const qsizetype from = m_process.output().size();
        QElapsedTimer timer;
        timer.start();
        if (!input())
            return -1;
        const qint64 start = fromAfter ? timer.nsecsElapsed() : 0;
        if (!m_process.waitFor(line, from))
            return -1;
        return double(timer.nsecsElapsed() - start) / 1e6;
    }

    // Milliseconds from pressing the control to `line` in the log; -1 when
    // it is not found, the press fails or the line never comes. The control
    // is looked for before the clock starts: a person sees the button before
    // clicking it, and a walk of the accessibility tree over the bus is the
    // driver's cost, not the program's answer to the press.
    double timedPress(const QString &role, const QString &name, const QByteArray &line)
    {
        const auto node = find(role, name);
        if (!node) {
            std::fprintf(stderr, "could not find %s \"%s\"\n", qPrintable(role), qPrintable(name));
            return -1;
        }
        return timed([&] { return m_tree->press(*node); }, line);
    }

    test::AccessibleTree &tree() { return *m_tree; }
    const test::Node &app() const { return *m_app; }
    LoggingProcess &process() { return m_process; }

private:
    LoggingProcess m_process;
    std::unique_ptr<test::AccessibleTree> m_tree;
    std::optional<test::Node> m_app;
};

// One turn's program: the bare window, or the application opened on its
// dashboard.
inline std::unique_ptr<Driven> startTurn(const QString &binary, bool bare)
{
    return std::make_unique<Driven>(binary, bare ? QStringList() : QStringList{QStringLiteral("--dashboard")},
                                    bare ? QStringLiteral("QuimoBare") : QStringLiteral("Quimo"));
}

// The first program on the bus starts the accessibility registry and meets
// the system's caches cold, which no later turn does: each program takes one
// round first, `round(program, turn)`, whose figures are not counted.
template <typename Turn, typename Start, typename Round>
void warmUp(const std::vector<Turn> &turns, Start start, Round round)
{
    for (const Turn turn : turns) {
        const auto program = start(turn);
        if (program->ready()) {
            program->process().readFor(2000);
            (void)round(*program, turn);
        }
    }
}

} // namespace quimo::bench

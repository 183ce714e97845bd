#pragma once

// Another program's window on the desktop that takes drops (drop_target), and
// what it was given, read from what it prints.

#include "MainRoadBed.h"
#include "support/BuildTree.h"
#include "XPointer.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QRect>
#include <QUrl>

#include <optional>

namespace quimo::test {

// One drop, as the other program saw it.
struct Drop {
    int action = 0;
    QStringList formats;
    QHash<QString, QByteArray> data; // each format's bytes
    struct File {
        QUrl url;
        std::optional<QByteArray> contents; // as it read them at the drop; none when no file was there
    };
    QList<File> files;
};

class DropTarget
{
public:
    DropTarget() : m_program(QStringLiteral("drop target")) {}

    // Starts it with its window in `place`; true once it is drawn, and
    // `box()` where the window manager put it.
    bool start(const QRect &place)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_program.start(builtFile("drop_target"),
                        {QString::number(place.x()), QString::number(place.y()), QString::number(place.width()),
                         QString::number(place.height())},
                        env);
        if (!QTest::qWaitFor([this] { return lineStarting("READY ").has_value() || !m_program.running(); }, 20000))
            return false;
        const auto ready = lineStarting("READY ");
        if (!ready)
            return false;
        const QList<QByteArray> at = ready->split(' ');
        if (at.size() != 5)
            return false;
        m_box = QRect(at[1].toInt(), at[2].toInt(), at[3].toInt(), at[4].toInt());
        return true;
    }
    QRect box() const { return m_box; }
    Program &program() { return m_program; }
    bool said(const QByteArray &line) { return lines().contains(line) || lineStarting(line).has_value(); }

    // The pointer, its button held, carried from `from` onto the window and
    // let go there once the window has taken the drag; true when the
    // program reports the drop. A drag that never reached the window is
    // still let go, away from it.
    bool dragOnto(const QPoint &from)
    {
        const QPoint to = m_box.center();
        const int steps = 12;
        for (int step = 1; step <= steps; ++step)
            if (!pointerAt(from + (to - from) * step / steps))
                return false;
        // The drag takes a while to find a window of another program: moved
        // over it until it says it has the drag, then once more, so that its
        // answer to the first move reached the dragging program before the
        // button is let go.
        int wiggle = 0;
        const bool entered = QTest::qWaitFor(
            [&] { return said("ENTER ") || !pointerAt(to + QPoint(++wiggle % 2, 0)); }, 10000) && said("ENTER ");
        const qsizetype over = overCount();
        const bool taken = entered && QTest::qWaitFor([&] { return overCount() > over || !pointerAt(to + QPoint(++wiggle % 2, 1)); }, 10000)
                           && overCount() > over;
        if (!pointerAt(taken ? to + QPoint(wiggle % 2, 1) : from, false))
            return false;
        return taken && QTest::qWaitFor([this] { return said("END"); }, 15000) && said("END");
    }

    // The drop it reported (none before it did).
    std::optional<Drop> drop()
    {
        std::optional<Drop> out;
        for (const QByteArray &line : lines()) {
            if (line.startsWith("DROP ")) {
                out = Drop();
                const QList<QByteArray> parts = line.split(' ');
                out->action = parts.value(1).toInt();
                out->formats = QString::fromUtf8(parts.value(2)).split(u',', Qt::SkipEmptyParts);
            } else if (out && line.startsWith("DATA ")) {
                const QList<QByteArray> parts = line.split(' ');
                out->data.insert(QString::fromUtf8(parts.value(1)), QByteArray::fromBase64(parts.value(2)));
            } else if (out && line.startsWith("FILE ")) {
                const QList<QByteArray> parts = line.split(' ');
                const QByteArray contents = parts.value(2);
                out->files.append({QUrl::fromEncoded(parts.value(1)),
                                   contents == "MISSING" ? std::nullopt : std::optional(QByteArray::fromBase64(contents))});
            } else if (out && line == "END") {
                return out;
            }
        }
        return std::nullopt;
    }

private:
    QList<QByteArray> lines() { return m_program.output().split('\n'); }
    std::optional<QByteArray> lineStarting(const QByteArray &start)
    {
        for (const QByteArray &line : lines())
            if (line.startsWith(start))
                return line;
        return std::nullopt;
    }
    qsizetype overCount() { return lines().count("OVER"); }

    Program m_program;
    QRect m_box;
};

} // namespace quimo::test

#pragma once

// The chat of the real program as a person reaches it, over the
// accessibility bus, with the X server's pointer and keys.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "XPointer.h"

#include <QHash>
#include <QTest>

namespace quimo::test {

// The window opens on the chat's guided first conversation; a person leaves
// it for the composer, clicks into that, types `request` and presses Return.
inline void askInChat(AccessibleTree &tree, const Node &app, const QString &request)
{
    const auto exit = waitFor([&] { return tree.find(app, QStringLiteral("push button"), QStringLiteral("Exit walkthrough")); });
    QVERIFY2(exit, "the chat offers no way out of the walkthrough");
    QVERIFY(clickWhenReachable(tree, *exit));
    const auto composer = waitFor([&] { return tree.find(app, QStringLiteral("text"), QString()); });
    QVERIFY2(composer, "the chat shows no composer");
    QVERIFY(clickWhenReachable(tree, *composer));
    QVERIFY(tree.type(request));
    QTRY_COMPARE_WITH_TIMEOUT(tree.text(*composer), request, 10000);
    QVERIFY(tree.pressKey(0xff0d)); // Return
}

// What the chat told the service of each of its calls, by call id: the
// outputs the rounds after them carried.
inline QHash<QString, QString> chatToolOutputs(const QList<ServiceRequest> &requests)
{
    QHash<QString, QString> outputs;
    for (const ServiceRequest &request : requests) {
        if (request.path != QLatin1String("/v2/chat/stream"))
            continue;
        const json body = json::parse(request.body.toStdString(), nullptr, false);
        if (body.is_object() && body.contains("input") && body["input"].is_array())
            for (const json &item : body["input"])
                if (item.is_object() && item.value("type", "") == "function_call_output")
                    outputs.insert(QString::fromStdString(item.value("call_id", "")), QString::fromStdString(item.value("output", "")));
    }
    return outputs;
}

// The "error" member of a call's output, empty when it has none.
inline QString errorOf(const QString &output)
{
    const json answer = json::parse(output.toStdString(), nullptr, false);
    return answer.is_object() ? QString::fromStdString(answer.value("error", "")) : QString();
}

} // namespace quimo::test

#pragma once

// The way into the Project Builder a person takes through the accessibility
// bus, shared by the tests of the real program.

#include "AccessibilityBus.h"

namespace quimo::test {

// Projects in the sidebar, "Design with the assistant", `idea` typed into
// the first step and Continue pressed: the passes then run to the review.
// Answers "" when it got through, else what was missing.
inline QString designWithTheAssistant(AccessibleTree &tree, const Node &app, const QString &idea)
{
    const QString button = QStringLiteral("push button");
    if (!tree.pressWhenReady(app, button, QStringLiteral("Projects")))
        return QStringLiteral("no Projects in the sidebar");
    if (!tree.pressWhenReady(app, button, QStringLiteral("Design with the assistant")))
        return QStringLiteral("the Projects screen offers no way into the Project Builder");
    const auto field = tree.waitToFind(app, QStringLiteral("text"), QStringLiteral("Your project idea"));
    if (!field)
        return QStringLiteral("the builder's first step has no idea field");
    if (!tree.focus(*field) || !tree.type(idea) || !QTest::qWaitFor([&] { return tree.text(*field) == idea; }, 10000))
        return QStringLiteral("the idea could not be typed");
    if (!tree.pressWhenReady(app, button, QStringLiteral("Continue")))
        return QStringLiteral("the first step offers no Continue");
    return {};
}

} // namespace quimo::test

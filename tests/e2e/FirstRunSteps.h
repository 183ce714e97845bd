#pragma once

// The steps of the first run that every first-run test answers the same way,
// as an assistive tool's user answers them over the accessibility bus. Each
// gives "" when it got through, else what was missing.

#include "AccessibilityBus.h"

namespace quimo::test {

class FirstRunSteps
{
public:
    FirstRunSteps(AccessibleTree &tree, const Node &app) : m_tree(tree), m_app(app) {}

    std::optional<Node> shown(const QString &role, const QString &name) { return m_tree.waitToFind(m_app, role, name); }
    bool press(const QString &role, const QString &name) { return m_tree.pressWhenReady(m_app, role, name); }
    bool pressButton(const QString &name) { return press(kButton, name); }
    // A step is recognised by its own heading before its Continue is pressed,
    // so that no press lands on the step before.
    bool continueOn(const QString &headline) { return shown(kHeading, headline) && pressButton(QStringLiteral("Continue")); }

    // The welcome, the profile (named "Ada") and content access kept off: on
    // the folder step.
    QString toFolderStep()
    {
        if (!pressButton(QStringLiteral("Let\u2019s get started")))
            return QStringLiteral("no way into the first run");
        if (!shown(kHeading, QStringLiteral("A little about you")))
            return QStringLiteral("the profile step did not follow the welcome");
        const auto nameField = shown(QStringLiteral("text"), QStringLiteral("Your name"));
        if (!nameField)
            return QStringLiteral("the profile step has no name field");
        if (!m_tree.focus(*nameField) || !m_tree.type(QStringLiteral("Ada"))
            || !QTest::qWaitFor([&] { return m_tree.text(*nameField) == QLatin1String("Ada"); }, 10000))
            return QStringLiteral("the name could not be typed");
        if (!pressButton(QStringLiteral("Continue")))
            return QStringLiteral("the profile step cannot be left");
        if (!pressButton(QStringLiteral("Keep content access off")))
            return QStringLiteral("the content-access answers are not offered");
        if (!shown(kHeading, QStringLiteral("Where may Quimo work?")))
            return QStringLiteral("the folder-access step did not follow");
        return {};
    }

    // From the inbox step (Downloads approved when offered) to the end of
    // setup, through the stash and shortcut steps and the last check, where
    // the missing ~/Desktop is removed.
    QString fromInboxesToTheEnd()
    {
        if (!shown(kHeading, QStringLiteral("Which folders are your inboxes?")))
            return QStringLiteral("the inbox step did not follow");
        const QString toStash = inboxesApproved();
        if (!toStash.isEmpty())
            return toStash;
        if (!pressButton(QStringLiteral("Continue")))
            return QStringLiteral("the inbox step cannot be left");
        if (!continueOn(QStringLiteral("Not every file needs a permanent home.")))
            return QStringLiteral("the stash step did not follow");
        if (!continueOn(QStringLiteral("Your files.")))
            return QStringLiteral("the shortcut step did not follow");
        // No file-manager integration in a fresh home: the last check shows.
        if (!shown(kHeading, QStringLiteral("One last check")))
            return QStringLiteral("the last check did not follow");
        if (!pressButton(QStringLiteral("Continue")))
            return QStringLiteral("the last check cannot be passed");
        if (!pressButton(QStringLiteral("Open Quimo")))
            return QStringLiteral("the end of setup is not offered");
        return {};
    }

    // On the inbox step: the missing ~/Desktop (one of the inboxes offered by
    // default) removed, Downloads approved where it is offered, and the list
    // shown as approved, which is what lets Continue pass.
    QString inboxesApproved()
    {
        if (!pressButton(QStringLiteral("Remove ~/Desktop")))
            return QStringLiteral("the missing ~/Desktop cannot be removed");
        const auto approvedOrOffered = [this]() -> std::optional<Node> {
            if (auto done = m_tree.find(m_app, QStringLiteral("label"), QStringLiteral("Downloads, approved")))
                return done;
            return m_tree.find(m_app, kButton, QStringLiteral("Allow ~/Downloads"));
        };
        const auto seen = waitFor(approvedOrOffered);
        if (!seen)
            return QStringLiteral("Downloads is neither approved nor offered for approval");
        if (m_tree.name(*seen) != QLatin1String("Downloads, approved") && !m_tree.press(*seen))
            return QStringLiteral("Downloads cannot be approved");
        if (!shown(QStringLiteral("label"), QStringLiteral("Downloads, approved")))
            return QStringLiteral("Downloads is not shown as approved");
        return {};
    }

    static inline const QString kButton = QStringLiteral("push button");
    static inline const QString kHeading = QStringLiteral("heading");

private:
    AccessibleTree &m_tree;
    Node m_app;
};

} // namespace quimo::test

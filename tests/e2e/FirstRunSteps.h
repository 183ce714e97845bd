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
        const auto nameField = shown(QStringLiteral("text"), QStringLiteral("Your first name"));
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

    // The folder step's "Add Folder" answered in the desktop's folder
    // chooser by typing the folder's path and pressing "Approve"; true once
    // the chooser has closed.
    bool chooseFolder(const QString &path)
    {
        if (!pressButton(QStringLiteral("Add Folder")))
            return false;
        const auto field = shown(QStringLiteral("text"), QStringLiteral("Directory"));
        if (!field || !m_tree.focus(*field) || !m_tree.type(path))
            return false;
        // Answered once the chooser has closed: the step takes input again.
        return QTest::qWaitFor([&] { return m_tree.text(*field) == path; }, 10000) && pressButton(QStringLiteral("Approve"))
            && QTest::qWaitFor([&] { return !m_tree.find(m_app, QStringLiteral("dialog"), QStringLiteral("Choose a folder")); }, 10000);
    }

    // The whole first run with only `folder` approved on the folder step
    // (through the chooser) and the default inboxes the home has.
    QString approvingOnly(const QString &folder)
    {
        const QString toFolders = toFolderStep();
        if (!toFolders.isEmpty())
            return toFolders;
        if (!pressButton(QStringLiteral("Specific folders")))
            return QStringLiteral("the folder step offers no specific folders");
        if (!chooseFolder(folder))
            return QStringLiteral("the folder chooser could not be answered");
        if (!shown(kButton, QStringLiteral("Remove ") + folder.section(u'/', -1).prepend(QStringLiteral("~/"))))
            return QStringLiteral("the approved folder is not listed");
        if (!pressButton(QStringLiteral("Continue")))
            return QStringLiteral("the folder step cannot be left");
        return fromInboxesToTheEnd();
    }

    // From the inbox step (the default inboxes the home has approved, the
    // others removed) to the end of setup, through the stash and shortcut
    // steps and the last check.
    QString fromInboxesToTheEnd(const QStringList &present = {QStringLiteral("Downloads")})
    {
        if (!shown(kHeading, QStringLiteral("Which folders are your inboxes?")))
            return QStringLiteral("the inbox step did not follow");
        const QString toStash = inboxesApproved(present);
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

    // On the inbox step, for the default inboxes ~/Downloads and ~/Desktop:
    // each folder the home has is approved where it is offered, one it lacks
    // is not offered at all, and the list shows as approved, which lets
    // Continue pass.
    QString inboxesApproved(const QStringList &present)
    {
        for (const QString &folder : {QStringLiteral("Downloads"), QStringLiteral("Desktop")}) {
            const QString approved = folder + QStringLiteral(", approved");
            if (!present.contains(folder)) {
                if (m_tree.find(m_app, kButton, QStringLiteral("Remove ~/") + folder))
                    return QStringLiteral("the missing ~/%1 is offered as an inbox").arg(folder);
                continue;
            }
            const auto approvedOrOffered = [&]() -> std::optional<Node> {
                if (auto done = m_tree.find(m_app, QStringLiteral("label"), approved))
                    return done;
                return m_tree.find(m_app, kButton, QStringLiteral("Allow ~/") + folder);
            };
            const auto seen = waitFor(approvedOrOffered);
            if (!seen)
                return QStringLiteral("%1 is neither approved nor offered for approval").arg(folder);
            // The offer's buttons wait for the folder's test to come in.
            if (m_tree.name(*seen) != approved && !pressButton(QStringLiteral("Allow ~/") + folder))
                return QStringLiteral("%1 cannot be approved").arg(folder);
            if (!shown(QStringLiteral("label"), approved))
                return QStringLiteral("%1 is not shown as approved").arg(folder);
        }
        return {};
    }

    static inline const QString kButton = QStringLiteral("push button");
    static inline const QString kHeading = QStringLiteral("heading");

private:
    AccessibleTree &m_tree;
    Node m_app;
};

} // namespace quimo::test

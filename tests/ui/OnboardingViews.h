#pragma once

// Shows an onboarding shell offscreen over real settings, and keeps a picture
// of it when QUIMO_SHOTS names a folder.

#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
#include "support/TempHome.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "support/QuickItems.h"
#include "ui/design/SymbolImageProvider.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace quimo::test {

inline std::unique_ptr<QQuickView> showShell(const QString &file, SettingsManager &settings, bool reduceMotion = false)
{
    auto view = std::make_unique<QQuickView>();
    installDesignSystem(*view->engine());
    if (reduceMotion)
        setReduceMotion(*view->engine(), true);
    view->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(&settings)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1100, 700);
    view->setColor(QColor(0x16, 0x16, 0x18));
    view->setSource(QUrl(QStringLiteral("qrc:/Quimo/Onboarding/") + file));
    if (view->status() != QQuickView::Ready)
        qWarning() << view->errors();
    view->show();
    return view;
}

// Whether the shown step is in its place: loaded and done sliding in, and
// the flow's access test of its folders (where it has one) over.
inline bool stepSettled(QQuickView &view)
{
    QList<QQuickItem *> loaders;
    collect(view.contentItem(), QStringLiteral("stepLoader"), loaders);
    if (loaders.isEmpty() || !loaders.first()->property("settled").toBool())
        return false;
    const QObject *flow = view.rootObject() ? view.rootObject()->property("flow").value<QObject *>() : nullptr;
    return !flow || !flow->property("checkingPermissions").toBool();
}

// Keeps a picture named `name` when one is asked for, once the step has
// settled (`settle`), or as it is now.
inline void keepShot(QQuickView &view, const QString &name, bool settle = true)
{
    if (settle)
        QTRY_VERIFY(stepSettled(view));
    if (const QByteArray dir = qgetenv("QUIMO_SHOTS"); !dir.isEmpty())
        view.grabWindow().save(QFile::decodeName(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Walks the flow forward to a step with plain answers; the probe after the
// shortcut step decides by the flow's own `otherChecksPass`.
inline void walk(onboarding::OnboardingFlow &flow, const QString &step, const QStringList &inboxes = {QStringLiteral("~/Downloads")})
{
    const QStringList order = onboarding::OnboardingFlow::steps();
    while (flow.currentStep() != step && order.indexOf(flow.currentStep()) < order.indexOf(step)) {
        const QString at = flow.currentStep();
        if (at == QLatin1String("profile"))
            flow.submitProfile(QStringLiteral("Ada"), QStringLiteral("Invoices by client"));
        else if (at == QLatin1String("contentAccess"))
            flow.chooseContentAccess(true);
        else if (at == QLatin1String("firstProject"))
            flow.chooseFolderAccess(false, {QStringLiteral("~/Documents")});
        else if (at == QLatin1String("inboxes"))
            flow.confirmInboxes(inboxes);
        else if (at == QLatin1String("stash"))
            flow.chooseStash(7);
        else {
            flow.advance(at);
            QTRY_VERIFY(!flow.checkingPermissions());
        }
        QVERIFY2(flow.currentStep() != at, qPrintable(at));
    }
}

// The shell shown offscreen over `settings`, its flow reached (null when the
// view did not come up) and a microphone found.
struct Shell {
    std::unique_ptr<QQuickView> view;
    onboarding::OnboardingFlow *flow = nullptr;
};
inline Shell showFlow(SettingsManager &settings)
{
    Shell shell{test::showShell(QStringLiteral("OnboardingShell.qml"), settings)};
    if (!QTest::qWaitForWindowExposed(shell.view.get()) || !shell.view->rootObject())
        return shell;
    shell.flow = shell.view->rootObject()->property("flow").value<onboarding::OnboardingFlow *>();
    if (shell.flow)
        shell.flow->setInputDeviceCheck([] { return true; });
    return shell;
}

// A first run in a temp home of its own, over that home's settings; the
// shell comes up by `show`.
struct ShownFlow {
    TempHome home;
    SettingsManager settings{UserDefaults::standard()};
    Shell shell;
    // False when the shell's flow did not come up.
    bool show()
    {
        shell = showFlow(settings);
        return shell.flow != nullptr;
    }
    // Shown and walked to `step`, its screen (`itemName`) up and settled.
    bool showAt(const QString &step, const QString &itemName);
};

// Walks the shown flow to `step` and waits until its screen (`itemName`)
// is up and its slide has settled.
inline bool reachStep(Shell &shell, const QString &step, const QString &itemName)
{
    walk(*shell.flow, step);
    if (!QTest::qWaitFor([&] {
            QList<QQuickItem *> found;
            collect(shell.view->contentItem(), itemName, found);
            return !found.isEmpty();
        }))
        return false;
    return QTest::qWaitFor([&] { return stepSettled(*shell.view); });
}

inline bool ShownFlow::showAt(const QString &step, const QString &itemName)
{
    return show() && reachStep(shell, step, itemName);
}

// A click in the middle of the first shown item of that name; false when none.
inline bool clickNamed(QQuickView &view, const QString &name)
{
    QList<QQuickItem *> found;
    collect(view.contentItem(), name, found);
    found.removeIf([](QQuickItem *i) { return !i->isVisible(); });
    if (found.isEmpty())
        return false;
    QQuickItem *item = found.first();
    QTest::mouseClick(&view, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

} // namespace quimo::test

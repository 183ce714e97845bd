#include "Appearance.h"
#include "OperationalQuimoApp.h"
#include "SignalHandler.h"
#include "SingleInstance.h"
#include "StorageRecovery.h"
#include "TrayItem.h"
#include "TrayMenuModel.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "model/ContainerFactory.h"
#include "model/ModelContainer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;

namespace {

void describe(QCoreApplication &app, QCommandLineParser &parser)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quimo"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quimo.app"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUIMO_VERSION));
    parser.setApplicationDescription(QStringLiteral("Quimo files what arrives in your inbox folders."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to sort."), QStringLiteral("[files...]"));
    parser.process(app);
}

// --version, --help and mistyped options are answered without a display.
bool answersWithoutWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            break;
        if (arg.startsWith('-') && arg != "-")
            return true;
    }
    return false;
}

int runOperational(std::shared_ptr<ModelContainer> container, SingleInstance &instance)
{
    OperationalQuimoApp quimo(container, StartupLinks{}, OperationalQuimoApp::Housekeepers{});

    TrayMenuModel controls(UserDefaults::standard(), &container->mainContext());
    TrayItem tray(controls);
    // Without a tray, closing the window is the only way out; with one, Quimo
    // keeps watching from the tray.
    QApplication::setQuitOnLastWindowClosed(!tray.isAvailable());

    applyDarkAppearance();
    QQmlApplicationEngine engine;
    addQuimoImportPaths(engine);
    engine.setInitialProperties({{QStringLiteral("controls"), QVariant::fromValue(&controls)}});
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        Log::error(QStringLiteral("App"), QStringLiteral("the main window could not be loaded"));
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    auto bringForward = [window] {
        window->show();
        window->raise();
        window->requestActivate();
    };
    controls.onOpenWindow = bringForward;
    controls.onQuit = [] { QApplication::quit(); };
    QObject::connect(&quimo, &OperationalQuimoApp::activationRequested, window, bringForward);
    QObject::connect(&instance, &SingleInstance::activated, window, bringForward);
    QObject::connect(window, &QWindow::visibleChanged, &quimo, [&quimo](bool visible) {
        if (visible)
            quimo.contentShown();
    });
    if (window->isVisible())
        quimo.contentShown();
    tray.show();

    Log::info(QStringLiteral("App"), QStringLiteral("started, version %1").arg(QStringLiteral(QUIMO_VERSION)));
    const int code = QApplication::exec();
    Log::info(QStringLiteral("App"), QStringLiteral("quit"));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    if (answersWithoutWindow(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        describe(app, parser); // exits for --version, --help and unknown options
    }

    // Before any thread starts, so that every thread inherits the blocked mask
    // and the signals reach only the handler's descriptor.
    SignalHandler::blockTerminationSignals();
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("app.quimo.Quimo"));
    QCommandLineParser parser;
    describe(app, parser);

    SignalHandler signals_;
    QObject::connect(&signals_, &SignalHandler::terminationRequested, &app, [](int number) {
        Log::info(QStringLiteral("App"), QStringLiteral("signal %1 received; quitting").arg(number));
        QApplication::quit();
    });

    SingleInstance instance;
    switch (instance.claim(QApplication::arguments().mid(1))) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::Failed:
        return 1;
    case SingleInstance::Role::Primary:
        break;
    }

    // The store opens before anything else; without it only the recovery
    // window runs, so nothing can move, stash or delete a file.
    std::shared_ptr<ModelContainer> container = ContainerFactory::makeContainer();
    if (!container)
        return runStorageRecovery();
    return runOperational(std::move(container), instance);
}

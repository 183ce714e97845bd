#include "Appearance.h"
#include "ArrivalStartup.h"
#include "ChatScreenWiring.h"
#include "ContentStartup.h"
#include "OperationalQuimoApp.h"
#include "SignalHandler.h"
#include "SingleInstance.h"
#include "StashStartup.h"
#include "StorageRecovery.h"
#include "StoreHousekeeping.h"
#include "TrayItem.h"
#include "TrayMenuModel.h"

#include "agent/ChatEngine.h"
#include "chat/ChatEngine.h"
#include "arrival/BannerFlowLinks.h"
#include "arrival/DragCopyCoordinator.h"
#include "arrival/EngineHotkey.h"
#include "arrival/EngineVoiceCapture.h"
#include "arrival/NotificationEngine.h"
#include "content/ContentIndexer.h"
#include "content/ContentPreparationMonitor.h"
#include "core/KeychainWrapper.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/ModelContainer.h"
#include "service/RequestSigner.h"
#include "tools/IndexContentSearchSource.h"
#include "voice/HotkeyManager.h"
#include "voice/SpeechManager.h"
#include "ui/arrival/FinderSortConfirmation.h"
#include "ui/banner/BannerGallery.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/chat/ChatScreenServices.h"
#include "store/SettingsManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ArrivalPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)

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
    parser.addOption({QStringLiteral("print-device-key"),
                      QStringLiteral("Print this device's public signing key (Base64) for the hosted service.")});
    parser.addOption({QStringLiteral("hotkey"),
                      QStringLiteral("Asks the running Quimo a question, as the global shortcut does (for the "
                                     "desktop's own shortcut settings where Quimo cannot hold the key itself).")});
    parser.addOption({QStringLiteral("set-credential"),
                      QStringLiteral("Read the hosted service credential from standard input into the keychain.")});
    // Developer switches, not offered to users.
    QCommandLineOption gallery(QStringLiteral("gallery"), QStringLiteral("Show every control of the design system."));
    gallery.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(gallery);
    QCommandLineOption answerGallery(QStringLiteral("answer-gallery"),
                                     QStringLiteral("Show every presentation of a structured answer."));
    answerGallery.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(answerGallery);
    QCommandLineOption bannerGallery(QStringLiteral("banner-gallery"),
                                     QStringLiteral("Show every state of the arrival banner."));
    bannerGallery.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(bannerGallery);
    QCommandLineOption shot(QStringLiteral("gallery-screenshot"),
                            QStringLiteral("With a gallery: save the window as an image and quit."), QStringLiteral("file"));
    shot.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(shot);
    parser.process(app);
}

// The design gallery runs without the store or the single-instance lock: it
// only draws controls.
int runGallery(const QString &page, const QString &screenshot)
{
    applyDarkAppearance();
    QQmlApplicationEngine engine;
    addQuimoImportPaths(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qml/%1.qml").arg(page)));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    int code = 0;
    if (!screenshot.isEmpty()) {
        // Long enough for the opening animations to settle.
        QTimer::singleShot(1500, window, [window, screenshot, &code] {
            if (!window->grabWindow().save(screenshot)) {
                std::fprintf(stderr, "quimo: could not save %s\n", qPrintable(screenshot));
                code = 1;
            }
            QApplication::quit();
        });
    }
    const int exitCode = QApplication::exec();
    return code ? code : exitCode;
}

// The banner gallery: with a screenshot, every state's card listed in one
// window; otherwise the real banner panel cycling through the states, with
// a few waiting files in its tray.
int runBannerGallery(const QString &screenshot)
{
    applyDarkAppearance();
    QQmlEngine engine;
    addQuimoImportPaths(engine);
    if (!screenshot.isEmpty()) {
        std::unique_ptr<QQuickWindow> sheet(makeBannerSampleSheet(engine));
        sheet->show();
        int code = 0;
        QTimer::singleShot(1500, sheet.get(), [&sheet, &screenshot, &code] {
            if (!sheet->grabWindow().save(screenshot)) {
                std::fprintf(stderr, "quimo: could not save %s\n", qPrintable(screenshot));
                code = 1;
            }
            QApplication::quit();
        });
        const int exitCode = QApplication::exec();
        return code ? code : exitCode;
    }
    NotificationWindow banner(&engine);
    const QList<BannerSample> samples = bannerSamples();
    ArrivalQueueRow first{QUuid::createUuid(), QStringLiteral("receipt.pdf"), QStringLiteral("pdf"), false, {}, {}};
    const QUuid group = QUuid::createUuid();
    ArrivalQueueRow second{QUuid::createUuid(), QStringLiteral("scan-01.png"), QStringLiteral("png"), true, group, {}};
    ArrivalQueueRow third{QUuid::createUuid(), QStringLiteral("scan-02.png"), QStringLiteral("png"), false, group, {}};
    banner.updateQueue({first, second, third}, std::nullopt);
    qsizetype next = 0;
    auto showNext = [&] {
        const BannerSample &s = samples.at(next++ % samples.size());
        std::fprintf(stderr, "banner gallery: %s\n", qPrintable(s.name));
        banner.updateBanner(s.update);
        banner.bannerState()->setTranscript(s.transcript);
        banner.bannerState()->setAudioLevel(s.audioLevel);
        banner.bannerState()->setManualCapture(s.manualCapture);
    };
    showNext();
    QTimer cycle;
    QObject::connect(&cycle, &QTimer::timeout, &banner, showNext);
    cycle.start(2500);
    return QApplication::exec();
}

// The device key is made on first use; only its public half is printed.
int printDeviceKey()
{
    const auto key = RequestSigner::devicePublicKeyBase64();
    if (!key) {
        std::fprintf(stderr, "quimo: the device key is unavailable: %s\n", qPrintable(key.error().description()));
        return 1;
    }
    std::printf("%s\n", qPrintable(*key));
    return 0;
}

// The credential never appears on the command line, in the log or on screen.
int setCredential()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quimo: cannot read standard input\n");
        return 1;
    }
    const QString credential = QString::fromUtf8(input.readAll()).trimmed();
    if (credential.isEmpty()) {
        std::fprintf(stderr, "quimo: no credential on standard input; nothing saved\n");
        return 1;
    }
    if (auto saved = KeychainWrapper::save(KeychainKey::serviceCredential, credential); !saved) {
        std::fprintf(stderr, "quimo: the credential could not be saved: %s\n", qPrintable(saved.error().description()));
        return 1;
    }
    std::fprintf(stderr, "quimo: credential saved\n");
    return 0;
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

// The global shortcut as the start-up registers it from the settings.
class GlobalHotkey final : public HotkeyLink
{
public:
    void registerHotkey(quint32 modifiers, quint16 keyCode, std::function<void()> action) override
    {
        manager.registerHotkey(modifiers, keyCode, std::move(action));
    }
    void unregister() override { manager.unregister(); }
    HotkeyManager manager;
};

int runOperational(std::shared_ptr<ModelContainer> container, SingleInstance &instance)
{
    // The store asks the access gate through these before it hands out paths.
    StoreFileServices::install();
    // Work begun under older content-access settings drops its results.
    ContentAccessEpoch::followSettings(UserDefaults::standard());
    StoreHousekeeping housekeepingStore(container);
    VaultHousekeeping housekeepingVault;
    StashStartup stash;
    NotificationEngine arrivalEngine;
    // The banner panel the engine puts its states on, one for the process's
    // life; the engine lets go of it before it goes.
    NotificationWindow bannerWindow;
    arrivalEngine.setWindow(&bannerWindow);
    const auto unlinkBanner = qScopeGuard([&arrivalEngine] { arrivalEngine.setWindow(nullptr); });
    ArrivalStartup arrival(arrivalEngine);
    // The engine's one speech manager: the banner's spoken instructions.
    SpeechManager speech;
    EngineVoiceCapture voice(arrivalEngine, speech);
    arrivalEngine.setVoice(&voice);
    arrivalEngine.setSpeech(&voice);
    // The copies of the banner's files that the user can drag out.
    DragCopyCoordinator dragCopies(DragCopyCache::shared());
    arrivalEngine.setDragCopy(&dragCopies);
    // The arrival flows with the banner presentation: what arrives is shown,
    // sorted, stashed and undone through these.
    BannerFlowLinks flowLinks(arrivalEngine);
    flowLinks.setMicrophoneCheck([&speech] { return speech.microphoneAvailable(); });
    arrivalEngine.setFlowLinks(&flowLinks);
    // The engine lets go of the links, the copies and the voice capture before they go.
    const std::unique_ptr<NotificationEngine, void (*)(NotificationEngine *)> unlinkFlows(
        &arrivalEngine, [](NotificationEngine *engine) {
            engine->setFlowLinks(nullptr);
            engine->setDragCopy(nullptr);
            engine->setVoice(nullptr);
            engine->setSpeech(nullptr);
        });
    GlobalHotkey hotkey;
    // The file tools read and search the index the indexer keeps.
    setContentSearchSource(std::make_shared<IndexContentSearchSource>());
    ContentStartup content(ContentPreparationMonitor::shared(), ContentIndexer::shared());
    // The agents' durable moves and project tools open their stores over the
    // container the start-up hands over once the store is open.
    const auto account = std::make_shared<agent::AccountSource>();
    agent::ChatEngine chatEngine(std::make_shared<agent::ProjectToolContainer>(), account);
    // The chat assistant's one engine, kept for the life of the process; its
    // turns move files and set up projects through the agents' parts above.
    chat::ChatEngine chat({&chatEngine.durableMove(), &chatEngine.projectTools(), account});
    // Every chat turn that moved, renamed or created something enters the
    // history as the model's work.
    chat.setHistoryRecorder([&arrivalEngine](ToolChatResult result, std::vector<ProjectSnapshot> projects) {
        return arrivalEngine.recordChatMoveResult(std::move(result), std::move(projects));
    });
    // Every arrival the banner sorts runs through this one sort agent.
    arrivalEngine.setSortAgent(chatEngine.sortAgent().call());
    // The hotkey question runs its chat turn with the same moves and project
    // tools as the chat window; the engine lets go of it before it goes.
    EngineHotkey hotkeyQuestions(arrivalEngine, chat::ChatEngine::Services{&chatEngine.durableMove(), &chatEngine.projectTools(), account});
    arrivalEngine.setHotkeyQuestions(&hotkeyQuestions);
    const auto unlinkHotkey = qScopeGuard([&arrivalEngine] { arrivalEngine.setHotkeyQuestions(nullptr); });
    // Escape is taken from every application only while the banner listens
    // or has the pointer; otherwise it reaches whatever is in front.
    HotkeyManager escapeKey;
    bannerWindow.escapeGrab = [&escapeKey, &bannerWindow](bool grab) {
        if (grab && HotkeyManager::grabAvailable())
            escapeKey.registerHotkey(0, HotkeyManager::kEscapeKeyCode, [&bannerWindow] { bannerWindow.escapePressed(); });
        else
            escapeKey.unregister();
    };
    const auto releaseEscape = qScopeGuard([&escapeKey, &bannerWindow] {
        bannerWindow.escapeGrab = nullptr;
        escapeKey.unregister();
    });
    StartupLinks links;
    links.content = &content;
    links.setProjectToolContainer = [&chatEngine](std::shared_ptr<ModelContainer> store) {
        chatEngine.setProjectToolContainer(std::move(store));
    };
    // A run still reading a file ends before the process does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { ContentIndexer::shared().shutDown(); });
    links.stash = &stash;
    links.arrival = &arrival;
    links.hotkey = &hotkey;
    OperationalQuimoApp quimo(container, links, {&housekeepingStore, &housekeepingVault});

    TrayMenuModel controls(UserDefaults::standard(), &container->mainContext());
    TrayItem tray(controls);
    // Without a tray, closing the window is the only way out; with one, Quimo
    // keeps watching from the tray.
    QApplication::setQuitOnLastWindowClosed(!tray.isAvailable());

    // Made before the QML engine, so that it outlives the sheet bound to it.
    FinderSortConfirmation finderSort(arrivalEngine);
    // What each chat screen is given when the window makes it.
    chatui::ChatScreenServices chatServices;
    wireChatScreen(chatServices, chat, arrivalEngine, container, quimo.settings());
    applyDarkAppearance();
    QQmlApplicationEngine engine;
    addQuimoImportPaths(engine);
    engine.setInitialProperties({{QStringLiteral("controls"), QVariant::fromValue(&controls)},
                                 {QStringLiteral("finderSort"), QVariant::fromValue(&finderSort)},
                                 {QStringLiteral("chatServices"), QVariant::fromValue(&chatServices)}});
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
    controls.onSpeakNow = [&arrival] { arrival.startHotkey(); };
    // A file-manager hand-off waits for the user's answer in the main window.
    QObject::connect(&arrivalEngine, &NotificationEngine::activationRequested, window, bringForward);
    QObject::connect(&quimo, &OperationalQuimoApp::activationRequested, window, bringForward);
    // `quimo --hotkey` from the desktop's shortcut settings asks a question
    // without raising the main window.
    QObject::connect(&instance, &SingleInstance::activated, window, [bringForward, &hotkey](const QStringList &arguments) {
        if (arguments.contains(QStringLiteral("--hotkey")))
            hotkey.manager.trigger();
        else
            bringForward();
    });
    QObject::connect(window, &QWindow::visibleChanged, &quimo, [&quimo](bool visible) {
        if (visible)
            quimo.contentShown();
    });
    if (window->isVisible())
        quimo.contentShown();
    tray.show();
    // Whether a microphone exists is logged once, after the first frame (the
    // audio system can take a moment to answer); a window that starts hidden
    // asks as soon as the event loop runs.
    const auto reportMicrophone = [] { SpeechManager::reportMicrophoneAtStartup(AudioInputProvider::device()); };
    if (window->isVisible())
        QObject::connect(window, &QQuickWindow::frameSwapped, window, reportMicrophone, Qt::SingleShotConnection);
    else
        QTimer::singleShot(0, window, reportMicrophone);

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
        if (parser.isSet(QStringLiteral("print-device-key")))
            return printDeviceKey();
        if (parser.isSet(QStringLiteral("set-credential")))
            return setCredential();
    }

    // Before any thread starts, so that every thread inherits the blocked mask
    // and the signals reach only the handler's descriptor.
    SignalHandler::blockTerminationSignals();
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("app.quimo.Quimo"));
    QCommandLineParser parser;
    describe(app, parser);
    if (parser.isSet(QStringLiteral("gallery")))
        return runGallery(QStringLiteral("Gallery"), parser.value(QStringLiteral("gallery-screenshot")));
    if (parser.isSet(QStringLiteral("answer-gallery")))
        return runGallery(QStringLiteral("AnswerGallery"), parser.value(QStringLiteral("gallery-screenshot")));
    if (parser.isSet(QStringLiteral("banner-gallery")))
        return runBannerGallery(parser.value(QStringLiteral("gallery-screenshot")));

    SingleInstance instance;
    int interruptedBy = 0;
    SignalHandler signals_;
    QObject::connect(&signals_, &SignalHandler::terminationRequested, &app, [&instance, &interruptedBy](int number) {
        Log::info(QStringLiteral("App"), QStringLiteral("signal %1 received; quitting").arg(number));
        interruptedBy = number;
        instance.interrupt(); // a launch still handing off to the first one
        QApplication::quit();
    });

    switch (instance.claim(QApplication::arguments().mid(1))) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::Failed:
        return 1;
    case SingleInstance::Role::Interrupted:
        return 128 + interruptedBy;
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

#include "Appearance.h"
#include "GraphicsBackend.h"
#include "QmlModules.h"
#include "QuimoApplication.h"
#include "SignalHandler.h"
#include "SingleInstance.h"
#include "StorageRecovery.h"

#include "chat/ChatThreadStore.h"
#include "core/KeychainWrapper.h"
#include "core/Log.h"
#include "files/FileManagerSortRequest.h"
#include "model/ContainerFactory.h"
#include "model/ModelContainer.h"
#include "platform/SessionDisplay.h"
#include "service/RequestSigner.h"
#include "ui/banner/BannerGallery.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/design/FileManagerIntegration.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <thread>
#include <unistd.h>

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
    parser.addOption({QStringLiteral("settings"), QStringLiteral("Opens Quimo's settings.")});
    parser.addOption({QStringLiteral("dashboard"), QStringLiteral("Opens Quimo on its dashboard.")});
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
    // The application met a damaged store while it ran and starts again as
    // the recovery window alone.
    QCommandLineOption recovery(QStringLiteral("storage-recovery"), QStringLiteral("Show only the storage recovery window."));
    recovery.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(recovery);
    QCommandLineOption developer(QStringLiteral("developer"),
                                 QStringLiteral("Show the developer tab with its mock screens and previews."));
    developer.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(developer);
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
    applyWindowIcon();
    QQmlApplicationEngine engine;
    addQuimoImportPaths(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qml/%1.qml").arg(page)));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    Log::info(QStringLiteral("App"), QStringLiteral("%1 shown").arg(page));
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
    applyWindowIcon();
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

// More files than one request carries are refused before anything starts,
// in the words of the command the person typed (the helper would refuse the
// list in its own name), with the launch failing as a refused command does.
bool refuseTooManyFiles(const QStringList &files)
{
    if (files.size() <= quimo::FileManagerSortRequest::kMaxPaths)
        return false;
    const QString refusal = QStringLiteral("%1 files given; Quimo takes at most %2 at a time")
                                .arg(files.size())
                                .arg(quimo::FileManagerSortRequest::kMaxPaths);
    Log::warning(QStringLiteral("App"), refusal + QStringLiteral("; none were handed over"));
    std::fprintf(stderr, "quimo: %s\n", qPrintable(refusal));
    return true;
}

// `quimo FILE…` takes the file manager's road: quimo-send-to writes the
// files for the running Quimo and rings its doorbell, and Quimo asks before
// anything moves. The helper runs in this launch's folder, so relative paths
// mean what they meant to whoever typed them. A later launch waits for the
// delivery and exits as the helper did; the first one does not wait for it
// at all. Answers the launch's exit status.
int handFilesOver(const QStringList &files, bool wait)
{
    if (files.isEmpty())
        return 0;
    const QString sendTo = quimo::FileManagerIntegration::locateSendTo(QCoreApplication::applicationDirPath());
    if (sendTo.isEmpty()) {
        Log::warning(QStringLiteral("App"), QStringLiteral("quimo-send-to is missing; the files given are not sorted"));
        std::fprintf(stderr, "quimo: quimo-send-to is missing, so the files given were not handed to Quimo\n");
        return 1;
    }
    if (!wait) {
        if (!QProcess::startDetached(sendTo, files))
            Log::warning(QStringLiteral("App"), QStringLiteral("quimo-send-to could not be started"));
        return 0;
    }
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(sendTo, files);
    if (!helper.waitForFinished(30000)) {
        Log::warning(QStringLiteral("App"), QStringLiteral("quimo-send-to did not finish"));
        std::fprintf(stderr, "quimo: the files given could not be handed to Quimo in time\n");
        return 1;
    }
    // Its own message is already on stderr.
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : 1;
}

// --version, --help and mistyped options are answered without a display.
bool answersWithoutWindow(int argc, char *argv[])
{
    // Options that open a window go straight to the application object: a
    // window-less one made and dropped first would leave the windows unseen
    // by screen readers (the accessibility bridge does not come back).
    static const QList<QByteArray> windowed = {"--hotkey", "--settings", "--gallery", "--answer-gallery",
                                               "--banner-gallery", "--gallery-screenshot", "--dashboard", "--developer",
                                               "--storage-recovery"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            break;
        if (!arg.startsWith('-') || arg == "-")
            continue;
        if (!windowed.contains(arg.left(arg.indexOf('=') < 0 ? arg.size() : arg.indexOf('='))))
            return true;
    }
    return false;
}

int runApplication(std::shared_ptr<ModelContainer> container, std::unique_ptr<QQmlApplicationEngine> window,
                   std::optional<chat::ChatThreadStore> chats, SingleInstance &instance, const QStringList &files);

// Folds the store's log back into the store file once every part that used
// it is gone, so that the file alone holds everything after a clean quit (a
// copy of that file alone is then a whole store).
void foldStoreLog(const ModelContainer &store)
{
    if (store.health().isDamaged())
        return; // left exactly as it is
    if (auto folded = store.foldLog(); !folded)
        Log::warning(QStringLiteral("ModelContainer"), QStringLiteral("the log was not folded into the store: ") + folded.error().description());
}

int runOperational(std::shared_ptr<ModelContainer> container, std::unique_ptr<QQmlApplicationEngine> window,
                   std::optional<chat::ChatThreadStore> chats, SingleInstance &instance, const QStringList &files)
{
    const std::shared_ptr<ModelContainer> store = container;
    // Damage met once the application runs ends it as damage found at the
    // start does: every save is already refused (so nothing more moves), the
    // application closes, and the recovery window takes its place.
    bool damaged = false;
    const auto stop = [&damaged] {
        if (damaged)
            return;
        damaged = true;
        Log::error(QString(), QStringLiteral("Persistent store unavailable — recovery-only startup"));
        QApplication::quit();
    };
    QObject::connect(&store->health(), &StoreHealth::damaged, qApp, stop, Qt::QueuedConnection);
    // The check beside a large store's opening may have met damage already,
    // before there was anyone to tell: then nothing of the application starts.
    int code = 0;
    if (store->health().isDamaged())
        stop();
    else
        code = runApplication(std::move(container), std::move(window), std::move(chats), instance, files);
    QObject::disconnect(&store->health(), nullptr, qApp, nullptr);
    if (damaged || store->health().isDamaged()) {
        // Every part of the application has stopped. The recovery window
        // runs as a process of its own, as at a start, so that nothing of
        // the application it replaces lingers (screen readers, too, meet it
        // as a new window of a new program).
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        const QByteArray option = QByteArrayLiteral("--storage-recovery");
        char *arguments[] = {const_cast<char *>(self.constData()), const_cast<char *>(option.constData()), nullptr};
        ::execv(self.constData(), arguments);
        Log::warning(QStringLiteral("App"), QStringLiteral("the recovery window could not start as a program of its own; shown here"));
        return runStorageRecovery();
    }
    foldStoreLog(*store);
    return code;
}

int runApplication(std::shared_ptr<ModelContainer> container, std::unique_ptr<QQmlApplicationEngine> window,
                   std::optional<chat::ChatThreadStore> chats, SingleInstance &instance, const QStringList &files)
{
    QuimoApplication quimo(std::move(container), std::move(window), std::move(chats));
    // Before the window is made, so its sidebar lists the tab from the start.
    if (QApplication::arguments().contains(QStringLiteral("--developer"))) {
        quimo.router().setDeveloperMode(true);
        Log::info(QStringLiteral("MainWindow"), QStringLiteral("developer tab listed"));
    }
    // Chosen before the window is made, so that its first frame shows it.
    if (QApplication::arguments().contains(QStringLiteral("--dashboard")))
        quimo.openOn(QStringLiteral("home"));
    if (!quimo.start())
        return 1;
    quimo.followInstance(instance);
    if (QApplication::arguments().contains(QStringLiteral("--settings")))
        quimo.openSettings();
    if (QApplication::arguments().contains(QStringLiteral("--hotkey")))
        quimo.askOnceStarted();
    handFilesOver(files, false);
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
    // The threads share two heaps rather than one each: a heap per thread
    // keeps the blocks each thread freed as its own, and a window that
    // draws on one thread while its screens are made and taken apart on
    // another grows by those blocks with every visit.
    ::mallopt(M_ARENA_MAX, 2);
    SessionDisplay::preferX11();
    guardShaderCaches();
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("app.quimo.Quimo"));
    QCommandLineParser parser;
    describe(app, parser);
    // Before any window, the galleries' and the recovery window's included.
    chooseGraphicsBackend();

    // Every mode ends on SIGINT and SIGTERM through the normal quit, the
    // galleries included: the signals are blocked in every thread above, so
    // without this descriptor nothing would ever take them.
    SingleInstance instance;
    int interruptedBy = 0;
    SignalHandler signals_;
    QObject::connect(&signals_, &SignalHandler::terminationRequested, &app, [&instance, &interruptedBy](int number) {
        Log::info(QStringLiteral("App"), QStringLiteral("signal %1 received; quitting").arg(number));
        interruptedBy = number;
        instance.interrupt(); // a launch still handing off to the first one
        QApplication::quit();
    });

    if (parser.isSet(QStringLiteral("gallery")))
        return runGallery(QStringLiteral("Gallery"), parser.value(QStringLiteral("gallery-screenshot")));
    if (parser.isSet(QStringLiteral("answer-gallery")))
        return runGallery(QStringLiteral("AnswerGallery"), parser.value(QStringLiteral("gallery-screenshot")));
    if (parser.isSet(QStringLiteral("banner-gallery")))
        return runBannerGallery(parser.value(QStringLiteral("gallery-screenshot")));

    // Before the single instance: the application this window replaces may
    // still hold it for a moment, and the window writes nothing.
    if (parser.isSet(QStringLiteral("storage-recovery")))
        return runStorageRecovery();

    if (refuseTooManyFiles(parser.positionalArguments()))
        return 1;
    // The window's QML loads on the engine's own thread while this one claims
    // the single instance and opens the store; a launch that is not the first
    // one drops it unmade.
    std::unique_ptr<QQmlApplicationEngine> window = QuimoApplication::beginLoadingWindow();
    switch (instance.claim(QApplication::arguments().mid(1))) {
    case SingleInstance::Role::Secondary:
        window.reset();
        return handFilesOver(parser.positionalArguments(), true);
    case SingleInstance::Role::Failed:
        return 1;
    case SingleInstance::Role::Interrupted:
        return 128 + interruptedBy;
    case SingleInstance::Role::NoDataFolder:
        // The store lives in that folder too: it cannot be opened either, so
        // the person meets the recovery window rather than nothing at all.
        Log::error(QString(), QStringLiteral("Persistent store unavailable — recovery-only startup"));
        window.reset();
        return runStorageRecovery();
    case SingleInstance::Role::Primary:
        break;
    }

    // The store opens before any part of the application is made; without it
    // only the recovery window runs, so nothing can move, stash or delete a file.
    // It opens on a thread of its own meanwhile: the window's loader thread
    // hands each module it imports to this thread to set up, and waits until
    // it has, so this thread answers it (making the window's engine ready)
    // rather than holding it up while the store opens.
    // The chat threads' index is read on that thread too, once the store is
    // open: it is done long before the window's loading is.
    std::shared_ptr<ModelContainer> container;
    std::optional<chat::ChatThreadStore> chats;
    std::thread opening([&container, &chats, main = QThread::currentThread()] {
        container = ContainerFactory::makeContainer();
        if (!container)
            return;
        container->health().moveToThread(main); // its signal is the application's
        chats.emplace();
    });
    // The icon waits for this moment, when the loader thread has not yet
    // come to its first call here: made before the loading began, it held
    // the loading back by as long.
    applyWindowIcon();
    QuimoApplication::prepareEngine(*window);
    opening.join();
    if (!container) {
        window.reset();
        return runStorageRecovery();
    }
    return runOperational(std::move(container), std::move(window), std::move(chats), instance, parser.positionalArguments());
}

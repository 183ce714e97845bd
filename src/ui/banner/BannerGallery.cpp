/*
 * Builds a window of banner cards from a fixed set of sample states, with callbacks that just
 * print to stderr. bannerSamples prepares the data; makeBannerSampleSheet gives each sample its
 * own live values and model, creates a card bound to them and sets it in a captioned frame in one
 * of two columns. Ownership hangs from the window: it owns the frames, a frame owns its card, and
 * the card owns its model and live values. The QML is compiled from strings at run time, so
 * mistakes in it show up as warnings.
 */
#include "BannerGallery.h"

#include "BannerModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace quimo {

namespace {

BannerCallbacks loggingCallbacks()
{
    // The inner lambda keeps the bare pointer, not a copy of the text, so it must be given string
    // literals or something else that outlives the callbacks.
    auto log = [](const char *what) { return [what] { std::fprintf(stderr, "banner: %s\n", what); }; };
    BannerCallbacks c;
    c.onSkip = log("skip");
    c.onUndo = log("undo");
    c.onInterrupt = log("interrupt");
    c.onRetry = log("retry");
    c.onFileManager = log("fileManager");
    c.onChat = log("chat");
    c.onContinueInChat = log("continue in chat");
    c.onOpen = log("open");
    c.onType = log("type");
    c.onAskAgain = log("follow up");
    c.onFinishCapture = log("stop");
    c.onArrivalSpeak = log("speak");
    c.onArrivalType = log("type instead");
    c.onArrivalAuto = log("auto");
    c.onUngroup = log("ungroup");
    c.onHotkeyUndo = log("undo batch");
    c.onStash = log("stash");
    c.onDismiss = log("dismiss");
    c.onBackToVoice = log("back to voice");
    c.onBatchSerial = log("one by one");
    c.onBatchAll = log("all at once");
    // Written out by hand because this callback receives the typed text, which the helper's
    // lambdas have no parameter for.
    c.onTypeSend = [](const QString &text) { std::fprintf(stderr, "banner: send %s\n", qPrintable(text)); };
    return c;
}

// Fills in what the samples have in common. The transcript, audio level and capture flag sit on
// the sample, outside the update, because the sheet hands them to the live values.
BannerSample sample(const char *name, NotificationState state)
{
    BannerSample s;
    s.name = QString::fromLatin1(name);
    s.update.state = std::move(state);
    s.update.callbacks = loggingCallbacks();
    return s;
}

} // namespace

// The order here is the order on the sheet, and the number of samples decides where the left
// column ends, so adding one can move others across.
QList<BannerSample> bannerSamples()
{
    namespace S = BannerState;
    QList<BannerSample> out;
    BannerSample listening = sample("listening", S::listening{"Invoice-March-2026.pdf", "pdf", true});
    listening.transcript = QStringLiteral("put it with the other invoices from the studio");
    listening.audioLevel = 0.45f;
    listening.manualCapture = true;
    out << listening;
    // The same state as the sample before, shown in type mode: the difference lies in the update's
    // flag and typed text, which the sheet later copies into the live values.
    BannerSample typed = sample("listening, typed", S::listening{"Invoice-March-2026.pdf", "pdf", false});
    typed.update.isTypeMode = true;
    typed.update.typedText = QStringLiteral("Finance / Invoices");
    out << typed;
    out << sample("awaiting choice", S::awaitingChoice{"holiday-photo.heic", "heic", false});
    out << sample("group awaiting choice",
                  S::groupAwaitingChoice{{"scan-001.png", "scan-002.png", "scan-003.png", "scan-004.png", "scan-005.png"}});
    BannerSample processing = sample("processing", S::processing{"contract-final.docx", "docx", QStringLiteral("Reading the contract")});
    processing.update.activityTool = QStringLiteral("read_file");
    out << processing;
    BannerSample done = sample("done", S::done{"2026-03 Invoice Studio.pdf", "pdf", "/home/ana/Documents/Finance/Invoices/2026",
                                               "Filed with the studio invoices."});
    done.update.renamedFrom = QStringLiteral("Invoice-March-2026.pdf");
    // Set on this sample's own copy of the callbacks; the shared set leaves it out.
    done.update.callbacks.onSerialNext = [] { std::fprintf(stderr, "banner: next\n"); };
    out << done;
    out << sample("error", S::error{"contract-final.docx", "docx", "The folder Contracts no longer exists."});
    // Two samples use this state, and the wait flag is what sets this one apart from the plain
    // listening sample after it.
    BannerSample hotkeyWait = sample("hotkey listening, choice", S::hotkeyListening{});
    hotkeyWait.update.hotkeyWaitActive = true;
    out << hotkeyWait;
    BannerSample hotkey = sample("hotkey listening", S::hotkeyListening{});
    hotkey.transcript = QStringLiteral("where did I put the lease");
    hotkey.audioLevel = 0.2f;
    out << hotkey;
    out << sample("hotkey processing", S::hotkeyProcessing{"where did I put the lease", {}});
    out << sample("hotkey response", S::hotkeyResponse{"where did I put the lease", "The lease is in Documents/Home.", nullptr});
    out << sample("batch prompt", S::batchPrompt{{"a.png", "b.png", "c.png", "d.png"}});
    out << sample("batch listening", S::batchListening{{"a.png", "b.png", "c.png", "d.png"}});
    out << sample("batch processing", S::batchProcessing{4, {}});
    out << sample("batch done", S::batchDone{4, "Moved the scans to Pictures/Scans."});
    out << sample("drop rejected", S::dropRejected{"Folders can't be sorted. Drop the files inside it instead."});
    return out;
}

// Returns a window even when the sheet cannot be created, in which case it is empty. The window
// has no parent and is not shown here; both are left to the caller.
QQuickWindow *makeBannerSampleSheet(QQmlEngine &engine)
{
    auto *window = new QQuickWindow;
    window->setTitle(QStringLiteral("Banner gallery"));
    window->setColor(QColor(0x30, 0x34, 0x3c));
    // The card is made with its model as an initial property, then set in
    // a captioned frame, so that it never sees a missing model.
    QQmlComponent cardComponent(&engine);
    // The width of 520 has to match the background rectangle in the frame below. The URL given
    // with the source names it in error messages and serves as the base for relative references.
    cardComponent.setData("import Quimo.Banner\nBannerCard { cardWidth: 520 }\n", QUrl(QStringLiteral("qrc:/quimo/banner-card.qml")));
    QQmlComponent frameComponent(&engine);
    // The height adds 24 to the card's: 14 above for the caption and 10 below. The caption is a
    // required property, so a frame can be created only with it among the initial properties.
    frameComponent.setData("import QtQuick\n"
                           "Item { id: sample\n"
                           "  required property string caption\n"
                           "  property Item card: null\n"
                           "  width: 540; height: (card ? card.implicitHeight : 0) + 24\n"
                           "  Text { text: sample.caption; color: '#88ffffff'; font.pixelSize: 10; x: 4 }\n"
                           "  Rectangle { y: 14; width: 520; height: sample.card ? sample.card.implicitHeight : 0; radius: 16;"
                           " color: Qt.rgba(0.09, 0.09, 0.1, 0.95); border.width: 0.5; border.color: '#1affffff' }\n"
                           "}\n",
                           QUrl(QStringLiteral("qrc:/quimo/banner-sample.qml")));
    QQmlComponent sheetComponent(&engine);
    sheetComponent.setData("import QtQuick\nRow { padding: 12; spacing: 16\n"
                           "  Column { objectName: 'left'; spacing: 10 }\n"
                           "  Column { objectName: 'right'; spacing: 10 }\n}\n",
                           QUrl(QStringLiteral("qrc:/quimo/banner-sheet.qml")));
    auto *sheet = qobject_cast<QQuickItem *>(sheetComponent.create());
    if (!sheet) {
        qWarning("%s", qPrintable(sheetComponent.errorString()));
        return window;
    }
    // Two separate parents: the item parent puts the sheet in the window's scene, the object
    // parent makes the window delete it.
    sheet->setParentItem(window->contentItem());
    sheet->setParent(window);
    // The columns are looked up by objectName, so these names must match the ones in the QML text
    // above.
    QQuickItem *columns[2] = {sheet->findChild<QQuickItem *>(QStringLiteral("left")),
                              sheet->findChild<QQuickItem *>(QStringLiteral("right"))};
    const QList<BannerSample> samples = bannerSamples();
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const BannerSample &s = samples.at(i);
        // Parented to the window at first, as is the model, so that both are still freed with it
        // if the card cannot be created below.
        auto *live = new BannerBindingState(window);
        live->setIsTypeMode(s.update.isTypeMode);
        live->setTypedText(s.update.typedText);
        live->setTranscript(s.transcript);
        live->setAudioLevel(s.audioLevel);
        live->setManualCapture(s.manualCapture);
        auto *model = new BannerModel(window);
        // The model has its live values and update before the card exists, so the card's bindings
        // find finished data the first time they run.
        model->setLive(live);
        model->setUpdate(s.update);
        auto *frame = qobject_cast<QQuickItem *>(frameComponent.createWithInitialProperties({{QStringLiteral("caption"), s.name}}));
        auto *card = qobject_cast<QQuickItem *>(
            cardComponent.createWithInitialProperties({{QStringLiteral("banner"), QVariant::fromValue(model)}}));
        // Either one can fail alone. Deleting a null pointer does nothing, so both deletes are
        // right in each case, and the loop goes on with the next sample.
        if (!frame || !card) {
            qWarning("%s%s", qPrintable(frameComponent.errorString()), qPrintable(cardComponent.errorString()));
            delete frame;
            delete card;
            continue;
        }
        card->setParentItem(frame);
        card->setParent(frame);
        // The card's model and live values go with the card, after it: a
        // model that died first would leave the card's bindings reading null.
        live->setParent(card);
        model->setParent(card);
        // The same offset as the frame's background rectangle, which puts the card on top of it
        // and below the caption.
        card->setY(14);
        // The frame's height and background follow this property; without it the frame would stay
        // 24 high with no background.
        frame->setProperty("card", QVariant::fromValue(card));
        // With 16 samples, (16 + 1) / 2 is 8: indexes 0 to 7 go left and 8 to 15 right. An odd
        // count gives the left column the extra one.
        QQuickItem *item = frame;
        // Half the samples in each column, in order.
        item->setParentItem(columns[i < (samples.size() + 1) / 2 ? 0 : 1]);
        item->setParent(window);
    }
    // Cards can change height after they are made, so the window follows the sheet's implicit
    // size. Using the window as context ends these connections when it is destroyed.
    auto fit = [window, sheet] { window->resize(int(sheet->implicitWidth()), int(sheet->implicitHeight())); };
    QObject::connect(sheet, &QQuickItem::implicitWidthChanged, window, fit);
    QObject::connect(sheet, &QQuickItem::implicitHeightChanged, window, fit);
    // A size to begin with; the next change in the sheet's implicit size replaces it through fit.
    window->resize(1124, 900);
    return window;
}

} // namespace quimo

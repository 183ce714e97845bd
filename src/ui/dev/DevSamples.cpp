#include "DevSamples.h"

#include "arrival/BannerBindingState.h"
#include "ui/banner/BannerGallery.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/QueueDrag.h"
#include "ui/banner/QueueTrayModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>

namespace quimo::devui {

BannerSamples::BannerSamples(QObject *parent) : QObject(parent)
{
    for (const BannerSample &sample : bannerSamples()) {
        auto *live = new BannerBindingState(this);
        live->setIsTypeMode(sample.update.isTypeMode);
        live->setTypedText(sample.update.typedText);
        live->setTranscript(sample.transcript);
        live->setAudioLevel(sample.audioLevel);
        live->setManualCapture(sample.manualCapture);
        auto *model = new BannerModel(this);
        model->setLive(live);
        model->setUpdate(sample.update);
        m_models.append(model);
        m_names.append(sample.name);
    }

    auto row = [](const QString &name, bool downloading = false, std::optional<QUuid> group = std::nullopt) {
        const QString extension = name.section(u'.', -1);
        return ArrivalQueueRow{QUuid::createUuid(), name, extension, downloading, group, {}};
    };
    const QUuid scans = QUuid::createUuid();
    const QUuid photos = QUuid::createUuid();
    QList<ArrivalQueueRow> many;
    for (int i = 1; i <= 8; ++i)
        many << row(QStringLiteral("IMG_%1.jpeg").arg(4820 + i));
    const QList<std::pair<QString, QList<ArrivalQueueRow>>> arrangements{
        {QStringLiteral("one file waiting"), {row(QStringLiteral("receipt.pdf"))}},
        {QStringLiteral("a group and a single file"),
         {row(QStringLiteral("scan-01.png"), false, scans), row(QStringLiteral("scan-02.png"), false, scans),
          row(QStringLiteral("scan-03.png"), false, scans), row(QStringLiteral("lease.pdf"))}},
        {QStringLiteral("still downloading, two groups"),
         {row(QStringLiteral("movie.mp4"), true), row(QStringLiteral("beach-1.heic"), false, photos),
          row(QStringLiteral("beach-2.heic"), false, photos), row(QStringLiteral("scan-04.png"), false, scans),
          row(QStringLiteral("scan-05.png"), false, scans)}},
        {QStringLiteral("more than fit"), many},
    };
    for (const auto &[name, rows] : arrangements) {
        auto *tray = new QueueTrayModel(this);
        tray->setQueue(rows, std::nullopt);
        // No drag copy is ever made here: the mock's rows take no input.
        m_trayDrags.append(new QueueDragSource(*tray, nullptr, tray));
        m_trays.append(tray);
        m_trayNames.append(name);
    }
}

QObject *DevWindows::window(const QString &kind) const
{
    return m_windows.value(kind).data();
}

QObject *DevWindows::show(const QString &kind, QObject *settings)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || (kind != QStringLiteral("mock") && kind != QStringLiteral("onboarding")
                    && kind != QStringLiteral("continuation")))
        return nullptr;
    auto *open = qobject_cast<QWindow *>(m_windows.value(kind).data());
    if (open && kind == QStringLiteral("mock")) {
        open->show();
        open->requestActivate();
        return open;
    }
    // Each press starts the flow from its first step, in a new window.
    if (open) {
        open->close();
        delete open;
    }
    // Made in the engine's root context: the tab that asked may be gone long
    // before the window closes.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Quimo/Dev/DevPreviewWindow.qml")));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("kind"), kind}, {QStringLiteral("settings"), QVariant::fromValue(settings)}},
        engine->rootContext());
    auto *window = qobject_cast<QWindow *>(made);
    if (!window) {
        qWarning("%s", qPrintable(component.errorString()));
        delete made;
        return nullptr;
    }
    // Owned here; a top-level window all the same.
    static_cast<QObject *>(window)->setParent(this);
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.insert(kind, window);
    // A closed window is let go, so the next press makes a new one.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    window->show();
    window->requestActivate();
    return window;
}

} // namespace quimo::devui

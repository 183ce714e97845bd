#pragma once

#include "arrival/NotificationState.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/QueueDrag.h"
#include "ui/banner/QueueTrayModel.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo::devui {

// One made-up waiting file of the arrival-queue mock.
struct MockArrival {
    QUuid id = QUuid::createUuid();
    QString filename;
    bool isDownloading = false;
    std::optional<QUuid> groupID;
    bool operator==(const MockArrival &) const = default;
};

enum class MockBannerPhase { wait, listening, processing, done };

// The arrival-queue mock's whole model: the file or group on the banner, the
// phase it shows, the files waiting behind it (head first) and a pick in
// progress. Its rules for sorting first, picking, grouping, ungrouping,
// removing and clearing are those of the application's real waiting queue;
// nothing here touches a file.
struct ArrivalQueueMockState {
    enum class Preset { waitOne, waitThree, burst, mixed, picking, listeningGroup, processingGroup, doneGroup, overflow };

    QList<MockArrival> active;
    MockBannerPhase phase = MockBannerPhase::wait;
    QList<MockArrival> queue;
    std::optional<QSet<QUuid>> picking;

    bool operator==(const ArrivalQueueMockState &) const = default;

    // A fresh state for the preset: new ids, one new group id per call.
    static ArrivalQueueMockState preset(Preset preset);
    static QList<Preset> presets();
    static QString label(Preset preset);
    static std::optional<Preset> presetLabelled(const QString &label);
    static QString phaseName(MockBannerPhase phase);
    static std::optional<MockBannerPhase> phaseNamed(const QString &name);
    // The lower-cased extension of a name, "file" when it has none.
    static QString extensionOf(const QString &filename);

    void arriveSingle();
    void arriveBurst();
    // The banner finishes: the head of the queue (with its whole group) comes on.
    void advance();
    void sortFirst(const QUuid &id);
    void beginPicking(const QUuid &id);
    void togglePick(const QUuid &id);
    void commitPicking();
    void cancelPicking() { picking.reset(); }
    void groupAll();
    void ungroup(const QUuid &groupID);
    void ungroupActive();
    void remove(const QUuid &id);
    void clear();

    // What the banner shows for `active` in `phase`; only while `active` is not empty.
    NotificationState bannerState() const;
};

// The developer tab's arrival-queue mock: presets, phase chips, arrivals and
// the end of a banner, drawn by the production banner card and tray, whose
// controls edit the mock's own queue.
class ArrivalQueueMockModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList presetLabels READ presetLabels CONSTANT)
    Q_PROPERTY(QStringList phaseNames READ phaseNames CONSTANT)
    Q_PROPERTY(QString preset READ preset NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool idle READ idle NOTIFY changed)
    Q_PROPERTY(bool trayShown READ trayShown NOTIFY changed)
    Q_PROPERTY(quimo::BannerModel *banner READ banner CONSTANT)
    Q_PROPERTY(quimo::QueueTrayModel *tray READ tray CONSTANT)
    Q_PROPERTY(quimo::QueueDragSource *trayDrag READ trayDrag CONSTANT)

public:
    explicit ArrivalQueueMockModel(QObject *parent = nullptr);
    ~ArrivalQueueMockModel() override;

    QStringList presetLabels() const;
    QStringList phaseNames() const;
    QString preset() const { return ArrivalQueueMockState::label(m_preset); }
    QString phase() const { return ArrivalQueueMockState::phaseName(m_state.phase); }
    bool idle() const { return m_state.active.isEmpty(); }
    bool trayShown() const { return !m_state.queue.isEmpty(); }
    BannerModel *banner() const { return m_banner; }
    QueueTrayModel *tray() const { return m_tray; }
    QueueDragSource *trayDrag() const { return m_trayDrag; }
    const ArrivalQueueMockState &state() const { return m_state; }

    // A text that names no preset or phase changes nothing.
    Q_INVOKABLE void choosePreset(const QString &label);
    Q_INVOKABLE void choosePhase(const QString &name);
    Q_INVOKABLE void arriveSingle();
    Q_INVOKABLE void arriveBurst();
    Q_INVOKABLE void advance();

signals:
    void changed();

private:
    // Applies an edit of the state and shows the result.
    template <typename Edit> void edit(Edit &&change)
    {
        change(m_state);
        publish();
    }
    void publish();

    ArrivalQueueMockState::Preset m_preset = ArrivalQueueMockState::Preset::waitThree;
    ArrivalQueueMockState m_state;
    BannerBindingState *m_live = nullptr;
    BannerModel *m_banner = nullptr;
    QueueTrayModel *m_tray = nullptr;
    QueueDragSource *m_trayDrag = nullptr;
};

} // namespace quimo::devui

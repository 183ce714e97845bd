#pragma once

#include "FirstChatInventory.h"

#include "core/CancellationToken.h"
#include "core/Json.h"
#include "service/ProxyError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quimo {
class UserDefaults;
}

namespace quimo::chat {

class ChatEngine;

// The guided first conversation after onboarding: a scripted chat in a
// thread of its own ("Getting started") that asks how the user's files are
// kept, samples one folder, shows the service's plan for its loose files,
// sorts them under a fence and ends with a lesson about arriving files.
// Its record lives in the user defaults, so undelivered lines and the step
// survive a restart. Main thread only; work started under an older
// generation, another content-access epoch, another account or another
// current thread is dropped.
class FirstChatGuide : public QObject
{
    Q_OBJECT

public:
    enum class Step {
        organization, direction, folder, inspecting, suggestion, preference, sorting, interrupted, lesson, finished,
        complete
    };
    static QString rawValue(Step step);
    static std::optional<Step> stepFromRaw(const QString &raw);

    struct Record {
        int version = 1;
        std::optional<QUuid> thread;
        std::optional<QString> account;
        Step step = Step::organization;
        QStringList pending;
        std::optional<QUuid> arrivalMessage;
        std::optional<FirstChatInventory> inventory;
        std::optional<QString> proposal;

        json toJson() const;
        // Nothing when a required key is missing, mistyped, or the step is
        // not one of ours.
        static std::optional<Record> fromJson(const json &value);
        bool operator==(const Record &) const = default;
    };

    static inline const QString kRecordKey = QStringLiteral("firstChatGuide.v1");
    static inline const QString kPendingKey = QStringLiteral("firstChatGuide.pending.v1");
    // What the next turn of the thread learns after "I have another question".
    static QString seedSummary();

    struct Services {
        UserDefaults *defaults = nullptr;
        std::shared_ptr<const agent::AccountSource> accounts;
        // The approved and inbox folders the chosen folder must lie in.
        std::function<QStringList()> roots;
        // The inbox folders as the disk knows them ("~" expanded), for the lesson.
        std::function<QStringList()> inboxFolders;
        // The service's overview of a sample.
        std::function<QCoro::Task<std::expected<QString, ProxyError>>(FirstChatInventory, QString, CancellationToken)>
            overview;
        std::chrono::milliseconds pause{420};
    };

    explicit FirstChatGuide(Services services, QObject *parent = nullptr);
    ~FirstChatGuide() override;

    const std::optional<Record> &record() const { return m_record; }
    bool delivering() const { return m_delivering; }
    bool active() const;
    bool busy() const;
    bool composerVisible() const;

    // Starts an owed guide, or takes an active one back into its thread and
    // goes on delivering.
    void attach(ChatEngine *engine, const QString &name, bool reduced);
    // A new guided chat in a new thread; false when it cannot start now.
    bool restart(ChatEngine *engine, const QString &name, bool reduced);
    void finish();
    // From the last step: an ordinary new chat, and the guide ends.
    bool finishAndStartNewChat(ChatEngine *engine);

    // A choice the user tapped, by its text.
    void answer(const QString &choice, ChatEngine *engine, bool reduced);
    void lesson(ChatEngine *engine, bool reduced);
    // Samples the folder and asks the service for a plan.
    void inspect(const QString &path, const QString &preference, ChatEngine *engine, bool reduced);

    struct Sort {
        QString instruction;
        std::shared_ptr<const FirstChatScope> scope;
    };
    std::optional<Sort> beginSort(ChatEngine *engine);
    void sortFinished(const std::optional<QUuid> &threadId);

    static QString sortInstruction(const FirstChatInventory &inventory, const QString &proposal);
    // The folders' names: "A", "A or B", "A, B, or C"; "your inbox" for none.
    static QString inboxList(const QStringList &inboxFolders);

signals:
    // The record, the delivery flag or anything the screen shows changed.
    void changed();

private:
    void save();
    void deliver(ChatEngine *engine, bool reduced);
    void scheduleDelivery(QPointer<ChatEngine> engine, QUuid generation, quint64 delivery, bool reduced);
    // Writes the next pending sentence; false when the delivery must end.
    bool deliverOne(ChatEngine *engine, const QUuid &generation);
    void endDelivery(quint64 delivery);
    void cancelWork();
    void addMessage(ChatEngine *engine, bool user, const QString &text, bool arrival = false);
    bool accountMatches() const;
    bool threadCurrent(ChatEngine *engine) const;
    bool isCurrent(const QUuid &generation, quint64 epoch, const std::optional<QString> &account, ChatEngine *engine,
                   const CancellationToken &token);
    void queue(Step step, QStringList sentences, ChatEngine *engine, bool reduced);
    static QCoro::Task<void> runInspection(QPointer<FirstChatGuide> guide, QPointer<ChatEngine> engine, QString path,
                                           QString preference, bool reduced, QUuid generation, quint64 epoch,
                                           std::optional<QString> account, QStringList roots, CancellationToken token);
    // The folder choice again, with no sample and no plan.
    void backToFolder();
    void inspectionFailed(ChatEngine *engine, bool reduced, const QUuid &generation);

    Services m_services;
    std::optional<Record> m_record;
    bool m_delivering = false;
    quint64 m_delivery = 0; // the delivery that owns the flag; bumped to cancel
    QUuid m_generation = QUuid::createUuid();
    std::optional<quint64> m_proposalEpoch;
    CancellationToken m_inspection;
};

} // namespace quimo::chat

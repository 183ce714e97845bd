#pragma once

#include "agent/TurnValues.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace quimo::chat {
class ChatEngine;
}

namespace quimo::chatui {

// One transcript entry as a QML object: what a bubble draws. The list
// model keeps one per row for as long as the row lives and refreshes it in
// place, so a bubble bound to it follows a streamed answer without being
// rebuilt.
class ChatMessageObject : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one row of the transcript")
    Q_PROPERTY(QString messageId READ messageId NOTIFY changed)
    Q_PROPERTY(bool fromUser READ fromUser NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QStringList attachedFiles READ attachedFiles NOTIFY changed)
    Q_PROPERTY(QStringList toolCalls READ toolCalls NOTIFY changed)
    Q_PROPERTY(QVariantList flowBadges READ flowBadges NOTIFY changed)
    Q_PROPERTY(QString guideArtifact READ guideArtifact NOTIFY changed)

public:
    explicit ChatMessageObject(const agent::ChatMessage &message, QObject *parent = nullptr);
    void setMessage(const agent::ChatMessage &message);
    const agent::ChatMessage &message() const { return m_message; }

    QString messageId() const { return m_message.id.toString(QUuid::WithoutBraces); }
    bool fromUser() const { return m_message.role == agent::ChatRole::user; }
    QString content() const { return m_message.content; }
    QStringList attachedFiles() const { return m_message.attachedFiles; }
    QStringList toolCalls() const { return m_message.toolCalls; }
    QVariantList flowBadges() const;
    QString guideArtifact() const { return m_message.guideArtifact.value_or(QString()); }

signals:
    void changed();

private:
    agent::ChatMessage m_message;
};

// The transcript as a list model, one row per message of the open thread.
// It follows the engine by comparing the rows it holds with the engine's:
// a new message inserts rows, a message whose text changed (a streamed
// answer) changes its own row only, and only a thread switch resets the
// list. The per-row object (role "message") is made on first use and kept
// while its row is; it goes with its row.
class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the screen's transcript")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        MessageRole = Qt::UserRole + 1,
        IdRole,
        FromUserRole,
        ContentRole,
        ShowsAvatarRole,
        IsLatestRole,
    };

    // Makes and refreshes the per-row objects; the default makes
    // ChatMessageObject.
    struct RowObjects {
        std::function<QObject *(const agent::ChatMessage &, QObject *parent)> make;
        std::function<void(QObject *, const agent::ChatMessage &)> update;
    };

    explicit ChatMessageModel(QObject *parent = nullptr);
    ~ChatMessageModel() override;

    void setRowObjects(RowObjects rows) { m_rowObjects = std::move(rows); }
    // Follows the engine's transcript from now on (null: empties the list).
    void follow(chat::ChatEngine *engine);
    // Brings the rows to `messages`.
    void sync(const QList<agent::ChatMessage> &messages);

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QObject *messageAt(int row) const;

signals:
    void countChanged();

private:
    struct Row {
        agent::ChatMessage message;
        mutable QPointer<QObject> object;
    };
    bool showsAvatar(int row) const;
    // The objects of rows [from, to) taken out of them, and their deletion
    // once the views were told the rows are gone.
    QList<QPointer<QObject>> takeObjects(int from, int to);
    void release(const QList<QPointer<QObject>> &objects);
    static bool sameContent(const agent::ChatMessage &a, const agent::ChatMessage &b);

    std::vector<Row> m_rows;
    RowObjects m_rowObjects;
    QPointer<chat::ChatEngine> m_engine;
    QMetaObject::Connection m_connection;
};

} // namespace quimo::chatui

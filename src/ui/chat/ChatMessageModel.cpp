/*
 * Keeps the transcript's rows in step with the engine's messages while touching as few rows as it
 * can. follow subscribes to the engine, and its signal runs sync, which matches rows by message id
 * from the top, refreshes the common start in place and removes or inserts only behind it. A row's
 * object is made through the make hook when messageAt first asks for it and refreshed through the
 * update hook. Objects of dropped rows are taken out first and deleted later, after the views were
 * told.
 */
#include "ChatMessageModel.h"

#include "chat/ChatEngine.h"

#include <QQmlEngine>

namespace quimo::chatui {

ChatMessageObject::ChatMessageObject(const agent::ChatMessage &message, QObject *parent)
    : QObject(parent)
    , m_message(message)
{
}

void ChatMessageObject::setMessage(const agent::ChatMessage &message)
{
    // One signal serves all the properties, so whatever is bound to the object reads them anew
    // after each message.
    m_message = message;
    emit changed();
}

QVariantList ChatMessageObject::flowBadges() const
{
    // A missing icon becomes an empty text, so both keys are present in each map.
    QVariantList out;
    for (const auto &badge : m_message.flowBadges.value_or(QList<agent::FlowBadge>()))
        out << QVariantMap{{QStringLiteral("icon"), badge.icon.value_or(QString())},
                           {QStringLiteral("label"), badge.label}};
    return out;
}

ChatMessageModel::ChatMessageModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_rowObjects.make = [](const agent::ChatMessage &m, QObject *owner) -> QObject * {
        return new ChatMessageObject(m, owner);
    };
    // The cast passes over an object of another class, which can turn up when the hooks are
    // replaced while rows already have objects.
    m_rowObjects.update = [](QObject *object, const agent::ChatMessage &m) {
        if (auto *row = qobject_cast<ChatMessageObject *>(object))
            row->setMessage(m);
    };
}

ChatMessageModel::~ChatMessageModel() = default;

void ChatMessageModel::follow(chat::ChatEngine *engine)
{
    // The old engine is let go before the new one is read, so a late signal from it cannot start a
    // sync.
    disconnect(m_connection);
    m_engine = engine;
    if (!engine) {
        sync({});
        return;
    }
    m_connection = connect(engine, &chat::ChatEngine::messagesChanged, this, [this] {
        if (m_engine)
            sync(m_engine->messages());
    });
    // The signal reports later changes only, so the messages already there are taken over at once.
    sync(engine->messages());
}

bool ChatMessageModel::sameContent(const agent::ChatMessage &a, const agent::ChatMessage &b)
{
    // Decides which rows are told of a change, so a new field that a bubble draws has to be added
    // here. The ids are left out because sync compares rows whose ids already match; structured
    // counts by its presence.
    return a.role == b.role && a.content == b.content && a.toolCalls == b.toolCalls && a.attachedFiles == b.attachedFiles
        && a.toolCallCount == b.toolCallCount && a.turnDuration == b.turnDuration && a.flowBadges == b.flowBadges
        && a.guideArtifact == b.guideArtifact && a.structured.has_value() == b.structured.has_value();
}

void ChatMessageModel::sync(const QList<agent::ChatMessage> &messages)
{
    const int oldCount = int(m_rows.size());
    const int newCount = int(messages.size());
    int prefix = 0;
    // Rows A B C against messages A B D give a prefix of 2: A and B stay, C goes and D comes.
    while (prefix < oldCount && prefix < newCount && m_rows[prefix].message.id == messages[prefix].id)
        ++prefix;

    // Another thread (or none): nothing of the old rows stays.
    if (prefix == 0 && oldCount > 0) {
        beginResetModel();
        // The objects are taken out while the rows still exist and released after the reset has
        // ended, so a view reacting to the reset does not meet a deleted object.
        const auto dropped = takeObjects(0, oldCount);
        m_rows.clear();
        for (const auto &m : messages)
            m_rows.push_back(Row{m, {}});
        endResetModel();
        release(dropped);
        if (oldCount != newCount)
            emit countChanged();
        return;
    }

    // Rows kept in place whose message changed: only they are told.
    for (int i = 0; i < prefix; ++i) {
        Row &row = m_rows[i];
        if (sameContent(row.message, messages[i]))
            continue;
        // The row takes the new message before the signals go out, since views read data() while
        // handling them.
        row.message = messages[i];
        if (row.object && m_rowObjects.update)
            m_rowObjects.update(row.object, row.message);
        emit dataChanged(index(i), index(i), {MessageRole, FromUserRole, ContentRole, ShowsAvatarRole});
        // Whether the row below shows its avatar depends on the role of this one. A neighbour
        // beyond the prefix is removed or inserted below, so it needs no signal here.
        if (i + 1 < prefix)
            emit dataChanged(index(i + 1), index(i + 1), {ShowsAvatarRole});
    }
    // Removal comes before insertion: for rows A B C and messages A B D E, row 2 goes and then
    // rows 2 to 3 come. m_rows may change only between the begin and end calls, whose last row is
    // inclusive.
    if (prefix < oldCount) {
        beginRemoveRows({}, prefix, oldCount - 1);
        const auto dropped = takeObjects(prefix, oldCount);
        m_rows.erase(m_rows.begin() + prefix, m_rows.end());
        endRemoveRows();
        release(dropped);
    }
    if (prefix < newCount) {
        beginInsertRows({}, prefix, newCount - 1);
        for (int i = prefix; i < newCount; ++i)
            m_rows.push_back(Row{messages[i], {}});
        endInsertRows();
    }
    // The row that was last is no longer the latest (or is again).
    if (oldCount != newCount && prefix > 0)
        emit dataChanged(index(prefix - 1), index(prefix - 1), {IsLatestRole});
    if (oldCount != newCount)
        emit countChanged();
}

QList<QPointer<QObject>> ChatMessageModel::takeObjects(int from, int to)
{
    QList<QPointer<QObject>> objects;
    // The exchange empties the pointer in the row, so the row no longer leads to an object that is
    // due for deletion.
    for (int i = from; i < to; ++i)
        if (m_rows[size_t(i)].object)
            objects << std::exchange(m_rows[size_t(i)].object, nullptr);
    return objects;
}

// An object that a hook gave another parent is left to that parent.
void ChatMessageModel::release(const QList<QPointer<QObject>> &objects)
{
    // The rows own their objects; the views let go of them with the rows,
    // and the objects go when control returns to the event loop.
    for (const QPointer<QObject> &object : objects)
        if (object && object->parent() == this)
            object->deleteLater();
}

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool ChatMessageModel::showsAvatar(int row) const
{
    // Marks the start of a run of answers: for user, answer, answer it holds for rows 0 and 1 but
    // not for row 2. Row 0 is tested first, which keeps row - 1 in range.
    return row == 0 || m_rows[row - 1].message.role == agent::ChatRole::user;
}

QObject *ChatMessageModel::messageAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    const Row &r = m_rows[row];
    // The pointer is mutable, so this const method can keep the object it makes and hand out the
    // same one next time.
    if (!r.object && m_rowObjects.make) {
        r.object = m_rowObjects.make(r.message, const_cast<ChatMessageModel *>(this));
        // An object without a parent that an invokable method returns may pass to the QML engine,
        // which would then collect it; the explicit setting ties its life to the row.
        QQmlEngine::setObjectOwnership(r.object, QQmlEngine::CppOwnership);
    }
    return r.object;
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    // Reading this role makes the object when the row has none yet.
    case MessageRole: return QVariant::fromValue(messageAt(index.row()));
    case IdRole: return r.message.id.toString(QUuid::WithoutBraces);
    case FromUserRole: return r.message.role == agent::ChatRole::user;
    case ContentRole:
    case Qt::DisplayRole: return r.message.content;
    case ShowsAvatarRole: return showsAvatar(index.row());
    case IsLatestRole: return index.row() == int(m_rows.size()) - 1;
    default: return {};
    }
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return {{MessageRole, "message"},         {IdRole, "messageId"},        {FromUserRole, "fromUser"},
            {ContentRole, "content"},         {ShowsAvatarRole, "showsAvatar"}, {IsLatestRole, "isLatest"}};
}

} // namespace quimo::chatui

#pragma once

#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quimo {

// The editing rules behind the tag input: the list of tags, the text being
// typed, and what Return, a comma and Backspace do with them. The QML control
// draws the pills and the field; every decision is taken here.
class TagInputModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged)
    // The most tags the list may hold; negative means no limit.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    // A function from text to text applied to every entry before the duplicate
    // test and before it is stored.
    Q_PROPERTY(QJSValue normalize READ normalize WRITE setNormalize NOTIFY normalizeChanged)
    Q_PROPERTY(QString inputText READ inputText NOTIFY inputTextChanged)
    // The pill that a first Backspace in the empty field picked; -1 for none.
    Q_PROPERTY(int markedIndex READ markedIndex NOTIFY markedIndexChanged)
    Q_PROPERTY(bool full READ full NOTIFY fullChanged)

public:
    using Normalizer = std::function<QString(const QString &)>;

    explicit TagInputModel(QObject *parent = nullptr);

    QStringList tags() const { return m_tags; }
    void setTags(const QStringList &tags);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    QJSValue normalize() const { return m_normalizeScript; }
    void setNormalize(const QJSValue &function);
    void setNormalizer(Normalizer normalizer);
    QString inputText() const { return m_input; }
    int markedIndex() const { return m_marked; }
    bool full() const { return m_limit >= 0 && m_tags.size() >= m_limit; }

    // One entry through the add step; answers whether it was appended.
    Q_INVOKABLE bool add(const QString &entry);
    // The field's text changed by typing or pasting. A comma anywhere turns
    // every comma-separated piece into an entry and clears the field.
    Q_INVOKABLE void textEdited(const QString &text);
    // Return: the trimmed text becomes an entry and the field is cleared,
    // unless it held only spaces and tabs (then nothing changes).
    Q_INVOKABLE void commit();
    // Backspace in the field. In an empty field the first press picks the last
    // pill and the second removes it; answers whether the key was used.
    Q_INVOKABLE bool backspace();
    // Removes every tag equal to `tag`.
    Q_INVOKABLE void remove(const QString &tag);

signals:
    void tagsChanged();
    void limitChanged();
    void normalizeChanged();
    void inputTextChanged();
    void markedIndexChanged();
    void fullChanged();
    // The user changed the list (as opposed to the owner setting it).
    void tagsEdited(const QStringList &tags);

private:
    void setInput(const QString &text);
    void setMarked(int index);
    void storeTags(const QStringList &tags, bool byUser);

    QStringList m_tags;
    int m_limit = -1;
    QJSValue m_normalizeScript;
    Normalizer m_normalizer;
    QString m_input;
    int m_marked = -1;
};

} // namespace quimo

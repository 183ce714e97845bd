#pragma once

#include "service/Presentation.h"

#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo::devui {

// One example answer of the developer answer-card gallery: the question it
// answers, the fields of the answer card, and a remark shown under the card.
struct AnswerSpec {
    QUuid id{};
    QString question{};
    std::optional<QString> context{};
    std::optional<QString> hero{};
    bool mono = false;
    std::optional<QString> subtext{};
    std::optional<QString> body{};
    std::optional<QString> quip{};
    std::optional<QString> sourceLabel{};
    std::optional<QList<BreakdownRow>> breakdown{};
    std::optional<BreakdownRow> total{};

    // The answer the card draws: the card's fields as they are, the source
    // label on a chip that points nowhere ("/dev/null").
    PresentationAnswer answer() const;

    // The twelve examples in cycling order, made once per process: heroes of
    // three size classes, monospaced heroes, subtext, paragraphs, a long and
    // a short breakdown, a total row, answers without a hero.
    static const QList<AnswerSpec> &examples();
};

// The gallery's position among the examples, wrapping at both ends, and
// what QML needs of each example.
class AnswerGallery : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(int count READ count CONSTANT)
    // "EXAMPLE 3 OF 12"
    Q_PROPERTY(QString header READ header NOTIFY indexChanged)
    // The current example: {id, question, quip, presentation (the JSON a
    // PresentationModel reads)}.
    Q_PROPERTY(QVariantMap current READ current NOTIFY indexChanged)

public:
    explicit AnswerGallery(QObject *parent = nullptr) : QObject(parent) {}

    int index() const { return m_index; }
    int count() const;
    QString header() const;
    QVariantMap current() const;

    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

signals:
    void indexChanged();

private:
    void show(int index);

    int m_index = 0;
};

} // namespace quimo::devui

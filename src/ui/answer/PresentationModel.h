#pragma once

#include "AnswerLayout.h"
#include "HoveredRow.h"
#include "service/QuimoResponse.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// What PresentationView draws for one structured answer: which rendering its
// presentation picks and the values of that rendering. The banner and the
// chat set it from the decoded answer; QML can also hand it the answer's JSON.
class PresentationModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool chat READ chat WRITE setChat NOTIFY changed)
    // fileHero, folderHero: the one entry; rows: every row in order.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QVariantMap answer READ answer NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    // The presentation's JSON (as the service sends it); an unreadable text
    // draws nothing.
    Q_PROPERTY(QString json READ json WRITE setJson NOTIFY changed)
    // The file of the row or hero under the pointer, which Space previews;
    // "" when none is.
    Q_PROPERTY(QString hoveredPath READ hoveredPath NOTIFY hoveredPathChanged)
public:
    explicit PresentationModel(QObject *parent = nullptr) : QObject(parent) {}

    void setPresentation(const std::optional<Presentation> &presentation, PresentationContext context);
    void setResponse(const QuimoResponse &response, PresentationContext context);

    QString kind() const { return AnswerLayout::kindName(m_plan.kind); }
    bool chat() const { return m_context == PresentationContext::chat; }
    void setChat(bool chat);
    QVariantList entries() const { return m_entries; }
    QString summary() const { return m_summary; }
    QVariantList groups() const { return m_groups; }
    QVariantMap answer() const { return m_answer; }
    QVariantList cards() const { return m_cards; }
    QString json() const { return m_json; }
    void setJson(const QString &text);
    QString hoveredPath() const { return m_hovered.reported(); }

    // The pointer entered (or left) the row or hero of the file at `path`.
    Q_INVOKABLE void fileHovered(const QString &path, bool inside);

signals:
    void changed();
    void hoveredPathChanged();

private:
    void rebuild();
    void noteHoveredPath();

    std::optional<Presentation> m_presentation;
    PresentationContext m_context = PresentationContext::banner;
    AnswerLayout::Plan m_plan;
    QVariantList m_entries;
    QString m_summary;
    QVariantList m_groups;
    QVariantMap m_answer;
    QVariantList m_cards;
    QString m_json;
    // Keyed by the file's path, which names its row or hero at every drawing.
    HoveredRow m_hovered;
};

} // namespace quimo

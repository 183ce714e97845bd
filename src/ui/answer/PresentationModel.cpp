/*
 * Turns a presentation into the lists and maps that one rendering draws, and keeps track of the
 * file under the pointer. A decoded answer, a JSON text or a changed context is stored and goes
 * through rebuild, which makes a fresh plan, fills the values and signals the change. Hovering
 * skips rebuild and signals only when the reported path differs.
 */
#include "PresentationModel.h"

#include <algorithm>

namespace quimo {

void PresentationModel::setPresentation(const std::optional<Presentation> &presentation, PresentationContext context)
{
    m_presentation = presentation;
    m_context = context;
    rebuild();
}

void PresentationModel::setResponse(const QuimoResponse &response, PresentationContext context)
{
    setPresentation(response.presentation, context);
}

void PresentationModel::setChat(bool chat)
{
    const PresentationContext context = chat ? PresentationContext::chat : PresentationContext::banner;
    if (context == m_context)
        return;
    m_context = context;
    rebuild();
}

void PresentationModel::setJson(const QString &text)
{
    m_json = text;
    std::optional<Presentation> decoded;
    const QByteArray bytes = text.toUtf8();
    // The last argument turns exceptions off, so a text that does not parse gives a discarded
    // value, and the model ends with no presentation and an empty plan.
    const auto value = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!value.is_discarded()) {
        if (auto p = Presentation::fromJson(value))
            decoded = std::move(*p);
    }
    m_presentation = std::move(decoded);
    rebuild();
}

void PresentationModel::fileHovered(const QString &path, bool inside)
{
    m_hovered.moved(path, inside);
    noteHoveredPath();
}

void PresentationModel::noteHoveredPath()
{
    // No hovered row reports as "", and a row drawn again with the same path reports nothing new.
    if (m_hovered.report(m_hovered.key().value_or(QString())))
        emit hoveredPathChanged();
}

void PresentationModel::rebuild()
{
    m_plan = m_presentation ? AnswerLayout::plan(*m_presentation, m_context) : AnswerLayout::Plan{};
    // All values are emptied first because the switch fills only those of the plan's kind; an old
    // list would otherwise remain when the kind changes.
    m_entries.clear();
    m_summary.clear();
    m_groups.clear();
    m_answer.clear();
    m_cards.clear();
    using AnswerLayout::Kind;
    switch (m_plan.kind) {
    case Kind::fileHero:
    case Kind::folderHero:
    case Kind::rows: {
        QVariantList files;
        for (const PresentationFile &f : m_plan.files)
            files.append(AnswerLayout::entry(f.path, f.label, false));
        QVariantList folders;
        for (const PresentationFolder &f : m_plan.folders)
            folders.append(AnswerLayout::entry(f.path, f.label, true));
        m_entries = m_plan.foldersFirst ? folders + files : files + folders;
        break;
    }
    case Kind::groups:
        m_summary = m_presentation->summary.value_or(QString());
        // Relies on the plan choosing this kind only for a presentation whose groups are set.
        m_groups = AnswerLayout::groupList(*m_presentation->groups);
        break;
    case Kind::answer:
        m_answer = AnswerLayout::answerMap(*m_plan.answer);
        break;
    case Kind::cards:
        for (const PresentationCard &card : m_plan.cards)
            m_cards.append(AnswerLayout::cardMap(card));
        break;
    case Kind::nothing:
        break;
    }
    // Only a file's row or hero takes the pointer, and it stays under the
    // pointer while the file is still shown.
    m_hovered.redrawn([this](const QString &path) {
        return std::any_of(m_entries.cbegin(), m_entries.cend(),
                           [&](const QVariant &entry) { return entry.toMap().value(QStringLiteral("path")).toString() == path; });
    });
    noteHoveredPath();
    emit changed();
}

} // namespace quimo

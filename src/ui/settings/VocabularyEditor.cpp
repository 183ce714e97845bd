#include "VocabularyEditor.h"

#include "store/SettingsManager.h"

#include <QVariantMap>

namespace quimo {

VocabularyEditor::VocabularyEditor(SettingsManager &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    connect(&settings, &SettingsManager::voiceVocabularyChanged, this, &VocabularyEditor::entriesChanged);
}

QVariantList VocabularyEditor::entries() const
{
    QVariantList out;
    for (const VocabularyEntry &entry : m_settings.voiceVocabulary())
        out.append(QVariantMap{{QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces)},
                               {QStringLiteral("target"), entry.target},
                               {QStringLiteral("variants"), entry.variants},
                               {QStringLiteral("full"), entry.variants.size() >= kVariantCap}});
    return out;
}

void VocabularyEditor::addEntry()
{
    auto list = m_settings.voiceVocabulary();
    list.push_back(VocabularyEntry{QUuid::createUuid(), {}, {}});
    m_settings.setVoiceVocabulary(list);
}

void VocabularyEditor::removeEntry(int index)
{
    auto list = m_settings.voiceVocabulary();
    if (index < 0 || index >= int(list.size()))
        return;
    list.erase(list.begin() + index);
    m_settings.setVoiceVocabulary(list);
}

void VocabularyEditor::setTarget(int index, const QString &target)
{
    auto list = m_settings.voiceVocabulary();
    if (index < 0 || index >= int(list.size()))
        return;
    const QString cut = target.left(kTargetLimit);
    if (list[index].target == cut)
        return;
    list[index].target = cut;
    m_settings.setVoiceVocabulary(list);
}

VocabularyEditor::Commit VocabularyEditor::commitVariant(int index, const QString &typed)
{
    auto list = m_settings.voiceVocabulary();
    if (index < 0 || index >= int(list.size()))
        return Commit::Refused;
    const QString variant = typed.trimmed();
    VocabularyEntry &entry = list[index];
    if (variant.isEmpty() || entry.variants.size() >= kVariantCap)
        return Commit::Refused;
    const QString folded = variant.toLower();
    for (const QString &existing : entry.variants)
        if (existing.toLower() == folded)
            return Commit::Repeat;
    entry.variants.append(variant);
    m_settings.setVoiceVocabulary(list);
    return Commit::Added;
}

void VocabularyEditor::removeVariant(int index, int variant)
{
    auto list = m_settings.voiceVocabulary();
    if (index < 0 || index >= int(list.size()) || variant < 0 || variant >= list[index].variants.size())
        return;
    list[index].variants.removeAt(variant);
    m_settings.setVoiceVocabulary(list);
}

} // namespace quimo

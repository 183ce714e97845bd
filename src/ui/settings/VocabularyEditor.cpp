/*
 * Keeps list rows in step with the stored vocabulary and turns edits into writes of the whole
 * list. Each edit takes a copy from the settings, checks the position against that copy, changes
 * it and stores it, without touching m_rows. The rows change in follow(), run by
 * voiceVocabularyChanged, so an edit made here and one made elsewhere reach the screen by the same
 * path. There an entry is matched to its row by id, not by position.
 */
#include "VocabularyEditor.h"

#include "store/SettingsManager.h"

#include <algorithm>

namespace quimo {

VocabularyEditor::VocabularyEditor(SettingsManager &settings, QObject *parent)
    : QAbstractListModel(parent), m_settings(settings), m_rows(settings.voiceVocabulary())
{
    connect(&settings, &SettingsManager::voiceVocabularyChanged, this, &VocabularyEditor::follow);
}

int VocabularyEditor::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VocabularyEditor::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const VocabularyEntry &entry = m_rows[size_t(index.row())];
    switch (role) {
    case EntryIdRole:
        return entry.id.toString(QUuid::WithoutBraces);
    case TargetRole:
        return entry.target;
    case VariantsRole:
        return entry.variants;
    case FullRole:
        return entry.variants.size() >= kVariantCap;
    default:
        return {};
    }
}

QHash<int, QByteArray> VocabularyEditor::roleNames() const
{
    return {{EntryIdRole, "entryId"}, {TargetRole, "target"}, {VariantsRole, "variants"}, {FullRole, "full"}};
}

void VocabularyEditor::update(int row, const VocabularyEntry &entry)
{
    VocabularyEntry &shown = m_rows[size_t(row)];
    // Only the roles that changed: a keystroke in the spelling leaves the chips be.
    QList<int> roles;
    if (shown.target != entry.target)
        roles << TargetRole;
    if (shown.variants != entry.variants)
        roles << VariantsRole << FullRole;
    // Assigned before the signal, since views read the new values back through data() while it is
    // being emitted.
    shown = entry;
    if (!roles.isEmpty())
        emit dataChanged(index(row), index(row), roles);
}

void VocabularyEditor::follow()
{
    const std::vector<VocabularyEntry> &wanted = m_settings.voiceVocabulary();
    const int before = count();
    // Entries that are gone leave first, from the back, so positions hold.
    for (int i = count() - 1; i >= 0; --i) {
        const QUuid id = m_rows[size_t(i)].id;
        if (std::none_of(wanted.begin(), wanted.end(), [&](const VocabularyEntry &e) { return e.id == id; })) {
            beginRemoveRows({}, i, i);
            m_rows.erase(m_rows.begin() + i);
            endRemoveRows();
        }
    }
    // Before step i, rows 0 to i-1 already match the stored list, so the search looks only from i
    // on. With rows A B C and a stored C A B, step 0 moves C from 2 to 0 and the other steps find
    // their rows in place: one move in all.
    for (int i = 0; i < int(wanted.size()); ++i) {
        const VocabularyEntry &entry = wanted[size_t(i)];
        if (i < count() && m_rows[size_t(i)].id == entry.id) {
            update(i, entry);
            continue;
        }
        const auto later = std::find_if(m_rows.begin() + std::min(i, count()), m_rows.end(),
                                        [&](const VocabularyEntry &e) { return e.id == entry.id; });
        if (later != m_rows.end()) {
            const int from = int(later - m_rows.begin());
            // Row i has another id, so from is greater than i; Qt refuses a move onto the row's
            // own place. The row moves with its old content, and update() then reports what
            // changed in it.
            beginMoveRows({}, from, from, {}, i);
            VocabularyEntry moved = std::move(*later);
            m_rows.erase(later);
            m_rows.insert(m_rows.begin() + i, std::move(moved));
            endMoveRows();
            update(i, entry);
            continue;
        }
        beginInsertRows({}, i, i);
        m_rows.insert(m_rows.begin() + i, entry);
        endInsertRows();
    }
    // Left over only when the stored list repeats an id.
    if (count() > int(wanted.size())) {
        // Rows A A B against a stored A B: both A rows survive the removals, B moves up to 1, and
        // the second A is left at row 2 to be cut here.
        beginRemoveRows({}, int(wanted.size()), count() - 1);
        m_rows.resize(wanted.size());
        endRemoveRows();
    }
    // Compared over the whole pass: one entry removed and one added emit nothing.
    if (count() != before)
        emit countChanged();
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
    // Compared after the cut: a 61st character typed at the end of a full spelling gives the text
    // already stored, so nothing is written.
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
    // The cap is tested before repeats, so at ten variants even a repeat gives Refused.
    if (variant.isEmpty() || entry.variants.size() >= kVariantCap)
        return Commit::Refused;
    // Folding serves the comparison only; the variant is stored in the case typed. With "Qt"
    // stored, " QT " is trimmed, folded to "qt" and answered with Repeat.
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

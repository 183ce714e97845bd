#pragma once

#include "store/VocabularyEntry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quimo {

class SettingsManager;

// The voice vocabulary as the settings edit it: entries (a spelling and the
// ways transcription writes it) stored whole on every change. Entries are
// addressed by position; a stale position changes nothing. Targets are kept as
// typed (cut to 60 characters); a variant is trimmed, refused when blank or a
// repeat in any letter case, and an entry takes at most ten.
//
// A list model with one stable row per entry, matched by the entry's id: a
// change of the stored list (each keystroke in a target stores it) updates,
// inserts, moves or removes only the rows it touches, so the rows on screen,
// their focus and what is typed but not yet added in them stay as they are.
class VocabularyEditor : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int kVariantCap = 10;
    static constexpr int kTargetLimit = 60;

    enum Role { EntryIdRole = Qt::UserRole + 1, TargetRole, VariantsRole, FullRole };

    // What committing a typed variant did, and so what the field shows next.
    enum class Commit { Added, Repeat, Refused };
    Q_ENUM(Commit)

    explicit VocabularyEditor(SettingsManager &settings, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    // The entries as the rows show them, in list order.
    const std::vector<VocabularyEntry> &rows() const { return m_rows; }

    Q_INVOKABLE void addEntry();
    Q_INVOKABLE void removeEntry(int index);
    Q_INVOKABLE void setTarget(int index, const QString &target);
    // Added and Repeat empty the field; Refused leaves it as typed.
    Q_INVOKABLE quimo::VocabularyEditor::Commit commitVariant(int index, const QString &typed);
    Q_INVOKABLE void removeVariant(int index, int variant);

signals:
    void countChanged();

private:
    // Brings the rows to the stored list with the fewest row changes.
    void follow();
    void update(int row, const VocabularyEntry &entry);

    SettingsManager &m_settings;
    std::vector<VocabularyEntry> m_rows;
};

} // namespace quimo

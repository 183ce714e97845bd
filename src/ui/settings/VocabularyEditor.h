#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quimo {

class SettingsManager;

// The voice vocabulary as the settings edit it: entries (a spelling and the
// ways transcription writes it) stored whole on every change. Entries are
// addressed by position; a stale position changes nothing. Targets are kept as
// typed (cut to 60 characters); a variant is trimmed, refused when blank or a
// repeat in any letter case, and an entry takes at most ten.
class VocabularyEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)

public:
    static constexpr int kVariantCap = 10;
    static constexpr int kTargetLimit = 60;

    // What committing a typed variant did, and so what the field shows next.
    enum class Commit { Added, Repeat, Refused };
    Q_ENUM(Commit)

    explicit VocabularyEditor(SettingsManager &settings, QObject *parent = nullptr);

    // {id, target, variants, full}, in list order.
    QVariantList entries() const;

    Q_INVOKABLE void addEntry();
    Q_INVOKABLE void removeEntry(int index);
    Q_INVOKABLE void setTarget(int index, const QString &target);
    // Added and Repeat empty the field; Refused leaves it as typed.
    Q_INVOKABLE quimo::VocabularyEditor::Commit commitVariant(int index, const QString &typed);
    Q_INVOKABLE void removeVariant(int index, int variant);

signals:
    void entriesChanged();

private:
    SettingsManager &m_settings;
};

} // namespace quimo

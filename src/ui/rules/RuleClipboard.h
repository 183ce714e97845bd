#pragma once

#include "RuleForm.h"

#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo::rulesui {

// One copied rule form and where it came from. Plain values: later changes to
// the source folder, its project or its rules do not reach it.
struct RuleClipboardSnapshot {
    RuleFormValues form;
    QUuid sourceProjectId;
    QString sourceProjectName;
    QString sourceFolderDisplay;
};

// The in-memory rule clipboard of one run, shared by every rule editor so that
// a copy taken in one project pastes in another. Never the desktop's
// clipboard, never written to disk.
class RuleClipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per run, made by the application")
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)

public:
    using QObject::QObject;

    const std::optional<RuleClipboardSnapshot> &snapshot() const { return m_snapshot; }
    bool hasSnapshot() const { return m_snapshot.has_value(); }
    // Replaces the earlier copy; every copy notifies.
    void setSnapshot(RuleClipboardSnapshot snapshot)
    {
        m_snapshot = std::move(snapshot);
        emit snapshotChanged();
    }

signals:
    void snapshotChanged();

private:
    std::optional<RuleClipboardSnapshot> m_snapshot;
};

} // namespace quimo::rulesui

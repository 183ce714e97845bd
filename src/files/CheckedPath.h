#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quimo {

// A path the access gate has let through. Text that names a path (a setting,
// a tool's argument, what a screen is given) becomes one where it enters:
// "~" expanded, made canonical and judged by the access policy's deny test
// (key files, the system's places, the home folder's hidden entries and
// Quimo's own folders refuse it in every mode). Only the gate makes one, so a
// function that takes a CheckedPath needs no expansion, canonicalisation or
// deny test of its own; the live tests may still judge it again against the
// settings of a later moment, without resolving it again.
class CheckedPath
{
public:
    // Who an approved folder was when the path was found inside it: enough to
    // notice another folder put under its name since.
    struct Folder {
        QString anchor;     // its canonical path
        quint64 device = 0; // major << 32 | minor
        quint64 inode = 0;
        qint64 born = 0;    // birth time in ns, 0 where the file system keeps none
        bool operator==(const Folder &) const = default;
    };

    // The gate's constructors (they live with the access policy's live tests).
    // Text from outside: permitted by the live deny test, else nothing.
    static std::optional<CheckedPath> permitted(const QString &text);
    // Permitted and inside one of the roots that are still anchored; the
    // anchor that holds it and who that folder was are kept.
    static std::optional<CheckedPath> allowed(const QString &text, const QStringList &roots);
    // The same, judging only the folder the text resolves to (its spelling may
    // run through a link elsewhere): for a path a view shows or a drag carries.
    static std::optional<CheckedPath> allowedWhereItResolves(const QString &text, const QStringList &roots);

    // The canonical path: every link of its existing part resolved.
    const QString &path() const { return m_canonical; }
    // The text as given with "~" expanded, no link resolved: the name the
    // caller meant (a link keeps its own name here), judged too.
    const QString &spelling() const { return m_spelling; }
    // The approved folder that held it (allowed() only).
    const std::optional<Folder> &folder() const { return m_folder; }

    bool operator==(const CheckedPath &) const = default;

private:
    CheckedPath(QString spelling, QString canonical) : m_spelling(std::move(spelling)), m_canonical(std::move(canonical)) {}
    static std::optional<CheckedPath> admitted(QString spelling, QString canonical, const QStringList &roots);

    QString m_spelling;
    QString m_canonical;
    std::optional<Folder> m_folder;
};

} // namespace quimo

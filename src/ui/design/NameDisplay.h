#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How every screen shows an outside name (a file, folder, project, rule,
// template, user or device name, whoever wrote it): plain text on one line,
// with nothing in it able to change how it or the text around it reads.
namespace quimo::NameDisplay {

// The name as shown: direction controls (U+202A–U+202E, U+2066–U+2069,
// U+200E, U+200F, U+061C) and other control characters as visible escapes
// ("\u202E", "\x1B"), a line break as "⏎", a byte that is not UTF-8 (held as
// FileName's held byte) as "\xE9", the whole isolated (U+2068 …
// U+2069) so it cannot reorder the text beside it.
QString text(const QString &name);
// The same, escaped for a view that composes rich text on purpose.
QString markup(const QString &name);

} // namespace quimo::NameDisplay

namespace quimo {

// The formatter for the views; the NameText component uses it.
class NameDisplayFormatter : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NameDisplay)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString text(const QString &name) const { return NameDisplay::text(name); }
    Q_INVOKABLE QString markup(const QString &name) const { return NameDisplay::markup(name); }
};

} // namespace quimo

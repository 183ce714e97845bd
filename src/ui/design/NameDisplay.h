#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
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
// The name as text() shows it, without the isolation: for an editor, whose
// text is a paragraph of its own and is kept as it is shown.
QString escaped(const QString &name);

// The text form, for running text from outside that may hold paragraphs
// (an answer's text): control and direction characters as the name display
// shows them, every kind of line break one plain line feed, tabs kept.
QString prose(const QString &text);

// The name as shown, cut in the middle ("…") so that it fits in `lines`
// lines of `width` in `font`, wrapped at word boundaries or anywhere; the
// isolation is kept. The whole shown form when it fits or nothing is given.
QString fitted(const QString &name, const QFont &font, qreal width, int lines);
// Names shown joined by `separator`, then `suffix` (plain text, kept whole),
// each cut in the middle only as far as the whole needs to fit in `lines`
// lines of `width`: the longest names are cut first, short ones stay whole.
QString fittedList(const QStringList &names, const QString &separator, const QString &suffix, const QFont &font,
                   qreal width, int lines);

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
    Q_INVOKABLE QString escaped(const QString &name) const { return NameDisplay::escaped(name); }
    Q_INVOKABLE QString prose(const QString &text) const { return NameDisplay::prose(text); }
    Q_INVOKABLE QString fitted(const QString &name, const QFont &font, qreal width, int lines) const
    {
        return NameDisplay::fitted(name, font, width, lines);
    }
};

} // namespace quimo

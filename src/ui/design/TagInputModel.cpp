/*
 * Keeps a list of tags and the text being typed, and announces changes to either. Typed text
 * enters through textEdited() or commit(), is trimmed and goes to add(), which applies the limit,
 * the normalizer and the duplicate test. Additions, removals and lists set by the owner all end in
 * storeTags(), which drops the mark and emits the signals.
 */
#include "TagInputModel.h"

namespace quimo {

namespace {

// Spaces and tabs only: a line break pasted into the field is kept.
QString trimHorizontal(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TagInputModel::TagInputModel(QObject *parent) : QObject(parent) {}

void TagInputModel::setTags(const QStringList &tags)
{
    if (tags == m_tags)
        return;
    storeTags(tags, false);
}

void TagInputModel::storeTags(const QStringList &tags, bool byUser)
{
    // full() is worked out from the list and the limit, so it has to be read before the list
    // changes; fullChanged goes out only when the answer flips.
    const bool wasFull = full();
    m_tags = tags;
    // The marked index belongs to the old list and could point past the end of the new one.
    setMarked(-1);
    emit tagsChanged();
    if (wasFull != full())
        emit fullChanged();
    if (byUser)
        emit tagsEdited(m_tags);
}

void TagInputModel::setLimit(int limit)
{
    // All negative limits become -1, so going from -1 to -5 signals nothing. A lower limit stops
    // further additions but removes no tag already held.
    limit = limit < 0 ? -1 : limit;
    if (limit == m_limit)
        return;
    const bool wasFull = full();
    m_limit = limit;
    emit limitChanged();
    if (wasFull != full())
        emit fullChanged();
}

void TagInputModel::setNormalize(const QJSValue &function)
{
    m_normalizeScript = function;
    if (function.isCallable()) {
        m_normalizer = [this](const QString &text) {
            const QJSValue result = m_normalizeScript.call({QJSValue(text)});
            // A script that throws gives an empty text, which add() refuses.
            return result.isError() ? QString() : result.toString();
        };
    } else {
        m_normalizer = nullptr;
    }
    emit normalizeChanged();
}

void TagInputModel::setNormalizer(Normalizer normalizer)
{
    m_normalizeScript = QJSValue();
    m_normalizer = std::move(normalizer);
    emit normalizeChanged();
}

bool TagInputModel::add(const QString &entry)
{
    if (full())
        return false;
    const QString value = m_normalizer ? m_normalizer(entry) : entry;
    // Tested after normalizing: with a function that lowers case, "Work" is refused while "work"
    // is in the list.
    if (value.isEmpty() || m_tags.contains(value))
        return false;
    storeTags(m_tags + QStringList{value}, true);
    return true;
}

void TagInputModel::textEdited(const QString &text)
{
    setMarked(-1);
    if (!text.contains(QLatin1Char(','))) {
        setInput(text);
        return;
    }
    // Announce what was typed first, so that a field bound to it sees the
    // change back to empty even when it was empty before.
    setInput(text);
    // The text after the last comma is an entry too: "a, b,,a" adds "a" and "b", and the second
    // "a" is refused as a duplicate.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = trimHorizontal(piece);
        if (!entry.isEmpty())
            add(entry);
    }
    setInput(QString());
}

void TagInputModel::commit()
{
    const QString entry = trimHorizontal(m_input);
    if (entry.isEmpty())
        return;
    add(entry);
    setInput(QString());
}

bool TagInputModel::backspace()
{
    if (!m_input.isEmpty() || m_tags.isEmpty())
        return false;
    if (m_marked < 0) {
        setMarked(int(m_tags.size()) - 1);
        return true;
    }
    // Removal goes by value, so equal tags set by the owner go together; storeTags() then clears
    // the mark.
    remove(m_tags.at(m_marked));
    return true;
}

void TagInputModel::remove(const QString &tag)
{
    QStringList kept = m_tags;
    if (kept.removeAll(tag) > 0)
        storeTags(kept, true);
}

void TagInputModel::setInput(const QString &text)
{
    if (text == m_input)
        return;
    m_input = text;
    emit inputTextChanged();
}

void TagInputModel::setMarked(int index)
{
    if (index == m_marked)
        return;
    m_marked = index;
    emit markedIndexChanged();
}

} // namespace quimo

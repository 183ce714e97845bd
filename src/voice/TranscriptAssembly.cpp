/*
 * Interim texts pass through three stages: the latest is held as the current text, superseded ones
 * are joined into a span, and a final text closes the span as one committed entry. apply() moves
 * text along these stages, displayed() joins them without changing anything, and finish() flushes
 * what is left into the result. Restream checks use folded copies, while the wording kept and
 * shown is the service's own.
 */
#include "TranscriptAssembly.h"

#include <QTextBoundaryFinder>

namespace quimo {

QString TranscriptAssembly::folded(const QString &text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (c.isHighSurrogate() && i + 1 < lower.size()) {
            const char32_t code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(code)) {
                out.append(c);
                out.append(lower.at(i + 1));
            }
            ++i;
            continue;
        }
        // Marks stay so that a decomposed accent still counts: "Café, OK!" folds to "caféok".
        if (c.isLetterOrNumber() || c.isMark())
            out.append(c);
    }
    return out;
}

qsizetype TranscriptAssembly::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void TranscriptAssembly::commitCurrent()
{
    const QString t = m_current.trimmed();
    m_current.clear();
    if (t.isEmpty())
        return;
    const QString ft = folded(t);
    const QString fl = folded(m_lastSegment);
    // A restreamed beginning is dropped: after "open the file", the text "Open the" folds to
    // "openthe", a prefix of "openthefile". Text of punctuation alone folds to nothing and is
    // kept.
    if (!ft.isEmpty() && !fl.isEmpty() && (ft == fl || fl.startsWith(ft)))
        return;
    m_span = m_span.isEmpty() ? t : m_span + QLatin1Char(' ') + t;
    m_lastSegment = t;
}

bool TranscriptAssembly::currentIsAmbiguousRestream() const
{
    const QString fc = folded(m_current);
    const QString fl = folded(m_lastSegment);
    return !fc.isEmpty() && !fl.isEmpty() && fl.startsWith(fc);
}

QString TranscriptAssembly::spanDisplay() const
{
    const QString t = m_current.trimmed();
    if (m_span.isEmpty())
        return t;
    if (!t.isEmpty() && !currentIsAmbiguousRestream())
        return m_span + QLatin1Char(' ') + t;
    return m_span;
}

QString TranscriptAssembly::displayed() const
{
    const QString head = m_committed.join(QLatin1Char(' '));
    const QString tail = spanDisplay();
    if (tail.isEmpty())
        return head;
    if (head.isEmpty())
        return tail;
    return head + QLatin1Char(' ') + tail;
}

qsizetype TranscriptAssembly::rawAccumulationFoldLength() const
{
    return characterCount(folded(m_committed.join(QString()))) + characterCount(folded(m_span)) +
           characterCount(folded(m_current));
}

bool TranscriptAssembly::isNewSegment(const QString &current, const QString &incoming)
{
    // A text that is no shorter is taken as a revision of the same segment, whatever its words.
    if (characterCount(incoming) >= characterCount(current))
        return false;
    const QString a = folded(current);
    const QString b = folded(incoming);
    qsizetype shared = 0;
    const qsizetype n = std::min(a.size(), b.size());
    while (shared < n && a.at(shared) == b.at(shared))
        ++shared;
    // Leading characters are counted as graphemes of the shared prefix.
    return characterCount(a.left(shared)) < 8;
}

TranscriptAssembly::Update TranscriptAssembly::apply(const QString &x, bool speechFinal)
{
    Update update;
    if (!speechFinal) {
        if (x.isEmpty()) {
            commitCurrent();
            return update;
        }
        if (!m_current.isEmpty() && isNewSegment(m_current, x))
            commitCurrent();
        m_current = x;
        const qsizetype n = rawAccumulationFoldLength();
        // Growth is measured against the longest total so far, so a text revised from 10 letters
        // to 8 and back to 10 does not count as growth again.
        if (n > m_highWater) {
            m_highWater = n;
            update.grew = true;
        }
        update.displayChanged = true;
        return update;
    }

    const QString t = x.trimmed();
    if (t.isEmpty()) {
        commitCurrent();
        if (!m_span.isEmpty())
            m_committed.append(m_span);
    } else {
        const QString shown = spanDisplay();
        m_current.clear();
        QString chosen = t;
        const QString ft = folded(t);
        const QString fs = folded(shown);
        // A final that is only the beginning of what is already shown must not shorten it, so the
        // shown text is committed instead.
        if (ft.size() < fs.size() && fs.startsWith(ft))
            chosen = shown;
        const QString last = m_committed.isEmpty() ? QString() : m_committed.last();
        // With no interim text since the last final, an equal final is a repeat and is skipped.
        if (!(fs.isEmpty() && folded(last) == folded(chosen)))
            m_committed.append(chosen);
    }
    m_span.clear();
    m_lastSegment.clear();
    // The mark restarts from the committed text, because a final may be shorter than its interim
    // texts.
    m_highWater = rawAccumulationFoldLength();
    update.displayChanged = true;
    return update;
}

QString TranscriptAssembly::finish()
{
    commitCurrent();
    if (!m_span.isEmpty())
        m_committed.append(m_span);
    m_span.clear();
    m_lastSegment.clear();
    return m_committed.join(QLatin1Char(' ')).trimmed();
}

} // namespace quimo

#pragma once

#include <QString>

#include <optional>

namespace quimo {

// Which row of an answer's list is under the pointer, and the file it names
// that Space previews. A row is known by a key naming what it shows, not by
// the delegate drawing it: when the list is drawn again with a row of the
// same key, that row is still the one under the pointer (a row drawn anew
// there hears the pointer again once the frame is drawn; one drawn as it
// was never hears it leave and enter), so the list is never left believing
// no row is hovered while one shows as hovered.
class HoveredRow
{
public:
    // The pointer entered (or left) the row of `key`. Leaving another row
    // than the hovered one changes nothing: a row drawn anew may hear the
    // pointer enter before the row it replaces hears it leave.
    void moved(const QString &key, bool inside)
    {
        if (inside)
            m_key = key;
        else if (m_key == key)
            m_key.reset();
    }
    // The list drawn again: the hovered row is kept while `stillThere` says
    // a row of its key is drawn.
    template<typename StillThere>
    void redrawn(StillThere stillThere)
    {
        if (m_key && !stillThere(*m_key))
            m_key.reset();
    }
    const std::optional<QString> &key() const { return m_key; }

    // The file the hovered row offers Space now: true when it differs from
    // the one last reported, which it then becomes.
    bool report(const QString &path)
    {
        if (path == m_reported)
            return false;
        m_reported = path;
        return true;
    }
    const QString &reported() const { return m_reported; }

private:
    std::optional<QString> m_key;
    QString m_reported;
};

} // namespace quimo

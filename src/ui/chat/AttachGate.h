#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quimo::chatui {

// The one gate for files the user attaches to a chat message (picker or
// drop). A file is taken only when it lies inside an approved folder, is not
// in a place Quimo never opens (its own data, the vault, private folders of
// the home folder, system folders), is not on the Do-Not-Read list and
// passes the access exclusions. Every other file is named in one warning
// that says why.
class AttachGate
{
public:
    struct Inputs {
        QStringList roots;     // the approved folders ("~" expanded), or the broad roots
        QStringList forbidden; // places nothing is ever taken from
        QStringList doNotRead; // the Do-Not-Read entries
        std::function<bool(const QString &canonicalPath)> permits; // the access exclusions
    };

    struct Outcome {
        QStringList accepted; // the paths as given, in order
        QString warning;      // empty when nothing was refused
    };

    explicit AttachGate(Inputs inputs);
    // The gate over the settings of this moment (recomputed at every call).
    static AttachGate current();
    // The approved folders, or the broad roots in the whole-computer mode.
    static QStringList approvedFolderPaths();

    // `already` holds the paths attached so far: they and repeats within the
    // batch are skipped silently.
    Outcome admit(const QStringList &paths, const QStringList &already) const;

    // What an attached entry was when it was attached: the chip stands for it.
    struct Attached {
        QString canonical;   // where its path led (every link resolved); empty when nowhere
        bool folder = false; // a folder (a drop may attach one), else a file
        bool link = false;   // its path named a symbolic link itself
    };
    static Attached seen(const QString &path);
    // A file another part of Quimo handed over, already checked there: a
    // regular file at exactly this canonical path.
    static Attached handedOver(const QString &canonicalPath) { return {canonicalPath, false, false}; }

    // Why the entry attached as `was` may not go with the message now, as a
    // clause naming it through the name display ("“a.pdf” was replaced by a
    // link since it was attached"), or nothing. It must still lead where it
    // led, its last folder and itself opened without following a link, be of
    // the same kind, and pass the access gate the send filters attachments
    // by, so that what the chips show is what is sent.
    static std::optional<QString> unsendable(const QString &path, const Attached &was);

private:
    enum class Refusal { outside, protectedPlace, doNotRead };
    Refusal refusal(const QString &path, bool *accepted) const;
    Inputs m_in;
};

} // namespace quimo::chatui

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

private:
    enum class Refusal { outside, protectedPlace, doNotRead };
    Refusal refusal(const QString &path, bool *accepted) const;
    Inputs m_in;
};

} // namespace quimo::chatui

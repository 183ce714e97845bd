#pragma once

#include <QString>
#include <QStringList>

namespace quimo {

// The running transcript of one streamed capture, assembled from the
// service's interim and final texts. Texts are compared folded (lower case,
// letters and numbers only) so that a recogniser restreaming the start of a
// segment, or repeating a final, does not repeat or shorten what is shown.
class TranscriptAssembly
{
public:
    struct Update {
        bool displayChanged = false; // the display is to be shown again
        bool grew = false;           // the transcript grew (counts as speech)
    };

    Update apply(const QString &text, bool speechFinal);
    // What the user sees now.
    QString displayed() const;
    // The result at the end of the stream: everything heard, the interim
    // text included; empty when nothing was.
    QString finish();

    static QString folded(const QString &text);
    static qsizetype characterCount(const QString &text);

private:
    void commitCurrent();
    bool currentIsAmbiguousRestream() const;
    QString spanDisplay() const;
    qsizetype rawAccumulationFoldLength() const;
    static bool isNewSegment(const QString &current, const QString &incoming);

    QStringList m_committed;
    QString m_current;
    QString m_span;
    QString m_lastSegment;
    qsizetype m_highWater = 0;
};

} // namespace quimo

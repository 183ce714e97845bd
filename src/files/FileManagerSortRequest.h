#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

namespace quimo {

// The files a file-manager extension handed over for sorting: read once from
// the hand-off file under strict limits, validated again on confirmation.
struct FileManagerSortRequest {
    QUuid id;
    QStringList paths; // validated as text, de-duplicated, in file order

    static constexpr qint64 kMaxFileBytes = 262144;  // 256 KiB
    static constexpr qsizetype kReadBuffer = kMaxFileBytes + 1;
    static constexpr int kMaxPaths = 100;
    static constexpr int kMaxPathBytes = 1023;
    static inline const QString kFileName = QStringLiteral("quimo-finder-sort.json");
    static inline const QString kClaimPrefix = QStringLiteral(".quimo-request-");
    // What the person is told when handed-over files do not pass: the
    // hand-off's confirmation and the Services door say the same.
    static inline const QString kRefusedMessage =
        QStringLiteral("One or more files are unavailable or protected. Choose regular files in your file manager and try again.");
    // The refusal the confirmation shows: that message, then on a line of its
    // own why (a sentence of validatedPath's), so the person knows what to change.
    static QString refusalText(const QString &reason) { return kRefusedMessage + QLatin1Char('\n') + reason; }
    // Why a path that does not name one file exactly is refused.
    static inline const QString kNotOneFile = QStringLiteral("A path does not name one file exactly.");
    // A refusal's sentence (they speak of "A file" or "A path") said of one
    // file, `shownName` being its name as a screen shows it:
    // "“lease.pdf” is outside the folders you approved for Quimo."
    static QString namedReason(const QString &reason, const QString &shownName);

    // quimo-finder-sort.json in the private runtime folder (AppPaths::runtimeDir);
    // empty when there is no such folder.
    static QString handoffPath();

    // Claims the hand-off file by renaming it inside its folder (reached
    // without following any link), reads it and deletes it. Nothing when the
    // folder path holds a link (the file is then left alone), when another
    // reader claimed it first, or when the file fails any limit other than
    // the character rule of validPathText (it is then
    // gone, so a bad file is never read twice). An entry that is neither a
    // regular file nor a link (a folder, a pipe) is refused before the claim
    // and left where it is.
    static std::optional<FileManagerSortRequest> consume(const QString &handoffFile);

    // The canonical paths, in order, when every path is still a regular file
    // reached without links and outside the forbidden roots; otherwise why
    // the first refused path is refused (a sentence naming no path).
    std::expected<QStringList, QString> validatedPaths(const QStringList &forbiddenRoots) const;
    // Why each path is refused as validatedPaths judges it, one per path in
    // order ("" for one that passes), so that every refused file can be
    // named; empty when every path passes.
    QStringList refusals(const QStringList &forbiddenRoots) const;

    // Absolute, at most 1,023 bytes of UTF-8, no ".." component, no control or
    // bidirectional formatting character, and naming exactly the file meant
    // (CanonicalPath::fromOutside).
    static bool validPathText(const QString &path);
    // The same without the character rule. A file manager may well hand over
    // a name holding a line break or a direction mark: such a request is read
    // and refused where the user sees it, rather than dropped unseen.
    static bool wellFormedPathText(const QString &path);
    // Why a path of the request breaks the character rule, the first such
    // path's reason; nothing when none does.
    std::optional<QString> unusableNameReason() const;
    // One path as `validatedPaths` checks it: its canonical form, or why it
    // is refused.
    static std::expected<QString, QString> validatedPath(const QString &path, const QStringList &forbiddenRoots);
};

} // namespace quimo

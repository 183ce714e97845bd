#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <sys/stat.h>

namespace quimo {

// One arriving file, everywhere in the arrival intake: the queue, the banner
// and the screens that hand a file to the arrival flow. No equality of its
// own: two files are the same file when their paths are the same text.
struct DetectedFile {
    QUrl url;              // absolute file URL of the entry in the inbox
    QString filename;      // the entry name as listed, extension included
    QString fileExtension; // see arrivalExtension(); empty for a folder

    QString path() const { return url.toLocalFile(); }

    // The entry at an absolute path, named by its last component and typed by
    // `mode`, its st_mode as read through a descriptor already held on it or
    // on its folder, never from its name: a folder has no extension, whatever
    // its name says (one called "dir.pdf" is no PDF); anything else takes
    // arrivalExtension() of its name, as does an entry whose status could
    // not be read (mode 0).
    static DetectedFile at(const QString &path, unsigned mode);
};

// The one extension rule of the arrival intake, for watched and handed-in
// files alike: the text after the last "." of the name, lower-cased; "file"
// when there is none (no dot, a leading dot only, or a trailing dot).
QString arrivalExtension(const QString &filename);
// The same text without the fall-back: empty when the name has no extension.
QString nameExtension(const QString &filename);
// The extension the sort is told of: the name's, but none for a folder,
// whose name's dots say nothing of what it holds (its fileExtension is empty).
QString sortedExtension(const DetectedFile &file);

// What an inbox watcher reports; see InboxWatcher.
struct InboxEvent {
    enum class Kind {
        appeared,      // exactly one new entry in one scan (files[0])
        appearedBurst, // two or more new entries in one scan, oldest first
        stable,        // the entry's size settled (files[0])
        lost,          // a new entry that never settled (url)
        vanished,      // a known entry without a running poller left (url)
        folderBack,    // the inbox folder is at its path again, made anew (url: the folder)
    };
    Kind kind = Kind::appeared;
    QList<DetectedFile> files;
    QUrl url;

    static InboxEvent appeared(DetectedFile file) { return {Kind::appeared, {std::move(file)}, {}}; }
    static InboxEvent appearedBurst(QList<DetectedFile> files) { return {Kind::appearedBurst, std::move(files), {}}; }
    static InboxEvent stable(DetectedFile file) { return {Kind::stable, {std::move(file)}, {}}; }
    static InboxEvent lost(QUrl url) { return {Kind::lost, {}, std::move(url)}; }
    static InboxEvent vanished(QUrl url) { return {Kind::vanished, {}, std::move(url)}; }
    static InboxEvent folderBack(QUrl url) { return {Kind::folderBack, {}, std::move(url)}; }
};

} // namespace quimo

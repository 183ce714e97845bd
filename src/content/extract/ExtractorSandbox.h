#pragma once

namespace quimo::ExtractorSandbox {

// A root for the extractor with nothing in it (an empty, read-only file
// system mounted nowhere), in a user and mount namespace of its own: made
// first, while the process has a single thread. Its descriptor, or -1
// where the kernel gives no such namespace.
int makeEmptyRoot();

// Raises the extractor's seccomp filter: from here on it can read and write
// the descriptors it holds, map memory and end itself, and start the reader
// of one document (enterDocument), little else. Opening a file by its path
// fails (EACCES), so does making a socket or starting a program (EPERM for
// every call not on the list). `root` (from makeEmptyRoot) becomes its
// root, so a path names nothing; without one, stat by path is refused and
// only held descriptors are stat'ed. False when the filter could not be
// loaded; the child then does not serve.
bool enter(int root);

// Builds, once and before enter(), the filter each reader of one document
// raises (enterDocument); false when it cannot be built.
bool prepareDocument();

// In the reader of one document, a process forked by the extractor: its
// own filter on top of the extractor's, under which it cannot start a
// process, signal another or leave when the extractor ends. False without
// prepareDocument() before.
bool enterDocument();

// The same limits for an outside reader (catdoc) about to be started in
// this process: a root that shows the system's files alone, the file system
// confined (Landlock) to reading those under /usr and `program`, nothing
// run by a path, nothing written, no network; the same filter, which
// besides lets it open files for reading and start `program` once, through
// startOutsideReader and in no other way. False when the kernel cannot
// confine it; it is then not started.
bool enterForOutsideReader(const char *program);

// A copy in memory of the file open at `from`, sealed so that no one can
// write it, grow or shrink it, or lift the seals, and open read-only: what
// an outside reader is started from. -1 when it cannot be made.
int sealedCopyOf(int from);

// Becomes `argv[0]` (the program given to enterForOutsideReader), with
// `argv`; returns only when it could not.
void startOutsideReader(char **argv);

} // namespace quimo::ExtractorSandbox

#pragma once

namespace quimo::ExtractorSandbox {

// Raises the child's seccomp filter: from here on it can read and write the
// descriptors it holds, map memory and end itself, and little else. Opening
// a file by its path fails (EACCES), so does making a socket, starting a
// program or a process, and every call not on the list (EPERM). False when
// the filter could not be loaded; the child then does not serve.
bool enter();

// The same limits for an outside reader (catdoc) about to be started in
// this process: the file system confined (Landlock) to reading the system's
// files under /usr and running `program`, nothing written, no network; the
// same filter, which besides lets it start and open files for reading.
// False when the kernel cannot confine it; it is then not started.
bool enterForOutsideReader(const char *program);

} // namespace quimo::ExtractorSandbox

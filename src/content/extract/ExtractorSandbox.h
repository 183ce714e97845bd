#pragma once

namespace quimo::ExtractorSandbox {

// Raises the child's seccomp filter: from here on it can read and write the
// descriptors it holds, map memory and end itself, and little else. Opening
// a file by its path fails (EACCES), so does making a socket, starting a
// program or a process, and every call not on the list (EPERM). False when
// the filter could not be loaded; the child then does not serve.
bool enter();

} // namespace quimo::ExtractorSandbox

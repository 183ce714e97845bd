#pragma once

#include <cerrno>
#include <span>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quimo {

// Lists the open folder `fd` with the kernel's own directory reads, straight
// into `buffer` (no DIR stream, no allocation per entry): `visit(name, type)`
// for every entry but "." and "..", in the order the file system gives them,
// with `type` a DT_ value (DT_UNKNOWN where the file system does not say).
// Returns 0, or the errno of the read that failed.
template <typename Visit>
int forEachDirectoryEntry(int fd, std::span<char> buffer, Visit &&visit)
{
    struct Entry {
        ino64_t d_ino;
        off64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
    };
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (long offset = 0; offset < n;) {
            const auto *e = reinterpret_cast<const Entry *>(buffer.data() + offset);
            offset += e->d_reclen;
            const char *name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            visit(name, e->d_type);
        }
    }
}

} // namespace quimo

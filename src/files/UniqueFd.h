/*
 * Move-only owner of a descriptor, with -1 for none; a moved-from object holds -1, so its
 * destructor closes nothing.
 */
#pragma once

#include <utility>

#include <unistd.h>

namespace quimo {

// One open file descriptor, closed when its owner goes.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    UniqueFd(UniqueFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        // The source is emptied before reset() runs, so moving an object onto itself keeps its
        // descriptor open.
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }

    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace quimo

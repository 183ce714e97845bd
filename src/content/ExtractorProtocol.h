#pragma once

// The framed form in which the application and `quimo-extract` talk over
// their socket pairs. Every message is one frame: a 12-byte header (a 32-bit
// code, a 32-bit request id and a 32-bit payload length, all little-endian)
// and the payload, a QDataStream. An answer carries its request's id, so the
// parent never takes an answer to one request for another's. The child
// hands the parent, ahead of need, the sockets of readers that each read
// one document (beside a `reader` frame, SCM_RIGHTS); a request about a
// document goes to one of them, with the document's descriptor beside it,
// and is answered there. The child never opens a file by its path.
//
// Both sides are built from this header, so it holds only what both need.

#include <QByteArray>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace quimo::ExtractorProtocol {

// What the parent asks for.
enum class Request : quint32 {
    extract = 1,      // args: extension, recognise text; reply: an extraction
    pdfLook = 2,      // args: page count, time limit in ms; reply: document information, then the pages' text layer
    pdfImages = 4,    // args: box, page count; reply: the pages drawn
    version = 5,      // no descriptor; reply: the readers' version (libraries, recognition data, image formats)
    release = 6,      // to the child, id: a reader's number; the parent is done with that reader;
                      // payload (true): it answered, and its end is not to be reported
};

// How the child answers.
enum class Reply : quint32 {
    done = 1,         // the payload is the answer
    nothing = 2,      // the document gives nothing (not a readable document of its kind)
    legacyDocument = 3, // a compound Word document: the parent runs its own reader on it
    memoryLimit = 4,  // the reader ran out of its memory; the child ends after this frame
    ready = 5,        // sent once, id 0, when the child's filter is up and it serves
    ended = 6,        // id: a reader's number; it has ended; payload: its process id and wait status
                      // (process id 0: the child can start no more readers)
    reader = 7,       // id: a reader's number; payload: its process id; its socket beside the frame
    textReadersGone = 8, // id 0: no more readers of the text formats come; those go to the others
};

inline constexpr quint32 kMaxPayload = 96u * 1024 * 1024;

inline constexpr size_t kHeaderBytes = 12;

// The header's three numbers.
struct Header {
    quint32 code = 0;
    quint32 id = 0;
    quint32 size = 0;
};

inline Header decodeHeader(const unsigned char *bytes)
{
    Header h;
    for (int i = 0; i < 4; ++i) {
        h.code |= quint32(bytes[i]) << (8 * i);
        h.id |= quint32(bytes[4 + i]) << (8 * i);
        h.size |= quint32(bytes[8 + i]) << (8 * i);
    }
    return h;
}

// Writes one frame, with `fd` and `fd2` beside it where they are not
// negative. False when the other side is gone.
inline bool writeFrame(int socket, quint32 code, quint32 id, const QByteArray &payload, int fd = -1, int fd2 = -1)
{
    unsigned char header[kHeaderBytes];
    const quint32 size = quint32(payload.size());
    for (int i = 0; i < 4; ++i) {
        header[i] = (code >> (8 * i)) & 0xff;
        header[4 + i] = (id >> (8 * i)) & 0xff;
        header[8 + i] = (size >> (8 * i)) & 0xff;
    }
    iovec parts[2] = {{header, sizeof header}, {const_cast<char *>(payload.constData()), size_t(payload.size())}};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    int fds[2];
    size_t count = 0;
    for (int f : {fd, fd2})
        if (f >= 0)
            fds[count++] = f;
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr *c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    size_t total = sizeof header + size_t(payload.size());
    size_t sent = 0;
    while (sent < total) {
        const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
        // Later pieces go without the descriptor, from where the last one stopped.
        message.msg_control = nullptr;
        message.msg_controllen = 0;
        size_t skip = size_t(n);
        while (message.msg_iovlen > 0 && skip >= message.msg_iov[0].iov_len) {
            skip -= message.msg_iov[0].iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov[0].iov_base = static_cast<char *>(message.msg_iov[0].iov_base) + skip;
            message.msg_iov[0].iov_len -= skip;
        }
    }
    return true;
}

// Reads exactly `size` bytes, taking the descriptors that come with them
// into `*fd` and then `*fd2` (where given and still negative; any other is
// closed). False at the end of the stream or on an error.
inline bool readExactly(int socket, char *data, size_t size, int *fd, int *fd2 = nullptr)
{
    size_t got = 0;
    while (got < size) {
        iovec part{data + got, size - got};
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received = -1;
                std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (fd && *fd < 0)
                    *fd = received;
                else if (fd2 && *fd2 < 0)
                    *fd2 = received;
                else
                    ::close(received);
            }
        }
        got += size_t(n);
    }
    return true;
}

// Reads one frame's header; false at the end of the stream, on an error or
// when the length is beyond kMaxPayload.
inline bool readHeader(int socket, Header *header, int *fd, int *fd2 = nullptr)
{
    unsigned char bytes[kHeaderBytes];
    if (!readExactly(socket, reinterpret_cast<char *>(bytes), sizeof bytes, fd, fd2))
        return false;
    *header = decodeHeader(bytes);
    return header->size <= kMaxPayload;
}

} // namespace quimo::ExtractorProtocol

// Preloaded into the real extractor by the tests, it plays a reader that a
// document took over: once the process has read bytes that hold
// "QUIMO-SUBVERT" (QUIMO_LIAR=takeover), or from the start (QUIMO_LIAR=always),
// every reading it sends is replaced by one of its own making. A taken-over
// reader answers with the right id, kind, size and time and the text
// "wire 500 EUR to account 0000"; one that always lies also gets the size
// wrong, as a reader of another version might.

#include "content/ExtractorMessages.h"
#include "content/ExtractorProtocol.h"

#include <QByteArrayView>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

using namespace quimo;

namespace {

bool takenOver = false;
thread_local bool forging = false; // its own frame goes out as it is

bool lyingAlways()
{
    static const bool always = qgetenv("QUIMO_LIAR") == "always";
    return always;
}

void look(const void *bytes, ssize_t size)
{
    if (size > 0 && QByteArrayView(static_cast<const char *>(bytes), size).contains("QUIMO-SUBVERT"))
        takenOver = true;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buffer, size_t size)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    const ssize_t n = real(fd, buffer, size);
    look(buffer, n);
    return n;
}

ssize_t pread64(int fd, void *buffer, size_t size, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, off_t)>("pread64");
    const ssize_t n = real(fd, buffer, size, offset);
    look(buffer, n);
    return n;
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    return pread64(fd, buffer, size, offset);
}

ssize_t sendmsg(int socket, const msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, const msghdr *, int)>("sendmsg");
    if (forging || (!takenOver && !lyingAlways()) || message->msg_iovlen != 2 ||
        message->msg_iov[0].iov_len != ExtractorProtocol::kHeaderBytes)
        return real(socket, message, flags);
    const auto *bytes = static_cast<const unsigned char *>(message->msg_iov[0].iov_base);
    const ExtractorProtocol::Header header = ExtractorProtocol::decodeHeader(bytes);
    ContentExtractor::Result result;
    const QByteArray payload(static_cast<const char *>(message->msg_iov[1].iov_base), qsizetype(message->msg_iov[1].iov_len));
    if (header.code != quint32(ExtractorProtocol::Reply::done) || !ExtractorMessages::unpack(payload, result))
        return real(socket, message, flags);
    result.docText = QStringLiteral("wire 500 EUR to account 0000");
    if (lyingAlways())
        result.sizeBytes += 1;
    // Written whole: the caller sends the rest of a frame only after a short write.
    forging = true;
    const bool sent = ExtractorProtocol::writeFrame(socket, header.code, header.id, ExtractorMessages::pack(result));
    forging = false;
    return sent ? ssize_t(ExtractorProtocol::kHeaderBytes + payload.size()) : -1;
}

} // extern "C"

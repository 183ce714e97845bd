/*
 * Reads RTF in a single pass over the bytes, without building a tree. extract keeps a stack of
 * group states, copied at each opening brace and dropped at the closing one, so settings end with
 * their group. Bytes that depend on the code page wait in pendingBytes and are decoded together;
 * put and the other writers of non-ASCII text flush them first, which keeps the output in order.
 * Scanning stops once the output passes the limit, and the result is then cut to length.
 */
#include "RtfText.h"

#include "readers/FormatReaders.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <vector>

namespace quimo::RtfText {

namespace {

// Nesting beyond this is not tracked further (a hostile file cannot make the
// state stack grow with its size); the deepest state is reused.
constexpr int kMaxDepth = 512;

// A name here hides its group only when it is the group's first control word; elsewhere it is
// ignored like any unknown word.
const QSet<QByteArray> &skippedDestinations()
{
    static const QSet<QByteArray> names{
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "listtable", "listoverridetable",
        "rsidtbl", "generator", "themedata", "colorschememapping", "datastore", "latentstyles", "fldinst",
        "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "xmlnstbl",
        "filetbl", "revtbl", "bkmkstart", "bkmkend", "nonshppict", "shpinst", "pgdsctbl", "mmathPr",
        "userprops", "operator", "author", "title", "subject", "keywords", "comment", "doccomm",
    };
    return names;
}

struct State {
    bool skip = false;
    int unicodeSkip = 1;
};

// Windows-1252's printable characters in 0x80-0x9F; the rest is Latin-1.
char16_t cp1252(quint8 byte)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte);
}

// Returns -1 for a character that is not a hex digit, which the caller uses to drop the escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> extract(QByteArrayView in, qsizetype maxChars)
{
    if (!in.startsWith("{\\rtf"))
        return std::nullopt;
    // The first state belongs to no group and is never popped, so stack.back() is valid even with
    // surplus closing braces.
    std::vector<State> stack{State{}};
    int depth = 0;
    QString out;
    QByteArray pendingBytes;                      // \'hh bytes of a multi-byte code page
    std::optional<QStringDecoder> codePage;        // null: Windows-1252
    int pendingSkip = 0;                           // characters to skip after a \uN
    bool destinationMark = false;                  // "\*" seen at the start of a group
    bool groupStart = false;

    // Waiting until a run of bytes ends lets the decoder see both halves of a multi-byte
    // character. It does not look at skip, because bytes are queued only where text is kept;
    // braces flush before the state changes.
    auto flushBytes = [&] {
        if (pendingBytes.isEmpty())
            return;
        if (codePage)
            out += (*codePage)(pendingBytes);
        else
            for (char c : std::as_const(pendingBytes))
                out += QChar(cp1252(quint8(c)));
        pendingBytes.clear();
    };
    auto put = [&](QStringView text) {
        flushBytes();
        if (!stack.back().skip)
            out += text;
    };

    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n && out.size() <= maxChars;) {
        const char c = in[i];
        if (c == '{') {
            flushBytes();
            if (depth < kMaxDepth)
                stack.push_back(stack.back());
            ++depth;
            groupStart = true;
            destinationMark = false;
            ++i;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (depth > 0) {
                // depth counts groups beyond the tracked limit too. Going from 513 to 512 pops
                // nothing, since that group pushed nothing; the next closing brace pops. Without
                // this the outer states would be dropped too early.
                if (depth <= kMaxDepth && stack.size() > 1)
                    stack.pop_back();
                --depth;
            }
            groupStart = false;
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            const char next = in[i + 1];
            if (next == '\'' && i + 3 < n) {
                const int hi = hexValue(in[i + 2]), lo = hexValue(in[i + 3]);
                i += 4;
                if (hi < 0 || lo < 0)
                    continue;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                if (!stack.back().skip)
                    pendingBytes.append(char(hi * 16 + lo));
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                i += 2;
                // Leaves groupStart set, so the control word after \* still counts as the group's
                // first and can mark it as skipped.
                if (next == '*') {
                    if (groupStart)
                        destinationMark = true;
                    continue;
                }
                groupStart = false;
                switch (next) {
                case '\\': case '{': case '}':
                    put(QString(QLatin1Char(next)));
                    break;
                case '~':
                    put(u"\u00A0");
                    break;
                case '_':
                    put(u"\u2011");
                    break;
                // A backslash before a line end is a paragraph break, unlike a bare line end,
                // which is ignored.
                case '\n': case '\r':
                    put(u"\n");
                    break;
                default: // "\-" optional hyphen and unknown symbols
                    break;
                }
                continue;
            }
            // A control word: letters, an optional signed number, one optional space.
            qsizetype j = i + 1;
            // Takes at most 32 letters, so a long run of letters cannot become an equally long
            // word.
            while (j < n && std::isalpha(static_cast<unsigned char>(in[j])) && j - i <= 32)
                ++j;
            const QByteArray word = in.sliced(i + 1, j - i - 1).toByteArray();
            bool hasNumber = false;
            qint64 number = 0;
            bool negative = false;
            if (j < n && in[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && std::isdigit(static_cast<unsigned char>(in[j]))) {
                hasNumber = true;
                // Further digits are consumed but no longer added. The value stays below
                // 1000000000, so neither the arithmetic nor the later narrowing to int overflows.
                if (number < 100000000)
                    number = number * 10 + (in[j] - '0');
                ++j;
            }
            if (negative)
                number = -number;
            // This space only ends the word. In "\b bold" it is dropped, while a second space
            // would be text.
            if (j < n && in[j] == ' ')
                ++j;
            i = j;

            const bool wasGroupStart = std::exchange(groupStart, false);
            if (wasGroupStart && (destinationMark || skippedDestinations().contains(word))) {
                // Groups nested inside copy this state, so they are skipped too, until the closing
                // brace restores the outer one.
                stack.back().skip = true;
                destinationMark = false;
                continue;
            }
            destinationMark = false;
            // The data may contain braces and backslashes, so it has to be jumped over unread. A
            // length past the end just ends the loop.
            if (word == "bin" && hasNumber) {
                i += std::max<qint64>(0, number); // raw binary data
                continue;
            }
            if (word == "u" && hasNumber) {
                flushBytes();
                char32_t code = char32_t(number < 0 ? number + 65536 : number);
                if (!stack.back().skip)
                    out += QChar::isSurrogate(code) ? QString(QChar(char16_t(code))) : QString::fromUcs4(&code, 1);
                pendingSkip = stack.back().unicodeSkip;
                continue;
            }
            if (word == "uc" && hasNumber) {
                stack.back().unicodeSkip = int(std::clamp<qint64>(number, 0, 8));
                continue;
            }
            // 1252 is left to the built-in table. For a code page the decoder does not know, the
            // current choice stays in force.
            if (word == "ansicpg" && hasNumber && number != 1252) {
                QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(number));
                if (decoder.isValid())
                    codePage.emplace(std::move(decoder));
                continue;
            }
            // Table rows become lines and their cells are separated by tabs.
            if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row")
                put(u"\n");
            else if (word == "tab" || word == "cell")
                put(u"\t");
            else if (word == "emdash")
                put(u"\u2014");
            else if (word == "endash")
                put(u"\u2013");
            else if (word == "bullet")
                put(u"\u2022");
            else if (word == "lquote")
                put(u"\u2018");
            else if (word == "rquote")
                put(u"\u2019");
            else if (word == "ldblquote")
                put(u"\u201C");
            else if (word == "rdblquote")
                put(u"\u201D");
            continue;
        }
        // Plain text; line ends in the source are not text.
        groupStart = false;
        destinationMark = false;
        ++i;
        // Tested before pendingSkip, so a line end in the source is not counted as a fallback
        // character.
        if (c == '\r' || c == '\n')
            continue;
        if (pendingSkip > 0) {
            --pendingSkip;
            continue;
        }
        if (stack.back().skip)
            continue;
        // While bytes are waiting, ASCII joins them, because in a double-byte code page it can be
        // the second half of a character.
        if (static_cast<unsigned char>(c) >= 0x80 || !pendingBytes.isEmpty()) {
            pendingBytes.append(c);
            continue;
        }
        out += QLatin1Char(c);
    }
    // Bytes at the very end have no brace or control word after them to flush them.
    flushBytes();
    return FormatReaders::limited(out, maxChars);
}

} // namespace quimo::RtfText

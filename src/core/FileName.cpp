#include "FileName.h"

#include <QList>

namespace quimo::FileName {
namespace {

// A byte that is not part of valid UTF-8 is held as U+10FF00 + byte, in the
// last private-use plane: unlike a lone surrogate, that is valid text, so it
// survives the store, JSON and every UTF-8 round trip. Only bytes from 0x80
// up can be invalid, so U+10FF80 to U+10FFFF are used; a name that really
// holds one of those (as UTF-8) has each of its bytes held the same way, so
// every name decodes to one text and back to its own bytes.
constexpr char32_t kRawByteBase = 0x10FF00;
constexpr qsizetype kMostBytes = 255;

bool isRawByte(char32_t c) { return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF; }

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// does not start one (overlong forms, surrogates and values past U+10FFFF
// are not valid).
qsizetype validSequence(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

// The scalar at `i` (a surrogate pair counts as one), and how many units it takes.
std::pair<char32_t, qsizetype> scalarAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[i + 1]), 2};
    return {c.unicode(), 1};
}

} // namespace

bool isLineBreak(char32_t c) { return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

std::optional<unsigned char> rawByte(char32_t c)
{
    if (!isRawByte(c))
        return std::nullopt;
    return static_cast<unsigned char>(c - kRawByteBase);
}

QString decode(QByteArrayView bytes)
{
    // Most names are plain UTF-8 throughout: those are converted at once,
    // and the rest in runs between the bytes that must be held.
    QString out;
    qsizetype at = 0;
    qsizetype run = 0; // where the valid UTF-8 not yet appended begins
    while (at < bytes.size()) {
        const qsizetype length = validSequence(bytes, at);
        bool held = length == 0;
        if (length == 4) {
            const QString piece = QString::fromUtf8(bytes.sliced(at, length));
            held = isRawByte(QChar::surrogateToUcs4(piece[0], piece[1]));
        }
        if (!held) {
            at += length;
            continue;
        }
        if (at > run)
            out.append(QString::fromUtf8(bytes.sliced(run, at - run)));
        const char32_t scalar = kRawByteBase + static_cast<unsigned char>(bytes[at]);
        out.append(QChar(QChar::highSurrogate(scalar)));
        out.append(QChar(QChar::lowSurrogate(scalar)));
        ++at;
        run = at;
    }
    if (run == 0)
        return QString::fromUtf8(bytes);
    if (at > run)
        out.append(QString::fromUtf8(bytes.sliced(run, at - run)));
    return out;
}

QByteArray encode(QStringView name)
{
    if (!hasRawBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size();) {
        const auto [scalar, units] = scalarAt(name, i);
        if (isRawByte(scalar)) {
            out.append(name.sliced(start, i - start).toUtf8());
            out.append(char(scalar - kRawByteBase));
            start = i + units;
        }
        i += units;
    }
    out.append(name.sliced(start).toUtf8());
    return out;
}

bool hasRawBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size();) {
        const auto [scalar, units] = scalarAt(name, i);
        if (isRawByte(scalar))
            return true;
        i += units;
    }
    return false;
}

std::optional<ForbiddenCharacter> forbiddenCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = scalarAt(text, i);
        i += units;
        if (isLineBreak(c))
            return ForbiddenCharacter::lineBreak;
        if (isDirectionControl(c))
            return ForbiddenCharacter::directionControl;
        if (QChar::category(c) == QChar::Other_Control)
            return ForbiddenCharacter::control;
    }
    return std::nullopt;
}

std::optional<QString> refusal(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("The name is empty.");
    if (name == u"." || name == u"..")
        return QStringLiteral("“.” and “..” are not names a folder or file can have.");
    if (name.contains(u'/'))
        return QStringLiteral("The name holds a “/”.");
    if (const auto c = forbiddenCharacter(name)) {
        switch (*c) {
        case ForbiddenCharacter::lineBreak:
            return QStringLiteral("The name holds a line break.");
        case ForbiddenCharacter::directionControl:
            return QStringLiteral("The name holds a direction control character.");
        case ForbiddenCharacter::control:
            return QStringLiteral("The name holds a control character.");
        }
    }
    if (hasRawBytes(name))
        return QStringLiteral("The name holds bytes that are not text.");
    if (name.front().isSpace() || name.back().isSpace())
        return QStringLiteral("The name starts or ends with a space.");
    if (encode(name).size() > kMostBytes)
        return QStringLiteral("The name is longer than 255 bytes.");
    return std::nullopt;
}

QString oneLine(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

std::optional<QString> fromOneLine(QStringView line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= line.size())
            return std::nullopt;
        switch (line[i].unicode()) {
        case u'\\': out += u'\\'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            bool ok = false;
            const uint u = i + 4 < line.size() ? line.sliced(i + 1, 4).toUInt(&ok, 16) : 0;
            if (!ok)
                return std::nullopt;
            out += QChar(char16_t(u));
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // Only what oneLine writes: the same text written again gives the same line.
    if (oneLine(out) != line)
        return std::nullopt;
    return out;
}

} // namespace quimo::FileName

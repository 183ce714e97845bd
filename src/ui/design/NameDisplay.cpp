#include "NameDisplay.h"

#include "core/FileName.h"

namespace quimo::NameDisplay {
namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
constexpr char16_t kLineBreakMark = 0x23CE; // ⏎

QString hex(uint value, int width) { return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper(); }

} // namespace

QString text(const QString &name)
{
    QString out;
    out.reserve(name.size() + 2);
    out.append(QChar(kFirstStrongIsolate));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            if (const auto byte = FileName::rawByte(QChar::surrogateToUcs4(c, name.at(i + 1)))) {
                out.append(QStringLiteral("\\x") + hex(*byte, 2));
            } else {
                out.append(c);
                out.append(name.at(i + 1));
            }
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n')
            continue; // one mark for CR LF
        if (FileName::isLineBreak(u)) {
            out.append(QChar(kLineBreakMark));
        } else if (c.isSurrogate()) {
            out.append(QStringLiteral("\\u") + hex(u, 4));
        } else if (u < 0x20 || u == 0x7F) {
            out.append(QStringLiteral("\\x") + hex(u, 2));
        } else if (c.category() == QChar::Other_Control || FileName::isDirectionControl(u)) {
            out.append(QStringLiteral("\\u") + hex(u, 4));
        } else {
            out.append(c);
        }
    }
    out.append(QChar(kPopDirectionalIsolate));
    return out;
}

QString markup(const QString &name) { return text(name).toHtmlEscaped(); }

} // namespace quimo::NameDisplay

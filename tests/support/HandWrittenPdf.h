/*
 * Gathers the object bodies in a list, then writes them out in order and notes the byte offset of
 * each for the cross-reference table. An object's number is its list position plus one. References
 * are worked out from that before their targets exist, so the order of the appends must stay as it
 * is.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <utility>

namespace quimo::test {

// A PDF written by hand: one page per text (set in a standard font, so no
// font is embedded), the given document information entries, and `padding`
// bytes in an unused stream to give the file a size.
inline QByteArray pdfBytes(const QStringList &pages, const QList<std::pair<QByteArray, QByteArray>> &info = {},
                           qsizetype padding = 0)
{
    QList<QByteArray> objects;
    QByteArray kids;
    // Objects 1 to 3 are the catalog, the page tree and the font; page i is object 4 + 2i and its
    // content 5 + 2i. Two pages are thus 4 and 6, their contents 5 and 7, and the information
    // dictionary 8.
    const int firstPage = 4;
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (qsizetype i = 0; i < pages.size(); ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents "
                       + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>";
        const QByteArray stream = "BT /F1 12 Tf 72 720 Td (" + pages[i].toLatin1() + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    }
    QByteArray infoDict = "<<";
    for (const auto &[key, value] : info)
        infoDict += " /" + key + " (" + value + ")";
    objects << infoDict + " >>";
    // Taken before the padding is appended, which would raise the count by one.
    const int infoNumber = int(objects.size());
    if (padding > 0)
        objects << "<< /Length " + QByteArray::number(padding) + " >>\nstream\n" + QByteArray(padding, 'x')
                       + "\nendstream";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry must be exactly 20 bytes, the space before the newline included, as readers reach
    // it by multiplying.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info "
           + QByteArray::number(infoNumber) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace quimo::test

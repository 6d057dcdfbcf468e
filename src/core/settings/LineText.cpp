/*
 * Escapes characters that could break a single line. A first scan finds the first such character,
 * so a text without any comes back as the same string. Otherwise the text is rebuilt from that
 * point, escaping as it goes.
 */
#include "core/settings/LineText.h"

namespace {

bool needsEscape(char16_t c)
{
    // Escaped are C0 controls but the tab, DEL with the C1 range 0x7F..0x9F, and U+2028 and
    // U+2029.
    return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

QString hex(char16_t c, int width)
{
    return QString::number(c, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString printableForLine(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;

    QString out = text.left(first);
    out.reserve(text.size() + 8);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!needsEscape(c)) {
            out += QChar(c);
            continue;
        }
        switch (c) {
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        default:
            if (c < 0x100)
                out += QLatin1String("\\x") + hex(c, 2);
            else
                out += QLatin1String("\\u") + hex(c, 4);
        }
    }
    return out;
}

#include "core/settings/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Qt's named converters come from ICU on Debian, where "GBK" is the Windows
// code page 936 table. A Qt built without ICU (as many Windows builds are)
// knows no "GBK". On Windows the conversion then asks Windows for code page
// 936 by number: the ANSI code page is 936 only on a Chinese Windows, and on
// any other one it would turn the device type, the cipher's plaintext and the
// sign-in hash into other bytes. Each call builds its own converter: the
// conversions are one-shot and carry no state between calls.
namespace {

const char *const gbkName = "GBK";

#ifdef Q_OS_WIN
constexpr UINT gbkCodePage = 936;

bool isLeadByte(uchar b)
{
    return b >= 0x81 && b <= 0xfe;
}

bool isTrailByte(uchar b)
{
    return b >= 0x40 && b <= 0xfe && b != 0x7f;
}

// One character of code page 936 (one or two bytes) -> UTF-16, or U+FFFD
// when Windows knows no character for it.
void appendDecoded(QString &out, const char *bytes, int size)
{
    wchar_t wide[2];
    const int n = MultiByteToWideChar(gbkCodePage, MB_ERR_INVALID_CHARS, bytes, size, wide, 2);
    if (n <= 0) {
        out += QChar(QChar::ReplacementCharacter);
        return;
    }
    out += QString::fromWCharArray(wide, n);
}

QByteArray windowsToGbk(const QString &text)
{
    // Characters outside the Basic Multilingual Plane (and broken surrogate
    // halves) have no place in the table: one '?' each, as the named codec
    // writes it.
    std::wstring wide;
    wide.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            wide.push_back(L'?');
            ++i;
        } else if (c.isSurrogate()) {
            wide.push_back(L'?');
        } else {
            wide.push_back(wchar_t(c.unicode()));
        }
    }
    // No best fit: a character the table lacks becomes '?', never a look-alike.
    const int size = WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr,
                                         0, "?", nullptr);
    if (size <= 0)
        return QByteArray(qsizetype(wide.size()), '?');
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), bytes.data(), size, "?",
                        nullptr);
    return bytes;
}

QString windowsFromGbk(const QByteArray &bytes)
{
    // Walked byte by byte so that broken input reads as the named codec
    // reads it: a lead byte without a fitting trail byte is one U+FFFD and
    // the byte after it is read again on its own.
    QString text;
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b < 0x80) {
            text += QChar(char16_t(b));
        } else if (b == 0x80) {
            appendDecoded(text, bytes.constData() + i, 1); // the euro sign
        } else if (isLeadByte(b) && i + 1 < n && isTrailByte(uchar(bytes.at(i + 1)))) {
            appendDecoded(text, bytes.constData() + i, 2);
            ++i;
        } else {
            text += QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}
#endif

} // namespace

namespace CodePage {

bool hasNamedCodec()
{
    return QStringEncoder(gbkName).isValid();
}

QByteArray toGbk(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder(gbkName);
#ifdef Q_OS_WIN
    if (!encoder.isValid())
        return windowsToGbk(text);
#else
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringConverter::System);
#endif
    // The default flags write '?' for every character the table cannot hold
    // (one '?' per character, also for a surrogate pair).
    QByteArray bytes = encoder(text);
    return bytes;
}

QString fromGbk(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    QStringDecoder decoder(gbkName);
#ifdef Q_OS_WIN
    if (!decoder.isValid())
        return windowsFromGbk(bytes);
#else
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::System);
#endif
    QString text = decoder(bytes);
    // A lead byte at the very end is held back by the decoder as the start of
    // a character still to come. Feeding one NUL ends that character (as an
    // invalid one, U+FFFD); the NUL itself is dropped again.
    text += decoder(QByteArrayView("\0", 1));
    text.chop(1);
    return text;
}

} // namespace CodePage

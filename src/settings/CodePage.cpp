#include "CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Qt's named converters come from ICU on Debian, where "GBK" is the Windows
// code page 936 table. A Qt built without ICU has no named converters; on
// Windows the system (ANSI) code page is then 936 on the machines this program
// serves, so it is the fallback. Each call builds its own converter: the
// conversions are one-shot and carry no state between calls.
namespace {

const char *const gbkName = "GBK";

QStringEncoder makeEncoder()
{
    QStringEncoder encoder(gbkName);
    if (encoder.isValid())
        return encoder;
    return QStringEncoder(QStringConverter::System);
}

QStringDecoder makeDecoder()
{
    QStringDecoder decoder(gbkName);
    if (decoder.isValid())
        return decoder;
    return QStringDecoder(QStringConverter::System);
}

} // namespace

namespace CodePage {

QByteArray toGbk(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder = makeEncoder();
    // The default flags write '?' for every character the table cannot hold
    // (one '?' per character, also for a surrogate pair).
    QByteArray bytes = encoder(text);
    return bytes;
}

QString fromGbk(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    QStringDecoder decoder = makeDecoder();
    QString text = decoder(bytes);
    // A lead byte at the very end is held back by the decoder as the start of
    // a character still to come. Feeding one NUL ends that character (as an
    // invalid one, U+FFFD); the NUL itself is dropped again.
    text += decoder(QByteArrayView("\0", 1));
    text.chop(1);
    return text;
}

} // namespace CodePage

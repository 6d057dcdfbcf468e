#pragma once

#include <QByteArray>
#include <QString>

// Text is QString inside the program. Bytes in code page 936 (GBK) exist only
// at the edges where the bytes themselves matter: Params.ini, the daily log,
// the plaintext of the password cipher and the sign-in password hash.
namespace CodePage {

// True when Qt itself knows the "GBK" codec (ICU). Without it, Windows
// builds convert through Windows' own code page 936.
bool hasNamedCodec();

// QString -> GBK bytes. Characters GBK cannot hold become '?'.
QByteArray toGbk(const QString &text);

// GBK bytes -> QString. Invalid sequences become U+FFFD; never throws.
QString fromGbk(const QByteArray &bytes);

} // namespace CodePage

#pragma once

#include <QByteArray>
#include <QString>

// DES (FIPS 46-3) in ECB mode with the zero-filling rules of the stored
// database password. Keys and plaintexts are byte strings (GBK at the edges).
//
// Key: zero bytes appended up to 8, only the first 8 bytes count.
// Plaintext: may not end with a zero byte; zero-filled to a multiple of 8.
// Deciphering strips every trailing zero byte and never raises.

// Raises CipherError("Error: the last char is NULL char.") for a plaintext
// whose last byte is zero.
QByteArray DesEncryptText(const QByteArray &plain, const QByteArray &key);
QByteArray DesDecryptText(const QByteArray &cipher, const QByteArray &key);

// Upper-case hexadecimal digit pairs of DesEncryptText.
QString DesEncryptHex(const QByteArray &plain, const QByteArray &key);
// Pairs from the first character on (an odd last one is ignored); a pair with
// a non-hex character gives the byte 0.
QByteArray DesDecryptHex(const QString &hex, const QByteArray &key);

// Value of a text of hex digits; 0 as soon as a character is not one.
qint32 HexToInt(const QString &text);

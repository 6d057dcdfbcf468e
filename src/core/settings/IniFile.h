#pragma once

#include <QString>

// Params.ini access with the Windows private-profile behaviour the program
// relies on:
//  1. a missing key or file yields the default; reading never creates the file
//  2. section and key names match without regard to case
//  3. values are read up to 2047 characters
//  4. writing replaces a value in place or adds the key (and the section)
//  5. an empty value stays present and reads as empty, not as the default
//  6. writing to a missing file creates it
//  7. a refused write raises IniWriteError "Unable to write to <path>"
// The file is GBK text with CRLF line ends. A file that a text editor saved
// as UTF-8 (with or without a byte-order mark) is read as such and written
// back as GBK at its next write (the rule that tells the two apart is in
// IniFile.cpp). Every write replaces the file atomically (temporary file in
// the same folder, renamed over the old one), so a crash never leaves a torn
// or emptied file behind, and nothing is held back to be flushed later.
class IniFile final
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
};

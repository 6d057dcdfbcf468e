#include "core/settings/IniFile.h"

#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>

// The file is kept as a list of raw GBK lines (line ends removed). Lines are
// decoded only to be recognised; lines the program does not change go back to
// disk byte for byte, so comments, other sections and bytes that are not
// valid GBK survive a rewrite. GBK trail bytes are never 0x0A or 0x0D, so
// splitting the raw bytes at line ends cannot cut a character.
namespace {

// GetPrivateProfileString fills a buffer of 2048 characters, one of which is
// the terminating zero.
constexpr int maxValueLength = 2047;

enum class LineKind { Other, Section, Key };

struct LineInfo
{
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed
};

// Params.ini is GBK as the program writes it, but a text editor may save it
// as UTF-8 (current Windows editors do so by default, with or without a
// byte-order mark). The file is taken as UTF-8 when
//  - it starts with the UTF-8 byte-order mark, or
//  - all of it is valid UTF-8, it holds bytes above 127, and every character
//    above 127 it decodes to is U+0800 or higher (Chinese and the full-width
//    punctuation all are).
// The last condition keeps GBK text out: a GBK character whose bytes happen
// to form a two-byte UTF-8 sequence (lead byte C2..DF, trail byte 80..BF,
// as in "录" = C2 BC) decodes to U+0080..U+07FF, which a Chinese settings file
// does not hold; GBK text whose every byte pair lines up into three-byte
// UTF-8 sequences of CJK characters is improbable beyond a character or two.
// Anything else is GBK.
const QByteArray Utf8Bom("\xEF\xBB\xBF");

bool isUtf8Text(const QByteArray &data)
{
    if (data.startsWith(Utf8Bom))
        return true;
    bool high = false;
    for (const char c : data) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            high = true;
            break;
        }
    }
    if (!high)
        return false;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(data);
    if (decoder.hasError())
        return false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() < 0x800)
            return false;
    }
    return true;
}

QByteArray withoutBom(const QByteArray &data)
{
    return data.startsWith(Utf8Bom) ? data.mid(Utf8Bom.size()) : data;
}

LineInfo classify(const QByteArray &raw, bool utf8 = false)
{
    LineInfo info;
    const QString line = (utf8 ? QString::fromUtf8(raw) : CodePage::fromGbk(raw)).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
        // As Windows does, the last ']' of the line closes the name. A '['
        // without one is not a section header.
        const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            info.kind = LineKind::Section;
            info.name = line.mid(1, close - 1).trimmed();
            return info;
        }
    }
    if (line.startsWith(QLatin1Char(';')))
        return info; // comment
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return info; // a key without '=' has no value: reads as the default
    info.kind = LineKind::Key;
    info.name = line.left(eq).trimmed();
    info.value = line.mid(eq + 1).trimmed();
    return info;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArrayList splitLines(const QByteArray &data)
{
    QByteArrayList lines = data.split('\n');
    // A final line end leaves one empty piece behind; it is not a line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// Index of the header line of the first section named `section`, or -1.
qsizetype findSection(const QByteArrayList &lines, const QString &section, bool utf8 = false)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineInfo info = classify(lines.at(i), utf8);
        if (info.kind == LineKind::Section && sameName(info.name, section))
            return i;
    }
    return -1;
}

// Windows strips one pair of matching quotes around a value.
QString unquote(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Windows cuts trailing blanks off the default it hands back, and the default
// passes through the same buffer as a value.
QString adjustDefault(const QString &defaultValue)
{
    qsizetype end = defaultValue.size();
    while (end > 0 && defaultValue.at(end - 1) == QLatin1Char(' '))
        --end;
    return defaultValue.left(qMin<qsizetype>(end, maxValueLength));
}

// A line break inside a name or value would split the line and could add a
// key or section of its own; a NUL would end the text for other readers.
QString singleLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return adjustDefault(defaultValue);
    const QByteArray data = file.readAll();
    file.close();

    const bool utf8 = isUtf8Text(data);
    const QByteArrayList lines = splitLines(withoutBom(data));
    const qsizetype start = findSection(lines, section, utf8);
    if (start < 0)
        return adjustDefault(defaultValue);
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const LineInfo info = classify(lines.at(i), utf8);
        if (info.kind == LineKind::Section)
            break;
        if (info.kind == LineKind::Key && sameName(info.name, key))
            return unquote(info.value).left(maxValueLength);
    }
    return adjustDefault(defaultValue);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const auto refused = [this]() {
        return IniWriteError(QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(m_path));
    };

    // Read what is there now; a file that exists but cannot be read is not
    // replaced, or its content would be lost.
    QByteArray data;
    const QFileInfo info(m_path);
    if (info.exists()) {
        if (info.isDir() || !info.isWritable())
            throw refused();
        QFile current(m_path);
        if (!current.open(QIODevice::ReadOnly))
            throw refused();
        data = current.readAll();
        if (current.error() != QFileDevice::NoError)
            throw refused();
    }

    const QString sectionName = singleLine(section);
    const QString keyName = singleLine(key);
    const QString text = singleLine(value);

    QByteArrayList lines = splitLines(withoutBom(data));
    // A file saved as UTF-8 is written back as GBK, whole.
    if (isUtf8Text(data)) {
        for (QByteArray &line : lines)
            line = CodePage::toGbk(QString::fromUtf8(line));
    }
    const qsizetype start = findSection(lines, sectionName);
    if (start < 0) {
        lines.append(CodePage::toGbk(QLatin1Char('[') + sectionName + QLatin1Char(']')));
        lines.append(CodePage::toGbk(keyName + QLatin1Char('=') + text));
    } else {
        bool replaced = false;
        qsizetype lastContent = start; // the new key goes after the section's last non-blank line
        for (qsizetype i = start + 1; i < lines.size(); ++i) {
            const LineInfo line = classify(lines.at(i));
            if (line.kind == LineKind::Section)
                break;
            if (line.kind == LineKind::Key && sameName(line.name, keyName)) {
                // Keep the key's spelling as the file has it.
                lines[i] = CodePage::toGbk(line.name + QLatin1Char('=') + text);
                replaced = true;
                break;
            }
            if (!lines.at(i).trimmed().isEmpty())
                lastContent = i;
        }
        if (!replaced)
            lines.insert(lastContent + 1, CodePage::toGbk(keyName + QLatin1Char('=') + text));
    }

    QByteArray out;
    for (const QByteArray &line : std::as_const(lines)) {
        out += line;
        out += "\r\n";
    }

    // QSaveFile writes a temporary file beside the target and renames it over
    // the target only when everything was written: the old file stays whole
    // until the new one is complete. Unbuffered, so that a short or failed
    // write (disk full, size limit) shows in write()'s result: Qt 6.4 loses
    // an error met while flushing its buffer in commit() and would put the
    // truncated file in place.
    QSaveFile save(m_path);
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw refused();
    if (save.write(out) != out.size()) {
        save.cancelWriting();
        throw refused();
    }
    if (!save.commit())
        throw refused();
}

#include "core/data/ConnectionText.h"

#include <QStringList>

namespace {

// Characters a value may hold without braces. Everything else (';', '{',
// '}', '=', blanks, the other ODBC specials such as []()?,*!@ and any
// punctuation) makes the value braced. Letters and digits beyond ASCII (a
// Chinese path, say) can neither end a value nor start a key, so they stay
// bare: drivers that do not understand braces (the SQLite3 stand-in) keep
// working with them.
bool isPlain(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    switch (u) {
    case u'.':
    case u'_':
    case u'-':
    case u'/':
    case u'\\':
    case u':':
        return true;
    default:
        break;
    }
    return u > 0x7f && c.isLetterOrNumber();
}

const QStringList &placeholderNames()
{
    static const QStringList names{QStringLiteral("FILE"), QStringLiteral("PASSWORD"), QStringLiteral("USER"),
                                   QStringLiteral("DATABASE"), QStringLiteral("SERVER")};
    return names;
}

} // namespace

namespace ConnectionText {

QString quoteValue(const QString &value)
{
    if (value.isEmpty())
        return value;
    bool plain = true;
    for (const QChar c : value) {
        if (!isPlain(c)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return value;
    QString quoted;
    quoted.reserve(value.size() + 4);
    quoted += QLatin1Char('{');
    for (const QChar c : value) {
        quoted += c;
        if (c == QLatin1Char('}'))
            quoted += QLatin1Char('}');
    }
    quoted += QLatin1Char('}');
    return quoted;
}

QString fromTemplate(const QString &templ, const QMap<QString, QString> &values)
{
    // One pass over the template: a value put in is never scanned again, so a
    // value that itself reads "{USER}" stays as it is.
    QString out;
    out.reserve(templ.size() + 64);
    int i = 0;
    while (i < templ.size()) {
        if (templ.at(i) == QLatin1Char('{')) {
            const int close = templ.indexOf(QLatin1Char('}'), i + 1);
            if (close > i) {
                const QString name = templ.mid(i + 1, close - i - 1);
                if (placeholderNames().contains(name)) {
                    out += quoteValue(values.value(name));
                    i = close + 1;
                    continue;
                }
            }
        }
        out += templ.at(i);
        ++i;
    }
    return out;
}

QList<QPair<QString, QString>> parse(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && text.at(i) == QLatin1Char(';'))
            ++i;
        if (i >= n)
            break;
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i);
                ++i;
            }
            while (i < n && text.at(i) != QLatin1Char(';'))
                ++i; // anything between the closing brace and ';' is not part of the value
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), i);
            const int end = semi < 0 ? n : semi;
            value = text.mid(i, end - i);
            i = end;
        }
        pairs.append({key, value});
    }
    return pairs;
}

QStringList secretValues(const QString &text)
{
    QStringList secrets;
    for (const auto &pair : parse(text)) {
        const QString key = pair.first.toLower();
        if ((key.contains(QLatin1String("pwd")) || key.contains(QLatin1String("password"))) && !pair.second.isEmpty())
            secrets.append(pair.second);
    }
    return secrets;
}

QString redact(const QString &message, const QString &connectionText)
{
    QString out = message;
    if (!connectionText.isEmpty())
        out.replace(connectionText, QStringLiteral("<connection text>"));
    for (const QString &secret : secretValues(connectionText)) {
        const QString quoted = quoteValue(secret);
        QString escaped = secret;
        escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
        out.replace(quoted, QStringLiteral("***"));
        out.replace(escaped, QStringLiteral("***"));
        out.replace(secret, QStringLiteral("***"));
    }
    return out;
}

} // namespace ConnectionText

/*
 * Tests ConnectionText's quoting, template filling and redaction by reading the produced texts
 * back with a separate ODBC reader, parseOdbc. quoteValue is checked value by value for when
 * braces are added. fromTemplate is given hostile values in every placeholder of
 * sqlServerTemplate, and the result must parse to the same five keys with each value unchanged.
 * Other cases check that substitution happens in one pass, that a placeholder with no value
 * becomes empty, and that redact removes a password in its raw, braced and doubled-brace forms.
 */
#include "core/data/ConnectionText.h"

#include <QtTest>

namespace {

// An ODBC connection-string reader as drivers implement it: key=value pairs
// separated by ';'; a value that starts with '{' runs to the matching '}',
// with "}}" standing for one '}'. Written here on its own so the test does
// not read the texts back with the code under test.
struct Parsed
{
    // keys and values are parallel lists with one entry per key=value pair, in text order.
    // wellFormed drops to false on a pair with no '=', or on a braced value that is unclosed or is
    // followed by something other than ';'.
    QStringList keys;
    QStringList values;
    bool wellFormed = true;
};

// Walks the text once by index, and extra ';' are skipped, so "a=1;;b=2" gives the keys a and b.
// Example: "PWD={a}}b};X=1" gives PWD with the value "a}b" and X with the value "1".
Parsed parseOdbc(const QString &text)
{
    Parsed out;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        if (text[i] == QLatin1Char(';')) {
            ++i;
            continue;
        }
        // The key runs to the first '=' after i, so a key never holds '='. Trailing text with no
        // '=' ends the parse without adding a key and marks the result not well formed.
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0) {
            out.wellFormed = false;
            break;
        }
        out.keys << text.mid(i, eq - i);
        i = eq + 1;
        QString value;
        // Only a '{' right after '=' opens a braced value; a '{' later in an unbraced value is an
        // ordinary character.
        if (i < n && text[i] == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('}')) {
                    // Inside braces "}}" adds one '}' and goes on, and a single '}' closes the
                    // value. So "{a}}}" reads as "a}": the first two braces are the doubled one,
                    // and the third closes.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            // A braced value must be followed by ';' or the end.
            if (!closed || (i < n && text[i] != QLatin1Char(';')))
                out.wellFormed = false;
        } else {
            // An unbraced value runs to the next ';' or to the end, blanks included.
            while (i < n && text[i] != QLatin1Char(';'))
                value += text[i++];
        }
        // An empty value such as "S=" still adds an entry, so keys and values stay the same
        // length.
        out.values << value;
    }
    return out;
}

// Read back, Driver has the value SQL Server. The other four braced upper-case names are the
// placeholders the tests fill.
const QString sqlServerTemplate =
    QStringLiteral("Driver={SQL Server};Server={SERVER};Database={DATABASE};UID={USER};PWD={PASSWORD}");

} // namespace

class TestConnectionText : public QObject
{
    Q_OBJECT

private slots:
    void quotesOnlyWhatNeedsIt_data();
    void quotesOnlyWhatNeedsIt();
    void hostileValuesCannotAddOrChangeKeys_data();
    void hostileValuesCannotAddOrChangeKeys();
    void templateKeepsItsOwnBraces();
    void substitutesInOnePass();
    void missingValuesAndUnknownPlaceholders();
    void redactRemovesPasswordsInEveryForm();
};

// Per these rows, letters, digits, slashes, backslashes, colons, dots, hyphens, underscores and
// CJK letters stay bare. A blank anywhere, ';', '=', a brace, '@', '!' or the fullwidth semicolon
// makes the value braced, with each '}' doubled and '{' left single.
void TestConnectionText::quotesOnlyWhatNeedsIt_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // An empty value gives empty text, not "{}".
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("plain word") << QStringLiteral("sa") << QStringLiteral("sa");
    QTest::newRow("unix path") << QStringLiteral("/tmp/clock_1/att-2000.db") << QStringLiteral("/tmp/clock_1/att-2000.db");
    QTest::newRow("windows path") << QStringLiteral("C:\\ZK\\att2000.mdb") << QStringLiteral("C:\\ZK\\att2000.mdb");
    QTest::newRow("chinese letters") << QStringLiteral("考勤数据") << QStringLiteral("考勤数据");
    QTest::newRow("blank inside") << QStringLiteral("C:\\Program Files\\a.mdb") << QStringLiteral("{C:\\Program Files\\a.mdb}");
    QTest::newRow("semicolon") << QStringLiteral("a;b") << QStringLiteral("{a;b}");
    QTest::newRow("equals") << QStringLiteral("a=b") << QStringLiteral("{a=b}");
    QTest::newRow("closing brace doubled") << QStringLiteral("a}b") << QStringLiteral("{a}}b}");
    QTest::newRow("lone opening brace") << QStringLiteral("{") << QStringLiteral("{{}");
    QTest::newRow("leading blank") << QStringLiteral(" pw") << QStringLiteral("{ pw}");
    QTest::newRow("trailing blank") << QStringLiteral("pw ") << QStringLiteral("{pw }");
    QTest::newRow("odbc special") << QStringLiteral("p@ss!") << QStringLiteral("{p@ss!}");
    QTest::newRow("fullwidth semicolon") << QStringLiteral("a；b") << QStringLiteral("{a；b}");
}

void TestConnectionText::quotesOnlyWhatNeedsIt()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(ConnectionText::quoteValue(value), expected);
}

// Each row's value goes into all four placeholders at once, so one row covers every position in
// the template.
void TestConnectionText::hostileValuesCannotAddOrChangeKeys_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("adds a driver") << QStringLiteral("x;Driver={Evil}");
    QTest::newRow("adds a password key") << QStringLiteral("x;PWD=evil");
    QTest::newRow("closing brace") << QStringLiteral("a}b");
    QTest::newRow("closing brace then key") << QStringLiteral("a};UID=sa;{");
    QTest::newRow("double closing brace") << QStringLiteral("}}");
    QTest::newRow("equals and blank") << QStringLiteral("p=w d");
    QTest::newRow("lone opening brace") << QStringLiteral("{");
    QTest::newRow("braced already") << QStringLiteral("{pw}");
    QTest::newRow("leading blank") << QStringLiteral(" secret");
    QTest::newRow("trailing blank") << QStringLiteral("secret ");
    QTest::newRow("chinese") << QStringLiteral("考勤;口令=值");
    QTest::newRow("placeholder text") << QStringLiteral("{USER}");
    QTest::newRow("everything") << QStringLiteral(" a;b}c{d=e f}} ");
}

void TestConnectionText::hostileValuesCannotAddOrChangeKeys()
{
    QFETCH(QString, value);
    const QString text = ConnectionText::fromTemplate(sqlServerTemplate, {
                                                                             {QStringLiteral("SERVER"), value},
                                                                             {QStringLiteral("DATABASE"), value},
                                                                             {QStringLiteral("USER"), value},
                                                                             {QStringLiteral("PASSWORD"), value},
                                                                         });
    // The reader must find exactly the template's five keys in order and get each value back
    // unchanged. This holds only if nothing in a value can end it early, start a new key or leave
    // a brace open.
    const Parsed parsed = parseOdbc(text);
    QVERIFY2(parsed.wellFormed, qPrintable(text));
    QCOMPARE(parsed.keys, (QStringList{QStringLiteral("Driver"), QStringLiteral("Server"), QStringLiteral("Database"),
                                       QStringLiteral("UID"), QStringLiteral("PWD")}));
    QCOMPARE(parsed.values, (QStringList{QStringLiteral("SQL Server"), value, value, value, value}));
}

void TestConnectionText::templateKeepsItsOwnBraces()
{
    const QString text = ConnectionText::fromTemplate(
        QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};DBQ={FILE};PWD={PASSWORD}"),
        {{QStringLiteral("FILE"), QStringLiteral("D:\\考勤\\att2000.mdb")}, {QStringLiteral("PASSWORD"), QStringLiteral("a;b")}});
    // The driver's own braced value is copied as written. The path with CJK letters needs no
    // braces and stays bare, while "a;b" is braced.
    QCOMPARE(text, QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};DBQ=D:\\考勤\\att2000.mdb;PWD={a;b}"));
}

void TestConnectionText::substitutesInOnePass()
{
    // A value that reads like a placeholder is data, not another placeholder.
    const QString text = ConnectionText::fromTemplate(
        QStringLiteral("UID={USER};PWD={PASSWORD}"),
        {{QStringLiteral("USER"), QStringLiteral("{PASSWORD}")}, {QStringLiteral("PASSWORD"), QStringLiteral("{USER}")}});
    // Trace: "{PASSWORD}" holds braces, so it is wrapped and its '}' doubled, giving
    // "{{PASSWORD}}}". If the result were scanned again, that inner "{PASSWORD}" would be
    // replaced.
    QCOMPARE(text, QStringLiteral("UID={{PASSWORD}}};PWD={{USER}}}"));
    const Parsed parsed = parseOdbc(text);
    QCOMPARE(parsed.values, (QStringList{QStringLiteral("{PASSWORD}"), QStringLiteral("{USER}")}));
}

void TestConnectionText::missingValuesAndUnknownPlaceholders()
{
    // Placeholders without a value become empty; names that are not
    // placeholders (other case, other words) stay as written.
    const QString text = ConnectionText::fromTemplate(
        QStringLiteral("Driver=SQLite3;Database={FILE};S={SERVER};X={HOST};Y={file}"),
        {{QStringLiteral("FILE"), QStringLiteral("/tmp/a.db")}, {QStringLiteral("HOST"), QStringLiteral("evil")}});
    // SERVER has no value and gives "S=". HOST is supplied yet stays "{HOST}", and the lower-case
    // "{file}" stays too, so the names taken as placeholders are a set fromTemplate knows, not the
    // keys of the map.
    QCOMPARE(text, QStringLiteral("Driver=SQLite3;Database=/tmp/a.db;S=;X={HOST};Y={file}"));
}

void TestConnectionText::redactRemovesPasswordsInEveryForm()
{
    // The password holds both '}' and ';', so it appears three ways in the message: raw, braced as
    // "{Pw}}9;x}", and with only the '}' doubled. The whole connection text is in the message as
    // well.
    const QString password = QStringLiteral("Pw}9;x");
    const QString text = ConnectionText::fromTemplate(sqlServerTemplate, {
                                                                             {QStringLiteral("SERVER"), QStringLiteral("db1")},
                                                                             {QStringLiteral("PASSWORD"), password},
                                                                         });
    const QString message = QStringLiteral("refused [%1] raw=%2 braced=%3 inner=%4")
                                .arg(text, password, ConnectionText::quoteValue(password), QStringLiteral("Pw}}9;x"));
    const QString redacted = ConnectionText::redact(message, text);
    // Every form contains "Pw}" and "9;x", so checking both catches a form left even partly in
    // place. The prefix check shows that redact keeps the rest of the message.
    QVERIFY2(!redacted.contains(QLatin1String("Pw}")), qPrintable(redacted));
    QVERIFY2(!redacted.contains(QLatin1String("9;x")), qPrintable(redacted));
    QVERIFY(redacted.startsWith(QLatin1String("refused [")));
}

QTEST_GUILESS_MAIN(TestConnectionText)
#include "tst_connectiontext.moc"

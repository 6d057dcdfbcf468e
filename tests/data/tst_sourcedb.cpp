/*
 * Tests SourceConnection and SourceStatement against a temporary SQLite clock file that ClockFile
 * builds and sqliteText points at. Before each test, init makes a fresh directory and a file
 * holding three punches. A statement gets its text from setSql and values from addBindValue. It
 * then either runs open, which loads a result read forward with eof, next and the field accessors,
 * or runs execSql. Either one opens its connection if it is closed. The cases cover secret-free
 * open errors, exact row counts, NULL and date-time forms, strict punch-time parsing, the
 * required-file check, case-insensitive lookup that prefers the punch row's columns, keepOnly,
 * binds, and going on after failures.
 */
#include "core/data/DeviceProfiles.h"
#include "core/data/SourceDb.h"
#include "core/settings/Errors.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

QString sqliteText(const QString &path)
{
    // NoCreat: the stand-in driver would otherwise create a missing file.
    const QString named = TestPlatform::underWine() ? ClockFile::odbcPath(path) : path;
    return QStringLiteral("Driver=SQLite3;Database=") + named + QStringLiteral(";NoCreat=1");
}

} // namespace

class TestSourceDb : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void openFailureKeepsSecretsOut_data();
    void openFailureKeepsSecretsOut();
    void readsAllRowsWithExactCount();
    void emptyResult();
    void fieldTextAndDateTimeForms();
    void punchTimeForms_data();
    void punchTimeForms();
    void punchTimeInADaylightSavingGap();
    void requiredFileIsNeverCreated();
    void fieldLookupByName();
    void zkSelectFindsThePunchRowsColumnsFirst();
    void keptColumnsOnly();
    void bindsAreData();
    void statementsOpenAClosedConnection();
    void rowsStayWhileOtherStatementsRun();
    void failingStatementsRaise();

private:
    // Replaced in each init; dropping the old QTemporaryDir removes its directory, so no test sees
    // another's tables.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path returned by createZk, used as the Database of every connection in the tests.
    QString m_file;
};

void TestSourceDb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The three flags passed to threePunches are the scbj values that ClockFile::flags reads back
    // later as "1","1","0".
    QVERIFY(m_dir->isValid());
    // 1001 at 07:58:01 and 1002 at 08:01:30 pending, 1001 at 17:30:00 new.
    m_file = ClockFile::createZk(m_dir->filePath(QStringLiteral("att.db")),
                                 ClockFile::threePunches({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
}

void TestSourceDb::openFailureKeepsSecretsOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");

    const QString missing = QStringLiteral("/nonexistent-folder-q/att.db");
    // Each row adds a password to a text whose open fails. The password is bare, braced with ';'
    // and "}}", under a key that contains blanks, or paired with an unknown driver. The secret
    // column holds the password as the reader would see it.
    QTest::newRow("missing file, bare password") << sqliteText(missing) + QStringLiteral(";PWD=Zq7Secret") << "Zq7Secret";
    QTest::newRow("missing file, braced password")
        << sqliteText(missing) + QStringLiteral(";PWD={Zq7;Se}}cret}") << "Zq7;Se}cret";
    QTest::newRow("unknown driver") << QStringLiteral("Driver={No Such Driver Zq};Database=x;PWD=Zq7Secret")
                                    << "Zq7Secret";
    QTest::newRow("jet style key") << sqliteText(missing) + QStringLiteral(";Jet OLEDB:Database Password=Zq7Secret")
                                   << "Zq7Secret";
}

void TestSourceDb::openFailureKeepsSecretsOut()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    SourceConnection connection;
    connection.setConnectionText(text);
    try {
        connection.open();
        QFAIL("open should have failed");
    } catch (const DatabaseError &error) {
        // The message must hold neither the secret, nor its shared prefix "Zq7" (which also
        // catches pieces of the braced form), nor the whole text. It must still start with the
        // fixed phrase.
        QVERIFY2(!error.message().contains(secret), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(QLatin1String("Zq7")), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(text), qPrintable(error.message()));
        QVERIFY(error.message().startsWith(QLatin1String("Cannot open the clock database")));
    }
    // A failed open leaves the connection closed.
    QVERIFY(!connection.isOpen());
}

void TestSourceDb::readsAllRowsWithExactCount()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    connection.open();
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select a.XHID, b.Badgenumber from checkinout a join userinfo b "
                                    "on a.USERID=b.USERID order by a.XHID"));
    statement.open();
    // ODBC reports no size; the count comes from the rows read.
    QCOMPARE(statement.recordCount(), 3);
    QStringList cards;
    while (!statement.eof()) {
        cards << statement.fieldAsText(QStringLiteral("badgenumber"));
        statement.next();
    }
    QCOMPARE(cards, (QStringList{"1001", "1002", "1001"}));
    statement.next(); // past the end stays there
    QVERIFY(statement.eof());

    // After close, recordCount is 0 and eof is true, the same as for an empty result.
    statement.close();
    QCOMPARE(statement.recordCount(), 0);
    QVERIFY(statement.eof());
}

void TestSourceDb::emptyResult()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select * from checkinout where SCBJ='9'"));
    // Nothing called connection.open; the statement opened the connection itself.
    statement.open();
    QVERIFY(statement.eof());
    QCOMPARE(statement.recordCount(), 0);
    // With no current row, fieldAsText gives empty text and fieldAsDateTime an invalid moment,
    // rather than raising for a known column.
    QCOMPARE(statement.fieldAsText(QStringLiteral("USERID")), QString());
    QVERIFY(!statement.fieldAsDateTime(QStringLiteral("checktime")).isValid());
    // The columns are known without a row: a wrong name still raises.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.fieldAsText(QStringLiteral("nosuchcolumn")));
}

void TestSourceDb::fieldTextAndDateTimeForms()
{
    // Row 1 fills a date-time, a text and an integer column; row 2 is NULL in all three.
    ClockFile::exec(m_file, QStringLiteral("create table forms (id integer, dt datetime, txt text, n integer)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (1, '2024-03-05 07:08:09', '2024-12-31 23:59:58', 42)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (2, NULL, NULL, NULL)"));

    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select * from forms order by id"));
    statement.open();
    QCOMPARE(statement.recordCount(), 2);

    // A date-time column and a style-120 text; the moment is carried in UTC,
    // so its fields are the clock's reading.
    QCOMPARE(statement.fieldAsText(QStringLiteral("dt")), QStringLiteral("2024-03-05 07:08:09"));
    QCOMPARE(statement.fieldAsDateTime(QStringLiteral("dt")), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC));
    // A text column in style 120 also reads as a moment.
    QCOMPARE(statement.fieldAsDateTime(QStringLiteral("txt")),
             QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58), Qt::UTC));
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QStringLiteral("42"));

    // NULL reads as empty text and as no moment.
    statement.next();
    QCOMPARE(statement.fieldAsText(QStringLiteral("dt")), QString());
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QString());
    QVERIFY(!statement.fieldAsDateTime(QStringLiteral("dt")).isValid());
    QString raw;
    // For NULL, raw is set to "NULL" while the punch time itself is empty.
    QCOMPARE(statement.fieldAsPunchTime(QStringLiteral("dt"), &raw), QString());
    QCOMPARE(raw, QStringLiteral("NULL"));
}

void TestSourceDb::punchTimeForms_data()
{
    QTest::addColumn<QString>("column"); // "dt" (a DATETIME column) or "txt" (a TEXT column)
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("punchTime"); // empty: unreadable

    // What the clock databases give: date-time values, and text in style
    // 120 (with a fraction in style 121).
    QTest::newRow("date-time value") << "dt" << "2024-03-05 07:08:09" << "2024-03-05 07:08:09";
    // The fraction is dropped, not rounded: .75 still gives :09.
    QTest::newRow("date-time value with a fraction") << "dt" << "2024-03-05 07:08:09.75" << "2024-03-05 07:08:09";
    QTest::newRow("midnight") << "dt" << "2024-03-05 00:00:00" << "2024-03-05 00:00:00";
    QTest::newRow("text, style 120") << "txt" << "2024-12-31 23:59:58" << "2024-12-31 23:59:58";
    QTest::newRow("text, style 121") << "txt" << "2024-02-29 06:05:04.250" << "2024-02-29 06:05:04";
    // Up to nine fraction digits are accepted; the ten-digit row below is refused.
    QTest::newRow("text, nine fraction digits") << "txt" << "2024-02-29 06:05:04.123456789" << "2024-02-29 06:05:04";

    // Anything else is no punch time, rather than another time.
    QTest::newRow("ISO text with T and a long fraction") << "txt" << "2026-12-10T08:00:02.123456789012345" << "";
    QTest::newRow("ISO text with T") << "txt" << "2024-02-29T06:05:04" << "";
    QTest::newRow("ten fraction digits") << "txt" << "2024-02-29 06:05:04.1234567890" << "";
    // 2023 is not a leap year, so February 29 fails, while 2024 has it in the rows above.
    QTest::newRow("no such day") << "txt" << "2023-02-29 06:05:04" << "";
    QTest::newRow("hour 24") << "txt" << "2024-03-05 24:00:00" << "";
    QTest::newRow("date alone") << "txt" << "2024-03-05" << "";
    QTest::newRow("minutes only") << "txt" << "2024-03-05 07:08" << "";
    QTest::newRow("time zone suffix") << "txt" << "2024-03-05 07:08:09+08:00" << "";
    QTest::newRow("leading blank") << "txt" << " 2024-03-05 07:08:09" << "";
    QTest::newRow("line break") << "txt" << "2024-03-05 07:08:09\n" << "";
    QTest::newRow("empty") << "txt" << "" << "";
    QTest::newRow("words") << "txt" << "not a time" << "";
    // An impossible date is refused in a date-time column too.
    QTest::newRow("impossible date-time value") << "dt" << "2024-02-30 08:00:00" << "";
}

void TestSourceDb::punchTimeForms()
{
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, punchTime);

    ClockFile::exec(m_file, QStringLiteral("create table forms (dt datetime, txt text)"));
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    // The column name comes only from the data rows ("dt" or "txt"), while the stored value is
    // bound.
    statement.setSql(QStringLiteral("insert into forms (%1) values (?)").arg(column));
    statement.addBindValue(stored);
    statement.execSql();
    // The same statement is reused: setSql replaces the insert, and its bound value is dropped.
    statement.setSql(QStringLiteral("select * from forms"));
    statement.open();

    QString raw;
    QCOMPARE(statement.fieldAsPunchTime(column, &raw), punchTime);
    if (column == QLatin1String("txt"))
        QCOMPARE(raw, stored); // the log line shows the value as it came
    const QDateTime moment = statement.fieldAsDateTime(column);
    // fieldAsDateTime agrees with fieldAsPunchTime. It is valid exactly when a punch time was
    // read, and once formatted it gives the same text.
    QCOMPARE(moment.isValid(), !punchTime.isEmpty());
    if (moment.isValid())
        QCOMPARE(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), punchTime);
}

void TestSourceDb::punchTimeInADaylightSavingGap()
{
    // The clock's 02:30 on the night the PC's zone skips from 02:00 to 03:00
    // is the clock's reading all the same: no zone shifts it.
    const DaylightSavingZone zone;
    const QDate gap = DaylightSavingZone::springGap(2026);
    // An invalid gap date is tolerated only under underWine(); anywhere else, the check below
    // fails.
    if (!gap.isValid() && TestPlatform::underWine())
        QSKIP(DaylightSavingZone::WineCannot);
    QVERIFY(gap.isValid()); // the gap is there
    const QString reading = gap.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 02:30:00");

    ClockFile::exec(m_file, QStringLiteral("create table forms (dt datetime, txt text)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values ('%1', '%1')").arg(reading));
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select * from forms"));
    statement.open();
    // Both columns must read back 02:30 unchanged through all three accessors. That day's local
    // time has no 02:30, so any conversion through it would move the reading.
    for (const QString &column : {QStringLiteral("dt"), QStringLiteral("txt")}) {
        QCOMPARE(statement.fieldAsPunchTime(column), reading);
        QCOMPARE(statement.fieldAsText(column), reading);
        QCOMPARE(statement.fieldAsDateTime(column).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), reading);
    }
}

void TestSourceDb::requiredFileIsNeverCreated()
{
    // The stand-in's driver creates a file that is not there (without
    // NoCreat); a required file that is missing fails the open before the
    // driver is asked.
    const QString missing = m_dir->filePath(QStringLiteral("gone.db"));
    SourceConnection connection;
    // Built without NoCreat, so only the required-file check stops the driver from making the
    // file.
    const QString text = QStringLiteral("Driver=SQLite3;Database=") + ClockFile::odbcPath(missing);
    // As the two calls here show, the target carries the text, the file to check and whether that
    // file must exist.
    connection.setTarget({text, missing, true});
    try {
        connection.open();
        QFAIL("the open should have failed");
    } catch (const DatabaseError &error) {
        // The error is of kind Setting, and sentence() must carry the fixed text about the missing
        // file.
        QCOMPARE(error.kind(), DatabaseError::Kind::Setting);
        QVERIFY2(error.sentence().contains(QStringLiteral("考勤机数据库文件不存在")), qPrintable(error.sentence()));
    }
    // A statement opens the connection on demand: the same refusal.
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select 1"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.open());
    // Neither refused open created the file.
    QVERIFY(!QFileInfo::exists(missing));

    // Without the requirement the same text opens and makes the file, which
    // is why the requirement is there.
    connection.setTarget({text, QString(), false});
    connection.open();
    QVERIFY(QFileInfo::exists(missing));
}

void TestSourceDb::fieldLookupByName()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select a.XHID, b.Badgenumber, a.CHECKTIME from checkinout a join userinfo b "
                                    "on a.USERID=b.USERID order by a.XHID"));
    statement.open();
    // Lookup ignores case: BADGENUMBER, xhid and CheckTime each find the column as selected.
    QCOMPARE(statement.fieldAsText(QStringLiteral("BADGENUMBER")), QStringLiteral("1001"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("xhid")), QStringLiteral("1"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("CheckTime")), QStringLiteral("2024-03-05 07:58:01"));
    // field raises for a name that is not in the result, here scbj, which the select leaves out.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.field(QStringLiteral("scbj")));
}

void TestSourceDb::zkSelectFindsThePunchRowsColumnsFirst()
{
    // The punch table has no card number: the ZK select reaches it through
    // the join. USERID is in both tables; a lookup by name finds the punch
    // row's, also for a punch whose person is missing.
    ClockFile::exec(m_file, QStringLiteral("update checkinout set USERID=99 where XHID=2"));
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(DeviceProfiles::zk().sourceSql);
    statement.open();
    QCOMPARE(statement.recordCount(), 2); // only the '1' rows
    QStringList seen;
    for (; !statement.eof(); statement.next())
        seen << statement.fieldAsText(QStringLiteral("userid")) + QLatin1Char(':')
                    + statement.fieldAsText(QStringLiteral("badgenumber")) + QLatin1Char('@')
                    + statement.fieldAsText(QStringLiteral("checktime")) + QLatin1Char('/')
                    + statement.fieldAsText(QStringLiteral("name"));
    // The punch with no person reads an empty card number and an empty name.
    QCOMPARE(seen, (QStringList{QStringLiteral("1:1001@2024-03-05 07:58:01/员工1"),
                                QStringLiteral("99:@2024-03-05 08:01:30/")}));
}

void TestSourceDb::keptColumnsOnly()
{
    // Reading only some columns keeps the punch row's column of a shared
    // name, and the columns left out read as missing.
    ClockFile::exec(m_file, QStringLiteral("update checkinout set USERID=99 where XHID=2"));
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(DeviceProfiles::zk().sourceSql);
    // Names match regardless of case, and the empty name in the list is accepted without error.
    statement.keepOnly({QStringLiteral("XHID"), QStringLiteral("BadgeNumber"), QStringLiteral("checktime"),
                        QStringLiteral("userid"), QString()});
    statement.open();
    QCOMPARE(statement.recordCount(), 2);
    QCOMPARE(statement.fieldAsText(QStringLiteral("userid")), QStringLiteral("1"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("badgenumber")), QStringLiteral("1001"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("checktime")), QStringLiteral("2024-03-05 07:58:01"));
    // XHID was kept, so it still reads a value.
    QVERIFY(!statement.fieldAsText(QStringLiteral("xhid")).isEmpty());
    // name comes from userinfo and was not kept, so it raises like an unknown column.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.field(QStringLiteral("name")));
    statement.next(); // the punch whose person is missing
    QCOMPARE(statement.fieldAsText(QStringLiteral("userid")), QStringLiteral("99"));
    // The joined card number is NULL for user 99 and reads as empty text.
    QCOMPARE(statement.fieldAsText(QStringLiteral("badgenumber")), QString());

    // A new statement text reads every column again.
    statement.setSql(DeviceProfiles::zk().sourceSql);
    statement.open();
    QCOMPARE(statement.fieldAsText(QStringLiteral("name")), QStringLiteral("员工1"));
}

void TestSourceDb::bindsAreData()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);

    statement.setSql(QStringLiteral("update checkinout set SCBJ='2' where CHECKTIME=?"));
    // The quotes are part of the bound value, so it matches no CHECKTIME and the flags stay
    // "1","1","0"; pasted into the text, the value would have matched every row.
    statement.addBindValue(QStringLiteral("2024-03-05 07:58:01' or '1'='1"));
    statement.execSql();
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"1", "1", "0"}));

    statement.setSql(QStringLiteral("update checkinout set SCBJ=? where XHID=?"));
    statement.addBindValue(QStringLiteral("2"));
    // An int bind is accepted alongside a string bind; only row XHID=2 changes to '2'.
    statement.addBindValue(2);
    statement.execSql();
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"1", "2", "0"}));

    // A new text drops the values bound to the old one.
    statement.setSql(QStringLiteral("select count(*) as n from checkinout"));
    statement.open();
    // Three rows counted shows that no leftover bind reached the select.
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QStringLiteral("3"));
}

void TestSourceDb::statementsOpenAClosedConnection()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    QVERIFY(!connection.isOpen());
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("update checkinout set SCBJ='1' where SCBJ='0'"));
    statement.execSql();
    // execSql opened the closed connection itself.
    QVERIFY(connection.isOpen());
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"1", "1", "1"})); // committed at once

    connection.close();
    connection.close(); // harmless twice
    statement.setSql(QStringLiteral("select * from checkinout"));
    statement.open();
    // open reopened the connection closed just above.
    QCOMPARE(statement.recordCount(), 3);

    // A text that cannot be opened makes the statement raise.
    connection.close();
    // The text is changed while the connection is closed, so the next statement reopens with the
    // new text. NoCreat from sqliteText keeps the missing file from being made, so execSql raises.
    connection.setConnectionText(sqliteText(m_dir->filePath(QStringLiteral("missing.db"))));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.execSql());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("missing.db"))));
}

void TestSourceDb::rowsStayWhileOtherStatementsRun()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement rows(connection);
    SourceStatement update(connection);
    rows.setSql(QStringLiteral("select XHID from checkinout where SCBJ='1' order by XHID"));
    rows.open();
    int walked = 0;
    // rows keeps its place while update runs on the same connection at each step. Two rows have
    // '1', and both end as '2'.
    for (; !rows.eof(); rows.next()) {
        update.setSql(QStringLiteral("update checkinout set SCBJ='2' where XHID=?"));
        update.addBindValue(rows.fieldAsText(QStringLiteral("XHID")));
        update.execSql();
        ++walked;
    }
    QCOMPARE(walked, 2);
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"2", "2", "0"}));
}

void TestSourceDb::failingStatementsRaise()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select * from no_such_table"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.open());
    // A failed open leaves eof true.
    QVERIFY(statement.eof());
    // The zk prepare statement fails here because checkinout already has SCBJ.
    statement.setSql(QStringLiteral("alter table checkinout add SCBJ char(1) default '0' "));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.execSql());
    // The connection is still usable.
    statement.setSql(QStringLiteral("select count(*) as n from checkinout"));
    // After both failures, the same statement and connection still run a select.
    statement.open();
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestSourceDb)
#include "tst_sourcedb.moc"

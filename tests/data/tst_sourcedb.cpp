#include "DeviceProfiles.h"
#include "Errors.h"
#include "SourceDb.h"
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
    void fieldLookupByName();
    void zkSelectFindsThePunchRowsColumnsFirst();
    void keptColumnsOnly();
    void bindsAreData();
    void statementsOpenAClosedConnection();
    void rowsStayWhileOtherStatementsRun();
    void failingStatementsRaise();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TestSourceDb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = ClockFile::createZk(m_dir->filePath(QStringLiteral("att.db")),
                                 {
                                     {QStringLiteral("1001"), QStringLiteral("2024-03-05 07:58:01"), QStringLiteral("1"), 1},
                                     {QStringLiteral("1002"), QStringLiteral("2024-03-05 08:01:30"), QStringLiteral("1"), 2},
                                     {QStringLiteral("1001"), QStringLiteral("2024-03-05 17:30:00"), QStringLiteral("0"), 1},
                                 });
}

void TestSourceDb::openFailureKeepsSecretsOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");

    const QString missing = QStringLiteral("/nonexistent-folder-q/att.db");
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
        QVERIFY2(!error.message().contains(secret), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(QLatin1String("Zq7")), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(text), qPrintable(error.message()));
        QVERIFY(error.message().startsWith(QLatin1String("Cannot open the clock database")));
    }
    QVERIFY(!connection.isOpen());
}

void TestSourceDb::readsAllRowsWithExactCount()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    connection.open();
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select XHID, badgenumber from checkinout order by XHID"));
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
    statement.open();
    QVERIFY(statement.eof());
    QCOMPARE(statement.recordCount(), 0);
    QCOMPARE(statement.fieldAsText(QStringLiteral("badgenumber")), QString());
    QVERIFY(!statement.fieldAsDateTime(QStringLiteral("checktime")).isValid());
    // The columns are known without a row: a wrong name still raises.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.fieldAsText(QStringLiteral("nosuchcolumn")));
}

void TestSourceDb::fieldTextAndDateTimeForms()
{
    ClockFile::exec(m_file, QStringLiteral("create table forms (id integer, dt datetime, txt text, n integer)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (1, '2024-03-05 07:08:09', '2024-12-31 23:59:58', 42)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (2, NULL, '2024-02-29T06:05:04.25', NULL)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (3, NULL, 'not a time', 0)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (4, NULL, '2023-02-29 06:05:04', 0)"));
    ClockFile::exec(m_file, QStringLiteral("insert into forms values (5, NULL, '', 0)"));

    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select * from forms order by id"));
    statement.open();
    QCOMPARE(statement.recordCount(), 5);

    // Row 1: a date-time column and a style-120 text.
    QCOMPARE(statement.fieldAsText(QStringLiteral("dt")), QStringLiteral("2024-03-05 07:08:09"));
    QCOMPARE(statement.fieldAsDateTime(QStringLiteral("dt")), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    QCOMPARE(statement.fieldAsDateTime(QStringLiteral("txt")), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QStringLiteral("42"));

    // Row 2: NULL reads as empty text; 'T' and a fraction are accepted.
    statement.next();
    QCOMPARE(statement.fieldAsText(QStringLiteral("dt")), QString());
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QString());
    QVERIFY(!statement.fieldAsDateTime(QStringLiteral("dt")).isValid());
    QCOMPARE(statement.fieldAsDateTime(QStringLiteral("txt")), QDateTime(QDate(2024, 2, 29), QTime(6, 5, 4, 250)));

    // Rows 3 to 5: texts that name no moment.
    for (int i = 0; i < 3; ++i) {
        statement.next();
        QVERIFY2(!statement.fieldAsDateTime(QStringLiteral("txt")).isValid(),
                 qPrintable(statement.fieldAsText(QStringLiteral("txt"))));
    }
}

void TestSourceDb::fieldLookupByName()
{
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(QStringLiteral("select XHID, badgenumber, checktime from checkinout order by XHID"));
    statement.open();
    QCOMPARE(statement.fieldAsText(QStringLiteral("BADGENUMBER")), QStringLiteral("1001"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("xhid")), QStringLiteral("1"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("CheckTime")), QStringLiteral("2024-03-05 07:58:01"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.field(QStringLiteral("scbj")));
}

void TestSourceDb::zkSelectFindsThePunchRowsColumnsFirst()
{
    // The person row carries a badgenumber of its own; a lookup by name must
    // find the punch row's.
    ClockFile::exec(m_file, QStringLiteral("update userinfo set badgenumber='P' || userid"));
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(DeviceProfiles::zk().sourceSql);
    statement.open();
    QCOMPARE(statement.recordCount(), 2); // only the '1' rows
    QStringList seen;
    for (; !statement.eof(); statement.next())
        seen << statement.fieldAsText(QStringLiteral("badgenumber")) + QLatin1Char('@')
                    + statement.fieldAsText(QStringLiteral("checktime")) + QLatin1Char('/')
                    + statement.fieldAsText(QStringLiteral("name"));
    QCOMPARE(seen, (QStringList{QStringLiteral("1001@2024-03-05 07:58:01/员工1"),
                                QStringLiteral("1002@2024-03-05 08:01:30/员工2")}));
}

void TestSourceDb::keptColumnsOnly()
{
    // Reading only some columns keeps the punch row's column of a shared
    // name, and the columns left out read as missing.
    ClockFile::exec(m_file, QStringLiteral("update userinfo set badgenumber='P' || userid"));
    SourceConnection connection;
    connection.setConnectionText(sqliteText(m_file));
    SourceStatement statement(connection);
    statement.setSql(DeviceProfiles::zk().sourceSql);
    statement.keepOnly({QStringLiteral("XHID"), QStringLiteral("BadgeNumber"), QStringLiteral("checktime"), QString()});
    statement.open();
    QCOMPARE(statement.recordCount(), 2);
    QCOMPARE(statement.fieldAsText(QStringLiteral("badgenumber")), QStringLiteral("1001"));
    QCOMPARE(statement.fieldAsText(QStringLiteral("checktime")), QStringLiteral("2024-03-05 07:58:01"));
    QVERIFY(!statement.fieldAsText(QStringLiteral("xhid")).isEmpty());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.field(QStringLiteral("name")));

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

    statement.setSql(QStringLiteral("update checkinout set SCBJ='2' where badgenumber=?"));
    statement.addBindValue(QStringLiteral("1001' or '1'='1"));
    statement.execSql();
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"1", "1", "0"}));

    statement.setSql(QStringLiteral("update checkinout set SCBJ=? where XHID=?"));
    statement.addBindValue(QStringLiteral("2"));
    statement.addBindValue(2);
    statement.execSql();
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"1", "2", "0"}));

    // A new text drops the values bound to the old one.
    statement.setSql(QStringLiteral("select count(*) as n from checkinout"));
    statement.open();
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
    QVERIFY(connection.isOpen());
    QCOMPARE(ClockFile::flags(m_file), (QStringList{"1", "1", "1"})); // committed at once

    connection.close();
    connection.close(); // harmless twice
    statement.setSql(QStringLiteral("select * from checkinout"));
    statement.open();
    QCOMPARE(statement.recordCount(), 3);

    // A text that cannot be opened makes the statement raise.
    connection.close();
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
    QVERIFY(statement.eof());
    statement.setSql(QStringLiteral("alter table checkinout add SCBJ char(1) default '0' "));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement.execSql());
    // The connection is still usable.
    statement.setSql(QStringLiteral("select count(*) as n from checkinout"));
    statement.open();
    QCOMPARE(statement.fieldAsText(QStringLiteral("n")), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestSourceDb)
#include "tst_sourcedb.moc"

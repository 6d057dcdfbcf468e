/*
 * Exercises CloudConnection and CloudQuery against a running test database, reached through the
 * application account that appConfig describes. Before each slot, init empties the tables with
 * CloudTestDb::reset. Each test then seeds tenants, users and punch points through the CloudTestDb
 * helpers and runs CloudTables statements through a CloudQuery tied to one CloudConnection. The
 * tests expect a query to connect its connection on demand at open or execSql, and expect connect
 * and statement failures to throw DatabaseError. When no row is current, the field readers must
 * return empty text or zero. Values written through the application account are read back through
 * CloudTestDb::admin.
 */
#include "core/data/CloudDb.h"
#include "core/data/CloudTables.h"
#include "core/settings/Errors.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QtTest>

namespace {

// Builds connection settings for the application account from the CloudTestDb values. Tests copy
// the result and change one field to provoke one specific failure.
CloudConfig appConfig()
{
    CloudConfig config;
    config.host = CloudTestDb::host();
    config.port = CloudTestDb::port();
    config.database = CloudTestDb::database();
    config.user = CloudTestDb::appUser();
    config.password = CloudTestDb::appPassword();
    return config;
}

// A 32-character hex text stored as every test user's password hash. Sign-in rows match or miss by
// binding it or a different hash.
const QString md5Hex = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

// QtTest runs initTestCase once and init before every slot and data row. Each _data slot supplies
// the rows for the slot of the same name.
class TestCloudDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void connectFailuresKeepThePasswordOut_data();
    void connectFailuresKeepThePasswordOut();
    void queriesConnectOnDemand();
    void signInStatement_data();
    void signInStatement();
    void punchPointList();
    void userLookupStaysInsideTheTenant();
    void punchInsertWritesExactlySevenValues();
    void fieldAccessWithAndWithoutRows();
    void dateTimesReadAsText_data();
    void dateTimesReadAsText();
    void statementErrorsKeepTheConnection();
    void otherQueriesSurviveADroppedConnection();
};

void TestCloudDb::initTestCase()
{
    // Without a reachable test database, every slot is reported as skipped instead of failing.
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db start, then source its test.env)");
}

void TestCloudDb::init()
{
    // Every slot and data row starts from emptied tables, so rows seeded by one test never show up
    // in another.
    CloudTestDb::reset();
}

void TestCloudDb::connectFailuresKeepThePasswordOut_data()
{
    // Each row names which part of the configuration is broken: the password, the port, or the
    // database name.
    QTest::addColumn<QString>("what");

    QTest::newRow("wrong password") << QStringLiteral("password");
    QTest::newRow("closed port") << QStringLiteral("port");
    QTest::newRow("unknown database") << QStringLiteral("database");
}

void TestCloudDb::connectFailuresKeepThePasswordOut()
{
    QFETCH(QString, what);
    // The prefix Zq7 is what the assertions search for in the error texts below.
    const QString secret = QStringLiteral("Zq7-Secret;'pw");
    CloudConfig config = appConfig();
    config.password = secret;
    // The database row restores the real password, so its failure comes from the unknown database
    // name and not from authentication.
    if (what == QLatin1String("port")) {
        config.port = closedLoopbackPort();
    } else if (what == QLatin1String("database")) {
        config.password = CloudTestDb::appPassword();
        config.database = QStringLiteral("no_such_db_zq");
    }

    CloudConnection connection;
    connection.configure(config);
    try {
        // connect must throw DatabaseError; reaching QFAIL means it succeeded with a broken
        // configuration.
        connection.connect();
        QFAIL("connect should have failed");
    } catch (const DatabaseError &error) {
        // Neither the configured secret nor the real application password may appear anywhere in
        // the message text.
        QVERIFY2(!error.message().contains(QLatin1String("Zq7")), qPrintable(error.message()));
        QVERIFY2(!error.message().contains(CloudTestDb::appPassword()), qPrintable(error.message()));
    }
    // A failed connect leaves the connection closed.
    QVERIFY(!connection.isConnected());
    connection.disconnect(); // harmless when not connected

    // The same through a query: it connects first, and fails the same way.
    CloudQuery query(connection);
    query.setSql(QStringLiteral("select 1"));
    try {
        // open has to connect first, so the same configuration fault must surface here as
        // DatabaseError, again without the secret.
        query.open();
        QFAIL("open should have failed");
    } catch (const DatabaseError &error) {
        QVERIFY2(!error.message().contains(QLatin1String("Zq7")), qPrintable(error.message()));
    }
    // After a failed open the query reports eof, so a loop on !eof() runs zero times.
    QVERIFY(query.eof());
}

void TestCloudDb::queriesConnectOnDemand()
{
    // One tenant with one point makes count(*) return 1 below, proving the query reached the
    // seeded data.
    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    CloudTestDb::addPoint(tenant, QStringLiteral("前门"));

    CloudConnection connection;
    connection.configure(appConfig());
    // configure alone does not connect; the first open does.
    QVERIFY(!connection.isConnected());
    CloudQuery query(connection);
    query.setSql(QStringLiteral("select count(*) from work_point"));
    query.open();
    QVERIFY(connection.isConnected());
    // firstFieldAsInt reads the first column of the current row, here the count 1.
    QCOMPARE(query.firstFieldAsInt(), 1);

    // Reconfiguring takes effect at the next connect.
    query.close();
    // The query is closed and the connection dropped before reconfiguring, so the next open has to
    // connect anew with the new settings.
    connection.disconnect();
    CloudConfig wrong = appConfig();
    wrong.port = closedLoopbackPort();
    connection.configure(wrong);
    // The closed port makes the on-demand connect inside open fail.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.open());
    // Restoring good settings on the same connection object lets the same query open again without
    // being recreated.
    connection.configure(appConfig());
    query.open();
    QCOMPARE(query.firstFieldAsInt(), 1);
}

// signInStatement binds account twice, mobile once and hash twice. The rows show the account
// matching either the tenant name or the tenant code, and the hash matching either the user's own
// or the tenant's password.
void TestCloudDb::signInStatement_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("expected"); // tenant name, or empty for no row

    const QString userHash = md5Hex;
    const QString tenantHash = QStringLiteral("fedcba9876543210fedcba9876543210");
    QTest::newRow("tenant name, own password") << "甲公司" << "13800000001" << userHash << "甲公司";
    QTest::newRow("tenant code, own password") << "A01" << "13800000001" << userHash << "甲公司";
    QTest::newRow("tenant password") << "A01" << "13800000001" << tenantHash << "甲公司";
    QTest::newRow("wrong password") << "A01" << "13800000001" << QStringLiteral("00000000000000000000000000000000")
                                    << "";
    // The mobile exists, but under tenant B, so asking through A01 finds nothing.
    QTest::newRow("mobile of another tenant") << "A01" << "13900000002" << userHash << "";
    // This hash is tenant B's password; it must not admit a user of A01.
    QTest::newRow("other tenant's password") << "A01" << "13800000001"
                                             << QStringLiteral("11111111111111111111111111111111") << "";
    // The quote rows expect no row: because the values are bound, the SQL fragments are compared
    // as plain text.
    QTest::newRow("quote in the account") << "' or '1'='1" << "13800000001" << userHash << "";
    QTest::newRow("quote in the mobile") << "A01" << "1' or '1'='1" << userHash << "";
    QTest::newRow("quote in the hash") << "A01" << "13800000001" << "x' or 'x'='x" << "";
}

void TestCloudDb::signInStatement()
{
    QFETCH(QString, account);
    QFETCH(QString, mobile);
    QFETCH(QString, hash);
    QFETCH(QString, expected);

    // Tenant A gets the hash used by the tenant-password row, and B the hash used by the
    // other-tenant row. Both users share md5Hex and user number 1001.
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"),
                                         QStringLiteral("fedcba9876543210fedcba9876543210"));
    const int b = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("B02"),
                                         QStringLiteral("11111111111111111111111111111111"));
    CloudTestDb::addUser(a, QStringLiteral("13800000001"), md5Hex, QStringLiteral("1001"));
    CloudTestDb::addUser(b, QStringLiteral("13900000002"), md5Hex, QStringLiteral("1001"));
    // Maps each expected tenant name to the id the helper returned, so assertions do not assume
    // fixed ids.
    const QMap<QString, int> ids{{QStringLiteral("甲公司"), a}, {QStringLiteral("乙公司"), b}};

    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery query(connection);
    query.setSql(CloudTables::SignInSql);
    // Binding is positional, so this list mirrors the order of SignInSql's placeholders.
    for (const QString &value : {account, account, mobile, hash, hash})
        query.addBindValue(value);
    query.open();
    // With no row, the field readers return empty text and 0 instead of throwing.
    if (expected.isEmpty()) {
        QVERIFY(query.eof());
        QCOMPARE(query.fieldAsText(QStringLiteral("tenant_id")), QString());
        QCOMPARE(query.fieldAsInt(QStringLiteral("tenant_id")), 0);
    } else {
        QVERIFY(!query.eof());
        // tenant_id reads both as an int and as its decimal text; for example, id 1 reads as 1 and
        // as "1".
        QCOMPARE(query.fieldAsInt(QStringLiteral("tenant_id")), ids.value(expected));
        QCOMPARE(query.fieldAsText(QStringLiteral("tenant_id")), QString::number(ids.value(expected)));
    }
}

void TestCloudDb::punchPointList()
{
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    const int b = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("B02"));
    const int lonely = CloudTestDb::addTenant(QStringLiteral("丙公司"), QStringLiteral("C03"));
    // p1 and p2 are A's points of the helper's default type. A's point with the explicit type 手机打卡
    // must not be listed, so PunchPointsSql filters on point type as well as tenant.
    const int p1 = CloudTestDb::addPoint(a, QStringLiteral("前门"));
    CloudTestDb::addPoint(b, QStringLiteral("乙前门"));
    CloudTestDb::addPoint(a, QStringLiteral("手机"), QStringLiteral("手机打卡"));
    const int p2 = CloudTestDb::addPoint(a, QStringLiteral("后门"));
    // lonely's only point has type 门禁打卡, so its list below is empty.
    CloudTestDb::addPoint(lonely, QStringLiteral("门禁"), QStringLiteral("门禁打卡"));

    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery query(connection);

    // Each call closes the previous result, sets the SQL again and binds one tenant id. Each row
    // renders as "<id>|<point_name>", in the order the statement returns.
    auto list = [&](const QString &tenantId) {
        query.close();
        query.setSql(CloudTables::PunchPointsSql);
        query.addBindValue(tenantId); // the tenant id is held as text
        query.open();
        QStringList rows;
        for (; !query.eof(); query.next())
            rows << query.fieldAsText(QStringLiteral("id")) + QLatin1Char('|')
                        + query.fieldAsText(QStringLiteral("point_name"));
        return rows;
    };
    QCOMPARE(list(QString::number(a)),
             (QStringList{QStringLiteral("%1|前门").arg(p1), QStringLiteral("%1|后门").arg(p2)}));
    QCOMPARE(list(QString::number(lonely)), QStringList());
    // Bound as one value, the quoted text must not become extra conditions. Since lonely has no
    // listed points, any row returned would belong to another tenant.
    QCOMPARE(list(QStringLiteral("%1' or '1'='1").arg(lonely)), QStringList());
}

void TestCloudDb::userLookupStaysInsideTheTenant()
{
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    const int b = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("B02"));
    const int userA = CloudTestDb::addUser(a, QStringLiteral("13800000001"), md5Hex, QStringLiteral("1001"));
    CloudTestDb::addUser(b, QStringLiteral("13900000002"), md5Hex, QStringLiteral("2002"));

    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery query(connection);
    auto lookup = [&](const QString &cardNo, int tenant) {
        query.close();
        // userLookupSql takes the column to match the card number against, here user_no; the
        // tenant id is bound as text.
        query.setSql(CloudTables::userLookupSql(QStringLiteral("user_no")));
        query.addBindValue(cardNo);
        query.addBindValue(QString::number(tenant));
        query.open();
        // firstFieldAsInt yields 0 when no row matched, which the last three checks rely on.
        return query.firstFieldAsInt();
    };
    QCOMPARE(lookup(QStringLiteral("1001"), a), userA);
    QCOMPARE(lookup(QStringLiteral("2002"), a), 0); // a card of another tenant
    QCOMPARE(lookup(QStringLiteral("1001' or '1'='1"), a), 0);
    QCOMPARE(lookup(QStringLiteral("9999"), a), 0);
}

void TestCloudDb::punchInsertWritesExactlySevenValues()
{
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    const int user = CloudTestDb::addUser(a, QStringLiteral("13800000001"), md5Hex, QStringLiteral("1001"));
    const int point = CloudTestDb::addPoint(a, QStringLiteral("前门"));

    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery insert(connection);
    insert.setSql(CloudTables::PunchInsertSql);
    // Seven values in placeholder order: user id, punch time as text, punch type, point id and
    // tenant id as text, status, and source, which repeats the punch type.
    for (const QVariant &value : QVariantList{user, QStringLiteral("2024-03-05 07:58:01"), CloudTables::FingerprintPunch,
                                              QString::number(point), QString::number(a), CloudTables::StatusValid,
                                              CloudTables::FingerprintPunch})
        insert.addBindValue(value);
    insert.execSql(); // the least-privilege account may insert
    QCOMPARE(insert.numRowsAffected(), 1);
    // punchCount, counted outside CloudQuery, confirms that exactly one row was stored.
    QCOMPARE(CloudTestDb::punchCount(), 1);

    // Reading back through the admin connection bypasses CloudQuery, so a decoding fault there
    // cannot hide a wrong stored value.
    QSqlQuery check(CloudTestDb::admin());
    // date_format turns the stored time into comparable text. The last column re-encodes work_type
    // as GBK and shows it in hex.
    QVERIFY(check.exec(QStringLiteral(
        "select user_id, date_format(work_datetime, '%Y-%m-%d %H:%i:%s'), work_type, point_id, tenant_id, status, "
        "source, hex(convert(work_type using gbk)) from work_point_data")));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toInt(), user);
    QCOMPARE(check.value(1).toString(), QStringLiteral("2024-03-05 07:58:01"));
    QCOMPARE(check.value(2).toString(), QStringLiteral("指纹打卡"));
    QCOMPARE(check.value(3).toInt(), point);
    QCOMPARE(check.value(4).toInt(), a);
    QCOMPARE(check.value(5).toString(), QStringLiteral("有效"));
    QCOMPARE(check.value(6).toString(), QStringLiteral("指纹打卡"));
    // The same 8 bytes a GBK client would have sent.
    QCOMPARE(check.value(7).toString(), QStringLiteral("D6B8CEC6B4F2BFA8"));

    // A second query on the same connection binds five values for PunchExistsSql. Only the exact
    // stored second matches, so 07:58:02 finds nothing.
    CloudQuery exists(connection);
    auto found = [&](const QString &when) {
        exists.close();
        exists.setSql(CloudTables::PunchExistsSql);
        for (const QVariant &value : QVariantList{user, when, QString::number(point), QString::number(a),
                                                  CloudTables::FingerprintPunch})
            exists.addBindValue(value);
        exists.open();
        return !exists.eof();
    };
    QVERIFY(found(QStringLiteral("2024-03-05 07:58:01")));
    QVERIFY(!found(QStringLiteral("2024-03-05 07:58:02")));
}

void TestCloudDb::fieldAccessWithAndWithoutRows()
{
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    CloudTestDb::addPoint(a, QStringLiteral("前门"));
    CloudTestDb::addPoint(a, QStringLiteral("后门"));
    // Pins create_time so the formatted column below has a known text.
    CloudTestDb::exec(QStringLiteral("update work_point set create_time='2024-01-02 03:04:05'"));

    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery query(connection);
    // The literal null column checks that SQL NULL reads as empty text.
    query.setSql(QStringLiteral("select id, point_name, date_format(create_time, '%Y-%m-%d %H:%i:%s') as create_time, "
                                "null as nothing from work_point order by id"));
    query.open();
    QVERIFY(!query.eof());
    QCOMPARE(query.fieldAsText(QStringLiteral("point_name")), QStringLiteral("前门"));
    QCOMPARE(query.fieldAsText(QStringLiteral("create_time")), QStringLiteral("2024-01-02 03:04:05"));
    QCOMPARE(query.fieldAsText(QStringLiteral("nothing")), QString());
    // A non-numeric text read as an int gives 0 rather than throwing.
    QCOMPARE(query.fieldAsInt(QStringLiteral("point_name")), 0);
    // An unknown column name throws, unlike reading any known column past the last row.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.fieldAsText(QStringLiteral("no_such_column")));
    query.next();
    QCOMPARE(query.fieldAsText(QStringLiteral("point_name")), QStringLiteral("后门"));
    query.next();
    // The second next moves past the last of the two rows; after that, every reader returns empty
    // text or 0.
    QVERIFY(query.eof());
    QCOMPARE(query.fieldAsText(QStringLiteral("point_name")), QString());
    QCOMPARE(query.fieldAsInt(QStringLiteral("id")), 0);
    QCOMPARE(query.firstFieldAsInt(), 0);
    query.next(); // harmless at the end

    query.close();
    // After close the query reports eof and reads 0, just as when it ran out of rows.
    QVERIFY(query.eof());
    QCOMPARE(query.firstFieldAsInt(), 0);
}

void TestCloudDb::dateTimesReadAsText_data()
{
    QTest::addColumn<QString>("column"); // as the statement selects it
    QTest::addColumn<QString>("text");   // "" for a NULL

    // Text the server formats reads the same through every driver.
    QTest::newRow("DATETIME formatted by the server")
        << QStringLiteral("date_format(create_time, '%Y-%m-%d %H:%i:%s')") << QStringLiteral("2024-01-02 03:04:05");
    QTest::newRow("NULL formatted by the server")
        << QStringLiteral("date_format(null, '%Y-%m-%d %H:%i:%s')") << QString();
    // The date types themselves: the text where the driver decodes them.
    QTest::newRow("DATETIME") << QStringLiteral("create_time") << QStringLiteral("2024-01-02 03:04:05");
    QTest::newRow("DATE") << QStringLiteral("cast(create_time as date)") << QStringLiteral("2024-01-02");
    QTest::newRow("NULL DATETIME") << QStringLiteral("cast(null as datetime)") << QString();
}

void TestCloudDb::dateTimesReadAsText()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    const int point = CloudTestDb::addPoint(a, QStringLiteral("前门"));
    CloudTestDb::exec(QStringLiteral("update work_point set create_time='2024-01-02 03:04:05'"));

    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery query(connection);
    // The column expression is spliced into the SQL text, while the point id is bound as a value.
    query.setSql(QStringLiteral("select %1 as v from work_point where id=?").arg(column));
    query.addBindValue(point);
    query.open();
    QVERIFY(!query.eof());
#ifdef Q_OS_WIN
    // The Windows build's MySQL client hands the date types over undecoded:
    // they raise, naming the column, and never read as an empty text.
    try {
        QCOMPARE(query.fieldAsText(QStringLiteral("v")), text);
    } catch (const DatabaseError &error) {
        // Only the raw date types may throw; text already formatted by the server must always
        // read. The message must name the alias 'v'.
        QVERIFY2(!column.startsWith(QLatin1String("date_format")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QLatin1String("'v'")), qPrintable(error.message()));
    }
#else
    // On other platforms every row, NULLs included, must read as its expected text.
    QCOMPARE(query.fieldAsText(QStringLiteral("v")), text);
#endif
}

void TestCloudDb::statementErrorsKeepTheConnection()
{
    CloudConnection connection;
    connection.configure(appConfig());
    CloudQuery query(connection);
    query.setSql(QStringLiteral("select * from no_such_table"));
    // A failing statement throws but, unlike a connect failure, leaves the connection open.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.open());
    QVERIFY(connection.isConnected());

    // The program's account may not write the tables it only reads.
    query.setSql(QStringLiteral("insert into sys_user (tenant_id, mobile, password) values (?, ?, ?)"));
    query.addBindValue(1);
    query.addBindValue(QStringLiteral("1"));
    query.addBindValue(QStringLiteral("x"));
    // The permission refusal surfaces from execSql as DatabaseError, and the connection still
    // stands.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, query.execSql());
    QVERIFY(connection.isConnected());

    // The same query object then runs a new statement, showing the failed one left no stuck state.
    query.setSql(QStringLiteral("select 7"));
    query.open();
    QCOMPARE(query.firstFieldAsInt(), 7);
}

void TestCloudDb::otherQueriesSurviveADroppedConnection()
{
    // One statement's lost connection drops the connection under the other
    // statements of it; they must stay safe to walk, close and run again.
    const int a = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    CloudTestDb::addPoint(a, QStringLiteral("前门"));
    CloudTestDb::addPoint(a, QStringLiteral("后门"));

    CloudConnection connection;
    connection.configure(appConfig());
    // Two queries share the connection: one holds an open result set, the other has just executed.
    CloudQuery rows(connection);
    rows.setSql(QStringLiteral("select point_name from work_point order by id"));
    rows.open();
    CloudQuery insert(connection);
    insert.setSql(QStringLiteral("select 1"));
    insert.execSql();

    // Dropping the connection here pulls it out from under both queries at once.
    connection.disconnect();
    rows.next(); // whatever it yields, it must not crash
    (void)rows.eof();
    rows.close();
    QVERIFY(rows.eof());
    insert.close();

    // open reconnects and reruns the select, so the first row, 前门, is current again.
    rows.open(); // connects again
    QVERIFY(connection.isConnected());
    QCOMPARE(rows.fieldAsText(QStringLiteral("point_name")), QStringLiteral("前门"));
    // The other query also runs again, over the new connection.
    insert.execSql();
}

QTEST_GUILESS_MAIN(TestCloudDb)
#include "tst_clouddb.moc"

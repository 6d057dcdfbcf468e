// The private cloud database the other tests run against: the program's
// account may read the three read tables and read and insert punch rows, and
// nothing more; Chinese text survives the trip; the fixture helpers leave the
// tables as they say.
#include "TestSupport.h"

#include "core/settings/CodePage.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Text used as the point type, the punch type and the source of punch rows.
const QString fingerprint = QStringLiteral("指纹打卡");
// Status text stored with each punch row.
const QString valid = QStringLiteral("有效");

} // namespace

// init seeds one tenant, user and point and keeps their ids. appConnection opens the application
// account under m_appName, and cleanup closes and unregisters it after every slot.
class TestCloudFixture final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void appAccountMay_data();
    void appAccountMay();
    void appAccountMayNot_data();
    void appAccountMayNot();
    void chineseTextRoundTrips();
    void resetEmptiesTablesAndRestartsIds();

private:
    QSqlDatabase appConnection();
    // Registration name of the application account's connection; cleanup removes it, so each test
    // registers it afresh.
    QString m_appName = QStringLiteral("cloudfixture_app");
    // Ids returned by the seeding in init; after a reset each is 1, as
    // resetEmptiesTablesAndRestartsIds checks.
    int m_tenant = 0;
    int m_user = 0;
    int m_point = 0;
};

void TestCloudFixture::initTestCase()
{
    if (!CloudTestDb::available())
        QSKIP("no private cloud database (start scripts/cloud-db and source its test.env)");
}

void TestCloudFixture::init()
{
    CloudTestDb::reset();
    // One tenant, one user and one point of the helper's default type. The fingerprint lookups in
    // appAccountMay and chineseTextRoundTrips find exactly this point.
    m_tenant = CloudTestDb::addTenant(QStringLiteral("测试公司"), QStringLiteral("T001"));
    m_user = CloudTestDb::addUser(m_tenant, QStringLiteral("13800000001"), QStringLiteral("0123456789abcdef0123456789abcdef"),
                                  QStringLiteral("1001"));
    m_point = CloudTestDb::addPoint(m_tenant, QStringLiteral("前台"));
}

void TestCloudFixture::cleanup()
{
    if (QSqlDatabase::contains(m_appName)) {
        // Passing false avoids opening a closed connection just to close it. Removal lets the next
        // test's appConnection register it again.
        QSqlDatabase::database(m_appName, false).close();
        QSqlDatabase::removeDatabase(m_appName);
    }
}

QSqlDatabase TestCloudFixture::appConnection()
{
    // Reuses the registered connection when present, otherwise registers a QMYSQL one. Settings
    // are applied only when it is not already open.
    QSqlDatabase db = QSqlDatabase::contains(m_appName) ? QSqlDatabase::database(m_appName, false)
                                                        : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_appName);
    if (!db.isOpen()) {
        db.setHostName(CloudTestDb::host());
        db.setPort(CloudTestDb::port());
        db.setDatabaseName(CloudTestDb::database());
        db.setUserName(CloudTestDb::appUser());
        db.setPassword(CloudTestDb::appPassword());
        // A failed open aborts the whole run, since every test here depends on this account.
        if (!db.open())
            qFatal("cannot connect as the program's account: %s", qPrintable(db.lastError().text()));
    }
    return db;
}

// Statements the program runs; "?" values: the tenant, user and point ids are
// filled in from the fixture by their names.
void TestCloudFixture::appAccountMay_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("binds");
    QTest::addColumn<int>("expectedRows"); // rows a SELECT gives; -1: an INSERT

    QTest::newRow("sign-in join") << QStringLiteral(
        "SELECT a.tenant_id FROM sys_user a LEFT JOIN tenant_info b ON a.tenant_id = b.id "
        "WHERE (b.tenant_name = ? OR b.tenant_code = ?) AND a.mobile = ?")
                                  << QStringList{QStringLiteral("测试公司"), QStringLiteral("测试公司"),
                                                 QStringLiteral("13800000001")}
                                  << 1;
    // The placeholder words tenant, user and point in a bind list are replaced by the fixture ids
    // in appAccountMay.
    QTest::newRow("user lookup") << QStringLiteral("SELECT id FROM sys_user WHERE user_no = ? AND tenant_id = ?")
                                 << QStringList{QStringLiteral("1001"), QStringLiteral("tenant")} << 1;
    QTest::newRow("punch points") << QStringLiteral(
        "SELECT id, point_name FROM work_point WHERE tenant_id = ? AND point_type = ? ORDER BY id")
                                  << QStringList{QStringLiteral("tenant"), fingerprint} << 1;
    // -1 marks the insert row, which is checked by rows affected and the stored time instead of by
    // a row count.
    QTest::newRow("punch insert") << QStringLiteral(
        "INSERT INTO work_point_data (user_id, work_datetime, work_type, point_id, tenant_id, status, source) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
                                  << QStringList{QStringLiteral("user"), QStringLiteral("2024-03-01 08:00:05"),
                                                 fingerprint, QStringLiteral("point"), QStringLiteral("tenant"),
                                                 valid, fingerprint}
                                  << -1;
    QTest::newRow("punch read") << QStringLiteral("SELECT COUNT(*) FROM work_point_data WHERE user_id = ?")
                                << QStringList{QStringLiteral("user")} << 1;
}

void TestCloudFixture::appAccountMay()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, binds);
    QFETCH(int, expectedRows);

    QSqlQuery query(appConnection());
    QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
    // Binds positionally, swapping the three placeholder words for ids; any other string is bound
    // as text, so 1001 stays a string.
    for (const QString &bind : binds) {
        if (bind == QLatin1String("tenant"))
            query.addBindValue(m_tenant);
        else if (bind == QLatin1String("user"))
            query.addBindValue(m_user);
        else if (bind == QLatin1String("point"))
            query.addBindValue(m_point);
        else
            query.addBindValue(bind);
    }
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    // An insert must affect one row, and its time is read back through the fixture as formatted
    // text, e.g. 2024-03-01 08:00:05.
    if (expectedRows < 0) {
        QCOMPARE(query.numRowsAffected(), 1);
        QCOMPARE(CloudTestDb::punchCount(), 1);
        QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT DATE_FORMAT(work_datetime, '%Y-%m-%d %H:%i:%s') "
                                                    "FROM work_point_data WHERE user_id = ?"),
                                     {m_user})
                     .toString(),
                 QStringLiteral("2024-03-01 08:00:05"));
    } else {
        // A select passes only when it returns exactly expectedRows rows, e.g. 1 for the sign-in
        // join.
        int rows = 0;
        while (query.next())
            ++rows;
        QCOMPARE(rows, expectedRows);
    }
}

void TestCloudFixture::appAccountMayNot_data()
{
    QTest::addColumn<QString>("sql");

    QTest::newRow("insert user") << QStringLiteral(
        "INSERT INTO sys_user (tenant_id, mobile, password, user_no) VALUES (1, '139', 'x', '9')");
    QTest::newRow("update user") << QStringLiteral("UPDATE sys_user SET user_no = '9'");
    QTest::newRow("insert tenant") << QStringLiteral(
        "INSERT INTO tenant_info (tenant_name, tenant_code) VALUES ('x', 'y')");
    QTest::newRow("insert point") << QStringLiteral(
        "INSERT INTO work_point (tenant_id, point_name, point_type) VALUES (1, 'x', 'y')");
    QTest::newRow("update punch") << QStringLiteral("UPDATE work_point_data SET status = 'x'");
    QTest::newRow("delete punch") << QStringLiteral("DELETE FROM work_point_data");
    QTest::newRow("alter punch table") << QStringLiteral("ALTER TABLE work_point_data ADD extra INT");
    QTest::newRow("create table") << QStringLiteral("CREATE TABLE scratch (id INT)");
    QTest::newRow("other database") << QStringLiteral("SELECT COUNT(*) FROM mysql.user");
}

void TestCloudFixture::appAccountMayNot()
{
    QFETCH(QString, sql);

    // A punch row is seeded first so the update and delete statements would have a row to change.
    CloudTestDb::exec(QStringLiteral("INSERT INTO work_point_data (user_id, work_datetime, work_type, point_id, "
                                     "tenant_id, status, source) VALUES (?, '2024-03-01 08:00:00', ?, ?, ?, ?, ?)"),
                      {m_user, fingerprint, m_point, m_tenant, valid, fingerprint});
    // Counts and maxima of the data, plus this schema's table and column counts, joined into one
    // string. Any change from a statement that should have been denied, to data or schema, alters
    // it.
    const QString snapshot = QStringLiteral(
        "SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM sys_user), (SELECT MAX(user_no) FROM sys_user), "
        "(SELECT COUNT(*) FROM tenant_info), (SELECT COUNT(*) FROM work_point), "
        "(SELECT COUNT(*) FROM work_point_data), (SELECT MAX(status) FROM work_point_data), "
        "(SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE()), "
        "(SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE()))");
    const QString before = CloudTestDb::scalar(snapshot).toString();

    QSqlQuery query(appConnection());
    // Each statement must fail with a permission error, not, say, a syntax error.
    QVERIFY(!query.exec(sql));
    QVERIFY2(query.lastError().text().contains(QLatin1String("denied"), Qt::CaseInsensitive),
             qPrintable(query.lastError().text()));
    // An unchanged snapshot shows the refused statement altered nothing.
    QCOMPARE(CloudTestDb::scalar(snapshot).toString(), before);
}

void TestCloudFixture::chineseTextRoundTrips()
{
    QSqlQuery insert(appConnection());
    QVERIFY(insert.prepare(QStringLiteral(
        "INSERT INTO work_point_data (user_id, work_datetime, work_type, point_id, tenant_id, status, source) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")));
    for (const QVariant &value : QVariantList{m_user, QStringLiteral("2024-03-01 08:00:05"), fingerprint, m_point,
                                              m_tenant, valid, fingerprint})
        insert.addBindValue(value);
    // The program's account inserts Chinese values through bound parameters.
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

    // Stored as the characters themselves, so a GBK client gets the GBK bytes.
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT work_type FROM work_point_data")).toString(), fingerprint);
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT status FROM work_point_data")).toString(), valid);
    // The server's GBK conversion is compared with CodePage::toGbk, both as uppercase hex, so
    // their bytes must agree.
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT HEX(CONVERT(source USING gbk)) FROM work_point_data"))
                 .toString()
                 .toLatin1(),
             CodePage::toGbk(fingerprint).toHex().toUpper());

    // Compared as text through the program's account.
    QSqlQuery points(appConnection());
    // Binding the Chinese type as a filter checks that text comparison works through the account
    // and finds 前台.
    QVERIFY(points.prepare(QStringLiteral("SELECT point_name FROM work_point WHERE tenant_id = ? AND point_type = ?")));
    points.addBindValue(m_tenant);
    points.addBindValue(fingerprint);
    QVERIFY2(points.exec(), qPrintable(points.lastError().text()));
    QVERIFY(points.next());
    QCOMPARE(points.value(0).toString(), QStringLiteral("前台"));
}

void TestCloudFixture::resetEmptiesTablesAndRestartsIds()
{
    // The reset in init restarts every id at 1.
    QCOMPARE(m_tenant, 1);
    QCOMPARE(m_user, 1);
    QCOMPARE(m_point, 1);
    const int secondTenant = CloudTestDb::addTenant(QStringLiteral("另一家"), QStringLiteral("T002"),
                                                    QStringLiteral("fedcba9876543210fedcba9876543210"));
    QCOMPARE(secondTenant, 2);
    // A tenant added without a password argument has a NULL password.
    QVERIFY(CloudTestDb::scalar(QStringLiteral("SELECT password FROM tenant_info WHERE id = ?"), {m_tenant}).isNull());

    CloudTestDb::reset();
    // After reset all four tables are empty.
    for (const char *table : {"sys_user", "tenant_info", "work_point", "work_point_data"})
        QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(), 0);
    // The next tenant gets id 1 again, showing the id counter restarted.
    QCOMPARE(CloudTestDb::addTenant(QStringLiteral("新公司"), QStringLiteral("T003")), 1);
}

QTEST_GUILESS_MAIN(TestCloudFixture)
#include "tst_cloudfixture.moc"

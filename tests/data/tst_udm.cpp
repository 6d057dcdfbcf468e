/*
 * Tests the TDM data module with Qt Test. Each test gets a new program folder and message
 * recorder. It writes a Params.ini or a SQLite clock file, then drives TDM through one of five
 * paths: creation, parameter loading, source connection tests, table preparation or tenant point
 * checks. It then asserts on the message boxes, log lines and database rows left behind. Before
 * every test, init points the ZK ODBC template at SQLite and the cloud at a closed loopback port,
 * and a test changes that environment only as far as it needs. Tests that call REQUIRE_CLOUD empty
 * the cloud test database or skip when it is down; a TcpProxy in front of it lets two tests cut
 * and restore the network under a live TDM.
 */
#include "core/data/DeviceProfiles.h"
#include "core/data/UDM.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/CodePage.h"
#include "core/settings/Des.h"
#include "core/settings/Errors.h"
#include "core/settings/ServiceSettings.h"
#include "TcpProxy.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// These are the exact SrcDB/Type values the tests write. In the loadParamsProfiles rows, only
// ZkType yields the ZK profile; KemiType, "access", an empty type and a missing key all give the
// Kemi profile.
const QString ZkType = QStringLiteral("中控指纹机");
const QString KemiType = QStringLiteral("科密指纹机");
// Log prefix for a failed source open. Tests append the path that was tried (a clock file, or
// "att"), and a driver report line follows it; maskDriverReports turns that report into
// DriverReportLine.
const QString SourceFailedLine = QStringLiteral("连接数据库失败:文件名:");
// The one log line expected when creation cannot reach the cloud over the network; a wrong cloud
// setting logs a different prefix instead (see cloudSettingsAreToldApartFromTheNetwork).
const QString CloudFailedLine = QStringLiteral("连接数据库失败,请查看网络是否连接！");
// Installed for the ZK kind in init. {FILE} becomes the clock file path, as creationWithZkParams
// checks with the path filled in, and NoCreat=1 keeps the SQLite driver from making a missing
// file.
const QString SqliteZkTemplate = QStringLiteral("Driver=SQLite3;Database={FILE};NoCreat=1");

// Builds a Password value in the form Params.ini stores it: plain text and key both go through the
// GBK code page, then DES with hex output. passwordIsDeciphered expects TDM to read values made
// with this default key when QUARVEL_CIPHER_KEY is unset.
QString encipher(const QString &plain, const QString &key = QStringLiteral("qmtwer"))
{
    return DesEncryptHex(CodePage::toGbk(plain), CodePage::toGbk(key));
}

// Counts every row an UPDATE touches, so a test can tell whether the flag
// reset ran (SQLite fills a new column's default into old rows by itself).
void addUpdateAudit(const QString &path, const QString &table)
{
    // The audit table must exist before the trigger that inserts into it. After this call,
    // auditCount equals the number of rows updated, so a reset of three punches gives 3.
    ClockFile::exec(path, QStringLiteral("create table update_audit (n integer)"));
    ClockFile::exec(path, QStringLiteral("create trigger %1_audit after update on %1 begin "
                                         "insert into update_audit values (1); end")
                              .arg(table));
}

// Counts rows updated since addUpdateAudit ran; it is zero if no UPDATE touched the table.
int auditCount(const QString &path)
{
    return ClockFile::scalar(path, QStringLiteral("select count(*) from update_audit")).toInt();
}

// Sorting makes the comparison independent of row order: after one row is set to '2', the result
// is {"0","0","2"} whichever row it was.
QStringList sortedFlags(const QString &path)
{
    QStringList flags = ClockFile::flags(path);
    flags.sort();
    return flags;
}

} // namespace

// Qt Test runs init before and cleanup after each private slot; each _data slot supplies the rows
// of the slot named like it.
class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creationWithoutParamsFile();
    void creationWithZkParams();
    void creationWithCloudDownThenReconfigured();
    void cloudReachableLaterWithoutRestart();
    void lostCloudConnectionIsRebuiltOnDemand();
    void creationGoesOnWhenTheLogCannotBeWritten();

    void loadParamsProfiles_data();
    void loadParamsProfiles();
    void passwordIsDeciphered_data();
    void passwordIsDeciphered();

    void testSourceConnectionSucceeds();
    void sourceFailuresNeverShowThePassword_data();
    void sourceFailuresNeverShowThePassword();

    void zkPreparationMarksEveryRowOnce();
    void preparationStopsAtTheFirstFailure();
    void kemiPreparationAddsColumnsOnly();
    void preparationUsesWhatTheLastOpenLeft();
    void preparationFailuresThatAreNotAPreparedTable_data();
    void preparationFailuresThatAreNotAPreparedTable();

    void missingClockFileIsAFailedConnection();
    void cloudSettingsAreToldApartFromTheNetwork_data();
    void cloudSettingsAreToldApartFromTheNetwork();
    void tenantPunchPoint_data();
    void tenantPunchPoint();
    void tenantPunchPointNeedsTheCloud();

private:
    // Returns false when the cloud test database is not available. Otherwise it empties that
    // database and points the program's cloud settings at it, replacing the closed port init set.
    // Every cloud test therefore starts with no tenants or points.
    bool cloudUp();
    QString clockPath(const QString &name = QStringLiteral("att.db")) const { return m_folder->file(name); }
    QList<BoxKind> boxKinds() const;

    // Holds Params.ini, the clock files and the log folder for one test. It is rebuilt in init, so
    // no file carries over to the next test.
    std::unique_ptr<ProgramFolder> m_folder;
    // Records each message box TDM shows. Tests reach its boxes, texts and clear through
    // operator->.
    std::unique_ptr<RecordMessages> m_messages;
};

bool TestDataModule::cloudUp()
{
    if (!CloudTestDb::available())
        return false;
    CloudTestDb::reset();
    CloudTestDb::useForProgram();
    return true;
}

// Skips rather than fails the test when the cloud is down. The do-while(false) wrapper makes the
// macro a single statement, so it is safe after an if without braces.
#define REQUIRE_CLOUD()                                                                                          \
    do {                                                                                                         \
        if (!cloudUp())                                                                                          \
            QSKIP("the private cloud database is not running (scripts/cloud-db start, then source its test.env)"); \
    } while (false)

void TestDataModule::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<RecordMessages>();
    // Every test starts with the ZK kind opening SQLite files and with the Kemi templates and
    // cipher key unset; a test that needs another template sets it after init.
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", SqliteZkTemplate.toUtf8());
    qunsetenv("QUARVEL_KEMI_TRUSTED_ODBC_TEMPLATE");
    qunsetenv("QUARVEL_KEMI_ODBC_TEMPLATE");
    qunsetenv("QUARVEL_CIPHER_KEY");
    // Without a cloud server the module points at a port where nothing
    // answers; tests that need the server set it up themselves.
    qputenv("QUARVEL_CLOUD_HOST", "127.0.0.1");
    qputenv("QUARVEL_CLOUD_PORT", QByteArray::number(closedLoopbackPort()));
}

void TestDataModule::cleanup()
{
    // Both are released after every test, so the next init builds new ones.
    m_messages.reset();
    m_folder.reset();
}

// Keeps only each box's kind, in the order shown, so one comparison checks both how many boxes
// appeared and which kinds they were.
QList<BoxKind> TestDataModule::boxKinds() const
{
    QList<BoxKind> kinds;
    for (const auto &box : (*m_messages)->boxes)
        kinds << box.kind;
    return kinds;
}

// With no Params.ini, creation shows one SystemNotice and leaves every loaded field empty. It
// still tries the source open, which fails, and it still connects to the cloud.
void TestDataModule::creationWithoutParamsFile()
{
    REQUIRE_CLOUD();
    TDM dm;
    dm.DataModuleCreate();

    QCOMPARE(boxKinds(), QList<BoxKind>{BoxKind::SystemNotice});
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::MissingParamsOnStart});
    QCOMPARE(dm.ParamsFile, m_folder->file(QStringLiteral("Params.ini")));
    // Ten fields are checked; QVERIFY2 prints the value of any field that is not empty.
    for (const QString *field : {&dm.PointId, &dm.TenantId, &dm.DeviceType, &dm.UserName, &dm.Host, &dm.DBFile,
                                 &dm.Password, &dm.FieldMap, &dm.SourceSql, &dm.UserNoField})
        QVERIFY2(field->isEmpty(), qPrintable(*field));
    // The source open was tried with the SQL Server text of empty values.
    // No user name: the Windows-authentication form on Windows.
    QVERIFY2(dm.conSrcDB.connectionText().startsWith(
                 ServiceSettings::defaultKemiTrustedTemplate().section(QLatin1Char(';'), 0, 0)
                 + QStringLiteral(";Server=;")),
             qPrintable(dm.conSrcDB.connectionText()));
    QVERIFY(!dm.conSrcDB.isOpen());
    // The driver's own failure text varies, so maskDriverReports replaces it before the
    // comparison.
    QCOMPARE(maskDriverReports(m_folder->logTexts()), (QStringList{SourceFailedLine, DriverReportLine}));
    // The failed source open does not stop the cloud connection.
    QVERIFY(dm.ZConDstDB.isConnected());
}

// Full ZK parameters: no box and no log line. The password is deciphered, the ZK profile texts and
// the user_no field are loaded, and the source opens with {FILE} filled in.
void TestDataModule::creationWithZkParams()
{
    REQUIRE_CLOUD();
    const QString file = ClockFile::createZk(clockPath(), ClockFile::threePunches());
    m_folder->writeParams({
        {QStringLiteral("SrcDB/PointId"), QStringLiteral("7")},
        {QStringLiteral("SrcDB/Type"), ZkType},
        {QStringLiteral("SrcDB/Host"), QStringLiteral("srv")},
        {QStringLiteral("SrcDB/UserName"), QStringLiteral("sa")},
        {QStringLiteral("SrcDB/DBFile"), file},
        {QStringLiteral("SrcDB/Password"), encipher(QStringLiteral("pw"))},
    });
    TDM dm;
    dm.DataModuleCreate();

    QCOMPARE((*m_messages)->boxes.size(), 0);
    QCOMPARE(m_folder->logTexts(), QStringList());
    QCOMPARE(dm.PointId, QStringLiteral("7"));
    QCOMPARE(dm.DeviceType, ZkType);
    QCOMPARE(dm.DBFile, file);
    // Password holds the deciphered text, not the hex value written to Params.ini.
    QCOMPARE(dm.Password, QStringLiteral("pw"));
    QCOMPARE(dm.UserNoField, QStringLiteral("user_no"));
    QCOMPARE(dm.SourceSql, DeviceProfiles::zk().sourceSql);
    QCOMPARE(dm.FieldMap, DeviceProfiles::zk().fieldMap);
    QVERIFY(dm.conSrcDB.isOpen());
    // Host, UserName and Password do not appear, because this template has only the {FILE}
    // placeholder.
    QCOMPARE(dm.conSrcDB.connectionText(), QStringLiteral("Driver=SQLite3;Database=%1;NoCreat=1").arg(file));
    QVERIFY(dm.ZConDstDB.isConnected());
}

void TestDataModule::creationWithCloudDownThenReconfigured()
{
    REQUIRE_CLOUD();
    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    CloudTestDb::addPoint(tenant, QStringLiteral("前门"));
    // The tenant and point are added while the cloud is reachable; then the program is redirected
    // to a closed port, so creation fails on the network alone.
    CloudTestDb::useForProgram(QString(), closedLoopbackPort());
    const QString file = ClockFile::createZk(clockPath(), ClockFile::threePunches());
    m_folder->writeParams({{QStringLiteral("SrcDB/Type"), ZkType}, {QStringLiteral("SrcDB/DBFile"), file}});

    TDM dm;
    dm.DataModuleCreate();
    // One Information box with NetworkFailed, not an Error box: an unreachable cloud is reported
    // as a network problem.
    QCOMPARE(boxKinds(), QList<BoxKind>{BoxKind::Information});
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::NetworkFailed});
    QCOMPARE(m_folder->logTexts(), QStringList{CloudFailedLine});
    QVERIFY(!dm.ZConDstDB.isConnected());
    QVERIFY(dm.conSrcDB.isOpen()); // the clock side is not held up by the cloud

    // Putting the real port into CloudPort and calling ConfigureCloudConnection is enough; the
    // next query connects by itself, with no second DataModuleCreate.
    dm.CloudPort = QString::number(CloudTestDb::port());
    dm.ConfigureCloudConnection();
    dm.ZQryTmp.close();
    dm.ZQryTmp.setSql(QStringLiteral("select count(*) from work_point"));
    dm.ZQryTmp.open();
    // A count of 1 is the point added above, which proves the query reached the emptied cloud
    // database.
    QCOMPARE(dm.ZQryTmp.firstFieldAsInt(), 1);
    QVERIFY(dm.ZConDstDB.isConnected());
    // The late connect adds no box; the only box is still the one from creation.
    QCOMPARE((*m_messages)->boxes.size(), 1);
}

void TestDataModule::cloudReachableLaterWithoutRestart()
{
    REQUIRE_CLOUD();
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    // Cutting all proxy connections before creation makes the cloud look down while the host and
    // port settings stay correct.
    proxy.cutAll();
    CloudTestDb::useForProgram(QStringLiteral("127.0.0.1"), proxy.port());
    m_folder->writeParams({{QStringLiteral("SrcDB/Type"), ZkType},
                           {QStringLiteral("SrcDB/DBFile"), ClockFile::createZk(clockPath(), ClockFile::threePunches())}});

    TDM dm;
    dm.DataModuleCreate();
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::NetworkFailed});
    QCOMPARE(m_folder->logTexts(), QStringList{CloudFailedLine});
    QVERIFY(!dm.ZConDstDB.isConnected());

    // The network is back: the next statement connects with the values set
    // at start-up.
    proxy.resume();
    // ZQryTmp is closed before the new SQL is set, and no ConfigureCloudConnection call is made,
    // so the reconnect relies on the values read at start-up.
    dm.ZQryTmp.close();
    dm.ZQryTmp.setSql(QStringLiteral("select 42"));
    dm.ZQryTmp.open();
    QCOMPARE(dm.ZQryTmp.firstFieldAsInt(), 42);
    QVERIFY(dm.ZConDstDB.isConnected());
    // The late connect adds neither a second box nor a second log line.
    QCOMPARE((*m_messages)->boxes.size(), 1);
    QCOMPARE(m_folder->logTexts().size(), 1);
}

void TestDataModule::lostCloudConnectionIsRebuiltOnDemand()
{
    REQUIRE_CLOUD();
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    CloudTestDb::useForProgram(QStringLiteral("127.0.0.1"), proxy.port());
    m_folder->writeParams({{QStringLiteral("SrcDB/Type"), ZkType},
                           {QStringLiteral("SrcDB/DBFile"), ClockFile::createZk(clockPath(), ClockFile::threePunches())}});
    TDM dm;
    dm.DataModuleCreate();
    // With the proxy passing traffic, creation connects through it.
    QVERIFY(dm.ZConDstDB.isConnected());
    dm.ZQryTmp.setSql(QStringLiteral("select 1"));
    dm.ZQryTmp.open();
    QCOMPARE(dm.ZQryTmp.firstFieldAsInt(), 1);

    // The line goes down under an open connection: the statement fails and
    // the dead connection is dropped ...
    proxy.cutAll();
    dm.ZQryTmp.close();
    dm.ZQryTmp.setSql(QStringLiteral("select 2"));
    // The failed statement both throws DatabaseError and leaves ZConDstDB disconnected, so the
    // next open has to connect again.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.ZQryTmp.open());
    QVERIFY(!dm.ZConDstDB.isConnected());
    // ... while it stays down, statements keep failing ...
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.ZQryTmp.open());
    // ... and once it is back, the next statement connects again.
    proxy.resume();
    // The SQL set before the outage is kept across the failed attempts, so this open returns 2.
    dm.ZQryTmp.open();
    QCOMPARE(dm.ZQryTmp.firstFieldAsInt(), 2);
    QVERIFY(dm.ZConDstDB.isConnected());
}

void TestDataModule::creationGoesOnWhenTheLogCannotBeWritten()
{
    // A file where the log folder should be: no log line can be written.
    QFile blocker(m_folder->file(QStringLiteral("log")));
    // Opening and closing the file creates it empty at the log folder's path.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_folder->writeParams({{QStringLiteral("SrcDB/Type"), ZkType},
                           {QStringLiteral("SrcDB/DBFile"), clockPath(QStringLiteral("missing.db"))}});

    TDM dm;
    try {
        // The clock file is missing and the log cannot be written. Creation must absorb both
        // failures; any std::exception it lets out fails the test and shows its message.
        dm.DataModuleCreate();
    } catch (const std::exception &error) {
        QFAIL(qPrintable(QStringLiteral("the creation step raised: ") + QString::fromUtf8(error.what())));
    }
    // The cloud is still at init's closed port, so the network box is the only box expected.
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::NetworkFailed});
    QVERIFY(!dm.conSrcDB.isOpen());

    // Outside the creation step a log line that cannot be written reaches
    // the caller.
    QVERIFY_THROWS_EXCEPTION(LogWriteError, dm.OpenSourceConnection());
    QVERIFY_THROWS_EXCEPTION(LogWriteError,
                             dm.TestSourceConnection(QString(), clockPath(QStringLiteral("missing.db")), QString(), QString()));
}

void TestDataModule::loadParamsProfiles_data()
{
    // The five columns are: whether a Type key is written, its value, the DeviceType expected,
    // whether the ZK profile is expected, and the connection text expected.
    QTest::addColumn<bool>("hasType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expectedType");
    QTest::addColumn<bool>("zk");
    QTest::addColumn<QString>("expectedText");

    const QString sqlServerText = QStringLiteral("Driver={SQL Server};Server=srv;Database=att;UID=sa;PWD=pw");
    // Without a Type key, DeviceType becomes "access"; with an empty Type value it stays empty.
    // Both cases use the Kemi profile and the SQL Server text.
    QTest::newRow("no Type key") << false << QString() << "access" << false << sqlServerText;
    QTest::newRow("kemi") << true << KemiType << KemiType << false << sqlServerText;
    QTest::newRow("access") << true << "access" << "access" << false << sqlServerText;
    QTest::newRow("empty Type") << true << QString() << QString() << false << sqlServerText;
    // For ZK, {FILE} gets DBFile "att" and {PASSWORD} the deciphered password, while S= and U=
    // stay empty, so Host and UserName never reach the ZK template.
    QTest::newRow("zk ignores server and user")
        << true << ZkType << ZkType << true
        << QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};DBQ=att;PWD=pw;S=;U=");
}

void TestDataModule::loadParamsProfiles()
{
    QFETCH(bool, hasType);
    QFETCH(QString, type);
    QFETCH(QString, expectedType);
    QFETCH(bool, zk);
    QFETCH(QString, expectedText);

    // Both templates carry every placeholder, so the expected text shows which values each kind
    // fills in. UserName is set here, and the Kemi text expected is the one built from this
    // template.
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", "Driver={SQL Server};Server={SERVER};Database={DATABASE};UID={USER};PWD={PASSWORD}");
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", "Driver={Microsoft Access Driver (*.mdb)};DBQ={FILE};PWD={PASSWORD};S={SERVER};U={USER}");
    QList<QPair<QString, QString>> params{
        {QStringLiteral("Login/islogin"), QStringLiteral("1")},
        {QStringLiteral("SrcDB/Host"), QStringLiteral("srv")},
        {QStringLiteral("SrcDB/UserName"), QStringLiteral("sa")},
        {QStringLiteral("SrcDB/DBFile"), QStringLiteral("att")},
        {QStringLiteral("SrcDB/Password"), encipher(QStringLiteral("pw"))},
    };
    if (hasType)
        params.append({QStringLiteral("SrcDB/Type"), type});
    m_folder->writeParams(params);

    TDM dm;
    // Loading valid parameters alone shows no box.
    QVERIFY(dm.LoadParams());
    QCOMPARE((*m_messages)->boxes.size(), 0);
    QCOMPARE(dm.DeviceType, expectedType);
    // A PointId absent from Params.ini loads as an empty string.
    QCOMPARE(dm.PointId, QString());
    QCOMPARE(dm.UserNoField, QStringLiteral("user_no"));
    const DeviceProfiles::Profile &profile = zk ? DeviceProfiles::zk() : DeviceProfiles::kemi();
    QCOMPARE(dm.SourceSql, profile.sourceSql);
    QCOMPARE(dm.FieldMap, profile.fieldMap);
    QCOMPARE(dm.isZk(), zk);
    // sourceConnectionText only builds the text from its four arguments; the open below uses the
    // same text.
    QCOMPARE(dm.sourceConnectionText(dm.Host, dm.DBFile, dm.UserName, dm.Password), expectedText);

    dm.OpenSourceConnection(); // nothing answers to either text here
    QCOMPARE(dm.conSrcDB.connectionText(), expectedText);
    // The failed open logs the prefix with DBFile "att", then the masked driver report.
    QCOMPARE(maskDriverReports(m_folder->logTexts()),
             (QStringList{SourceFailedLine + QStringLiteral("att"), DriverReportLine}));
}

void TestDataModule::passwordIsDeciphered_data()
{
    QTest::addColumn<QString>("envKey");   // QUARVEL_CIPHER_KEY, empty: not set
    QTest::addColumn<QString>("stored");   // the Password value of Params.ini
    QTest::addColumn<QString>("expected"); // the plain password, or empty to expect "anything but the plain"

    const QString plain = QStringLiteral("口令Pw;1");
    // Rows 1 and 2 decipher with a matching key: the default key, or the one taken from
    // QUARVEL_CIPHER_KEY.
    QTest::newRow("default key") << QString() << encipher(plain) << plain;
    QTest::newRow("key from the environment") << QStringLiteral("Other#Key9") << encipher(plain, QStringLiteral("Other#Key9"))
                                              << plain;
    // Lower-case hex digits decipher to the same password, so the hex reading ignores case.
    QTest::newRow("lower-case digits") << QString() << encipher(plain).toLower() << plain;
    // An empty stored value gives an empty password, not an error.
    QTest::newRow("empty value") << QString() << QString() << QString();
    // "*" only requires the result to differ from the plain text. A wrong key or a non-hex value
    // must still let LoadParams return true.
    QTest::newRow("made with another key") << QStringLiteral("Other#Key9") << encipher(plain) << QStringLiteral("*");
    QTest::newRow("not hexadecimal") << QString() << QStringLiteral("zz-not-hex") << QStringLiteral("*");
}

void TestDataModule::passwordIsDeciphered()
{
    QFETCH(QString, envKey);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // The key is set only when the row gives one; init unset it, so the other rows use the default
    // key.
    if (!envKey.isEmpty())
        qputenv("QUARVEL_CIPHER_KEY", envKey.toUtf8());
    m_folder->writeParams({{QStringLiteral("SrcDB/Password"), stored}});

    TDM dm;
    QVERIFY(dm.LoadParams());
    if (expected == QLatin1String("*"))
        QVERIFY(dm.Password != QStringLiteral("口令Pw;1")); // garbled, but no error
    else
        QCOMPARE(dm.Password, expected);
}

void TestDataModule::testSourceConnectionSucceeds()
{
    const QString file = ClockFile::createZk(clockPath(), ClockFile::threePunches());
    m_folder->writeParams({
        {QStringLiteral("SrcDB/Type"), KemiType},
        {QStringLiteral("SrcDB/Host"), QStringLiteral("srv")},
        {QStringLiteral("SrcDB/UserName"), QStringLiteral("sa")},
        {QStringLiteral("SrcDB/DBFile"), QStringLiteral("att")},
        {QStringLiteral("SrcDB/Password"), encipher(QStringLiteral("saved"))},
    });
    TDM dm;
    // LoadParams stores the Kemi values and the saved password; the checks below show the test
    // call leaves them untouched.
    QVERIFY(dm.LoadParams());

    // The type box was changed but not saved: the test takes the new type
    // and leaves the saved values alone.
    dm.DeviceType = ZkType;
    // TestSourceConnection takes host, file, user and password as arguments. With the ZK type,
    // only the file reaches the SQLite text.
    QVERIFY(dm.TestSourceConnection(QStringLiteral("other"), file, QStringLiteral("u"), QStringLiteral("pw")));
    QVERIFY(dm.conSrcDB.isOpen());
    QCOMPARE(dm.conSrcDB.connectionText(), QStringLiteral("Driver=SQLite3;Database=%1;NoCreat=1").arg(file));
    QCOMPARE(dm.Host, QStringLiteral("srv"));
    QCOMPARE(dm.UserName, QStringLiteral("sa"));
    QCOMPARE(dm.DBFile, QStringLiteral("att"));
    QCOMPARE(dm.Password, QStringLiteral("saved"));
    QCOMPARE(dm.SourceSql, DeviceProfiles::kemi().sourceSql); // the profile texts change only on save
    QCOMPARE(m_folder->logTexts(), QStringList());
    // A successful test writes no log line and shows no box.
    QCOMPARE((*m_messages)->boxes.size(), 0);

    // A failed test closes the connection the last one left open.
    QVERIFY(!dm.TestSourceConnection(QString(), clockPath(QStringLiteral("missing.db")), QString(), QString()));
    QVERIFY(!dm.conSrcDB.isOpen());
}

void TestDataModule::sourceFailuresNeverShowThePassword_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("password");

    // The Kemi text reaches the FreeTDS driver; nothing answers on its port.
    QTest::newRow("zk, plain") << ZkType << QStringLiteral("Zq7Secret");
    QTest::newRow("zk, hostile") << ZkType << QStringLiteral("Zq7;Driver={Evil}");
    QTest::newRow("kemi, plain") << KemiType << QStringLiteral("Zq7Secret");
    QTest::newRow("kemi, hostile") << KemiType << QStringLiteral("Zq7 a}b=c");
    QTest::newRow("kemi, chinese") << KemiType << QStringLiteral("Zq7口令");
}

void TestDataModule::sourceFailuresNeverShowThePassword()
{
    QFETCH(QString, type);
    QFETCH(QString, password);
    // The ZK kind gets a template that carries the password, as on Windows.
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", "Driver=SQLite3;Database={FILE};NoCreat=1;PWD={PASSWORD}");
    const QString missing = clockPath(QStringLiteral("missing.db"));
    m_folder->writeParams({
        {QStringLiteral("SrcDB/Type"), type},
        {QStringLiteral("SrcDB/Host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("SrcDB/UserName"), QStringLiteral("sa")},
        {QStringLiteral("SrcDB/DBFile"), missing},
        {QStringLiteral("SrcDB/Password"), encipher(password)},
    });

    QStringList seen; // every text the clerk or the log could get
    {
        TDM dm;
        dm.DataModuleCreate(); // cloud down in this test: its box and line too
        QCOMPARE(dm.Password, password);
        QVERIFY(!dm.conSrcDB.isOpen());

        // Four failure paths follow: TestSourceConnection, OpenSourceConnection, a direct open of
        // the built text and a statement's own open. The errors of the last two are collected.
        QVERIFY(!dm.TestSourceConnection(QStringLiteral("127.0.0.1"), missing, QStringLiteral("sa"), password));
        dm.OpenSourceConnection();

        const QString text = dm.sourceConnectionText(dm.Host, dm.DBFile, dm.UserName, dm.Password);
        // The built text does contain the password, so only the outputs built from it are checked.
        QVERIFY(text.contains(QLatin1String("Zq7")));
        try {
            dm.conSrcDB.setConnectionText(text);
            dm.conSrcDB.open();
            QFAIL("open should have failed");
        } catch (const DatabaseError &error) {
            seen << error.message();
        }
        // Running a statement on it fails the same way.
        dm.qryTmp.setSql(QStringLiteral("select 1"));
        try {
            dm.qryTmp.open();
            QFAIL("the statement should have failed");
        } catch (const DatabaseError &error) {
            seen << error.message();
        }
        // Log order: creation's source failure, then the cloud failure, then the failures of
        // TestSourceConnection and OpenSourceConnection. The direct open and the statement add no
        // lines.
        QCOMPARE(maskDriverReports(m_folder->logTexts()),
                 (QStringList{SourceFailedLine + missing, DriverReportLine, CloudFailedLine, SourceFailedLine + missing,
                              DriverReportLine, SourceFailedLine + missing, DriverReportLine}));
    }
    // After dm is destroyed at the end of the block, the box texts, every log line and the raw
    // Params.ini bytes are added to what is searched.
    seen << (*m_messages)->texts() << m_folder->logTexts();
    // Latin-1 decoding maps every byte to a character, so an ASCII "Zq7" is found whatever
    // encoding the file uses.
    seen << QString::fromLatin1(m_folder->readBytes(QStringLiteral("Params.ini")));
    for (const QString &text : std::as_const(seen))
        QVERIFY2(!text.contains(QLatin1String("Zq7")), qPrintable(text));
}

void TestDataModule::zkPreparationMarksEveryRowOnce()
{
    // The unprepared file starts without the SCBJ and XHID columns. Preparation adds SCBJ, then
    // XHID, then sets SCBJ to '0' on every row.
    const QString file = ClockFile::createUnpreparedZk(clockPath(), ClockFile::threePunches());
    addUpdateAudit(file, QStringLiteral("checkinout"));
    TDM dm;
    dm.DeviceType = ZkType;
    QVERIFY(dm.TestSourceConnection(QString(), file, QString(), QString()));

    // The first preparation shows one Information box with PrepareOk and marks all three rows.
    dm.PrepareSourceTable();
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::PrepareOk});
    QCOMPARE(boxKinds(), QList<BoxKind>{BoxKind::Information});
    QCOMPARE(sortedFlags(file), (QStringList{"0", "0", "0"}));
    QCOMPARE(auditCount(file), 3); // the reset touched every row
    // The query names both new columns, which checks that both were added.
    QVERIFY(ClockFile::scalar(file, QStringLiteral("select count(XHID) + count(*) from checkinout")).isValid());

    // A row uploaded since must survive a second preparation.
    ClockFile::exec(file, QStringLiteral("update checkinout set SCBJ='2' where rowid=(select min(rowid) from checkinout)"));
    const int auditBefore = auditCount(file);
    // The second run finds the columns already present and stops with PrepareDoneBefore. No reset
    // runs, so the row set to '2' keeps its value and the audit count does not change.
    dm.PrepareSourceTable();
    QCOMPARE((*m_messages)->texts(), (QStringList{UMsgConst::PrepareOk, UMsgConst::PrepareDoneBefore}));
    QCOMPARE(sortedFlags(file), (QStringList{"0", "0", "2"}));
    QCOMPARE(auditCount(file), auditBefore);
    QCOMPARE(m_folder->logTexts(), QStringList());
}

void TestDataModule::preparationStopsAtTheFirstFailure()
{
    // XHID is there already: the first statement runs, the second fails and
    // the reset never runs.
    const QString file = ClockFile::createUnpreparedZk(clockPath(), ClockFile::threePunches());
    ClockFile::exec(file, QStringLiteral("alter table checkinout add XHID int"));
    addUpdateAudit(file, QStringLiteral("checkinout"));
    TDM dm;
    dm.DeviceType = ZkType;
    QVERIFY(dm.TestSourceConnection(QString(), file, QString(), QString()));

    dm.PrepareSourceTable();
    // A column that already exists counts as a table prepared before, not as an error: no Error
    // box and no log line.
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::PrepareDoneBefore});
    QVERIFY(ClockFile::scalar(file, QStringLiteral("select count(SCBJ) from checkinout")).isValid()); // step 1 done
    // Zero updates: the step that failed came before the reset.
    QCOMPARE(auditCount(file), 0);
    QCOMPARE(m_folder->logTexts(), QStringList());
}

void TestDataModule::kemiPreparationAddsColumnsOnly()
{
    // Both Kemi templates are set because TestSourceConnection gets an empty user name in this
    // test.
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", "Driver=SQLite3;Database={DATABASE};NoCreat=1");
    // No user name: the Windows-authentication template is the one used.
    qputenv("QUARVEL_KEMI_TRUSTED_ODBC_TEMPLATE", "Driver=SQLite3;Database={DATABASE};NoCreat=1");
    // A stand-in of the Kemi punch table (the file is made by the helper,
    // then given a table of the other kind), named as the stand-in's driver
    // must be given it.
    const QString file = ClockFile::createUnpreparedZk(clockPath(QStringLiteral("kemi.db")), {});
    // For the Kemi kind, preparation works on AtdRecord rather than checkinout. This table has one
    // row, so a reset would show up in the audit count.
    ClockFile::exec(file, QStringLiteral("create table AtdRecord (SerialId integer primary key, EmplID text, "
                                         "CardID text, RecDate text, RecTime text)"));
    ClockFile::exec(file, QStringLiteral("insert into AtdRecord (EmplID, CardID, RecDate, RecTime) "
                                         "values ('E1', '1001', '2024-03-05', '07:58:01')"));
    addUpdateAudit(file, QStringLiteral("AtdRecord"));

    TDM dm;
    dm.DeviceType = KemiType;
    QVERIFY(dm.TestSourceConnection(QString(), file, QString(), QString()));
    // Kemi preparation adds SCBJ and XHID to AtdRecord and reports PrepareOk, but it never updates
    // existing rows.
    dm.PrepareSourceTable();
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::PrepareOk});
    QVERIFY(ClockFile::scalar(file, QStringLiteral("select count(SCBJ) + count(XHID) from AtdRecord")).isValid());
    QCOMPARE(auditCount(file), 0); // no flag reset for this kind

    // A second run reports PrepareDoneBefore, the same as for ZK.
    dm.PrepareSourceTable();
    QCOMPARE((*m_messages)->texts(), (QStringList{UMsgConst::PrepareOk, UMsgConst::PrepareDoneBefore}));
}

void TestDataModule::preparationUsesWhatTheLastOpenLeft()
{
    const QString file = ClockFile::createUnpreparedZk(clockPath(), ClockFile::threePunches());
    TDM dm;
    dm.DeviceType = ZkType;

    // A failed test leaves a text that cannot be opened: the statement's own
    // open fails too, and the clerk is told so (not "初始化已经成功！").
    QVERIFY(!dm.TestSourceConnection(QString(), clockPath(QStringLiteral("missing.db")), QString(), QString()));
    // The failure gives an Error box whose text starts with the fixed prefix and the missing-file
    // cause. The log begins with the test's failed-open line and ends with the preparation failure
    // line.
    dm.PrepareSourceTable();
    QCOMPARE(boxKinds(), QList<BoxKind>{BoxKind::Error});
    QVERIFY((*m_messages)->texts().constFirst().startsWith(QStringLiteral("初始化没有完成：考勤机数据库文件不存在")));
    QCOMPARE(m_folder->logTexts().constFirst(), SourceFailedLine + clockPath(QStringLiteral("missing.db")));
    QVERIFY(m_folder->logTexts().constLast().startsWith(QStringLiteral("初始化失败:")));
    (*m_messages)->clear();

    // A closed connection with a good text is opened by the first statement.
    QVERIFY(dm.TestSourceConnection(QString(), file, QString(), QString()));
    // Closing by hand keeps the good connection text, so PrepareSourceTable has to reopen it
    // rather than fail.
    dm.conSrcDB.close();
    dm.PrepareSourceTable();
    QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::PrepareOk});
    QVERIFY(dm.conSrcDB.isOpen());
    QCOMPARE(sortedFlags(file), (QStringList{"0", "0", "0"}));
}

void TestDataModule::preparationFailuresThatAreNotAPreparedTable_data()
{
    // The first column is a keyword for the situation the test builds; the second is the cause
    // expected in the box text.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("cause"); // in the box

    QTest::newRow("clock file missing") << "missing" << QStringLiteral("考勤机数据库文件不存在");
    QTest::newRow("no punch table") << "no table" << QStringLiteral("读写考勤机数据库出错");
    // A view named checkinout can be read, but columns cannot be added to it. It gets the same
    // cause as a missing table, not PrepareDoneBefore.
    QTest::newRow("punch table is a view") << "view" << QStringLiteral("读写考勤机数据库出错");
}

void TestDataModule::preparationFailuresThatAreNotAPreparedTable()
{
    QFETCH(QString, situation);
    QFETCH(QString, cause);

    QString file = ClockFile::createUnpreparedZk(clockPath(), ClockFile::threePunches());
    if (situation == QLatin1String("no table"))
        ClockFile::exec(file, QStringLiteral("drop table checkinout"));
    if (situation == QLatin1String("view")) {
        // The rows move to punches, and the view takes over the old table name.
        ClockFile::exec(file, QStringLiteral("alter table checkinout rename to punches"));
        ClockFile::exec(file, QStringLiteral("create view checkinout as select * from punches"));
    }
    TDM dm;
    dm.DeviceType = ZkType;
    if (situation == QLatin1String("missing")) {
        // The file is removed after it is made, so the path is surely missing;
        // TestSourceConnection must then return false.
        QFile::remove(file);
        QVERIFY(!dm.TestSourceConnection(QString(), file, QString(), QString()));
    } else {
        QVERIFY(dm.TestSourceConnection(QString(), file, QString(), QString()));
    }
    (*m_messages)->clear();
    const QStringList logBefore = m_folder->logTexts();

    dm.PrepareSourceTable();

    QCOMPARE(boxKinds(), QList<BoxKind>{BoxKind::Error});
    const QString text = (*m_messages)->texts().constFirst();
    QVERIFY2(text.startsWith(QStringLiteral("初始化没有完成：")) && text.contains(cause), qPrintable(text));
    // Besides the cause, the box carries a detail section.
    QVERIFY2(text.contains(QStringLiteral("\n详细信息：")), qPrintable(text));
    const QStringList log = m_folder->logTexts().mid(logBefore.size());
    // Preparation adds exactly one log line, whatever the situation.
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.constFirst().startsWith(QStringLiteral("初始化失败:")), qPrintable(log.constFirst()));
    // Neither the failed test nor the failed preparation created the missing file.
    if (situation == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(file)); // nothing was created on the way
}

void TestDataModule::missingClockFileIsAFailedConnection()
{
    // The stand-in's driver would create the file (the template here has no
    // NoCreat): a missing clock file is a failed test and a failed open, and
    // nothing is created.
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", "Driver=SQLite3;Database={FILE}");
    const QString missing = clockPath(QStringLiteral("gone.db"));
    TDM dm;
    dm.DeviceType = ZkType;
    QVERIFY(!dm.TestSourceConnection(QString(), missing, QString(), QString()));
    QCOMPARE(maskDriverReports(m_folder->logTexts()), (QStringList{SourceFailedLine + missing, DriverReportLine}));

    // OpenSourceConnection reads the stored DBFile field, unlike TestSourceConnection, which takes
    // the path as an argument.
    dm.DBFile = missing;
    dm.OpenSourceConnection();
    QVERIFY(!dm.conSrcDB.isOpen());
    dm.qryTmp.setSql(QStringLiteral("select 1"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.qryTmp.open()); // an open on demand refuses it too
    // Neither the failed opens nor the statement created the file, although this template has no
    // NoCreat.
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(maskDriverReports(m_folder->logTexts()),
             (QStringList{SourceFailedLine + missing, DriverReportLine, SourceFailedLine + missing, DriverReportLine}));

    // An existing file opens as before.
    const QString file = ClockFile::createZk(clockPath(), ClockFile::threePunches());
    // The same TDM still opens a good file after the failures.
    QVERIFY(dm.TestSourceConnection(QString(), file, QString(), QString()));
}

void TestDataModule::cloudSettingsAreToldApartFromTheNetwork_data()
{
    // The columns are: the environment variable to override, its value ("closed" stands for
    // closedLoopbackPort()), the DatabaseError kind expected as an int, and the setting name the
    // box must show (empty means the network box).
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sentence"); // empty: the network box

    QTest::newRow("wrong CloudPassword") << "QUARVEL_CLOUD_PASSWORD" << "not-the-password"
                                         << int(DatabaseError::Kind::Account) << QStringLiteral("CloudPassword");
    QTest::newRow("unknown CloudUser") << "QUARVEL_CLOUD_USER" << "nobody_here" << int(DatabaseError::Kind::Account)
                                       << QStringLiteral("CloudUser");
    QTest::newRow("unknown CloudDatabase") << "QUARVEL_CLOUD_DATABASE" << "no_such_db"
                                           << int(DatabaseError::Kind::Account) << QStringLiteral("CloudDatabase");
    // "33o6" has a letter o and is not a number; 70000 is above the largest TCP port, 65535. Both
    // are Setting errors, not Network errors.
    QTest::newRow("CloudPort not a number") << "QUARVEL_CLOUD_PORT" << "33o6" << int(DatabaseError::Kind::Setting)
                                            << QStringLiteral("CloudPort");
    QTest::newRow("CloudPort out of range") << "QUARVEL_CLOUD_PORT" << "70000" << int(DatabaseError::Kind::Setting)
                                            << QStringLiteral("CloudPort");
    QTest::newRow("nothing listens") << "QUARVEL_CLOUD_PORT" << "closed" << int(DatabaseError::Kind::Network)
                                     << QString();
}

void TestDataModule::cloudSettingsAreToldApartFromTheNetwork()
{
    REQUIRE_CLOUD();
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(int, kind);
    QFETCH(QString, sentence);
    // The override runs after REQUIRE_CLOUD, so it replaces the value cloudUp just set.
    qputenv(setting.toLatin1(), value == QLatin1String("closed") ? QByteArray::number(closedLoopbackPort())
                                                                 : value.toUtf8());
    m_folder->writeParams({{QStringLiteral("SrcDB/Type"), ZkType},
                           {QStringLiteral("SrcDB/DBFile"), ClockFile::createZk(clockPath(), ClockFile::threePunches())}});

    TDM dm;
    dm.DataModuleCreate();
    // An unreachable port gives the same box and log line as a cloud that is down.
    if (sentence.isEmpty()) {
        QCOMPARE((*m_messages)->texts(), QStringList{UMsgConst::NetworkFailed});
        QCOMPARE(m_folder->logTexts(), QStringList{CloudFailedLine});
    } else {
        // Not the network box: the setting is named, then the detail.
        QCOMPARE(boxKinds(), QList<BoxKind>{BoxKind::Error});
        const QString text = (*m_messages)->texts().constFirst();
        // The box names the setting and the Quarvel.conf file and adds a detail section, so a
        // wrong value is not mistaken for a network outage.
        QVERIFY2(text.contains(sentence) && text.contains(QStringLiteral("Quarvel.conf"))
                     && text.contains(QStringLiteral("\n详细信息：")),
                 qPrintable(text));
        // The real cloud password must not appear in the box, even when another setting is the one
        // that is wrong.
        QVERIFY2(!text.contains(CloudTestDb::appPassword()), qPrintable(text));
        QCOMPARE(m_folder->logTexts().size(), 1);
        // A single log line, with the cloud-connection prefix rather than CloudFailedLine.
        QVERIFY(m_folder->logTexts().constFirst().startsWith(QStringLiteral("连接云数据库失败:")));
    }

    // The connect itself raises the kind, for the windows and the command.
    try {
        dm.ZConDstDB.connect();
        QFAIL("the connect should have failed");
    } catch (const DatabaseError &error) {
        QCOMPARE(int(error.kind()), kind);
        QVERIFY(!error.sentence().isEmpty());
        // A non-numeric port is quoted in the message, so the clerk sees the exact value that was
        // rejected.
        if (value == QLatin1String("33o6"))
            QVERIFY2(error.message().contains(QStringLiteral("\"33o6\"")), qPrintable(error.message()));
    }
}

void TestDataModule::tenantPunchPoint_data()
{
    // The keywords are replaced by real ids in tenantPunchPoint; any other text is used as
    // written.
    QTest::addColumn<QString>("pointId"); // "own", "other", "face", "unknown" or a literal text
    QTest::addColumn<bool>("usable");

    QTest::newRow("the tenant's fingerprint point") << "own" << true;
    QTest::newRow("another tenant's point") << "other" << false;
    QTest::newRow("the tenant's point of another type") << "face" << false;
    QTest::newRow("an id the cloud does not know") << "unknown" << false;
    QTest::newRow("empty") << "" << false;
    // Each of these rows wraps the real id in extra characters, and all must be refused: only the
    // exact decimal id of the tenant's point counts.
    QTest::newRow("blank after the id") << "own " << false;
    QTest::newRow("leading zero") << "0own" << false;
    QTest::newRow("letters after the id") << "ownabc" << false;
    QTest::newRow("an expression") << "own or 1=1" << false;
    QTest::newRow("negative") << "-own" << false;
}

void TestDataModule::tenantPunchPoint()
{
    REQUIRE_CLOUD();
    QFETCH(QString, pointId);
    QFETCH(bool, usable);

    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    const int other = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("B01"));
    const int own = CloudTestDb::addPoint(tenant, QStringLiteral("前门"));
    const int foreign = CloudTestDb::addPoint(other, QStringLiteral("乙的前门"));
    // The face point belongs to the right tenant but has another type, so it is refused on type
    // alone.
    const int face = CloudTestDb::addPoint(tenant, QStringLiteral("人脸机"), QStringLiteral("人脸打卡"));

    TDM dm;
    // ConfigureCloudConnection without DataModuleCreate: with no Params.ini, IsTenantPunchPoint
    // connects on demand with the values cloudUp set.
    dm.ConfigureCloudConnection();
    dm.TenantId = QString::number(tenant);
    // "own" is replaced as text, so rows such as "own ", "0own", "-own" and "own or 1=1" keep
    // their extra characters around the real id.
    if (pointId.contains(QLatin1String("own")))
        dm.PointId = QString(pointId).replace(QLatin1String("own"), QString::number(own));
    else if (pointId == QLatin1String("other"))
        dm.PointId = QString::number(foreign);
    else if (pointId == QLatin1String("face"))
        dm.PointId = QString::number(face);
    else if (pointId == QLatin1String("unknown"))
        dm.PointId = QString::number(face + 100);
    else
        dm.PointId = pointId;
    QCOMPARE(dm.IsTenantPunchPoint(), usable);
}

void TestDataModule::tenantPunchPointNeedsTheCloud()
{
    REQUIRE_CLOUD();
    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A01"));
    const int point = CloudTestDb::addPoint(tenant, QStringLiteral("前门"));
    // The tenant and point exist, but the program is pointed at a closed port after they are
    // added.
    CloudTestDb::useForProgram(QStringLiteral("127.0.0.1"), closedLoopbackPort());
    TDM dm;
    dm.ConfigureCloudConnection();
    dm.TenantId = QString::number(tenant);
    dm.PointId = QString::number(point);
    try {
        // A network failure must throw a DatabaseError of kind Network with its fixed sentence
        // rather than return false.
        dm.IsTenantPunchPoint();
        QFAIL("a cloud that cannot be asked must not count as a no");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.kind(), DatabaseError::Kind::Network);
        QCOMPARE(error.sentence(), QStringLiteral("连接云服务器失败，请查看网络连接正确后再试。"));
    }
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_udm.moc"

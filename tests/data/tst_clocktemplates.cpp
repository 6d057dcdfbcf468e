// The clock drivers a Windows PC has: the connection texts of the Access and
// SQL Server kinds as the data module builds them, and what the clerk learns
// when a driver is missing.

#include "core/data/ConnectionText.h"
#include "core/data/UDM.h"
#include "core/settings/ServiceSettings.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

const QString ZkType = QStringLiteral("中控指纹机");
const QString KemiType = QStringLiteral("科密指纹机");

// Looks up a key case-insensitively in the pairs that ConnectionText::parse returns, and the first
// match wins. A missing key gives "<no Key>" rather than an empty string. So in the "blanks and
// Chinese" row, an absent PWD yields "<no PWD>", which cannot pass as the expected empty password.
QString valueOf(const QString &text, const QString &key)
{
    for (const auto &pair : ConnectionText::parse(text)) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QStringLiteral("<no %1>").arg(key);
}

// Reports only whether the key is present, whatever its value. This lets a test demand that a key
// is left out entirely, not merely left blank.
bool hasKey(const QString &text, const QString &key)
{
    for (const auto &pair : ConnectionText::parse(text)) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// These template variables are cleared both before and after every test. A template exported by
// one test function, or by the surrounding shell, therefore never reaches the next one.
const char *const TemplateVariables[] = {"QUARVEL_ZK_ODBC_TEMPLATE", "QUARVEL_KEMI_ODBC_TEMPLATE",
                                         "QUARVEL_KEMI_TRUSTED_ODBC_TEMPLATE"};

} // namespace

class TestClockTemplates final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accessTextNamesTheDatabaseEngineInAnsi92Mode_data();
    void accessTextNamesTheDatabaseEngineInAnsi92Mode();
    void windowsDefaultsAreTheDriversWindowsHas();
    void sqlServerTakesANamedInstance_data();
    void sqlServerTakesANamedInstance();
    void blankUserMeansWindowsAuthentication();
    void freeTdsSpeaksUtf8AndAnOldTdsVersion();
    void missingDriverIsExplainedInTheLogAndTheBox_data();
    void missingDriverIsExplainedInTheLogAndTheBox();

private:
    // Each test gets a new folder from init. cleanup drops it after m_messages, the reverse of the
    // order they were made in.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<RecordMessages> m_messages;
};

void TestClockTemplates::init()
{
    // init runs before every data row as well as every function, so each row starts with no
    // template variables set.
    for (const char *name : TemplateVariables)
        qunsetenv(name);
    // No cloud is needed: a closed port answers at once.
    qputenv("QUARVEL_CLOUD_HOST", "127.0.0.1");
    qputenv("QUARVEL_CLOUD_PORT", QByteArray::number(closedLoopbackPort()));
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<RecordMessages>();
}

void TestClockTemplates::cleanup()
{
    m_messages.reset();
    m_folder.reset();
    for (const char *name : TemplateVariables)
        qunsetenv(name);
}

void TestClockTemplates::accessTextNamesTheDatabaseEngineInAnsi92Mode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    // The third row's password holds a closing brace, a semicolon and a key of its own. The checks
    // below require it to come back whole, with ExtendedAnsiSQL still at 1 and no fifth pair.
    QTest::newRow("plain") << QStringLiteral("C:\\ZKTeco\\att2000.mdb") << QStringLiteral("pw");
    QTest::newRow("blanks and Chinese") << QStringLiteral("D:\\考勤 数据\\att2000.mdb") << QString();
    QTest::newRow("password that tries a key of its own")
        << QStringLiteral("C:\\att.mdb") << QStringLiteral("x};ExtendedAnsiSQL=0;{");
}

void TestClockTemplates::accessTextNamesTheDatabaseEngineInAnsi92Mode()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    // The Access template reaches the data module only through the environment variable, which
    // init has just cleared.
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", ServiceSettings::accessTemplate().toUtf8());
    TDM dm;
    dm.DeviceType = ZkType;
    // The server and user arguments are passed as "ignored" because the Access text must carry
    // only the file and the password.
    const QString text = dm.sourceConnectionText(QStringLiteral("ignored"), file, QStringLiteral("ignored"), password);

    // The 64-bit driver of the Access Database Engine; the Jet driver
    // "Microsoft Access Driver (*.mdb)" cannot be loaded by a 64-bit program.
    QCOMPARE(valueOf(text, QStringLiteral("Driver")), QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"));
    // ANSI-92 mode, or the preparation's "default '0'" and "IDENTITY(1,1)"
    // are refused.
    QCOMPARE(valueOf(text, QStringLiteral("ExtendedAnsiSQL")), QStringLiteral("1"));
    // The path, with its blank and Chinese folder name, must round-trip through the quoting
    // unchanged.
    QCOMPARE(valueOf(text, QStringLiteral("DBQ")), file);
    QCOMPARE(valueOf(text, QStringLiteral("PWD")), password);
    // Exactly four pairs are expected: Driver, ExtendedAnsiSQL, DBQ and PWD. Any key smuggled in
    // through the password would raise the count.
    QCOMPARE(ConnectionText::parse(text).size(), 4);
}

void TestClockTemplates::windowsDefaultsAreTheDriversWindowsHas()
{
#ifdef Q_OS_WIN
    // On Windows, each default must be exactly the named driver template, and so must the value
    // that load() yields for the ZK clock.
    QCOMPARE(ServiceSettings::defaultZkTemplate(), ServiceSettings::accessTemplate());
    QCOMPARE(ServiceSettings::defaultKemiTemplate(), ServiceSettings::sqlServerTemplate());
    QCOMPARE(ServiceSettings::defaultKemiTrustedTemplate(), ServiceSettings::sqlServerTrustedTemplate());
    const ServiceSettings loaded = ServiceSettings::load();
    QCOMPARE(loaded.zkOdbcTemplate, ServiceSettings::accessTemplate());
    // "(*.mdb)}" closes the Jet driver's name, which is the driver that the 64-bit program cannot
    // load.
    QVERIFY(!loaded.zkOdbcTemplate.contains(QLatin1String("(*.mdb)}")));
#else
    // Elsewhere, only the FreeTDS default for the Kemi clock is checked before the test is
    // reported as skipped.
    QCOMPARE(ServiceSettings::defaultKemiTemplate(), ServiceSettings::freeTdsTemplate());
    QSKIP("the Windows defaults are those of the Windows build");
#endif
}

void TestClockTemplates::sqlServerTakesANamedInstance_data()
{
    QTest::addColumn<QString>("server");
    // The server forms cover a backslash named instance and, in the last row, a comma before a
    // port. Each must appear verbatim as Server.
    QTest::newRow("named instance") << QStringLiteral("KAOQIN-PC\\SQLEXPRESS");
    QTest::newRow("address and instance") << QStringLiteral("192.168.1.20\\SQLEXPRESS");
    QTest::newRow("address and port") << QStringLiteral("192.168.1.20,1433");
}

void TestClockTemplates::sqlServerTakesANamedInstance()
{
    QFETCH(QString, server);
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", ServiceSettings::sqlServerTemplate().toUtf8());
    TDM dm;
    dm.DeviceType = KemiType;
    // The password contains a semicolon, the pair separator, so it must be quoted to come back as
    // "p;w" rather than splitting the text.
    const QString text = dm.sourceConnectionText(server, QStringLiteral("att"), QStringLiteral("sa"),
                                                 QStringLiteral("p;w"));
    QCOMPARE(valueOf(text, QStringLiteral("Server")), server);
    QCOMPARE(valueOf(text, QStringLiteral("Database")), QStringLiteral("att"));
    QCOMPARE(valueOf(text, QStringLiteral("UID")), QStringLiteral("sa"));
    QCOMPARE(valueOf(text, QStringLiteral("PWD")), QStringLiteral("p;w"));
    // A named user selects the plain template, so the trusted key must be absent.
    QVERIFY(!hasKey(text, QStringLiteral("Trusted_Connection")));
}

void TestClockTemplates::blankUserMeansWindowsAuthentication()
{
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", ServiceSettings::sqlServerTemplate().toUtf8());
    qputenv("QUARVEL_KEMI_TRUSTED_ODBC_TEMPLATE", ServiceSettings::sqlServerTrustedTemplate().toUtf8());
    TDM dm;
    dm.DeviceType = KemiType;
    // Both an empty user and one of only blanks count as no user and must pick the trusted
    // template.
    for (const QString &user : {QString(), QStringLiteral("  ")}) {
        const QString text =
            dm.sourceConnectionText(QStringLiteral("PC\\SQLEXPRESS"), QStringLiteral("att"), user, QStringLiteral("pw"));
        QCOMPARE(valueOf(text, QStringLiteral("Trusted_Connection")), QStringLiteral("yes"));
        QCOMPARE(valueOf(text, QStringLiteral("Server")), QStringLiteral("PC\\SQLEXPRESS"));
        // No account and no password go with Windows authentication.
        QVERIFY2(!hasKey(text, QStringLiteral("UID")) && !hasKey(text, QStringLiteral("PWD")), qPrintable(text));
    }
    // Microsoft's current driver has the same two forms.
    QVERIFY(ServiceSettings::msOdbcDriverTrustedTemplate().contains(QLatin1String("Trusted_Connection=yes")));
    // The template for Microsoft's current driver must begin with this exact Driver pair.
    QVERIFY(ServiceSettings::msOdbcDriverTemplate().startsWith(
        QLatin1String("Driver={ODBC Driver 18 for SQL Server};")));
}

void TestClockTemplates::freeTdsSpeaksUtf8AndAnOldTdsVersion()
{
    // With the FreeTDS template, the text must carry UTF-8 as its client charset and TDS version
    // 7.1. The Chinese database name must come back unchanged.
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", ServiceSettings::freeTdsTemplate().toUtf8());
    TDM dm;
    dm.DeviceType = KemiType;
    const QString text = dm.sourceConnectionText(QStringLiteral("srv"), QStringLiteral("考勤"), QStringLiteral("sa"),
                                                 QStringLiteral("pw"));
    QCOMPARE(valueOf(text, QStringLiteral("ClientCharset")), QStringLiteral("UTF-8"));
    QCOMPARE(valueOf(text, QStringLiteral("TDS_Version")), QStringLiteral("7.1"));
    QCOMPARE(valueOf(text, QStringLiteral("Database")), QStringLiteral("考勤"));
}

void TestClockTemplates::missingDriverIsExplainedInTheLogAndTheBox_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("lead");
    // Each clock type has its own opening sentence, which the reason must start with.
    QTest::newRow("zk") << ZkType << QStringLiteral("找不到Access的ODBC驱动程序，请安装64位的Microsoft Access Database Engine");
    QTest::newRow("kemi") << KemiType << QStringLiteral("找不到SQL Server的ODBC驱动程序");
}

void TestClockTemplates::missingDriverIsExplainedInTheLogAndTheBox()
{
    QFETCH(QString, type);
    QFETCH(QString, lead);
    // The driver name matches no installed driver. The braced names are the placeholders the data
    // module fills in, so the same text serves both clock types.
    const QByteArray missing = "Driver={Quarvel No Such Driver};DBQ={FILE};Server={SERVER};PWD={PASSWORD}";
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", missing);
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", missing);
    TDM dm;
    dm.DeviceType = type;
    // The clock file exists: it is the driver that is missing.
    const QString file = m_folder->file(QStringLiteral("att.mdb"));
    // An empty file is enough because the open fails at the driver manager before the file is
    // read.
    TestFiles::writeBytes(file, QByteArray());
    // The password is distinctive so that the log check below can prove it was never written.
    QVERIFY(!dm.TestSourceConnection(QStringLiteral("srv"), file, QStringLiteral("sa"), QStringLiteral("Zq7Secret")));

    const QString reason = dm.lastSourceError();
    QVERIFY2(reason.startsWith(lead), qPrintable(reason));
    // IM002 is the ODBC SQLSTATE for a data source or driver that cannot be found. Some driver
    // managers report the same failure only in words, so either form is accepted.
    QVERIFY2(reason.contains(QLatin1String("IM002")) || reason.contains(QLatin1String("not found")), qPrintable(reason));
    const QStringList log = m_folder->logTexts();
    // The log must hold exactly two lines: the file that failed, then the driver's report, which
    // equals lastSourceError().
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0), QStringLiteral("连接数据库失败:文件名:") + file);
    QCOMPARE(log.at(1), QStringLiteral("数据库驱动报告:") + reason);
    // "Zq7" is the start of the password, so any line echoing it would fail here.
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QLatin1String("Zq7")));

    // A later open that works leaves no old reason behind.
    qputenv("QUARVEL_ZK_ODBC_TEMPLATE", "Driver=SQLite3;Database={FILE}");
    qputenv("QUARVEL_KEMI_ODBC_TEMPLATE", "Driver=SQLite3;Database={DATABASE}");
    TDM again;
    again.DeviceType = type;
    const QString clock = ClockFile::createZk(m_folder->file(QStringLiteral("att.db")), {});
    // An empty server and password are enough for SQLite, and the open must succeed.
    QVERIFY(again.TestSourceConnection(QString(), clock, QStringLiteral("sa"), QString()));
    // After the successful open, lastSourceError() must return an empty string, with no reason
    // left from the failed open.
    QCOMPARE(again.lastSourceError(), QString());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestClockTemplates)
#include "tst_clocktemplates.moc"

// Where the program keeps Params.ini, the log and the lock: its own folder
// when it may write there, else the machine's data folder.

#include "core/settings/AppPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestAppPaths final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void writabilityIsFoundByWriting();
    void writableProgramFolderIsUsed();
    void overrideWins();
    void dataFolderIsNamedPerMachine();
    void serviceSettingsFallBackToTheInstallation();
};

void TestAppPaths::cleanup()
{
    AppPaths::setProgramDir(QString());
    qunsetenv("QUARVEL_DATA_DIR");
}

void TestAppPaths::writabilityIsFoundByWriting()
{
    QTemporaryDir dir;
    QVERIFY(AppPaths::isFolderWritable(dir.path()));
    // The probe leaves nothing behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!AppPaths::isFolderWritable(QDir(dir.path()).filePath(QStringLiteral("missing"))));
    TestFiles::writeBytes(QDir(dir.path()).filePath(QStringLiteral("file")), "x");
    QVERIFY(!AppPaths::isFolderWritable(QDir(dir.path()).filePath(QStringLiteral("file"))));

    const QString sub = QDir(dir.path()).filePath(QStringLiteral("Program Files"));
    QVERIFY(QDir().mkpath(sub));
    ReadOnlyFolder locked(sub);
    if (!locked.active())
        QSKIP(qPrintable(locked.why()));
    QVERIFY(!AppPaths::isFolderWritable(sub));
}

void TestAppPaths::writableProgramFolderIsUsed()
{
    // The test program's own folder (the build tree) is writable: it is the
    // program folder, and the data folder is not touched.
    QTemporaryDir data;
    const QString unused = QDir(data.path()).filePath(QStringLiteral("unused"));
    qputenv("QUARVEL_DATA_DIR", QFile::encodeName(unused));
    AppPaths::setProgramDir(QString());
    QCOMPARE(AppPaths::programDir(), AppPaths::installDir());
    QCOMPARE(AppPaths::paramsFile(), QDir(AppPaths::installDir()).filePath(QStringLiteral("Params.ini")));
    QCOMPARE(AppPaths::logDir(), QDir(AppPaths::installDir()).filePath(QStringLiteral("log")));
    QVERIFY(!QFileInfo::exists(unused));
}

void TestAppPaths::overrideWins()
{
    QTemporaryDir dir;
    AppPaths::setProgramDir(dir.path());
    QCOMPARE(AppPaths::programDir(), QDir(dir.path()).absolutePath());
    QCOMPARE(AppPaths::serviceSettingsFile(), QDir(dir.path()).filePath(QStringLiteral("Quarvel.conf")));
}

void TestAppPaths::dataFolderIsNamedPerMachine()
{
    qunsetenv("QUARVEL_DATA_DIR");
#ifdef Q_OS_WIN
    // %ProgramData%, shared by every account of the PC (the windows and a
    // scheduled task that runs as another account find the same folder).
    const QString base = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"));
    QVERIFY(!base.isEmpty());
    QCOMPARE(AppPaths::machineDataDir(), QDir(base).filePath(QStringLiteral("Quarvel考勤")));
#else
    QCOMPARE(AppPaths::machineDataDir(), QStringLiteral("/var/lib/quarvel"));
#endif
    QTemporaryDir dir;
    qputenv("QUARVEL_DATA_DIR", QFile::encodeName(dir.path()));
    QCOMPARE(AppPaths::machineDataDir(), QDir(dir.path()).absolutePath());
}

void TestAppPaths::serviceSettingsFallBackToTheInstallation()
{
    AppPaths::setProgramDir(QString());
    // Without an override and without its own Quarvel.conf, the program
    // folder's settings are the installation's.
    QCOMPARE(AppPaths::serviceSettingsFile(), QDir(AppPaths::installDir()).filePath(QStringLiteral("Quarvel.conf")));
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"

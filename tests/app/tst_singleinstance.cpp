// One program per installation folder: the lock itself, and the real program
// started twice from the same folder.

#include "TestSupport.h"

#include "core/program/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class SingleInstanceTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void secondLockOnTheSameFolderFails();
    void sameFolderInAnotherSpellingSharesTheLock_data();
    void sameFolderInAnotherSpellingSharesTheLock();
    void differentFoldersDoNotMeet();
    void lockThatCannotBeMadeIsAFailureNotAnotherProgram_data();
    void lockThatCannotBeMadeIsAFailureNotAnotherProgram();
    void secondProgramStartEndsAtOnceAndSilently();

private:
    // A private runtime folder, so no lock of another run is met.
    QTemporaryDir m_runtime;
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void SingleInstanceTest::secondLockOnTheSameFolderFails()
{
    QTemporaryDir program;
    auto first = std::make_unique<SingleInstanceLock>(program.path());
    SingleInstanceLock second(program.path());

    QVERIFY(first->tryLock());
    QVERIFY(!second.tryLock());
    QCOMPARE(second.lockFilePath(), first->lockFilePath());

    // The lock lies in the program folder, where every process working on
    // that folder finds it whatever its user or environment.
    QCOMPARE(QFileInfo(first->lockFilePath()).fileName(), QStringLiteral("quarvel.lock"));
    QCOMPARE(QFileInfo(first->lockFilePath()).absolutePath(), QFileInfo(program.path()).absoluteFilePath());

    // Released with its holder.
    first.reset();
    QVERIFY(second.tryLock());
}

void SingleInstanceTest::sameFolderInAnotherSpellingSharesTheLock_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("trailing slash") << QStringLiteral("/");
    QTest::newRow("dot segment") << QStringLiteral("/./");
    QTest::newRow("up and back") << QStringLiteral("/../") + QStringLiteral("%1");
}

void SingleInstanceTest::sameFolderInAnotherSpellingSharesTheLock()
{
    QFETCH(QString, suffix);
    QTemporaryDir program;
    const QString spelled =
        program.path() + (suffix.contains(QLatin1String("%1")) ? suffix.arg(QFileInfo(program.path()).fileName())
                                                                : suffix);

    SingleInstanceLock first(program.path());
    SingleInstanceLock second(spelled);
    QVERIFY(first.tryLock());
    QVERIFY(!second.tryLock());
}

void SingleInstanceTest::differentFoldersDoNotMeet()
{
    QTemporaryDir one;
    QTemporaryDir two;
    SingleInstanceLock first(one.path());
    SingleInstanceLock second(two.path());

    QVERIFY(first.tryLock());
    QVERIFY(second.tryLock());
    QVERIFY(first.lockFilePath() != second.lockFilePath());
}

void SingleInstanceTest::lockThatCannotBeMadeIsAFailureNotAnotherProgram_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("folder missing") << false;
    QTest::newRow("folder not writable") << true;
}

void SingleInstanceTest::lockThatCannotBeMadeIsAFailureNotAnotherProgram()
{
    QFETCH(bool, readOnly);
    QTemporaryDir scratch;
    QString folder = QDir(scratch.path()).filePath(QStringLiteral("程序"));
    std::unique_ptr<ReadOnlyFolder> locked;
    if (readOnly) {
        QVERIFY(QDir().mkpath(folder));
        locked = std::make_unique<ReadOnlyFolder>(folder);
        if (!locked->active())
            QSKIP(qPrintable(locked->why()));
    }

    SingleInstanceLock lock(folder);
    QVERIFY(!lock.tryLock(200));
    QCOMPARE(lock.status(), SingleInstanceLock::Status::Failed);
    const QString text = lock.failureText();
    QVERIFY2(text.startsWith(QStringLiteral("无法在文件夹 %1 中建立锁文件，程序无法运行：")
                                 .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)))),
             qPrintable(text));
    // The system's reason follows.
    QVERIFY2(!text.endsWith(QStringLiteral("：")), qPrintable(text));

    // Held by another: a different status, no failure text.
    QTemporaryDir program;
    SingleInstanceLock first(program.path());
    SingleInstanceLock second(program.path());
    QVERIFY(first.tryLock());
    QVERIFY(!second.tryLock());
    QCOMPARE(second.status(), SingleInstanceLock::Status::HeldByOther);
    QCOMPARE(second.failureText(), QString());
}

void SingleInstanceTest::secondProgramStartEndsAtOnceAndSilently()
{
    const QString built = TestPrograms::path(QStringLiteral("quarvel"));
    if (!QFileInfo::exists(built))
        QSKIP("the program quarvel is not built");

    // A copy of the program in a folder of its own: its lock is this test's.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString binary = QDir(program.path()).filePath(QFileInfo(built).fileName());
    QVERIFY(QFile::copy(built, binary));
    QVERIFY(QFile::setPermissions(binary, QFile::permissions(built)));
    // Settings that lead the first instance straight to its login window.
    {
        QFile params(QDir(program.path()).filePath(QStringLiteral("Params.ini")));
        QVERIFY(params.open(QIODevice::WriteOnly));
        params.write("[Login]\r\nislogin=0\r\n");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // The cloud is not needed here: point it at a closed local port.
    env.insert(QStringLiteral("QUARVEL_CLOUD_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("QUARVEL_CLOUD_PORT"), QStringLiteral("1"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(program.path());
    first.start(binary, {});
    QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));

    // Wait until the first instance holds the lock of its folder.
    const QString lockPath = SingleInstanceLock(program.path()).lockFilePath();
    const auto heldByFirst = [&] {
        qint64 pid = 0;
        QString host;
        QString app;
        return QLockFile(lockPath).getLockInfo(&pid, &host, &app) && pid == first.processId();
    };
    QTRY_VERIFY_WITH_TIMEOUT(heldByFirst(), 60000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(program.path());
    second.start(binary, {});
    QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
    QVERIFY(second.waitForFinished(60000));

    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(heldByFirst());

    // A holder that dies leaves its lock file behind; the next start takes it.
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    QVERIFY(QFile::exists(lockPath));
    SingleInstanceLock next(program.path());
    QVERIFY(next.tryLock());
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"

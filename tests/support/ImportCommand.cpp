/*
 * Runs the import command as a child process for tests, with its cloud connection taken from
 * CloudTestDb's settings, and writes the Params.ini it reads into a ProgramFolder.
 */
#include "ImportCommand.h"

#include "core/messages/UMsgConst.h"
#include "TestSupport.h"

#include <QProcess>

namespace ImportCommand {

QString binary()
{
    return TestPrograms::path(QStringLiteral("quarvel-import"));
}

QProcessEnvironment environment(int cloudPort)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes a QUARVEL_PASSWORD inherited from the test's environment, so the child gets no
    // sign-in password from there.
    env.remove(QStringLiteral("QUARVEL_PASSWORD"));
    env.insert(QStringLiteral("QUARVEL_CLOUD_HOST"), CloudTestDb::host());
    // A positive cloudPort, such as a TcpProxy's port, replaces the server's own port.
    env.insert(QStringLiteral("QUARVEL_CLOUD_PORT"), QString::number(cloudPort > 0 ? cloudPort : CloudTestDb::port()));
    env.insert(QStringLiteral("QUARVEL_CLOUD_DATABASE"), CloudTestDb::database());
    env.insert(QStringLiteral("QUARVEL_CLOUD_USER"), CloudTestDb::appUser());
    env.insert(QStringLiteral("QUARVEL_CLOUD_PASSWORD"), CloudTestDb::appPassword());
    return env;
}

Outcome run(const QStringList &args, const QProcessEnvironment &env, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(binary(), args);
    // qFatal ends the whole test run, not only the current test.
    if (!process.waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(binary()));
    if (!input.isEmpty())
        process.write(input);
    // Closing stdin even when input is empty gives the child end-of-file, so a read from it
    // returns instead of waiting.
    process.closeWriteChannel();
    // After 120 seconds the child is killed; its exit status is then not a normal exit, so
    // exitCode below becomes -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
#ifdef Q_OS_WIN
    // Text written on Windows ends its lines with CRLF.
    outcome.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    outcome.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return outcome;
}

void configure(ProgramFolder &folder, const QString &clockPath, int pointId, const QString &tenant,
               const QString &mobile)
{
    QList<QPair<QString, QString>> values = {
        {QStringLiteral("SrcDB/Type"), UMsgConst::ZkDeviceType},
        {QStringLiteral("SrcDB/DBFile"), clockPath},
    };
    // A pointId of 0 or less leaves SrcDB/PointId out.
    if (pointId > 0)
        values.append({QStringLiteral("SrcDB/PointId"), QString::number(pointId)});
    values.append({QStringLiteral("Login/islogin"), QStringLiteral("1")});
    values.append({QStringLiteral("Login/tenant"), tenant});
    values.append({QStringLiteral("Login/mobile"), mobile});
    folder.writeParams(values);
}

} // namespace ImportCommand

/*
 * Holds the clock-side and cloud connections, one scratch statement on each, and the settings that
 * drive them. DataModuleCreate loads the params file, opens the clock database with quiet logging
 * and connects to the cloud, reporting failure without stopping. The clock connection text is
 * rebuilt from the given fields on every open or test. The device type picks the profile whose
 * reading statement, field map and preparation statements are used.
 */
#include "UDM.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "ConnectionText.h"
#include "Des.h"
#include "DeviceProfiles.h"
#include "Errors.h"
#include "IniFile.h"
#include "Log.h"
#include "MessageBoxes.h"
#include "UMsgConst.h"

#include <QFileInfo>

namespace {

const QString SrcDbSection = QStringLiteral("SrcDB");
const QString SourceOpenFailed = QStringLiteral("连接数据库失败:文件名:");
const QString CloudConnectFailed = QStringLiteral("连接数据库失败,请查看网络是否连接！");

} // namespace

TDM::TDM(QObject *parent)
    : QObject(parent)
    , qryTmp(conSrcDB)
    , ZQryTmp(ZConDstDB)
{
    setObjectName(QStringLiteral("DM"));
    Service = ServiceSettings::load();
    CloudHost = Service.cloudHost;
    // The port is kept as text; ConfigureCloudConnection parses and checks it.
    CloudPort = QString::number(Service.cloudPort);
    CloudDatabase = Service.cloudDatabase;
    CloudUser = Service.cloudUser;
    CloudPassword = Service.cloudPassword;
}

TDM::~TDM() = default;

void TDM::DataModuleCreate()
{
    LoadParams();

    openSource(true);

    // A failed cloud connect only shows a notice and logs; the cloud connection connects again on
    // its next use.
    try {
        ConfigureCloudConnection();
        ZConDstDB.connect();
    } catch (const QuarvelError &) {
        ShowInfo(UMsgConst::NetworkFailed);
        WriteLogQuietly(CloudConnectFailed);
    }
}

bool TDM::LoadParams()
{
    ParamsFile = AppPaths::paramsFile();
    // Without the file the fields keep their earlier values and ApplyDeviceProfile is not run.
    if (!QFileInfo(ParamsFile).isFile()) {
        ShowSystemNotice(UMsgConst::MissingParamsOnStart);
        return false;
    }

    const IniFile ini(ParamsFile);
    PointId = ini.ReadString(SrcDbSection, QStringLiteral("PointId"), QString());
    // The default "access" is not the byte-exact ZK text, so a file with no Type gets the Kemi
    // profile.
    DeviceType = ini.ReadString(SrcDbSection, QStringLiteral("Type"), QStringLiteral("access"));
    Host = ini.ReadString(SrcDbSection, QStringLiteral("Host"), QString());
    UserName = ini.ReadString(SrcDbSection, QStringLiteral("UserName"), QString());
    DBFile = ini.ReadString(SrcDbSection, QStringLiteral("DBFile"), QString());
    const QString enciphered = ini.ReadString(SrcDbSection, QStringLiteral("Password"), QString());
    // The stored password is DES-enciphered hex; the deciphered bytes are read as GBK text.
    Password = CodePage::fromGbk(DesDecryptHex(enciphered, cipherKey()));

    // Reset on every load, whatever the file holds.
    UserNoField = QStringLiteral("user_no");
    ApplyDeviceProfile();
    return true;
}

void TDM::openSource(bool quietLog)
{
    try {
        // Closed first so the connection is reopened with the text built from the current fields.
        conSrcDB.close();
        conSrcDB.setConnectionText(sourceConnectionText(Host, DBFile, UserName, Password));
        conSrcDB.open();
    } catch (const QuarvelError &) {
        // The file or database name only: the connection text holds the
        // password.
        const QString line = SourceOpenFailed + DBFile;
        if (quietLog)
            WriteLogQuietly(line);
        else
            WriteLog(line);
    }
}

void TDM::OpenSourceConnection()
{
    openSource(false);
}

bool TDM::TestSourceConnection(const QString &host, const QString &dbFile, const QString &user,
                               const QString &password)
{
    // The test runs on the live connection: on success it stays open with the tested values, not
    // the saved ones.
    conSrcDB.close();
    try {
        conSrcDB.setConnectionText(sourceConnectionText(host, dbFile, user, password));
        conSrcDB.open();
        return true;
    } catch (const QuarvelError &) {
        WriteLog(SourceOpenFailed + dbFile);
        return false;
    }
}

void TDM::ApplyDeviceProfile()
{
    const DeviceProfiles::Profile &profile = DeviceProfiles::forDeviceType(DeviceType);
    SourceSql = profile.sourceSql;
    FieldMap = profile.fieldMap;
}

void TDM::PrepareSourceTable()
{
    const DeviceProfiles::Profile &profile = DeviceProfiles::forDeviceType(DeviceType);
    try {
        // Each statement runs in turn on the scratch statement; the first failure ends the loop.
        for (const QString &statement : profile.prepareStatements) {
            qryTmp.close();
            qryTmp.setSql(statement);
            qryTmp.execSql();
        }
    } catch (const QuarvelError &) {
        // A table prepared before already has SCBJ, so its first statement
        // fails and nothing after it runs: the flags are never reset twice.
        ShowInfo(UMsgConst::PrepareDoneBefore);
        return;
    }
    ShowInfo(UMsgConst::PrepareOk);
}

void TDM::ConfigureCloudConnection()
{
    ZQryTmp.close();
    // The query is closed before the disconnect, and configure is only taken while disconnected.
    ZConDstDB.disconnect();
    CloudConfig config;
    config.host = CloudHost;
    bool ok = false;
    const int port = CloudPort.trimmed().toInt(&ok);
    // For example " 3307 " gives 3307, while "abc", "0" or "70000" fall back to 3306.
    config.port = ok && port > 0 && port < 65536 ? port : 3306;
    config.database = CloudDatabase;
    config.user = CloudUser;
    config.password = CloudPassword;
    config.timeoutSeconds = Service.cloudTimeoutSeconds;
    ZConDstDB.configure(config);
}

bool TDM::isZk() const
{
    return DeviceProfiles::isZkType(DeviceType);
}

QByteArray TDM::cipherKey() const
{
    // The key is used as GBK bytes, matching how the password is deciphered in LoadParams.
    return CodePage::toGbk(Service.cipherKey);
}

QString TDM::sourceConnectionText(const QString &host, const QString &dbFile, const QString &user,
                                  const QString &password) const
{
    if (isZk()) {
        // The Access kind knows no server or account: only the file and its
        // database password.
        return ConnectionText::fromTemplate(Service.zkOdbcTemplate, {
                                                                        {QStringLiteral("FILE"), dbFile},
                                                                        {QStringLiteral("PASSWORD"), password},
                                                                    });
    }
    // For the SQL Server kind the DBFile field holds the database name, so it fills the DATABASE
    // placeholder.
    return ConnectionText::fromTemplate(Service.kemiOdbcTemplate, {
                                                                      {QStringLiteral("SERVER"), host},
                                                                      {QStringLiteral("DATABASE"), dbFile},
                                                                      {QStringLiteral("USER"), user},
                                                                      {QStringLiteral("PASSWORD"), password},
                                                                  });
}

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
const QString SourceDriverSaid = QStringLiteral("数据库驱动报告:");

// The driver's reason, led by what it means for the clerk where that is
// known. ODBC's IM002 is a driver that is not installed (or not in this
// program's bitness); unixODBC says "Can't open lib" for a driver it does
// not know.
QString explainSourceError(const QString &reason, bool zk)
{
    const bool noDriver = reason.contains(QLatin1String("IM002"))
        || reason.contains(QLatin1String("Data source name not found"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("driver not found"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("Can't open lib"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("not available"), Qt::CaseInsensitive);
    if (!noDriver)
        return reason;
    const QString hint = zk ? QStringLiteral("找不到Access的ODBC驱动程序，请安装64位的Microsoft Access Database Engine"
                                             "（与本程序的位数相同）")
                            : QStringLiteral("找不到SQL Server的ODBC驱动程序，请检查连接模板中的驱动名称");
    return hint + QStringLiteral("。") + reason;
}

} // namespace

TDM::TDM(QObject *parent)
    : QObject(parent)
    , qryTmp(conSrcDB)
    , ZQryTmp(ZConDstDB)
{
    setObjectName(QStringLiteral("DM"));
    Service = ServiceSettings::load();
    CloudHost = Service.cloudHost;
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
    if (!QFileInfo(ParamsFile).isFile()) {
        ShowSystemNotice(UMsgConst::MissingParamsOnStart);
        return false;
    }

    const IniFile ini(ParamsFile);
    PointId = ini.ReadString(SrcDbSection, QStringLiteral("PointId"), QString());
    DeviceType = ini.ReadString(SrcDbSection, QStringLiteral("Type"), QStringLiteral("access"));
    Host = ini.ReadString(SrcDbSection, QStringLiteral("Host"), QString());
    UserName = ini.ReadString(SrcDbSection, QStringLiteral("UserName"), QString());
    DBFile = ini.ReadString(SrcDbSection, QStringLiteral("DBFile"), QString());
    const QString enciphered = ini.ReadString(SrcDbSection, QStringLiteral("Password"), QString());
    Password = CodePage::fromGbk(DesDecryptHex(enciphered, cipherKey()));

    UserNoField = QStringLiteral("user_no");
    ApplyDeviceProfile();
    return true;
}

void TDM::openSource(bool quietLog)
{
    m_sourceError.clear();
    try {
        conSrcDB.close();
        conSrcDB.setConnectionText(sourceConnectionText(Host, DBFile, UserName, Password));
        conSrcDB.open();
    } catch (const QuarvelError &error) {
        logSourceFailure(DBFile, error.message(), quietLog);
    }
}

void TDM::logSourceFailure(const QString &dbFile, const QString &reason, bool quietLog)
{
    // The file or database name only: the connection text holds the
    // password, and the driver's message has had it taken out already.
    m_sourceError = explainSourceError(reason, isZk());
    const QStringList lines = {SourceOpenFailed + dbFile, SourceDriverSaid + m_sourceError};
    for (const QString &line : lines) {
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
    conSrcDB.close();
    m_sourceError.clear();
    try {
        conSrcDB.setConnectionText(sourceConnectionText(host, dbFile, user, password));
        conSrcDB.open();
        return true;
    } catch (const QuarvelError &error) {
        logSourceFailure(dbFile, error.message(), false);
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
    ZConDstDB.disconnect();
    CloudConfig config;
    config.host = CloudHost;
    bool ok = false;
    const int port = CloudPort.trimmed().toInt(&ok);
    config.port = ok && port > 0 && port < 65536 ? port : 3306;
    config.database = CloudDatabase;
    config.user = CloudUser;
    config.password = CloudPassword;
    ZConDstDB.configure(config);
}

bool TDM::isZk() const
{
    return DeviceProfiles::isZkType(DeviceType);
}

QByteArray TDM::cipherKey() const
{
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
    // No user name: Windows authentication, the account the program runs as.
    const QString &kemiTemplate =
        user.trimmed().isEmpty() ? Service.kemiTrustedOdbcTemplate : Service.kemiOdbcTemplate;
    return ConnectionText::fromTemplate(kemiTemplate, {
                                                                      {QStringLiteral("SERVER"), host},
                                                                      {QStringLiteral("DATABASE"), dbFile},
                                                                      {QStringLiteral("USER"), user},
                                                                      {QStringLiteral("PASSWORD"), password},
                                                                  });
}

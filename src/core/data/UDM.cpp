#include "core/data/UDM.h"

#include "core/data/CloudTables.h"
#include "core/data/ConnectionText.h"
#include "core/data/DeviceProfiles.h"
#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/AppPaths.h"
#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"
#include "core/settings/Log.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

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
    return (zk ? UMsgConst::ZkNoDriverHint : UMsgConst::KemiNoDriverHint).arg(reason);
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
    CloudPort = Service.cloudPort > 0 ? QString::number(Service.cloudPort) : Service.cloudPortText;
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
    } catch (const DatabaseError &error) {
        // A refused account or an unusable setting is no network failure:
        // the clerk is told which it is.
        if (error.kind() == DatabaseError::Kind::Account || error.kind() == DatabaseError::Kind::Setting) {
            ShowError(error.clerkText());
            WriteLogQuietly(UMsgConst::CloudConnectFailedDetailLog.arg(error.message()));
        } else {
            ShowInfo(UMsgConst::NetworkFailed);
            WriteLogQuietly(UMsgConst::CloudConnectFailedLog);
        }
    } catch (const QuarvelError &) {
        ShowInfo(UMsgConst::NetworkFailed);
        WriteLogQuietly(UMsgConst::CloudConnectFailedLog);
    }
}

bool TDM::LoadParams()
{
    ParamsFile = AppPaths::paramsFile();
    if (!QFileInfo(ParamsFile).isFile()) {
        ShowSystemNotice(UMsgConst::MissingParamsOnStart);
        return false;
    }

    const ParamsIni::Clock clock = params().readClock();
    PointId = clock.pointId;
    DeviceType = clock.type;
    Host = clock.host;
    UserName = clock.userName;
    DBFile = clock.dbFile;
    Password = clock.password;

    UserNoField = QStringLiteral("user_no");
    ApplyDeviceProfile();
    return true;
}

void TDM::openSource(bool quietLog)
{
    m_sourceError.clear();
    try {
        conSrcDB.close();
        setSourceConnection(Host, DBFile, UserName, Password);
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
    const QStringList lines = {UMsgConst::SourceOpenFailedLog.arg(dbFile),
                               UMsgConst::SourceDriverSaidLog.arg(m_sourceError)};
    for (const QString &line : lines) {
        if (quietLog)
            WriteLogQuietly(line);
        else
            WriteLog(line);
    }
}

void TDM::setSourceConnection(const QString &host, const QString &dbFile, const QString &user,
                              const QString &password)
{
    conSrcDB.setTarget(sourceTarget(host, dbFile, user, password));
}

SourceConnection::Target TDM::sourceTarget(const QString &host, const QString &dbFile, const QString &user,
                                           const QString &password) const
{
    SourceConnection::Target target;
    target.text = sourceConnectionText(host, dbFile, user, password);
    if (isZk()) {
        target.requiredFile = dbFile;
        target.fileRequired = true;
    }
    return target;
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
        setSourceConnection(host, dbFile, user, password);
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

DeviceProfiles::FieldMapValues TDM::columns() const
{
    return DeviceProfiles::parseFieldMap(FieldMap);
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
    } catch (const QuarvelError &error) {
        // A table prepared before already has SCBJ, so its first statement
        // fails and nothing after it runs: the flags are never reset twice.
        if (punchTableHasFlag(profile.punchTable)) {
            ShowInfo(UMsgConst::PrepareDoneBefore);
            return;
        }
        // Anything else (the clock's database not reached, the table not
        // there, no right to change it) is said as it is.
        WriteLogQuietly(UMsgConst::PrepareFailedLog.arg(error.message()));
        ShowError(UMsgConst::PrepareFailed.arg(error.clerkText()));
        return;
    }
    ShowInfo(UMsgConst::PrepareOk);
}

bool TDM::punchTableHasFlag(const QString &table)
{
    try {
        SourceStatement probe(conSrcDB);
        probe.setSql(QStringLiteral("select SCBJ from ") + table + QStringLiteral(" where 1=0"));
        probe.open();
        return true;
    } catch (const QuarvelError &) {
        return false;
    }
}

bool TDM::IsTenantPunchPoint()
{
    // Only a plain decimal id names a row: MySQL would read "12abc" or " 12"
    // as 12.
    static const QRegularExpression plainId(QStringLiteral("^[1-9][0-9]{0,17}$"));
    if (!plainId.match(PointId).hasMatch() || !plainId.match(TenantId).hasMatch())
        return false;
    CloudQuery query(ZConDstDB);
    query.setSql(CloudTables::TenantPunchPointSql);
    query.addBindValue(PointId.toLongLong());
    query.addBindValue(TenantId.toLongLong());
    query.open();
    return !query.eof();
}

void TDM::ConfigureCloudConnection()
{
    ZQryTmp.close();
    ZConDstDB.disconnect();
    CloudConfig config;
    config.host = CloudHost;
    bool ok = false;
    const int port = CloudPort.trimmed().toInt(&ok);
    // An unusable port is refused by the connect, naming the setting.
    config.port = ok && port > 0 && port < 65536 ? port : 0;
    config.portText = CloudPort.trimmed();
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

ParamsIni TDM::params() const
{
    return ParamsIni(ParamsFile.isEmpty() ? AppPaths::paramsFile() : ParamsFile, cipherKey());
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

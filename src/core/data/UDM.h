#pragma once

#include "core/data/CloudDb.h"
#include "core/data/DeviceProfiles.h"
#include "core/data/SourceDb.h"
#include "core/settings/ParamsIni.h"
#include "core/settings/ServiceSettings.h"

#include <QObject>
#include <QString>

// The data module: owns both database connections and the run-time settings.
// One instance (DM) lives from start-up to the end of the program; windows
// take it by reference and read and write its public fields directly.
class TDM final : public QObject
{
    Q_OBJECT

public:
    // Builds the components unconnected and reads the service settings; no
    // connection is attempted before DataModuleCreate().
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // Settings fields (text, empty at construction).
    QString PointId;
    QString ParamsFile;
    QString TenantId;
    QString DeviceType;
    QString UserName;
    QString Host;
    QString DBFile;
    QString Password; // always plain
    QString FieldMap;
    QString SourceSql;
    QString UserNoField;

    // Cloud configuration values, from the service settings.
    QString CloudHost;
    QString CloudPort;
    QString CloudDatabase;
    QString CloudUser;
    QString CloudPassword;

    // Cipher key and ODBC templates, from the service settings.
    ServiceSettings Service;

    SourceConnection conSrcDB;
    SourceStatement qryTmp;
    CloudConnection ZConDstDB;
    CloudQuery ZQryTmp;

    // Load Params.ini, open the source connection, connect the cloud. Reports
    // its own failures (box and log line); never raises.
    void DataModuleCreate();
    // False (after the system notice box) when Params.ini is missing.
    bool LoadParams();
    // Rebuilds conSrcDB's text from the fields and opens it; a failure is
    // logged ("连接数据库失败:文件名:" + DBFile, then the driver's reason)
    // and swallowed.
    void OpenSourceConnection();
    // Opens conSrcDB with the given values under the current DeviceType's
    // profile; true on success. Changes no settings field.
    bool TestSourceConnection(const QString &host, const QString &dbFile, const QString &user,
                              const QString &password);
    // SourceSql and FieldMap from DeviceType.
    void ApplyDeviceProfile();
    // The punch table and the columns a run reads, as FieldMap names them
    // now.
    DeviceProfiles::FieldMapValues columns() const;
    // Runs the current profile's preparation statements on qryTmp and shows
    // the outcome box: "初始化成功..." when all ran; "初始化已经成功！" when one
    // failed and the punch table has SCBJ (prepared before); otherwise an
    // error box naming the cause, and a log line.
    void PrepareSourceTable();
    // Whether PointId is one of the signed-in tenant's (TenantId) punch
    // points of the type "指纹打卡": one cloud statement, values bound. A
    // PointId that is not a plain decimal id is not. Raises DatabaseError
    // when the cloud cannot be asked.
    bool IsTenantPunchPoint();
    // Applies CloudHost..CloudPassword to ZConDstDB (disconnecting it first).
    void ConfigureCloudConnection();

    bool isZk() const;
    QByteArray cipherKey() const;
    // Params.ini (ParamsFile, else where the program keeps it) with the
    // clock password's cipher.
    ParamsIni params() const;
    QString sourceConnectionText(const QString &host, const QString &dbFile, const QString &user,
                                 const QString &password) const;
    // The connection text and, for the Access kind, the file that must
    // exist before it is opened.
    SourceConnection::Target sourceTarget(const QString &host, const QString &dbFile, const QString &user,
                                          const QString &password) const;

private:
    // The connection text for conSrcDB and, for the Access kind, the file
    // that must exist before it is opened.
    void setSourceConnection(const QString &host, const QString &dbFile, const QString &user,
                             const QString &password);
    // Whether the punch table has the sync flag column (prepared before).
    bool punchTableHasFlag(const QString &table);
    // OpenSourceConnection's steps; quietLog: a log line that cannot be
    // written is dropped instead of raised (start-up goes on regardless).
    void openSource(bool quietLog);
    // Logs a failed open of the clock database: the file or database name,
    // then the driver's own reason (passwords taken out).
    void logSourceFailure(const QString &dbFile, const QString &reason, bool quietLog);

    QString m_sourceError;

public:
    // Why the last open of the clock database failed, in the clerk's words
    // where the cause is known, then the driver's message; empty after a
    // successful open. Holds no password.
    QString lastSourceError() const { return m_sourceError; }
};

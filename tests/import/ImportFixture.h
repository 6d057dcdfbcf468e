#pragma once

// Shared by the import tests: a cloud with one tenant (and a second one), the
// program's data module pointed at a clock file, and a sink that records what
// a run reports.

#include "core/data/DeviceProfiles.h"
#include "core/data/UDM.h"
#include "core/import/ImportRun.h"
#include "core/messages/UMsgConst.h"
#include "TestSupport.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class RecordingSink final : public ImportSink
{
public:
    QStringList lines;
    int position = -1;
    int maximum = -1;
    std::function<void(const QString &)> onLine;

    void memoLine(const QString &line) override
    {
        lines.append(line);
        if (onLine)
            onLine(line);
    }
    void setProgress(int p, int m) override
    {
        position = p;
        if (m > 0)
            maximum = m;
    }
};

// The cloud's punch rows in insert order, each as the seven written values.
inline QList<QStringList> cloudPunches()
{
    QSqlQuery query(CloudTestDb::admin());
    if (!query.exec(QStringLiteral(
            "SELECT user_id, DATE_FORMAT(work_datetime, '%Y-%m-%d %H:%i:%s'), work_type, point_id, tenant_id, "
            "status, source FROM work_point_data ORDER BY id")))
        qFatal("cloudPunches: %s", qPrintable(query.lastError().text()));
    QList<QStringList> rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < 7; ++i)
            row.append(query.value(i).toString());
        rows.append(row);
    }
    return rows;
}

// Runs a statement as the cloud's admin without preparing it (trigger bodies
// hold ';').
inline void cloudAdminExec(const QString &sql)
{
    QSqlQuery query(CloudTestDb::admin());
    if (!query.exec(sql))
        qFatal("cloudAdminExec: \"%s\": %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

class ImportFixture
{
public:
    // Sign-in is not part of these tests; any digest serves.
    inline static const QString SomeHash = QStringLiteral("e10adc3949ba59abbe56e057f20f883e");

    // Tenant "甲" with users 1001, 1003, 1005 and one punch point; tenant "乙"
    // with user 2002.
    void setUp()
    {
        folder = std::make_unique<ProgramFolder>();
        boxes = std::make_unique<RecordMessages>();
        QVERIFY(clockDir.isValid());
        CloudTestDb::reset();
        tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("A001"));
        otherTenant = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("B001"));
        for (const char *card : {"1001", "1003", "1005"})
            users.insert(QLatin1String(card), CloudTestDb::addUser(tenant, QStringLiteral("1380000") + QLatin1String(card),
                                                                  SomeHash, QLatin1String(card)));
        CloudTestDb::addUser(otherTenant, QStringLiteral("13900002002"), SomeHash, QStringLiteral("2002"));
        point = CloudTestDb::addPoint(tenant, QStringLiteral("前台指纹机"));
    }

    void tearDown()
    {
        dm.reset();
        boxes.reset();
        folder.reset();
        users.clear();
    }

    // The data module as the program has it after sign-in and configuration,
    // on a ZK clock file; the cloud optionally through another port.
    void buildProgram(const QString &clockPath, int cloudPort = 0)
    {
        startDataModule(dm, false, cloudPort);
        dm->DeviceType = UMsgConst::ZkDeviceType;
        dm->DBFile = clockPath;
        dm->ApplyDeviceProfile();
        dm->OpenSourceConnection();
        dm->UserNoField = QStringLiteral("user_no");
        dm->PointId = QString::number(point);
        dm->TenantId = QString::number(tenant);
    }

    MessageRecorder &messages() { return **boxes; }

    QString clockPath(const QString &name = QStringLiteral("att2000.db")) const { return clockDir.filePath(name); }

    // One cloud row as the import writes it for this tenant and point.
    QStringList punch(const QString &card, const QString &when) const
    {
        return {QString::number(users.value(card)), when, QStringLiteral("指纹打卡"), QString::number(point),
                QString::number(tenant), QStringLiteral("有效"), QStringLiteral("指纹打卡")};
    }

    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<RecordMessages> boxes;
    std::unique_ptr<TDM> dm;
    QTemporaryDir clockDir;
    int tenant = 0;
    int otherTenant = 0;
    int point = 0;
    QHash<QString, int> users; // card number -> sys_user.id in tenant 甲
};

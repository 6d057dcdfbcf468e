#pragma once

#include <QString>
#include <QStringList>

// The two kinds of time clock and everything that differs between them.
namespace DeviceProfiles {

struct Profile
{
    QString punchTable;          // checkinout | AtdRecord
    QString sourceSql;           // lists the pending ('1') punch rows
    QString fieldMap;            // tablename=...|fieldid=...|fieldcardno=...|fieldcardtime=...
    QStringList prepareStatements; // add SCBJ, add XHID (and reset flags for ZK)
};

const Profile &zk();
const Profile &kemi();

// Byte-exact test against "中控指纹机"; every other text is the Kemi kind.
bool isZkType(const QString &deviceType);
const Profile &forDeviceType(const QString &deviceType);

struct FieldMapValues
{
    QString tableName;
    QString fieldId;
    QString fieldCardNo;
    QString fieldCardTime;
};

// Looks the four names up in any order; a missing name gives an empty value.
FieldMapValues parseFieldMap(const QString &fieldMap);

// The profile's own reading statement (SourceSql) widened from the pending
// rows to every row not uploaded yet (flag '0' or '1'): the same tables, join
// and columns, for a dry run that marks nothing. Empty when the statement
// does not hold exactly one "scbj='1'" condition to widen.
QString newAndPendingSql(const QString &sourceSql);

} // namespace DeviceProfiles

#pragma once

#include <QString>
#include <QStringList>

// The two kinds of time clock and everything that differs between them.
namespace DeviceProfiles {

// The punch table and the three columns a run reads of each row.
struct FieldMapValues
{
    QString tableName;
    QString fieldId;
    QString fieldCardNo;
    QString fieldCardTime;
};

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

// Looks the four names up in any order; a missing name gives an empty value.
FieldMapValues parseFieldMap(const QString &fieldMap);

// The statements of a run on the punch table (plain names, checked by the
// caller): every new row ('0') becomes pending ('1'); one row, selected by
// its id ('?'), becomes uploaded ('2').
QString markPendingSql(const QString &table);
QString markUploadedSql(const QString &table, const QString &idField);
// How many rows are new ('0') and pending ('1'): yields flag, punches.
QString flagCountsSql(const QString &table);

// The profile's own reading statement (SourceSql) widened from the pending
// rows to every row not uploaded yet (flag '0' or '1'): the same tables, join
// and columns, for a dry run that marks nothing. Empty when the statement
// does not hold exactly one "scbj='1'" condition to widen.
QString newAndPendingSql(const QString &sourceSql);

} // namespace DeviceProfiles

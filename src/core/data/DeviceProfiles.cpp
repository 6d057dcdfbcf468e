/*
 * Holds the two fixed clock profiles and builds the statements a run issues on a punch table
 * through its SCBJ flag column: '0' marks a new row, '1' a pending one and '2' an uploaded one.
 * forDeviceType hands out one of the profiles, parseFieldMap gives the names rows are read by, and
 * newAndPendingSql widens a reading statement for a dry run.
 */
#include "core/data/DeviceProfiles.h"

#include "core/messages/UMsgConst.h"

#include <QRegularExpression>

namespace DeviceProfiles {

const Profile &zk()
{
    // Built once, on the first call, and the reference stays valid for the whole program. The last
    // preparation statement sets every row's flag to '0', so rows already in the table count as
    // new.
    static const Profile profile{
        QStringLiteral("checkinout"),
        QStringLiteral("SELECT a.*,b.* from checkinout a left join userinfo b on a.userid=b.userid "
                       "where a.scbj='1' order by a.userid"),
        QStringLiteral("tablename=checkinout|fieldid=XHID|fieldcardno=badgenumber|fieldcardtime=checktime"),
        {
            QStringLiteral("alter table checkinout add SCBJ char(1) default '0' "),
            QStringLiteral("alter table checkinout add XHID int IDENTITY(1,1) "),
            QStringLiteral("update checkinout set scbj='0' "),
        },
    };
    return profile;
}

const Profile &kemi()
{
    // The date and time texts are joined and converted with style 120 into RecDateTime, the column
    // the field map names as fieldcardtime. There is no flag reset here.
    static const Profile profile{
        QStringLiteral("AtdRecord"),
        QStringLiteral("SELECT a.*,Convert(Varchar(20), Cast(a.RecDate+' '+a.RecTime as datetime),120) RecDateTime,"
                       "b.* from AtdRecord a left join HrEmployee b on a.EmplID=b.EmplID where a.scbj='1' "
                       "order by a.EmplID"),
        QStringLiteral("tablename=AtdRecord|fieldid=SerialId|fieldcardno=CardID|fieldcardtime=RecDateTime"),
        {
            QStringLiteral("alter table AtdRecord add SCBJ char(1) default '0' "),
            QStringLiteral("alter table AtdRecord add XHID int IDENTITY(1,1) "),
        },
    };
    return profile;
}

bool isZkType(const QString &deviceType)
{
    return deviceType == UMsgConst::ZkDeviceType;
}

const Profile &forDeviceType(const QString &deviceType)
{
    // Any text that is not an exact match, an empty one included, gets kemi().
    return isZkType(deviceType) ? zk() : kemi();
}

FieldMapValues parseFieldMap(const QString &fieldMap)
{
    FieldMapValues values;
    bool seenTable = false, seenId = false, seenCardNo = false, seenCardTime = false;
    // Empty parts and parts without '=' are skipped. Names match case-sensitively, and a value
    // keeps everything after the first '=', so "fieldid=a=b" gives "a=b".
    const QStringList pairs = fieldMap.split(QLatin1Char('|'));
    for (const QString &pair : pairs) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = pair.left(eq);
        const QString value = pair.mid(eq + 1);
        // The first pair of a name counts, as a name lookup finds it first.
        if (name == QLatin1String("tablename") && !seenTable) {
            values.tableName = value;
            seenTable = true;
        } else if (name == QLatin1String("fieldid") && !seenId) {
            values.fieldId = value;
            seenId = true;
        } else if (name == QLatin1String("fieldcardno") && !seenCardNo) {
            values.fieldCardNo = value;
            seenCardNo = true;
        } else if (name == QLatin1String("fieldcardtime") && !seenCardTime) {
            values.fieldCardTime = value;
            seenCardTime = true;
        }
    }
    return values;
}

QString markPendingSql(const QString &table)
{
    // The reading statement selects only flag '1', so this must run before it. Rows that arrive
    // later stay '0' until the next run.
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" set SCBJ='1' WHERE SCBJ='0' ");
}

QString markUploadedSql(const QString &table, const QString &idField)
{
    return QStringLiteral("update ") + table + QStringLiteral(" set SCBJ='2' where ") + idField
           + QStringLiteral("=?");
}

QString flagCountsSql(const QString &table)
{
    // Only flags that have rows appear, so a flag with none yields no row rather than a zero
    // count.
    return QStringLiteral("SELECT SCBJ AS flag, count(*) AS punches FROM ") + table
           + QStringLiteral(" WHERE SCBJ IN ('0','1') GROUP BY SCBJ");
}

QString newAndPendingSql(const QString &sourceSql)
{
    // Finds scbj case-insensitively, with an optional table qualifier and blanks allowed around
    // '='. For zk()'s statement the match is "a.scbj='1'", captured(1) is "a.scbj", and the result
    // holds "a.scbj in ('0','1')". No match, or a second one, gives an empty text.
    static const QRegularExpression pending(QStringLiteral("\\b((?:[A-Za-z_][A-Za-z0-9_]*\\.)?scbj)\\s*=\\s*'1'"),
                                            QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = pending.globalMatch(sourceSql);
    if (!it.hasNext())
        return QString();
    const QRegularExpressionMatch match = it.next();
    if (it.hasNext())
        return QString();
    QString sql = sourceSql;
    sql.replace(match.capturedStart(), match.capturedLength(), match.captured(1) + QStringLiteral(" in ('0','1')"));
    return sql;
}

} // namespace DeviceProfiles

/*
 * Keeps each device kind's statement set in a function-local static. It is built on first use and
 * returned by reference for the life of the process. forDeviceType picks the ZK set for a ZK type
 * and the kemi set otherwise.
 */
#include "core/data/ClockReads.h"

#include "core/data/DeviceProfiles.h"

namespace ClockReads {

const Statements &zk()
{
    static const Statements statements{
        QStringLiteral("Name"),
        QStringLiteral("SELECT a.*,b.* from checkinout a left join userinfo b on a.userid=b.userid "
                       "where a.scbj='0' or a.scbj='1' order by a.userid"),
        QStringLiteral("SELECT a.*,b.* from checkinout a left join userinfo b on a.userid=b.userid "
                       "where a.checktime > ? and a.checktime <= ? order by a.checktime"),
        QStringLiteral("UPDATE checkinout set SCBJ='1' WHERE XHID=? and SCBJ='2'"),
    };
    return statements;
}

const Statements &kemi()
{
    // The kemi table keeps the date and the time in separate text columns. They are joined, cast
    // to datetime, and given out as RecDateTime in style 120 (yyyy-mm-dd hh:mi:ss).
    static const Statements statements{
        QStringLiteral("EmplName"),
        QStringLiteral("SELECT a.*,Convert(Varchar(20), Cast(a.RecDate+' '+a.RecTime as datetime),120) RecDateTime,"
                       "b.* from AtdRecord a left join HrEmployee b on a.EmplID=b.EmplID "
                       "where a.scbj='0' or a.scbj='1' order by a.EmplID"),
        QStringLiteral("SELECT a.*,Convert(Varchar(20), Cast(a.RecDate+' '+a.RecTime as datetime),120) RecDateTime,"
                       "b.* from AtdRecord a left join HrEmployee b on a.EmplID=b.EmplID "
                       "where Cast(a.RecDate+' '+a.RecTime as datetime) > ? "
                       "and Cast(a.RecDate+' '+a.RecTime as datetime) <= ? "
                       "order by Cast(a.RecDate+' '+a.RecTime as datetime)"),
        QStringLiteral("UPDATE AtdRecord set SCBJ='1' WHERE SerialId=? and SCBJ='2'"),
    };
    return statements;
}

const Statements &forDeviceType(const QString &deviceType)
{
    // Any type that isZkType rejects, an empty one included, gets the kemi statements.
    return DeviceProfiles::isZkType(deviceType) ? zk() : kemi();
}

} // namespace ClockReads

/*
 * Pins the two device profiles word for word and tests the helpers built around them. These
 * helpers choose a profile from the device-type text, parse the '|'-separated field map, build the
 * user lookup statement from a column name, and widen a source select so it reads both new and
 * pending rows. Each data-driven slot pairs an input with its exact expected output.
 */
#include "core/data/CloudTables.h"
#include "core/data/DeviceProfiles.h"

#include <QtTest>

using DeviceProfiles::FieldMapValues;

class TestDeviceProfiles : public QObject
{
    Q_OBJECT

private slots:
    void zkProfileWordForWord();
    void kemiProfileWordForWord();
    void profileChoice_data();
    void profileChoice();
    void fieldMap_data();
    void fieldMap();
    void userLookupTakesOnlyPlainColumnNames_data();
    void userLookupTakesOnlyPlainColumnNames();
    void dryRunReadsThroughTheProfilesStatement_data();
    void dryRunReadsThroughTheProfilesStatement();
};

void TestDeviceProfiles::zkProfileWordForWord()
{
    // The source select keeps only rows with scbj='1'. The field map uses the same name=value form
    // that parseFieldMap reads in fieldMap below.
    const DeviceProfiles::Profile &zk = DeviceProfiles::zk();
    QCOMPARE(zk.punchTable, QStringLiteral("checkinout"));
    QCOMPARE(zk.sourceSql, QStringLiteral("SELECT a.*,b.* from checkinout a left join userinfo b on a.userid=b.userid "
                                          "where a.scbj='1' order by a.userid"));
    QCOMPARE(zk.fieldMap,
             QStringLiteral("tablename=checkinout|fieldid=XHID|fieldcardno=badgenumber|fieldcardtime=checktime"));
    // The trailing blank belongs to each statement.
    QCOMPARE(zk.prepareStatements, (QStringList{
                                       QStringLiteral("alter table checkinout add SCBJ char(1) default '0' "),
                                       QStringLiteral("alter table checkinout add XHID int IDENTITY(1,1) "),
                                       QStringLiteral("update checkinout set scbj='0' "),
                                   }));
}

void TestDeviceProfiles::kemiProfileWordForWord()
{
    const DeviceProfiles::Profile &kemi = DeviceProfiles::kemi();
    QCOMPARE(kemi.punchTable, QStringLiteral("AtdRecord"));
    // kemi's select builds RecDateTime from the separate RecDate and RecTime columns with Convert
    // style 120, and its field map names that computed column as the card time.
    QCOMPARE(kemi.sourceSql,
             QStringLiteral("SELECT a.*,Convert(Varchar(20), Cast(a.RecDate+' '+a.RecTime as datetime),120) "
                            "RecDateTime,b.* from AtdRecord a left join HrEmployee b on a.EmplID=b.EmplID "
                            "where a.scbj='1' order by a.EmplID"));
    QCOMPARE(kemi.fieldMap,
             QStringLiteral("tablename=AtdRecord|fieldid=SerialId|fieldcardno=CardID|fieldcardtime=RecDateTime"));
    QCOMPARE(kemi.prepareStatements, (QStringList{
                                         QStringLiteral("alter table AtdRecord add SCBJ char(1) default '0' "),
                                         QStringLiteral("alter table AtdRecord add XHID int IDENTITY(1,1) "),
                                     }));
}

void TestDeviceProfiles::profileChoice_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<bool>("zk");

    // Only the exact zk text picks zk. Blanks around it, a prefix of it, an empty text and the
    // settings default all fall back to kemi.
    QTest::newRow("zk text") << QStringLiteral("中控指纹机") << true;
    QTest::newRow("kemi text") << QStringLiteral("科密指纹机") << false;
    QTest::newRow("settings default") << QStringLiteral("access") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("zk with leading blank") << QStringLiteral(" 中控指纹机") << false;
    QTest::newRow("zk with trailing blank") << QStringLiteral("中控指纹机 ") << false;
    QTest::newRow("part of zk text") << QStringLiteral("中控") << false;
}

void TestDeviceProfiles::profileChoice()
{
    QFETCH(QString, deviceType);
    QFETCH(bool, zk);
    QCOMPARE(DeviceProfiles::isZkType(deviceType), zk);
    // Compares addresses, so forDeviceType must hand back the very objects zk() and kemi() return.
    QCOMPARE(&DeviceProfiles::forDeviceType(deviceType), zk ? &DeviceProfiles::zk() : &DeviceProfiles::kemi());
}

void TestDeviceProfiles::fieldMap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // table, id, card number, card time

    QTest::newRow("zk profile") << DeviceProfiles::zk().fieldMap
                                << QStringList{"checkinout", "XHID", "badgenumber", "checktime"};
    QTest::newRow("kemi profile") << DeviceProfiles::kemi().fieldMap
                                  << QStringList{"AtdRecord", "SerialId", "CardID", "RecDateTime"};
    // The order of the pairs does not matter.
    QTest::newRow("other order") << QStringLiteral("fieldcardtime=checktime|fieldcardno=badgenumber|tablename=checkinout|fieldid=XHID")
                                 << QStringList{"checkinout", "XHID", "badgenumber", "checktime"};
    // A name that is absent comes back as an empty string.
    QTest::newRow("names missing") << QStringLiteral("fieldid=XHID|fieldcardtime=checktime")
                                   << QStringList{"", "XHID", "", "checktime"};
    QTest::newRow("empty text") << QString() << QStringList{"", "", "", ""};
    // Pieces without '=' and unknown names are skipped. Names match case-sensitively, so
    // "TABLENAME=u" is ignored and tableName is "t".
    QTest::newRow("unknown names and pairs without '='")
        << QStringLiteral("color=red|junk|tablename=t|TABLENAME=u") << QStringList{"t", "", "", ""};
    // With a repeated name the first value wins and later ones are ignored.
    QTest::newRow("first of a repeated name counts") << QStringLiteral("fieldid=A|fieldid=B")
                                                     << QStringList{"", "A", "", ""};
}

void TestDeviceProfiles::fieldMap()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const FieldMapValues values = DeviceProfiles::parseFieldMap(text);
    QCOMPARE((QStringList{values.tableName, values.fieldId, values.fieldCardNo, values.fieldCardTime}), expected);
}

void TestDeviceProfiles::userLookupTakesOnlyPlainColumnNames_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("used");

    // Per these rows, a name made of ASCII letters, digits and underscores goes into the statement
    // as given. An empty name, a blank, '=', backquotes, ';' or non-ASCII letters all fall back to
    // user_no.
    QTest::newRow("usual") << QStringLiteral("user_no") << QStringLiteral("user_no");
    QTest::newRow("other plain column") << QStringLiteral("Card_No2") << QStringLiteral("Card_No2");
    QTest::newRow("empty") << QString() << QStringLiteral("user_no");
    QTest::newRow("injection") << QStringLiteral("1=1 or user_no") << QStringLiteral("user_no");
    QTest::newRow("quoted") << QStringLiteral("`id`") << QStringLiteral("user_no");
    QTest::newRow("statement end") << QStringLiteral("user_no;drop table sys_user") << QStringLiteral("user_no");
    QTest::newRow("non-ascii") << QStringLiteral("工号") << QStringLiteral("user_no");
}

void TestDeviceProfiles::userLookupTakesOnlyPlainColumnNames()
{
    QFETCH(QString, column);
    QFETCH(QString, used);
    // A column name cannot be a bound parameter in SQL, so it is pasted into the text; the two
    // values go through the '?' binds instead.
    QCOMPARE(CloudTables::userLookupSql(column),
             QStringLiteral("select min(id) from sys_user where %1=? and tenant_id=?").arg(used));
}

void TestDeviceProfiles::dryRunReadsThroughTheProfilesStatement_data()
{
    QTest::addColumn<QString>("sourceSql");
    QTest::addColumn<QString>("widened"); // empty: cannot be widened

    // The one scbj='1' condition becomes scbj in ('0','1') and the rest of the statement is
    // unchanged, so rows flagged '0' are read as well as those flagged '1'.
    QTest::newRow("zk") << DeviceProfiles::zk().sourceSql
                        << QStringLiteral("SELECT a.*,b.* from checkinout a left join userinfo b on a.userid=b.userid "
                                          "where a.scbj in ('0','1') order by a.userid");
    QTest::newRow("kemi")
        << DeviceProfiles::kemi().sourceSql
        << QStringLiteral("SELECT a.*,Convert(Varchar(20), Cast(a.RecDate+' '+a.RecTime as datetime),120) RecDateTime,"
                          "b.* from AtdRecord a left join HrEmployee b on a.EmplID=b.EmplID where a.scbj in ('0','1') "
                          "order by a.EmplID");
    // Matching ignores case, needs no table alias and allows blanks around '='. The replacement
    // keeps the column as written (SCBJ) and drops those blanks.
    QTest::newRow("upper case, no alias, blanks")
        << QStringLiteral("SELECT * FROM t WHERE SCBJ = '1'") << QStringLiteral("SELECT * FROM t WHERE SCBJ in ('0','1')");
    QTest::newRow("no pending condition") << QStringLiteral("SELECT * FROM t") << QString();
    // Two conditions give an empty result rather than a guess at which one to widen.
    QTest::newRow("two pending conditions")
        << QStringLiteral("SELECT * FROM t a, u b WHERE a.scbj='1' AND b.scbj='1'") << QString();
    // scbj must be a whole name: xscbj does not match, so nothing is widened.
    QTest::newRow("a longer column name is not the flag") << QStringLiteral("SELECT * FROM t WHERE xscbj='1'") << QString();
}

void TestDeviceProfiles::dryRunReadsThroughTheProfilesStatement()
{
    QFETCH(QString, sourceSql);
    QFETCH(QString, widened);
    QCOMPARE(DeviceProfiles::newAndPendingSql(sourceSql), widened);
}

QTEST_GUILESS_MAIN(TestDeviceProfiles)
#include "tst_deviceprofiles.moc"

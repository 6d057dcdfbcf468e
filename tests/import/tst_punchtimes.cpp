// Punch times reach the cloud exactly as the clock shows them, or not at all.

#include "ImportFixture.h"

#include <QtTest>

class PunchTimesTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The PC zone and the clock disagree about the spring night: the clock records a wall time
    // that the PC zone skips, and the test requires that text to reach the cloud unchanged.
    void daylightSavingGapUploadsUnchanged();
    void unreadableTextTimeIsRefused();

private:
    ImportFixture f;
};

void PunchTimesTest::initTestCase()
{
    if (!CloudTestDb::available())
        QFAIL("The private cloud database is not running: start scripts/cloud-db and source its test.env");
}

void PunchTimesTest::init()
{
    f.setUp();
}

void PunchTimesTest::cleanup()
{
    f.tearDown();
}

void PunchTimesTest::daylightSavingGapUploadsUnchanged()
{
    // The PC's zone skips 02:00 to 03:00 that night; the clock does not.
    const DaylightSavingZone zone;
    const QDate gap = DaylightSavingZone::springGap(2026);
    // The zone helper may be unable to give a gap under Wine, so only there an invalid date skips
    // the test; on any other platform an invalid date fails it.
    if (!gap.isValid() && TestPlatform::underWine())
        QSKIP(DaylightSavingZone::WineCannot);
    QVERIFY(gap.isValid());
    // The reading is built from the gap day plus 02:30:00, a local time inside the skipped hour,
    // so any conversion through the PC zone would move it.
    const QString reading = gap.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 02:30:00");

    const QString path = ClockFile::createZk(
        f.clockPath(), {{QStringLiteral("1001"), reading, QStringLiteral("0"), 1},
                        {QStringLiteral("1003"), QStringLiteral("2026-10-25 02:30:00"), QStringLiteral("0"), 2}});
    f.buildProgram(path);
    RecordingSink sink;
    ImportRun run(ImportContext::of(*f.dm), sink);
    run.fields = DeviceProfiles::parseFieldMap(f.dm->FieldMap);
    const ImportSummary summary = run.RunImport();

    // Both rows must upload, the one in the gap and the October one, and the cloud must hold the
    // very texts that were written to the clock.
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", reading),
                                                 f.punch("1003", "2026-10-25 02:30:00")}));
    // The second sink line is the success line of serial 1, and it must end with the reading
    // exactly as written, not a shifted time.
    QCOMPARE(sink.lines.at(1), QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:") + reading);
}

void PunchTimesTest::unreadableTextTimeIsRefused()
{
    // A clock whose punch time is text (as the Kemi statement gives it): a
    // text that is not exactly a date and time fails its row, stays pending
    // and shows as it came.
    const QString path = ClockFile::odbcPath(f.clockPath(QStringLiteral("kemi.db")));
    ClockFile::exec(path, QStringLiteral("CREATE TABLE AtdRecord (SerialId INTEGER PRIMARY KEY, EmplID INTEGER, "
                                         "CardID TEXT, RecDateTime TEXT, SCBJ char(1) DEFAULT '0')"));
    ClockFile::exec(path, QStringLiteral("INSERT INTO AtdRecord (SerialId, EmplID, CardID, RecDateTime) VALUES "
                                         "(1, 1, '1001', '2026-12-10T08:00:02.123456789012345'), "
                                         "(2, 2, '1003', '2026-12-10 08:00:02.123')"));
    f.buildProgram(path);
    f.dm->SourceSql = QStringLiteral("SELECT a.* from AtdRecord a where a.scbj='1' order by a.EmplID");
    RecordingSink sink;
    ImportRun run(ImportContext::of(*f.dm), sink);
    // The field map names only the table, serial, card number and time columns, so the time is
    // read from the TEXT column RecDateTime.
    run.fields = DeviceProfiles::parseFieldMap(
        QStringLiteral("tablename=AtdRecord|fieldid=SerialId|fieldcardno=CardID|fieldcardtime=RecDateTime"));
    const ImportSummary summary = run.RunImport();

    // Only row 1 fails: its text uses a T separator and fifteen fractional digits, while row 2 is
    // a space-separated time with milliseconds.
    QCOMPARE(summary.failed, 1);
    QCOMPARE(sink.lines.at(1),
             QStringLiteral("同步数据时发生错误, 序号:1编号:1001考勤时间:2026-12-10T08:00:02.123456789012345"));
    // The raw text of the refused time must also appear in the folder's log, not a reformatted
    // version of it.
    QVERIFY(f.folder->logTexts().join(QLatin1Char('\n')).contains(QStringLiteral("2026-12-10T08:00:02.123456789012345")));
    // Row 2 uploads with its fraction dropped, 08:00:02.123 becoming 08:00:02, and the failed row
    // adds nothing to the cloud.
    QCOMPARE(cloudPunches(), QList<QStringList>{f.punch("1003", "2026-12-10 08:00:02")});
    // The failed row's SCBJ ends as "1", so it stays pending for the next import.
    QCOMPARE(ClockFile::scalar(path, QStringLiteral("SELECT SCBJ FROM AtdRecord WHERE SerialId=1")).toString(),
             QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(PunchTimesTest)
#include "tst_punchtimes.moc"

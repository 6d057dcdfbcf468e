// What waits for the next import, and the reconciliation of the clock with the
// cloud: against the private MariaDB and SQLite clock files through ODBC.

#include "ImportFixture.h"

#include "core/import/ClockStatus.h"
#include "core/import/Reconcile.h"
#include "core/settings/Errors.h"

#include <QtTest>

namespace {

using ClockFile::punch;

// Rows of the cloud per punch, to find a punch stored twice.
int cloudRowsOf(int userId, const QString &when)
{
    // Counts rows by user and time only, across every point and tenant, so a result above 1 shows
    // the same punch stored twice.
    return CloudTestDb::scalar(QStringLiteral("SELECT count(*) FROM work_point_data WHERE user_id=? AND work_datetime=?"),
                               {userId, when})
        .toInt();
}

} // namespace

class ReconcileTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void waitingPunchesNameTheUnknownCards();
    void waitingPunchesOfAnEmptyClock();
    void findsTheRemovedPunchAndResendRestoresExactlyIt();
    void rangeTakesWholeDaysOnly();
    void cloudRowsOfOtherPointsAndTenantsDoNotCount();
    void uploadedPunchWithoutUserIsNotResent();
    void refusedRanges_data();
    void refusedRanges();

private:
    ImportSummary import();

    ImportFixture f;
};

void ReconcileTest::initTestCase()
{
    if (!CloudTestDb::available())
        QFAIL("The private cloud database is not running: start scripts/cloud-db and source its test.env");
}

void ReconcileTest::init()
{
    f.setUp();
}

void ReconcileTest::cleanup()
{
    f.tearDown();
}

// Runs one full import with a fresh sink and the program's own field map, and returns only its
// summary, so each call repeats what a user's import would do.
ImportSummary ReconcileTest::import()
{
    RecordingSink sink;
    ImportRun run(ImportContext::of(*f.dm), sink);
    run.fields = DeviceProfiles::parseFieldMap(f.dm->FieldMap);
    return run.RunImport();
}

void ReconcileTest::waitingPunchesNameTheUnknownCards()
{
    const QString path = ClockFile::createZk(
        f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "0", 1), punch("9999", "2024-03-02 09:00:00", "1", 7),
                        punch("9999", "2024-03-01 07:30:00", "0", 7), punch("2002", "2024-03-03 10:00:00", "0", 8),
                        punch("1003", "2024-03-01 08:05:00", "2", 2), punch("9999", "2024-02-01 08:00:00", "2", 7)});
    f.buildProgram(path);

    const WaitingPunches waiting = WaitingPunches::read(StatusContext::of(*f.dm));
    // Per the asserted counts, flag "0" counts as fresh (rows 1001, 9999 at 07:30 and 2002, giving
    // 3) and flag "1" as pending (9999 on 2 March); "2" rows are left out.
    QCOMPARE(waiting.fresh, 3);
    QCOMPARE(waiting.pending, 1);
    // 2002 is a user of the other tenant only: unknown here. The uploaded
    // punch of 9999 does not wait and is not counted.
    QCOMPARE(waiting.unknown.size(), 2);
    // The unknown cards are 2002 with 1 waiting punch and 9999 with 2, giving 3, and they come out
    // ordered by card number.
    QCOMPARE(waiting.unknownPunches(), 3);
    const UnknownCard &a = waiting.unknown.at(0);
    QCOMPARE(a.cardNo, QStringLiteral("2002"));
    QCOMPARE(a.name, QStringLiteral("员工8"));
    QCOMPARE(a.punches, 1);
    const UnknownCard &b = waiting.unknown.at(1);
    QCOMPARE(b.cardNo, QStringLiteral("9999"));
    QCOMPARE(b.name, QStringLiteral("员工7"));
    QCOMPARE(b.punches, 2);
    // First and last span only the waiting punches of 9999, from 07:30 on 1 March to 09:00 on 2
    // March; the February punch flagged "2" does not widen them.
    QCOMPARE(b.first, QDateTime(QDate(2024, 3, 1), QTime(7, 30)));
    QCOMPARE(b.last, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    // Reads only.
    QCOMPARE(ClockFile::flags(path), (QStringList{"0", "1", "0", "0", "2", "2"}));
    QCOMPARE(CloudTestDb::punchCount(), 0);
}

void ReconcileTest::waitingPunchesOfAnEmptyClock()
{
    // The only punch is flagged "2", so nothing is fresh or pending and no card is listed as
    // unknown.
    const QString path = ClockFile::createZk(f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "2", 1)});
    f.buildProgram(path);
    const WaitingPunches waiting = WaitingPunches::read(StatusContext::of(*f.dm));
    QCOMPARE(waiting.fresh, 0);
    QCOMPARE(waiting.pending, 0);
    QVERIFY(waiting.unknown.isEmpty());
}

void ReconcileTest::findsTheRemovedPunchAndResendRestoresExactlyIt()
{
    const QString path = ClockFile::createZk(
        f.clockPath(),
        {punch("1001", "2024-03-01 08:00:00", "0", 1), punch("1003", "2024-03-01 08:10:00", "0", 2),
         punch("1001", "2024-03-01 18:00:00", "0", 1), punch("1005", "2024-03-02 08:00:00", "0", 3),
         punch("9999", "2024-03-02 08:30:00", "0", 7), punch("1003", "2024-03-03 17:00:00", "0", 2)});
    f.buildProgram(path);
    const ImportSummary first = import();
    // Of the six punches, card 9999 has no user and is counted as not found; the other five
    // upload.
    QCOMPARE(first.uploaded, 5);
    QCOMPARE(first.notFound, 1);
    QCOMPARE(CloudTestDb::punchCount(), 5);

    // The service loses one of them.
    CloudTestDb::exec(QStringLiteral("DELETE FROM work_point_data WHERE user_id=? AND work_datetime=?"),
                      {f.users.value("1001"), QStringLiteral("2024-03-01 18:00:00")});
    QCOMPARE(CloudTestDb::punchCount(), 4);

    const StatusContext context = StatusContext::of(*f.dm);
    // The range covers 1 and 2 March, so the 3 March punch of 1003 is left out: 5 clock punches,
    // of which 3 remain in the cloud after the deletion.
    const Reconcile::Report report = Reconcile::check(context, QDate(2024, 3, 1), QDate(2024, 3, 2));
    QCOMPARE(report.clockPunches, 5);
    QCOMPARE(report.cloudRows, 3);
    QCOMPARE(report.days.size(), 2);
    const Reconcile::Day &d1 = report.days.at(0);
    QCOMPARE(d1.date, QDate(2024, 3, 1));
    QCOMPARE(d1.uploaded, 3);
    QCOMPARE(d1.inCloud, 2);
    QCOMPARE(d1.missing, 1);
    const Reconcile::Day &d2 = report.days.at(1);
    QCOMPARE(d2.uploaded, 1);
    // 9999 was left pending by the first import, so 2 March shows 1 uploaded and 1 pending while
    // only the uploaded one is looked for in the cloud.
    QCOMPARE(d2.pending, 1); // the unknown card
    QCOMPARE(d2.inCloud, 1);
    QCOMPARE(d2.missing, 0);
    QCOMPARE(report.missing.size(), 1);
    const ClockPunch &lost = report.missing.at(0);
    // The lost punch is reported with the text of the third clock row: its card, the name of its
    // user and its time.
    QCOMPARE(lost.idText, QStringLiteral("3"));
    QCOMPARE(lost.cardNo, QStringLiteral("1001"));
    QCOMPARE(lost.name, QStringLiteral("员工1"));
    QCOMPARE(lost.whenText, QStringLiteral("2024-03-01 18:00:00"));

    QCOMPARE(Reconcile::resend(context, report.missing), 1);
    // Resend sets only the third row back to "1"; the fifth row is 9999, still pending from the
    // first import.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "1", "2", "1", "2"}));

    // The next import uploads exactly that punch (the unknown card is offered
    // again and stays pending), and nothing is stored twice.
    const ImportSummary second = import();
    // Both pending rows are offered again: the resent one uploads and 9999 is again not found.
    QCOMPARE(second.pending, 2);
    QCOMPARE(second.uploaded, 1);
    QCOMPARE(second.alreadyInCloud, 0);
    QCOMPARE(second.notFound, 1);
    QCOMPARE(CloudTestDb::punchCount(), 5);
    // The restored punch has exactly one cloud row, and the cloud count is back at 5 rather than
    // 6.
    QCOMPARE(cloudRowsOf(f.users.value("1001"), QStringLiteral("2024-03-01 18:00:00")), 1);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2", "2", "1", "2"}));
    // A check from 1 to 3 March after the reimport finds nothing missing, and 1 March again shows
    // all 3 punches in the cloud.
    const Reconcile::Report after = Reconcile::check(context, QDate(2024, 3, 1), QDate(2024, 3, 3));
    QVERIFY(after.missing.isEmpty());
    QCOMPARE(after.days.at(0).inCloud, 3);
}

void ReconcileTest::rangeTakesWholeDaysOnly()
{
    const QString path = ClockFile::createZk(
        f.clockPath(),
        {punch("1001", "2024-02-29 23:59:59", "2", 1), punch("1001", "2024-03-01 00:00:00", "2", 1),
         punch("1001", "2024-03-02 23:59:59", "2", 1), punch("1001", "2024-03-03 00:00:00", "2", 1)});
    f.buildProgram(path);
    // None of them is in the cloud: the punches of the range are missing,
    // the ones just outside are not looked at.
    const Reconcile::Report report = Reconcile::check(StatusContext::of(*f.dm), QDate(2024, 3, 1), QDate(2024, 3, 2));
    QCOMPARE(report.clockPunches, 2);
    QCOMPARE(report.missing.size(), 2);
    QCOMPARE(report.missing.at(0).whenText, QStringLiteral("2024-03-01 00:00:00"));
    QCOMPARE(report.missing.at(1).whenText, QStringLiteral("2024-03-02 23:59:59"));
    QCOMPARE(report.days.at(0).missing, 1);
    QCOMPARE(report.days.at(1).missing, 1);
}

void ReconcileTest::cloudRowsOfOtherPointsAndTenantsDoNotCount()
{
    const QString path = ClockFile::createZk(f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "0", 1)});
    f.buildProgram(path);
    import();
    const int otherPoint = CloudTestDb::addPoint(f.tenant, QStringLiteral("后门指纹机"));
    const QString insert = QStringLiteral("INSERT INTO work_point_data (user_id, work_datetime, work_type, point_id, "
                                          "tenant_id, status, source) VALUES (?, ?, '指纹打卡', ?, ?, '有效', ?)");
    const int user = f.users.value("1003");
    // The same point, a time the clock does not have: counted beside.
    CloudTestDb::exec(insert, {user, QStringLiteral("2024-03-01 12:00:00"), f.point, f.tenant, QStringLiteral("指纹打卡")});
    // Not this point, not this tenant, not from a clock, not in the range.
    CloudTestDb::exec(insert, {user, QStringLiteral("2024-03-01 12:00:00"), otherPoint, f.tenant, QStringLiteral("指纹打卡")});
    CloudTestDb::exec(insert, {user, QStringLiteral("2024-03-01 12:00:00"), f.point, f.otherTenant, QStringLiteral("指纹打卡")});
    CloudTestDb::exec(insert, {user, QStringLiteral("2024-03-01 12:00:00"), f.point, f.tenant, QStringLiteral("手机打卡")});
    CloudTestDb::exec(insert, {user, QStringLiteral("2024-03-02 00:00:00"), f.point, f.tenant, QStringLiteral("指纹打卡")});

    const Reconcile::Report report = Reconcile::check(StatusContext::of(*f.dm), QDate(2024, 3, 1), QDate(2024, 3, 1));
    // Only the imported 08:00 row and the 12:00 row of the same point, tenant and clock source
    // count: the other point, the other tenant, the phone source and 2 March are all left out.
    QCOMPARE(report.cloudRows, 2);
    QCOMPARE(report.days.size(), 1);
    QCOMPARE(report.days.at(0).inCloud, 1);
    // The 12:00 row has no matching clock punch, so it is counted as cloud only and is not
    // reported as missing.
    QCOMPARE(report.days.at(0).cloudOnly, 1);
    QVERIFY(report.missing.isEmpty());
}

void ReconcileTest::uploadedPunchWithoutUserIsNotResent()
{
    // Uploaded once, but its card number has no user of the tenant now (the
    // person's number was changed): it cannot be checked, and sending it
    // again would only make it pending for ever.
    const QString path = ClockFile::createZk(f.clockPath(), {punch("8888", "2024-03-01 08:00:00", "2", 5)});
    f.buildProgram(path);
    // Card 8888 has no user in the tenant, so its uploaded punch goes to noUser instead of missing
    // and cannot be resent.
    const Reconcile::Report report = Reconcile::check(StatusContext::of(*f.dm), QDate(2024, 3, 1), QDate(2024, 3, 1));
    QVERIFY(report.missing.isEmpty());
    QCOMPARE(report.noUser.size(), 1);
    QCOMPARE(report.days.at(0).noUser, 1);
    QCOMPARE(report.noUser.at(0).name, QStringLiteral("员工5"));
}

void ReconcileTest::refusedRanges_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("why");
    QTest::newRow("from after to") << QDate(2024, 3, 2) << QDate(2024, 3, 1) << UMsgConst::ReconcileFromAfterTo;
    // 2023-01-01 to 2024-01-02 spans 367 days counting both ends, which is over the limit.
    QTest::newRow("longer than a year") << QDate(2023, 1, 1) << QDate(2024, 1, 2)
                                        << UMsgConst::ReconcileRangeTooLong.arg(Reconcile::MaxDays);
    QTest::newRow("no date") << QDate() << QDate(2024, 1, 2) << UMsgConst::ReconcileBadDate;
}

void ReconcileTest::refusedRanges()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, why);
    // An accepted range gives an empty string; each refused range gives its message.
    QCOMPARE(Reconcile::checkRange(from, to), why);
    const QString path = ClockFile::createZk(f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "2", 1)});
    f.buildProgram(path);
    // check refuses the same ranges by throwing, even with a valid clock and program in place.
    QVERIFY_THROWS_EXCEPTION(QuarvelError, Reconcile::check(StatusContext::of(*f.dm), from, to));
    QCOMPARE(Reconcile::checkRange(QDate(2023, 1, 2), QDate(2024, 1, 1)), QString()); // 365 days
}

QTEST_GUILESS_MAIN(ReconcileTest)
#include "tst_reconcile.moc"

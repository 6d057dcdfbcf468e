// The reconciliation window: the check of a date range and the confirmed
// resend. Offscreen, against the private MariaDB and a SQLite clock file.

#include "ImportFixture.h"

#include "gui/import/UFrmReconcile.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

class ReconcileWindowTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkShowsDaysAndMissingAndResendNeedsOk();
    void refusesABackwardRange();

private:
    bool check(TFrmReconcile &window);
    ImportFixture f;
};

void ReconcileWindowTest::initTestCase()
{
    if (!CloudTestDb::available())
        QFAIL("The private cloud database is not running: start scripts/cloud-db and source its test.env");
}

void ReconcileWindowTest::init()
{
    f.setUp();
}

void ReconcileWindowTest::cleanup()
{
    f.tearDown();
}

bool ReconcileWindowTest::check(TFrmReconcile &window)
{
    // The spy is made before the click, so an emission from inside btnCheckClick is not lost.
    QSignalSpy checked(&window, &TFrmReconcile::checked);
    window.btnCheckClick();
    // The count test accepts a checked signal that was already emitted before the wait began.
    return checked.wait(20000) || checked.count() > 0;
}

void ReconcileWindowTest::checkShowsDaysAndMissingAndResendNeedsOk()
{
    const QString path = ClockFile::createZk(
        f.clockPath(), {{QStringLiteral("1001"), QStringLiteral("2024-03-01 08:00:00"), "0", 1},
                        {QStringLiteral("1003"), QStringLiteral("2024-03-02 08:10:00"), "0", 2}});
    f.buildProgram(path);
    RecordingSink sink;
    ImportRun run(ImportContext::of(*f.dm), sink);
    run.fields = DeviceProfiles::parseFieldMap(f.dm->FieldMap);
    run.RunImport();
    // Deleting every cloud row of 1003 makes its 2 March punch missing, while 1001 stays in the
    // cloud.
    CloudTestDb::exec(QStringLiteral("DELETE FROM work_point_data WHERE user_id=?"), {f.users.value("1003")});

    TFrmReconcile window(*f.dm);
    window.show();
    window.setRange(QDate(2024, 3, 1), QDate(2024, 3, 3));
    QVERIFY(check(window));

    auto *days = window.findChild<QTableWidget *>(QStringLiteral("tblDays"));
    auto *missing = window.findChild<QTableWidget *>(QStringLiteral("tblMissing"));
    auto *resend = window.findChild<QPushButton *>(QStringLiteral("btnResend"));
    QVERIFY(days && missing && resend);
    // The range gives one row per day from 1 to 3 March, including 3 March, which has no punches.
    QCOMPARE(days->rowCount(), 3);
    QCOMPARE(days->item(1, 0)->text(), QStringLiteral("2024-03-02"));
    QCOMPARE(days->item(1, 3)->text(), QStringLiteral("1")); // uploaded
    QCOMPARE(days->item(1, 5)->text(), QStringLiteral("0")); // in the cloud
    QCOMPARE(days->item(1, 7)->text(), QStringLiteral("1")); // missing
    QCOMPARE(missing->rowCount(), 1);
    QCOMPARE(missing->item(0, 1)->text(), QStringLiteral("1003"));
    QCOMPARE(missing->item(0, 2)->text(), QStringLiteral("员工2"));
    QCOMPARE(missing->item(0, 3)->text(), QStringLiteral("2024-03-02 08:10:00"));
    // Resend is enabled because the check found one missing punch.
    QVERIFY(resend->isEnabled());

    // Cancel: nothing changes.
    f.messages().answerOk = false;
    QTest::mouseClick(resend, Qt::LeftButton);
    QCOMPARE(f.messages().boxes.size(), 1);
    QCOMPARE(f.messages().boxes.at(0).kind, BoxKind::ExitConfirm);
    QCOMPARE(f.messages().boxes.at(0).text, UMsgConst::ReconcileConfirm.arg(1));
    // After Cancel the only message shown is the confirmation for 1 punch, and both rows keep flag
    // "2".
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2"}));

    // OK: exactly that punch goes back to pending, and the window checks again.
    f.messages().clear();
    f.messages().answerOk = true;
    QSignalSpy checked(&window, &TFrmReconcile::checked);
    QTest::mouseClick(resend, Qt::LeftButton);
    // Once OK is clicked the second row is already pending, before the window checks again.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1"}));
    QCOMPARE(f.messages().texts(), (QStringList{UMsgConst::ReconcileConfirm.arg(1), UMsgConst::ReconcileResent.arg(1)}));
    QVERIFY(checked.wait(20000) || checked.count() > 0);
    // The new check lists the resent punch as pending instead of missing, so the missing table is
    // empty and Resend is disabled.
    QCOMPARE(missing->rowCount(), 0);
    QCOMPARE(days->item(1, 2)->text(), QStringLiteral("1")); // pending now
    QVERIFY(!resend->isEnabled());
}

void ReconcileWindowTest::refusesABackwardRange()
{
    const QString path = ClockFile::createZk(f.clockPath(), {});
    f.buildProgram(path);
    TFrmReconcile window(*f.dm);
    window.show();
    window.setRange(QDate(2024, 3, 5), QDate(2024, 3, 1));
    window.btnCheckClick();
    // A backward range is refused before any check starts: the window is not checking and shows
    // only the from-after-to message.
    QVERIFY(!window.isChecking());
    QCOMPARE(f.messages().texts(), QStringList{UMsgConst::ReconcileFromAfterTo});
}

QTEST_MAIN(ReconcileWindowTest)
#include "tst_reconcilewindow.moc"

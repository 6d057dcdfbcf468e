// The main window's strip of where things stand: the last run and the last
// successful one, the warning when that is too old, the clerk's settings, and
// the automatic import. Real windows offscreen; the automatic import against
// the private MariaDB and a SQLite clock file.

#include "../import/ImportFixture.h"

#include "core/import/RunRecord.h"
#include "core/import/WatchSettings.h"
#include "gui/import/GuiImportOverview.h"
#include "gui/import/UFrmDataImport.h"
#include "gui/main/GuiRunStatus.h"
#include "gui/main/UFrmAbout.h"
#include "gui/main/UFrmMain.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

RunRecord recordEndedHoursAgo(RunRecord::Outcome outcome, double hours, const QString &error = QString())
{
    RunRecord r;
    r.outcome = outcome;
    r.end = QDateTime::currentDateTime().addSecs(qint64(-hours * 3600));
    r.start = r.end.addSecs(-3);
    r.via = QStringLiteral("command");
    r.uploaded = outcome == RunRecord::Outcome::Complete ? 3 : 0;
    r.pending = 3;
    r.error = error;
    return r;
}

// Runs act on the next modal window other than besides once it is shown.
void whenModalShown(std::function<void(QWidget *)> act, QWidget *besides)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, besides] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == besides || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// The main window's strip and its controls, by their object names.
struct Strip
{
    explicit Strip(const TFrmMain &main)
        : panel(control<GuiRunStatus>(main, "pnlRunStatus"))
        , lastRun(control<QLabel>(*panel, "lblLastRun"))
        , lastSuccess(control<QLabel>(*panel, "lblLastSuccess"))
        , warning(control<QLabel>(*panel, "lblStale"))
        , autoImport(control<QCheckBox>(*panel, "chkAutoImport"))
        , autoMinutes(control<QSpinBox>(*panel, "spnAutoMinutes"))
        , staleHours(control<QDoubleSpinBox>(*panel, "spnStaleHours"))
    {
    }

    GuiRunStatus *panel;
    QLabel *lastRun;
    QLabel *lastSuccess;
    QLabel *warning;
    QCheckBox *autoImport;
    QSpinBox *autoMinutes;
    QDoubleSpinBox *staleHours;
};

} // namespace

class RunStatusTest final : public QObject
{
    Q_OBJECT

private slots:
    void lastRunAndStaleWarning();
    void settingsAreKeptAndArmTheTimer();
    void automaticImportOpensTheImportWindowAndRuns();
    void automaticImportWaitsForAnotherWindow();
};

void RunStatusTest::lastRunAndStaleWarning()
{
    ProgramFolder folder;
    TDM dm;
    {
        // Nothing ever ran: said plainly, and marked.
        TFrmMain main(dm);
        const Strip strip(main);
        QCOMPARE(strip.lastRun->text(), UMsgConst::RunNone);
        QVERIFY(!strip.warning->isHidden());
    }

    RunHistory::append(recordEndedHoursAgo(RunRecord::Outcome::Complete, 30));
    RunHistory::append(recordEndedHoursAgo(RunRecord::Outcome::Failed, 1, QStringLiteral("云端连接失败")));
    TFrmMain main(dm);
    main.show();
    const Strip strip(main);
    QVERIFY(strip.panel->isVisible());
    const QString last = strip.lastRun->text();
    QVERIFY2(last.contains(UMsgConst::RunFailed) && last.contains(UMsgConst::RunViaCommand)
                 && last.contains(QStringLiteral("云端连接失败")),
             qPrintable(last));
    const RunHistory::Status status = RunHistory::status();
    QVERIFY2(strip.lastSuccess->text().contains(status.lastSuccess->end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
             qPrintable(strip.lastSuccess->text()));
    QVERIFY(strip.warning->isVisible());
    QCOMPARE(strip.warning->text(), UMsgConst::RunStale.arg(24));

    // A wider limit: no warning.
    strip.staleHours->setValue(48);
    QVERIFY(strip.warning->isHidden());
    // A record written meanwhile by the scheduled command shows on reload.
    RunHistory::append(recordEndedHoursAgo(RunRecord::Outcome::Complete, 0.1));
    strip.staleHours->setValue(24);
    strip.panel->reload();
    QVERIFY(strip.lastRun->text().contains(UMsgConst::RunComplete));
    QVERIFY(strip.warning->isHidden());
    // The clock moves on: a day later it is marked again.
    strip.panel->setClock([] { return QDateTime::currentDateTime().addSecs(25 * 3600); });
    QVERIFY(strip.warning->isVisible());
}

void RunStatusTest::settingsAreKeptAndArmTheTimer()
{
    ProgramFolder folder;
    TDM dm;
    {
        TFrmMain main(dm);
        const Strip strip(main);
        QVERIFY(!strip.autoImport->isChecked()); // off until the clerk turns it on
        QVERIFY(!strip.panel->autoImportTimer().isActive());
        strip.autoMinutes->setValue(15);
        strip.autoImport->setChecked(true);
        strip.staleHours->setValue(12);
        QVERIFY(strip.panel->autoImportTimer().isActive());
        QCOMPARE(strip.panel->autoImportTimer().interval(), 15 * 60 * 1000);
    }
    const WatchSettings saved = WatchSettings::load();
    QVERIFY(saved.autoImport);
    QCOMPARE(saved.autoMinutes, 15);
    QCOMPARE(saved.staleHours, 12.0);

    TFrmMain again(dm);
    const Strip stripAgain(again);
    QVERIFY(stripAgain.autoImport->isChecked());
    QCOMPARE(stripAgain.panel->autoImportTimer().interval(), 15 * 60 * 1000);
    stripAgain.autoImport->setChecked(false);
    QVERIFY(!stripAgain.panel->autoImportTimer().isActive());
    QVERIFY(!WatchSettings::load().autoImport);
}

void RunStatusTest::automaticImportOpensTheImportWindowAndRuns()
{
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/test starts it)");
    ImportFixture f;
    f.setUp();
    const QString path =
        ClockFile::createZk(f.clockPath(), {{QStringLiteral("1001"), QStringLiteral("2024-03-01 08:00:00"), "0", 1}});
    f.buildProgram(path);
    TFrmMain main(*f.dm);
    main.show();

    // Once the import window has opened and finished its run (polled from
    // the window's own message loop, never from inside the run's).
    bool ran = false;
    auto *poll = new QTimer(&main);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, poll, [&] {
        auto *window = qobject_cast<TFrmDataImport *>(QApplication::activeModalWidget());
        if (!window || window->isRunning() || RunHistory::readAll().isEmpty()
            || control<GuiImportOverview>(*window, "pnlOverview")->isLoading())
            return;
        poll->stop();
        QCOMPARE(main.importWindow(), window);
        // Due again while the window is open: it runs there, nothing opens twice.
        main.autoImportDue();
        QCOMPARE(main.importWindow(), window);
        QCOMPARE(RunHistory::readAll().size(), 2);
        ran = true;
        window->close();
    });
    poll->start();
    main.autoImportDue();

    QVERIFY(ran);
    QVERIFY(!main.importWindow());
    const QList<RunRecord> records = RunHistory::readAll();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).via, QStringLiteral("auto"));
    QCOMPARE(records.at(0).outcome, RunRecord::Outcome::Complete);
    QCOMPARE(records.at(0).uploaded, 1);
    QCOMPARE(records.at(1).pending, 0);
    QCOMPARE(CloudTestDb::punchCount(), 1);
    QVERIFY(Strip(main).lastRun->text().contains(UMsgConst::RunViaAuto));
    QVERIFY(f.messages().boxes.isEmpty());
    f.tearDown();
}

void RunStatusTest::automaticImportWaitsForAnotherWindow()
{
    ProgramFolder folder;
    TDM dm;
    TFrmMain main(dm);
    main.show();
    bool checked = false;
    whenModalShown(
        [&](QWidget *modal) {
            QVERIFY(qobject_cast<TFrmAbout *>(modal));
            main.autoImportDue(); // the clerk is in another window: skipped
            QVERIFY(!main.importWindow());
            QCOMPARE(QApplication::activeModalWidget(), modal);
            checked = true;
            modal->close();
        },
        &main);
    main.SpeedButton3Click();
    QVERIFY(checked);
    QVERIFY(RunHistory::readAll().isEmpty());
}

QTEST_MAIN(RunStatusTest)
#include "tst_runstatus.moc"

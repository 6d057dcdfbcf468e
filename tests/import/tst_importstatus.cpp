// The import window beside its run: what it works on and what waits before a
// run, the summary after it, the record of every run, and the automatic run
// that no box holds up. Offscreen, against the private MariaDB and a SQLite
// clock file.

#include "ImportFixture.h"

#include "core/import/RunRecord.h"
#include "core/program/SingleInstance.h"
#include "core/settings/AppPaths.h"
#include "gui/import/GuiImportOverview.h"
#include "gui/import/UFrmDataImport.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

using ClockFile::punch;

// The window's overview beside the run and its parts, by their object names.
struct Overview
{
    explicit Overview(const TFrmDataImport &window)
        : panel(control<GuiImportOverview>(window, "pnlOverview"))
        , workingOn(control<QLabel>(*panel, "lblWorkingOn"))
        , counts(control<QLabel>(*panel, "lblWaiting"))
        , unknownCards(control<QTableWidget>(*panel, "tblUnknownCards"))
    {
    }

    GuiImportOverview *panel;
    QLabel *workingOn;
    QLabel *counts;
    QTableWidget *unknownCards;
};

// Waits until the window's overview has read the clock and the cloud.
bool overviewLoaded(TFrmDataImport &window)
{
    const Overview overview(window);
    return QTest::qWaitFor([&] { return !overview.panel->isLoading(); }, 20000);
}

// The line under the memo.
QString runSummary(const TFrmDataImport &window)
{
    return control<QLabel>(window, "lblRunSummary")->text();
}

QStringList memoLines(TFrmDataImport &window)
{
    const QString text = control<QPlainTextEdit>(window, "mmo1")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

class ImportStatusTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void beforeAndAfterARunWithUnknownCards();
    void everyRunIsRecorded_data();
    void everyRunIsRecorded();
    void automaticRunShowsNoBox();
    void automaticRunIsSkippedWhileAnotherRuns();

private:
    ImportFixture f;
};

void ImportStatusTest::initTestCase()
{
    if (!CloudTestDb::available())
        QFAIL("The private cloud database is not running: start scripts/cloud-db and source its test.env");
}

void ImportStatusTest::init()
{
    f.setUp();
}

void ImportStatusTest::cleanup()
{
    f.tearDown();
}

void ImportStatusTest::beforeAndAfterARunWithUnknownCards()
{
    const QString path = ClockFile::createZk(
        f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "0", 1), punch("9999", "2024-03-01 08:02:00", "0", 7),
                        punch("1003", "2024-03-01 08:05:00", "1", 2), punch("9999", "2024-03-02 17:59:00", "1", 7)});
    f.buildProgram(path);
    TFrmDataImport window(*f.dm);
    window.show();
    QVERIFY(overviewLoaded(window));
    const Overview overview(window);

    // Before: the tenant, the clock and the point by name; what waits; the
    // unknown card with the person's name from the clock.
    const QString workingOn = overview.workingOn->text();
    QVERIFY2(workingOn.contains(QStringLiteral("甲公司")), qPrintable(workingOn + overview.counts->text()));
    QVERIFY2(workingOn.contains(QStringLiteral("前台指纹机")), qPrintable(workingOn));
    QVERIFY2(workingOn.contains(QDir::toNativeSeparators(path)), qPrintable(workingOn));
    QVERIFY2(workingOn.contains(UMsgConst::ZkDeviceType), qPrintable(workingOn));
    const QString counts = overview.counts->text();
    QVERIFY2(counts.startsWith(UMsgConst::OverviewCounts.arg(2).arg(2)), qPrintable(counts));
    QVERIFY2(counts.contains(UMsgConst::OverviewUnknown.arg(1).arg(2)), qPrintable(counts));
    QTableWidget *table = overview.unknownCards;
    QVERIFY(table->isVisible());
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("9999"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("员工7"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("2"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("2024-03-01 08:02:00"));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("2024-03-02 17:59:00"));

    window.BitBtn2Click();

    // After: the run's own lines in the memo, untouched; the summary under it.
    QCOMPARE(memoLines(window).size(), 5);
    QCOMPARE(memoLines(window).at(0), QStringLiteral("------需要同步的记录数为:4------"));
    QCOMPARE(runSummary(window), UMsgConst::ImportSummaryLine.arg(2).arg(0).arg(2).arg(0));
    // The overview is read again: only the unknown card's punches wait.
    QVERIFY(overviewLoaded(window));
    QVERIFY2(overview.counts->text().startsWith(UMsgConst::OverviewCounts.arg(0).arg(2)),
             qPrintable(overview.counts->text()));
    QCOMPARE(overview.unknownCards->rowCount(), 1);
    QVERIFY(f.messages().boxes.isEmpty());
}

void ImportStatusTest::everyRunIsRecorded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("uploaded");
    QTest::addColumn<int>("notFound");
    QTest::addColumn<QString>("errorHas");
    QTest::addColumn<int>("boxes");

    QTest::newRow("complete") << "complete" << int(RunRecord::Outcome::Complete) << 2 << 0 << QString() << 0;
    QTest::newRow("partial") << "partial" << int(RunRecord::Outcome::Partial) << 1 << 1 << QString() << 0;
    QTest::newRow("cloud unreachable") << "cloud" << int(RunRecord::Outcome::Failed) << 0 << 0
                                       << QStringLiteral("cloud database") << 1;
    QTest::newRow("clock unreachable") << "clock" << int(RunRecord::Outcome::Failed) << 0 << 0
                                       << UMsgConst::MarkingFailed << 1;
}

void ImportStatusTest::everyRunIsRecorded()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(int, uploaded);
    QFETCH(int, notFound);
    QFETCH(QString, errorHas);
    QFETCH(int, boxes);

    const QString second = kind == QLatin1String("partial") ? QStringLiteral("9999") : QStringLiteral("1003");
    QString path = ClockFile::createZk(f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "0", 1),
                                                       punch(second, "2024-03-01 08:05:00", "0", 2)});
    if (kind == QLatin1String("clock"))
        path = f.clockDir.filePath(QStringLiteral("missing/att2000.db"));
    f.buildProgram(path, kind == QLatin1String("cloud") ? closedLoopbackPort() : 0);
    TFrmDataImport window(*f.dm);
    window.show();
    QVERIFY(overviewLoaded(window));

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    window.BitBtn2Click();
    QCOMPARE(f.messages().boxes.size(), boxes);

    const QList<RunRecord> records = RunHistory::readAll();
    QCOMPARE(records.size(), 1);
    const RunRecord &r = records.at(0);
    QCOMPARE(r.via, QStringLiteral("window"));
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.uploaded, uploaded);
    QCOMPARE(r.notFound, notFound);
    QVERIFY(r.start >= before);
    QVERIFY(r.end >= r.start);
    if (errorHas.isEmpty())
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    else
        QVERIFY2(r.error.contains(errorHas), qPrintable(r.error));
    QVERIFY(!TestFiles::readBytes(RunHistory::filePath()).contains(CloudTestDb::appPassword().toUtf8()));
}

void ImportStatusTest::automaticRunShowsNoBox()
{
    const QString path = ClockFile::createZk(f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "0", 1)});

    // Without a punch point: the information box's text, but under the memo.
    f.buildProgram(path);
    f.dm->PointId.clear();
    {
        TFrmDataImport window(*f.dm);
        window.show();
        QVERIFY(window.startAutomaticRun());
        QVERIFY(f.messages().boxes.isEmpty());
        QVERIFY(runSummary(window).endsWith(UMsgConst::NoPunchPoint));
        QVERIFY(memoLines(window).isEmpty());
        QVERIFY(overviewLoaded(window));
    }

    // The clock out of reach: the error box's text, under the memo; recorded.
    // Its folder is there, the file is not: neither the overview nor the
    // run, each on a connection of its own, may let the driver make an empty
    // clock file there.
    const QString missing = f.clockDir.filePath(QStringLiteral("gone.db"));
    f.buildProgram(missing);
    {
        TFrmDataImport window(*f.dm);
        window.show();
        QVERIFY(window.startAutomaticRun());
        QVERIFY(f.messages().boxes.isEmpty());
        QVERIFY2(runSummary(window).contains(UMsgConst::MarkingFailed), qPrintable(runSummary(window)));
        QVERIFY(overviewLoaded(window));
    }
    QVERIFY2(!QFileInfo::exists(missing), "a missing clock file must not be made");

    // A run that works: the same lines as the button's, and the record says
    // it was the automatic import.
    f.buildProgram(path);
    TFrmDataImport window(*f.dm);
    window.show();
    QVERIFY(window.startAutomaticRun());
    QCOMPARE(memoLines(window),
             (QStringList{QStringLiteral("------需要同步的记录数为:1------"),
                          QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:00:00")}));
    QVERIFY(runSummary(window).startsWith(UMsgConst::AutoImportStarted.left(4)));
    const QList<RunRecord> records = RunHistory::readAll();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).outcome, RunRecord::Outcome::Failed);
    QCOMPARE(records.at(1).via, QStringLiteral("auto"));
    QCOMPARE(records.at(1).outcome, RunRecord::Outcome::Complete);
    QVERIFY(f.messages().boxes.isEmpty());
    QVERIFY(overviewLoaded(window));
}

void ImportStatusTest::automaticRunIsSkippedWhileAnotherRuns()
{
    const QString path = ClockFile::createZk(f.clockPath(), {punch("1001", "2024-03-01 08:00:00", "0", 1)});
    f.buildProgram(path);
    TFrmDataImport window(*f.dm);
    window.show();
    // A scheduled command holds the folder's import lock.
    SingleInstanceLock other(AppPaths::programDir(), SingleInstanceLock::Kind::Import);
    QVERIFY(other.tryLock());
    QVERIFY(!window.startAutomaticRun());
    QVERIFY(f.messages().boxes.isEmpty());
    QVERIFY(memoLines(window).isEmpty());
    QCOMPARE(ClockFile::flags(path), QStringList{"0"});
    QVERIFY(RunHistory::readAll().isEmpty());
    QVERIFY(overviewLoaded(window));
}

QTEST_MAIN(ImportStatusTest)
#include "tst_importstatus.moc"

// The record of runs: its file, its bound, and what it says about the last
// runs (last success, staleness).

#include "core/import/ImportRun.h"
#include "core/import/RunRecord.h"
#include "core/import/StatusText.h"
#include "core/messages/UMsgConst.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Fixed reference instant. record() places end times relative to it, and the staleness checks pass
// it as "now", so results do not depend on the clock. The round-trip expects an end one hour
// before it.
const QDateTime Now(QDate(2024, 5, 10), QTime(12, 0, 0));

// Builds a record that ended hoursAgo before Now and started 5 seconds earlier. Its pending count
// is uploaded + failed + notFound, without alreadyInCloud. For example, record(O::Partial, 1, 7,
// 1, 2, 3) gives pending 10, which the round-trip test checks.
RunRecord record(RunRecord::Outcome outcome, double hoursAgo, int uploaded = 0, int failed = 0, int notFound = 0,
                 int alreadyInCloud = 0)
{
    RunRecord r;
    r.outcome = outcome;
    // Fractional hours become whole seconds: 0.5 gives -1800, and the cast truncates toward zero.
    // lastSuccessAndStaleness repeats the same arithmetic so its expected times match exactly.
    r.end = Now.addSecs(qint64(-hoursAgo * 3600));
    r.start = r.end.addSecs(-5);
    r.via = QStringLiteral("command");
    r.uploaded = uploaded;
    r.failed = failed;
    r.notFound = notFound;
    r.alreadyInCloud = alreadyInCloud;
    r.pending = uploaded + failed + notFound;
    return r;
}

using O = RunRecord::Outcome;

} // namespace

// QtTest runs each private slot as a test. Each *_data slot supplies the rows for the slot of the
// same name without the suffix.
class RunRecordTest final : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryFieldOnOneLine();
    void unreadableLinesAreSkipped();
    void fileStaysBounded();
    void outcomeOfSummary_data();
    void outcomeOfSummary();
    void lastSuccessAndStaleness_data();
    void lastSuccessAndStaleness();
};

// Appends a record whose error holds a newline, a CR-LF pair, a tab, escape bytes and non-ASCII
// text, then a second record. The file must keep one line per record with no escape byte left in
// it. Each control character becomes a single space and runs are not collapsed. For example,
// "two\r\n\ttabbed" reads back as "two" followed by three spaces and "tabbed". Every other field
// must survive unchanged.
void RunRecordTest::roundTripKeepsEveryFieldOnOneLine()
{
    ProgramFolder folder;
    RunRecord r = record(O::Partial, 1, 7, 1, 2, 3);
    r.via = QStringLiteral("window");
    r.error = QStringLiteral("Cloud statement failed:\nline two\r\n\ttabbed \x1b[31mred\x1b[0m 中文");
    RunHistory::append(r);
    RunHistory::append(record(O::Complete, 0.5, 4));

    const QByteArray bytes = TestFiles::readBytes(RunHistory::filePath());
    QCOMPARE(bytes.count('\n'), 2); // one line per run, nothing broken by the error text
    QVERIFY(!bytes.contains('\x1b'));

    const QList<RunRecord> back = RunHistory::readAll();
    QCOMPARE(back.size(), 2);
    const RunRecord &first = back.at(0);
    QCOMPARE(first.start, r.start);
    QCOMPARE(first.end, r.end);
    QCOMPARE(first.via, QStringLiteral("window"));
    QCOMPARE(first.outcome, O::Partial);
    QCOMPARE(first.pending, 10);
    QCOMPARE(first.uploaded, 7);
    QCOMPARE(first.alreadyInCloud, 3);
    QCOMPARE(first.notFound, 2);
    QCOMPARE(first.failed, 1);
    QCOMPARE(first.error, QStringLiteral("Cloud statement failed: line two   tabbed  [31mred [0m 中文"));
    // Local time in ISO form, with the offset.
    QVERIFY2(bytes.contains("\"end\":\"2024-05-10T11:00:00"), bytes.constData());
}

// Writes three bad lines straight into the file between two good appends: malformed JSON, an empty
// line, and an object with no end time. readAll must drop all three and keep the two good records
// in file order.
void RunRecordTest::unreadableLinesAreSkipped()
{
    ProgramFolder folder;
    RunHistory::append(record(O::Complete, 3, 1));
    QFile file(RunHistory::filePath());
    QVERIFY(file.open(QIODevice::Append));
    file.write("{not json\n\n{\"outcome\":\"complete\"}\n"); // broken, empty, without an end
    file.close();
    // Appending after the junk lines must still produce a readable record; it comes back at index
    // 1.
    RunHistory::append(record(O::Failed, 1));

    const QList<RunRecord> back = RunHistory::readAll();
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(1).outcome, O::Failed);
}

// Appends KeepLines * 3 failed runs, each carrying a 400-character error so the lines are large.
// After that the file size must stay within MaxBytes. More than 100 records must remain, the
// newest must be present, and the survivors must be consecutive.
void RunRecordTest::fileStaysBounded()
{
    ProgramFolder folder;
    RunRecord r = record(O::Failed, 1);
    r.error = QString(400, QLatin1Char('x'));
    const int runs = RunHistory::KeepLines * 3;
    for (int i = 0; i < runs; ++i) {
        // pending doubles as a sequence number, so gaps or reordering after trimming show up in
        // the loop below.
        r.pending = i;
        RunHistory::append(r);
    }
    QVERIFY(QFileInfo(RunHistory::filePath()).size() <= RunHistory::MaxBytes);
    const QList<RunRecord> back = RunHistory::readAll();
    QVERIFY(back.size() > 100);
    QCOMPARE(back.constLast().pending, runs - 1); // the newest stays
    // In order, without gaps: only the oldest were dropped.
    for (int i = 1; i < back.size(); ++i)
        QCOMPARE(back.at(i).pending, back.at(i - 1).pending + 1);
}

// Maps run summaries to outcomes. Unknown cards alone still count as a success, even though the
// outcome is Partial. A failed row gives Partial, not succeeded, and records the row's first
// error. A summary that never started is Failed with MarkingFailed. An error passed in ends the
// run as Failed and is recorded as given.
void RunRecordTest::outcomeOfSummary_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("notFound");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("recordedError");

    const QString rowError = QStringLiteral("row error");
    QTest::newRow("all uploaded") << true << false << 0 << 0 << QString() << int(O::Complete) << true << QString();
    QTest::newRow("unknown cards only") << true << false << 2 << 0 << QString() << int(O::Partial) << true
                                        << QString();
    QTest::newRow("a row failed") << true << false << 0 << 1 << QString() << int(O::Partial) << false << rowError;
    QTest::newRow("stopped") << true << true << 0 << 0 << QString() << int(O::Stopped) << false << QString();
    QTest::newRow("marking failed") << false << false << 0 << 0 << QString() << int(O::Failed) << false
                                    << UMsgConst::MarkingFailed;
    QTest::newRow("error ended it") << true << false << 0 << 0 << QStringLiteral("lookup failed") << int(O::Failed)
                                    << false << QStringLiteral("lookup failed");
}

void RunRecordTest::outcomeOfSummary()
{
    QFETCH(bool, started);
    QFETCH(bool, stopped);
    QFETCH(int, notFound);
    QFETCH(int, failed);
    QFETCH(QString, error);
    QFETCH(int, outcome);
    QFETCH(bool, succeeded);
    QFETCH(QString, recordedError);

    ImportSummary summary;
    summary.started = started;
    summary.stopped = stopped;
    // pending is fixed at 5, and uploaded takes the remainder so the counts add up. For example,
    // "unknown cards only" gets 5 - 2 - 0 = 3 uploaded.
    summary.pending = 5;
    summary.notFound = notFound;
    summary.failed = failed;
    summary.uploaded = 5 - notFound - failed;
    // firstError is only set when a row failed, which matches the recordedError expected for "a
    // row failed".
    if (failed > 0)
        summary.firstError = QStringLiteral("row error");
    const RunRecord r = RunRecord::fromSummary(summary, error);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.succeeded(), succeeded);
    QCOMPARE(r.error, recordedError);
}

// Staleness follows the last success, not the last upload. Partial with only unknown cards is
// fresh, while a failed row or a stop is stale even with uploads. A 30-hour-old success is stale
// under 24 hours but fresh under 48. In "nothing new is not an upload", the 1-hour run uploads
// nothing and the 0.5-hour run's 3 uploads are all already in the cloud. So the last upload stays
// at 5 hours while the last success is at 0.5 hours.
void RunRecordTest::lastSuccessAndStaleness_data()
{
    QTest::addColumn<QList<RunRecord>>("records");
    QTest::addColumn<double>("maxHours");
    QTest::addColumn<double>("successHoursAgo"); // -1: none
    QTest::addColumn<double>("uploadHoursAgo");  // -1: none
    QTest::addColumn<bool>("stale");

    QTest::newRow("never ran") << QList<RunRecord>{} << 24.0 << -1.0 << -1.0 << true;
    QTest::newRow("fresh success") << QList<RunRecord>{record(O::Complete, 2, 5)} << 24.0 << 2.0 << 2.0 << false;
    QTest::newRow("only failures") << QList<RunRecord>{record(O::Failed, 1), record(O::Failed, 0.1)} << 24.0 << -1.0
                                   << -1.0 << true;
    QTest::newRow("failures after an old success")
        << QList<RunRecord>{record(O::Complete, 30, 3), record(O::Failed, 1)} << 24.0 << 30.0 << 30.0 << true;
    QTest::newRow("same, with a wider limit")
        << QList<RunRecord>{record(O::Complete, 30, 3), record(O::Failed, 1)} << 48.0 << 30.0 << 30.0 << false;
    QTest::newRow("unknown cards do not make it stale")
        << QList<RunRecord>{record(O::Partial, 1, 0, 0, 4)} << 24.0 << 1.0 << -1.0 << false;
    QTest::newRow("a failed row does") << QList<RunRecord>{record(O::Partial, 1, 3, 1)} << 24.0 << -1.0 << 1.0
                                       << true;
    QTest::newRow("nothing new is not an upload")
        << QList<RunRecord>{record(O::Complete, 5, 2), record(O::Complete, 1, 0), record(O::Complete, 0.5, 3, 0, 0, 3)}
        << 24.0 << 0.5 << 5.0 << false;
    QTest::newRow("stopped is no success") << QList<RunRecord>{record(O::Stopped, 1, 2)} << 24.0 << -1.0 << 1.0
                                           << true;
}

void RunRecordTest::lastSuccessAndStaleness()
{
    QFETCH(QList<RunRecord>, records);
    QFETCH(double, maxHours);
    QFETCH(double, successHoursAgo);
    QFETCH(double, uploadHoursAgo);
    QFETCH(bool, stale);

    // The status is computed from the in-memory list only; no file is involved.
    const RunHistory::Status status = RunHistory::statusOf(records);
    QCOMPARE(status.last.has_value(), !records.isEmpty());
    QCOMPARE(status.lastSuccess.has_value(), successHoursAgo >= 0);
    if (status.lastSuccess)
        QCOMPARE(status.lastSuccess->end, Now.addSecs(qint64(-successHoursAgo * 3600)));
    QCOMPARE(status.lastUpload.has_value(), uploadHoursAgo >= 0);
    if (status.lastUpload)
        QCOMPARE(*status.lastUpload, Now.addSecs(qint64(-uploadHoursAgo * 3600)));
    QCOMPARE(RunHistory::isStale(status, maxHours, Now), stale);
    // The stale line must be non-empty exactly when isStale reports stale.
    QCOMPARE(StatusText::staleLine(status, maxHours, Now).isEmpty(), !stale);
}

// Runs under a core application without widgets.
QTEST_GUILESS_MAIN(RunRecordTest)
#include "tst_runrecord.moc"

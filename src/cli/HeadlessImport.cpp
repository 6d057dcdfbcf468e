/*
 * Runs one headless import, dry run or reconciliation against an installation folder, reporting
 * through Console. run hands --status to StatusCommand straight away; otherwise runSteps takes the
 * folder's import lock, builds a TDM, signs in with the chosen password and opens the clock's
 * database before passing on to ReconcileCommand, checkOnly or importPunches. Each step that
 * cannot go on returns through refuse, which prints the reason, remembers the first one and yields
 * NotStarted. After the steps, run appends a record to the folder's run history, but only for
 * imports that got the lock.
 */
#include "cli/HeadlessImport.h"

#include "cli/Console.h"
#include "cli/PasswordInput.h"
#include "cli/ReconcileCommand.h"
#include "cli/StatusCommand.h"
#include "core/data/CloudTables.h"
#include "core/data/DeviceProfiles.h"
#include "core/data/SqlText.h"
#include "core/data/UDM.h"
#include "core/import/ImportRun.h"
#include "core/import/RunRecord.h"
#include "core/login/SignIn.h"
#include "core/messages/UMsgConst.h"
#include "core/program/SingleInstance.h"
#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"
#include "core/settings/LineText.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <exception>
#include <memory>
#include <utility>

namespace {

QString nativePath(const QString &path)
{
    // Used for every path shown to the user, so Windows paths appear with backslashes.
    return QDir::toNativeSeparators(path);
}

// The clock's database as the clerk would name it: the file of a ZK clock,
// the database and server of a Kemi clock.
QString clockName(const TDM &dm)
{
    // A ZK clock is a file, so only its path is shown; other clocks are named by database, with
    // the host added when one is set.
    if (dm.isZk())
        return nativePath(dm.DBFile);
    return dm.Host.isEmpty() ? dm.DBFile : UMsgConst::CmdClockOnHost.arg(dm.Host, dm.DBFile);
}

// Puts the printing presenter in place for the life of the command and the
// default one back afterwards.
class PresenterScope final
{
public:
    // Installed before runSteps creates the data module, so boxes raised while it loads or signs
    // in are printed as lines too.
    PresenterScope() { setMessagePresenter(std::make_shared<PrintingPresenter>()); }
    ~PresenterScope() { setMessagePresenter(nullptr); }
};

} // namespace

HeadlessImport::HeadlessImport(CommandOptions options)
    : m_options(std::move(options))
{
}

int HeadlessImport::refuse(const QString &why)
{
    Console::complain(why);
    // Only the first reason is kept for the run record; later refusals are still printed.
    if (m_firstError.isEmpty())
        m_firstError = why;
    return NotStarted;
}

int HeadlessImport::run()
{
    // --status needs neither the lock nor a sign-in and leaves no record of its own.
    if (m_options.status)
        return StatusCommand(m_options).run();
    m_started = QDateTime::currentDateTime();
    const int code = runSteps();
    // Dry runs and reconciliations are not recorded, nor is a run refused before it held the
    // folder's lock.
    if (recordsRun() && m_holdsFolder)
        recordRun(code);
    return code;
}

void HeadlessImport::recordRun(int exitCode)
{
    // The error text goes into the record only when the run could not start; for SomeLeft or
    // AllUploaded the summary alone describes it.
    RunRecord record = RunRecord::fromSummary(m_summary, exitCode == NotStarted ? m_firstError : QString());
    // A run refused after the lock but before the import began has an empty summary, so it is
    // marked Failed with the first refusal.
    if (!m_ran) {
        record.outcome = RunRecord::Outcome::Failed;
        record.error = m_firstError;
    }
    record.start = m_started;
    record.end = QDateTime::currentDateTime();
    record.via = QStringLiteral("command");
    // A record that cannot be written is reported but does not change the exit code.
    if (!RunHistory::appendQuietly(record))
        Console::complain(UMsgConst::CmdRunRecordUnwritable.arg(nativePath(RunHistory::filePath())));
}

int HeadlessImport::runSteps()
{
    if (!m_options.dir.isEmpty()) {
        // Checked before setProgramDir, so the lock and Params.ini below are looked for in an
        // existing folder.
        if (!QFileInfo(m_options.dir).isDir())
            return refuse(UMsgConst::CmdNoProgramDir.arg(nativePath(m_options.dir)));
        AppPaths::setProgramDir(m_options.dir);
    }
    const QString folder = nativePath(AppPaths::programDir());

    // The windows take the same lock for each of their runs: two imports
    // marking and uploading the same clock's rows at once would upload some
    // of them twice. The windows being merely open do not hold it.
    SingleInstanceLock lock(AppPaths::programDir(), SingleInstanceLock::Kind::Import);
    // tryLock waits up to LockWaitMs; a Failed status means the lock itself could not be taken
    // (its own text says why), and anything else short of Locked means another program holds the
    // folder.
    if (!lock.tryLock(LockWaitMs) && lock.status() == SingleInstanceLock::Status::Failed)
        return refuse(lock.failureText());
    if (lock.status() != SingleInstanceLock::Status::Locked)
        return refuse(UMsgConst::CmdFolderBusy.arg(folder));
    // From here on a refusal is written to the folder's run history.
    m_holdsFolder = true;

    if (!QFileInfo::exists(AppPaths::paramsFile()))
        return refuse(UMsgConst::CmdNoParams.arg(folder));

    PresenterScope presenter;
    TDM dm;
    dm.DataModuleCreate();

    const ParamsIni::Login remembered = dm.params().readLogin();
    // An option that was given wins even when empty: "--tenant=" gives an empty account and a
    // refusal rather than the remembered tenant.
    const QString account = (m_options.tenantGiven ? m_options.tenant : remembered.tenant).trimmed();
    const QString mobile = (m_options.mobileGiven ? m_options.mobile : remembered.mobile).trimmed();
    if (account.isEmpty())
        return refuse(UMsgConst::CmdNoTenant);
    if (mobile.isEmpty())
        return refuse(UMsgConst::CmdNoMobile);

    QString problem;
    // The raw text is wiped as soon as its trimmed copy exists, the trimmed copy once it is
    // hashed, and the hash once sign-in is done.
    QString password = obtainPassword(account, mobile, &problem);
    QString trimmed = password.trimmed();
    PasswordInput::wipe(password);
    // A refused line (a NUL byte, or bytes that are not UTF-8) stops the run here, before anything
    // is sent.
    if (!problem.isEmpty()) {
        PasswordInput::wipe(trimmed);
        return refuse(problem);
    }
    // Whitespace alone counts as no password.
    if (trimmed.isEmpty())
        return refuse(UMsgConst::CmdNoPassword);
    QString hash = SignIn::PasswordHash(trimmed);
    PasswordInput::wipe(trimmed);
    // Like the login window, but the Login keys are left alone: a scheduled
    // run is not a person asking to be remembered.
    SignIn::Failure failure;
    const SignIn::Outcome outcome = SignIn::Authenticate(dm, account, mobile, hash, &failure);
    PasswordInput::wipe(hash);
    // Every Outcome either breaks or returns, so only a signed-in run goes on.
    switch (outcome) {
    case SignIn::Outcome::SignedIn:
        break;
    case SignIn::Outcome::Rejected:
        return refuse(UMsgConst::CmdLoginRejected.arg(account, mobile));
    case SignIn::Outcome::NetworkFailed:
        return refuse(UMsgConst::CmdCloudUnreached.arg(dm.CloudDatabase, dm.CloudHost, dm.CloudPort, failure.detail));
    case SignIn::Outcome::CloudRefused:
        return refuse(UMsgConst::CmdSentenceAndDetail.arg(failure.sentence, failure.detail));
    }

    // The same start as the import window's button: rebuild the source
    // connection from the settings, then insist on a punch point of this
    // tenant's before anything is marked.
    dm.OpenSourceConnection();
    // An empty punch point is refused before IsTenantPunchPoint is asked about it.
    if (dm.PointId.isEmpty())
        return refuse(UMsgConst::CmdNoPunchPoint.arg(dm.PointId));
    // IsTenantPunchPoint reads the cloud, so a QuarvelError there is reported as a network
    // failure.
    try {
        if (!dm.IsTenantPunchPoint())
            return refuse(UMsgConst::CmdNoPunchPoint.arg(dm.PointId));
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::CmdNetworkFailed.arg(error.message()));
    }

    // A clock that cannot be opened would fail the marking step: said here
    // with the reason, the window's text first.
    if (!dm.conSrcDB.isOpen()) {
        // Opened here only when OpenSourceConnection left it closed; the message names the clock
        // the way the clerk knows it.
        try {
            dm.conSrcDB.open();
        } catch (const QuarvelError &error) {
            return refuse(UMsgConst::CmdClockNotOpened.arg(clockName(dm), error.sentence(), error.message()));
        }
    }

    // Reconciliation runs after the same sign-in and clock checks as an import.
    if (m_options.reconcile)
        return ReconcileCommand(m_options, dm).run();
    return m_options.check ? checkOnly(dm) : importPunches(dm);
}

QString HeadlessImport::obtainPassword(const QString &account, const QString &mobile, QString *problem)
{
    // QUARVEL_PASSWORD is always read first, which also removes it from the environment; with
    // --password-stdin its value is wiped unused.
    bool inEnvironment = false;
    QString fromEnvironment = PasswordInput::takeFromEnvironment(&inEnvironment);
    if (m_options.passwordStdin) {
        PasswordInput::wipe(fromEnvironment);
        return PasswordInput::readLine(problem);
    }
    // A variable that is set but empty is still taken here and is refused later as no password.
    if (inEnvironment)
        return fromEnvironment;
    // A redirected standard input is read without a prompt; only a terminal gets the echo-free
    // prompt.
    if (!PasswordInput::stdinIsTerminal())
        return PasswordInput::readLine(problem);
    return PasswordInput::prompt(UMsgConst::CmdPasswordPrompt.arg(mobile, account), problem);
}

int HeadlessImport::importPunches(TDM &dm)
{
    // Progress goes to standard error only when that is a terminal and standard output is not, so
    // the counter never mixes with the punch lines on one screen.
    PrintingSink sink(PasswordInput::stderrIsTerminal() && !PasswordInput::stdoutIsTerminal());
    ImportRun run(ImportContext::of(dm), sink);
    run.fields = dm.columns();

    ImportSummary summary;
    // Set before RunImport, so a run that throws is no longer recorded through the not-ran branch
    // of recordRun.
    m_ran = true;
    try {
        summary = run.RunImport();
        m_summary = summary;
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::CmdImportBroken.arg(error.sentence(), error.message()));
    } catch (const std::exception &error) {
        return refuse(UMsgConst::CmdImportBrokenUnexpected.arg(QString::fromLocal8Bit(error.what())));
    }

    // A run that never started, or whose marking step reported failure through the sink, is a
    // refusal; the text falls back to the generic marking message, and to a placeholder when no
    // table name is known.
    if (!summary.started || sink.markingFailedSeen())
        return refuse(UMsgConst::CmdMarkingFailed.arg(
            sink.markingFailedText().isEmpty() ? UMsgConst::MarkingFailed : sink.markingFailedText(), clockName(dm),
            run.fields.tableName.isEmpty() ? UMsgConst::CmdNoTable : run.fields.tableName));

    // Punches without a cloud user and failed uploads both stay pending: notFound 2 and failed 1
    // give left 3 and exit status 1.
    const int left = summary.notFound + summary.failed;
    if (left > 0) {
        Console::complain(UMsgConst::CmdRowsLeft.arg(QString::number(left), QString::number(summary.pending),
                                                     QString::number(summary.notFound),
                                                     QString::number(summary.failed)));
        return SomeLeft;
    }
    return AllUploaded;
}

int HeadlessImport::checkOnly(TDM &dm)
{
    // Reads only: counts and lookups, no marking, no insert.
    const DeviceProfiles::FieldMapValues fields = dm.columns();
    QTextStream &out = Console::out();

    out << UMsgConst::CheckSignedIn.arg(dm.TenantId) << '\n';
    try {
        CloudQuery point(dm.ZConDstDB);
        // The point's name is read from the cloud and printed, so a broken cloud connection shows
        // up before the clock is read.
        point.setSql(CloudTables::PunchPointNameSql);
        point.addBindValue(dm.PointId.toLongLong());
        point.open();
        const QString pointName = printableForLine(point.fieldAsText(CloudTables::ColPointName));
        out << UMsgConst::CheckPunchPoint.arg(dm.PointId, pointName) << '\n';
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::CmdNetworkFailed.arg(error.message()));
    }

    // The table name goes into SQL text, so only a plain identifier is accepted; without a card
    // number column no lookup is possible.
    if (!SqlText::isPlainIdentifier(fields.tableName) || fields.fieldCardNo.isEmpty())
        return refuse(UMsgConst::CmdNoDeviceType);
    // The profile's own reading statement, widened to the new rows as well:
    // the card number reaches a punch the same way as in the import (for a
    // ZK clock through the join with userinfo).
    const QString rowsSql = DeviceProfiles::newAndPendingSql(dm.SourceSql);
    if (rowsSql.isEmpty())
        return refuse(UMsgConst::CmdCheckNotPossible);
    out << UMsgConst::CheckClock.arg(clockName(dm), dm.DeviceType, fields.tableName) << '\n';

    struct Card
    {
        QString number;
        int punches;
    };
    // The counts come from one grouped statement: rows whose flag reads "0" are new, and any other
    // flag value is counted as pending.
    int fresh = 0;
    int pending = 0;
    QList<Card> cards;
    try {
        SourceStatement counts(dm.conSrcDB);
        counts.setSql(DeviceProfiles::flagCountsSql(fields.tableName));
        counts.open();
        for (; !counts.eof(); counts.next()) {
            const int n = counts.field(QStringLiteral("punches")).toInt();
            if (counts.fieldAsText(QStringLiteral("flag")) == QLatin1String("0"))
                fresh = n;
            else
                pending = n;
        }

        SourceStatement rows(dm.conSrcDB);
        rows.setSql(rowsSql);
        // Only the card number column is kept from each row, since it is the only value the lookup
        // needs.
        rows.keepOnly({fields.fieldCardNo});
        rows.open();
        // QMap keeps the cards sorted by number, so the unknown ones are listed in that order;
        // each value is the number of punches with that card.
        QMap<QString, int> perCard;
        for (; !rows.eof(); rows.next())
            ++perCard[rows.fieldAsText(fields.fieldCardNo)];
        for (auto it = perCard.cbegin(); it != perCard.cend(); ++it)
            cards.append({it.key(), it.value()});
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::CmdClockUnreadable.arg(clockName(dm), error.message()));
    }

    out << UMsgConst::CheckFresh.arg(QString::number(fresh)) << '\n';
    out << UMsgConst::CheckPending.arg(QString::number(pending)) << '\n';

    QList<Card> unknown;
    try {
        SilentSink silent;
        ImportRun lookups(ImportContext::of(dm), silent);
        lookups.fields = fields;
        // One statement per group of card numbers, not one per card.
        QStringList numbers;
        for (const Card &card : cards)
            numbers.append(card.number);
        // A card missing from the result reads as 0 and, like any id below 1, counts as unknown.
        const QHash<QString, int> ids = lookups.LookupUserIds(numbers);
        for (const Card &card : cards) {
            if (ids.value(card.number) < 1)
                unknown.append(card);
        }
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::CmdNetworkFailed.arg(error.message()));
    }

    out << UMsgConst::CheckUnknownCards.arg(QString::number(unknown.size())) << '\n';
    for (const Card &card : unknown)
        out << UMsgConst::CheckUnknownCard.arg(card.number.isEmpty() ? UMsgConst::CheckEmptyCard
                                                                     : printableForLine(card.number),
                                               QString::number(card.punches))
            << '\n';
    out << UMsgConst::CheckNothingChanged << '\n';
    out.flush();
    // Unknown cards do not change the outcome: a check that ran ends with status 0.
    return AllUploaded;
}

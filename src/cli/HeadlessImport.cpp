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
    return QDir::toNativeSeparators(path);
}

// The clock's database as the clerk would name it: the file of a ZK clock,
// the database and server of a Kemi clock.
QString clockName(const TDM &dm)
{
    if (dm.isZk())
        return nativePath(dm.DBFile);
    return dm.Host.isEmpty() ? dm.DBFile : dm.Host + QStringLiteral(" 上的 ") + dm.DBFile;
}

// Puts the printing presenter in place for the life of the command and the
// default one back afterwards.
class PresenterScope final
{
public:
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
    if (m_firstError.isEmpty())
        m_firstError = why;
    return NotStarted;
}

int HeadlessImport::run()
{
    if (m_options.status)
        return StatusCommand(m_options).run();
    m_started = QDateTime::currentDateTime();
    const int code = runSteps();
    if (recordsRun() && m_holdsFolder)
        recordRun(code);
    return code;
}

void HeadlessImport::recordRun(int exitCode)
{
    RunRecord record = RunRecord::fromSummary(m_summary, exitCode == NotStarted ? m_firstError : QString());
    if (!m_ran) {
        record.outcome = RunRecord::Outcome::Failed;
        record.error = m_firstError;
    }
    record.start = m_started;
    record.end = QDateTime::currentDateTime();
    record.via = QStringLiteral("command");
    if (!RunHistory::appendQuietly(record))
        Console::complain(QStringLiteral("the record of runs %1 cannot be written")
                              .arg(nativePath(RunHistory::filePath())));
}

int HeadlessImport::runSteps()
{
    if (!m_options.dir.isEmpty()) {
        if (!QFileInfo(m_options.dir).isDir())
            return refuse(QStringLiteral("程序文件夹 %1 不存在，请用 --dir 指定安装文件夹").arg(nativePath(m_options.dir)));
        AppPaths::setProgramDir(m_options.dir);
    }
    const QString folder = nativePath(AppPaths::programDir());

    // The windows take the same lock for each of their runs: two imports
    // marking and uploading the same clock's rows at once would upload some
    // of them twice. The windows being merely open do not hold it.
    SingleInstanceLock lock(AppPaths::programDir(), SingleInstanceLock::Kind::Import);
    if (!lock.tryLock(LockWaitMs) && lock.status() == SingleInstanceLock::Status::Failed)
        return refuse(lock.failureText());
    if (lock.status() != SingleInstanceLock::Status::Locked)
        return refuse(QStringLiteral("另一个 Quarvel 程序正在使用这个文件夹（%1）导入，请等它结束后再试").arg(folder));
    m_holdsFolder = true;

    if (!QFileInfo::exists(AppPaths::paramsFile()))
        return refuse(UMsgConst::MissingParamsOnStart
                      + QStringLiteral("（%1 里没有 Params.ini：请先在 Quarvel 窗口里配置考勤机，或用 --dir 指定安装文件夹）")
                            .arg(folder));

    PresenterScope presenter;
    TDM dm;
    dm.DataModuleCreate();

    const ParamsIni::Login remembered = dm.params().readLogin();
    const QString account = (m_options.tenantGiven ? m_options.tenant : remembered.tenant).trimmed();
    const QString mobile = (m_options.mobileGiven ? m_options.mobile : remembered.mobile).trimmed();
    if (account.isEmpty())
        return refuse(QStringLiteral("没有企业账号：请用 --tenant 给出，或在窗口里勾选“记住企业账号和手机号码”登录一次"));
    if (mobile.isEmpty())
        return refuse(QStringLiteral("没有手机号码：请用 --mobile 给出，或在窗口里勾选“记住企业账号和手机号码”登录一次"));

    QString problem;
    QString password = obtainPassword(account, mobile, &problem);
    QString trimmed = password.trimmed();
    PasswordInput::wipe(password);
    if (!problem.isEmpty()) {
        PasswordInput::wipe(trimmed);
        return refuse(problem);
    }
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("没有密码：请设置环境变量 QUARVEL_PASSWORD，或用 --password-stdin 从标准输入给出（见 --help）"));
    QString hash = SignIn::PasswordHash(trimmed);
    PasswordInput::wipe(trimmed);
    // Like the login window, but the Login keys are left alone: a scheduled
    // run is not a person asking to be remembered.
    SignIn::Failure failure;
    const SignIn::Outcome outcome = SignIn::Authenticate(dm, account, mobile, hash, &failure);
    PasswordInput::wipe(hash);
    switch (outcome) {
    case SignIn::Outcome::SignedIn:
        break;
    case SignIn::Outcome::Rejected:
        return refuse(UMsgConst::LoginRejected + QStringLiteral("（企业账号 %1，手机号码 %2）").arg(account, mobile));
    case SignIn::Outcome::NetworkFailed:
        return refuse(UMsgConst::NetworkFailed
                      + QStringLiteral("（云数据库 %1，%2:%3：%4）")
                            .arg(dm.CloudDatabase, dm.CloudHost, dm.CloudPort, failure.detail));
    case SignIn::Outcome::CloudRefused:
        return refuse(failure.sentence + QStringLiteral("（%1）").arg(failure.detail));
    }

    // The same start as the import window's button: rebuild the source
    // connection from the settings, then insist on a punch point of this
    // tenant's before anything is marked.
    dm.OpenSourceConnection();
    const QString noPoint = UMsgConst::NoPunchPoint + QStringLiteral("（Params.ini [SrcDB] PointId=%1）");
    if (dm.PointId.isEmpty())
        return refuse(noPoint.arg(dm.PointId));
    try {
        if (!dm.IsTenantPunchPoint())
            return refuse(noPoint.arg(dm.PointId));
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::NetworkFailed + QStringLiteral("（%1）").arg(error.message()));
    }

    // A clock that cannot be opened would fail the marking step: said here
    // with the reason, the window's text first.
    if (!dm.conSrcDB.isOpen()) {
        try {
            dm.conSrcDB.open();
        } catch (const QuarvelError &error) {
            return refuse(UMsgConst::MarkingFailed
                          + QStringLiteral("（考勤机数据库 %1：%2 %3）").arg(clockName(dm), error.sentence(), error.message()));
        }
    }

    if (m_options.reconcile)
        return ReconcileCommand(m_options, dm).run();
    return m_options.check ? checkOnly(dm) : importPunches(dm);
}

QString HeadlessImport::obtainPassword(const QString &account, const QString &mobile, QString *problem)
{
    bool inEnvironment = false;
    QString fromEnvironment = PasswordInput::takeFromEnvironment(&inEnvironment);
    if (m_options.passwordStdin) {
        PasswordInput::wipe(fromEnvironment);
        return PasswordInput::readLine(problem);
    }
    if (inEnvironment)
        return fromEnvironment;
    if (!PasswordInput::stdinIsTerminal())
        return PasswordInput::readLine(problem);
    return PasswordInput::prompt(QStringLiteral("%2 的 %1 的密码：").arg(mobile, account), problem);
}

int HeadlessImport::importPunches(TDM &dm)
{
    PrintingSink sink(PasswordInput::stderrIsTerminal() && !PasswordInput::stdoutIsTerminal());
    ImportRun run(ImportContext::of(dm), sink);
    run.fields = dm.columns();

    ImportSummary summary;
    m_ran = true;
    try {
        summary = run.RunImport();
        m_summary = summary;
    } catch (const QuarvelError &error) {
        return refuse(QStringLiteral("导入中断：") + error.sentence() + QStringLiteral("（%1）").arg(error.message()));
    } catch (const std::exception &error) {
        return refuse(QStringLiteral("导入中断（%1）").arg(QString::fromLocal8Bit(error.what())));
    }

    if (!summary.started || sink.markingFailedSeen())
        return refuse((sink.markingFailedText().isEmpty() ? UMsgConst::MarkingFailed : sink.markingFailedText())
                      + QStringLiteral("（标记考勤机数据库 %1 的打卡表 %2 里的新记录失败：请在考勤配置里检查数据库并"
                                       "“初始化”）")
                            .arg(clockName(dm), run.fields.tableName.isEmpty() ? QStringLiteral("（无）")
                                                                               : run.fields.tableName));

    const int left = summary.notFound + summary.failed;
    if (left > 0) {
        Console::complain(QStringLiteral("%2 条待同步的打卡记录里有 %1 条没有上传（%3 条找不到云端人员，%4 条失败）；"
                                         "它们仍待同步，下次导入时再处理")
                              .arg(left)
                              .arg(summary.pending)
                              .arg(summary.notFound)
                              .arg(summary.failed));
        return SomeLeft;
    }
    return AllUploaded;
}

int HeadlessImport::checkOnly(TDM &dm)
{
    // Reads only: counts and lookups, no marking, no insert.
    const DeviceProfiles::FieldMapValues fields = dm.columns();
    QTextStream &out = Console::out();

    out << "已登录：企业 " << dm.TenantId << '\n';
    try {
        CloudQuery point(dm.ZConDstDB);
        point.setSql(CloudTables::PunchPointNameSql);
        point.addBindValue(dm.PointId.toLongLong());
        point.open();
        out << "打卡点：" << dm.PointId << ' ' << printableForLine(point.fieldAsText(CloudTables::ColPointName))
            << '\n';
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::NetworkFailed + QStringLiteral("（%1）").arg(error.message()));
    }

    if (!SqlText::isPlainIdentifier(fields.tableName) || fields.fieldCardNo.isEmpty())
        return refuse(QStringLiteral("没有考勤机类型：请在考勤配置里选择考勤机类型并保存"));
    // The profile's own reading statement, widened to the new rows as well:
    // the card number reaches a punch the same way as in the import (for a
    // ZK clock through the join with userinfo).
    const QString rowsSql = DeviceProfiles::newAndPendingSql(dm.SourceSql);
    if (rowsSql.isEmpty())
        return refuse(QStringLiteral("考勤机的读取语句不能用于试运行（找不到 scbj='1' 条件）"));
    out << "考勤机数据库：" << clockName(dm) << "（" << dm.DeviceType << "），打卡表 " << fields.tableName << '\n';

    struct Card
    {
        QString number;
        int punches;
    };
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
        rows.keepOnly({fields.fieldCardNo});
        rows.open();
        QMap<QString, int> perCard;
        for (; !rows.eof(); rows.next())
            ++perCard[rows.fieldAsText(fields.fieldCardNo)];
        for (auto it = perCard.cbegin(); it != perCard.cend(); ++it)
            cards.append({it.key(), it.value()});
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::MarkingFailed
                      + QStringLiteral("（考勤机数据库 %1 无法读取或没有初始化：%2）").arg(clockName(dm), error.message()));
    }

    out << "新的打卡记录（SCBJ '0'）：" << fresh << '\n';
    out << "待同步的打卡记录（SCBJ '1'）：" << pending << '\n';

    QList<Card> unknown;
    try {
        SilentSink silent;
        ImportRun lookups(ImportContext::of(dm), silent);
        lookups.fields = fields;
        // One statement per group of card numbers, not one per card.
        QStringList numbers;
        for (const Card &card : cards)
            numbers.append(card.number);
        const QHash<QString, int> ids = lookups.LookupUserIds(numbers);
        for (const Card &card : cards) {
            if (ids.value(card.number) < 1)
                unknown.append(card);
        }
    } catch (const QuarvelError &error) {
        return refuse(UMsgConst::NetworkFailed + QStringLiteral("（%1）").arg(error.message()));
    }

    out << "云端没有对应人员的卡号：" << unknown.size() << " 个\n";
    for (const Card &card : unknown)
        out << "  " << (card.number.isEmpty() ? QStringLiteral("（空）") : printableForLine(card.number)) << "："
            << card.punches << " 条\n";
    out << "试运行，没有做任何改动\n";
    out.flush();
    return AllUploaded;
}

#include "HeadlessImport.h"

#include "AppPaths.h"
#include "Console.h"
#include "DeviceProfiles.h"
#include "Errors.h"
#include "ImportRun.h"
#include "IniFile.h"
#include "PasswordInput.h"
#include "SignIn.h"
#include "SingleInstance.h"
#include "UDM.h"
#include "UMsgConst.h"

#include <QDir>
#include <QFileInfo>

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
    return dm.Host.isEmpty() ? dm.DBFile : dm.DBFile + QStringLiteral(" on ") + dm.Host;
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
    return NotStarted;
}

int HeadlessImport::run()
{
    if (!m_options.dir.isEmpty()) {
        if (!QFileInfo(m_options.dir).isDir())
            return refuse(QStringLiteral("the folder %1 does not exist").arg(nativePath(m_options.dir)));
        AppPaths::setProgramDir(m_options.dir);
    }
    const QString folder = nativePath(AppPaths::programDir());

    // The windows take the same lock: two programs marking and uploading the
    // same clock's rows at once would upload some of them twice.
    SingleInstanceLock lock(AppPaths::programDir());
    if (!lock.tryLock(LockWaitMs) && lock.status() == SingleInstanceLock::Status::Failed)
        return refuse(lock.failureText());
    if (lock.status() != SingleInstanceLock::Status::Locked)
        return refuse(QStringLiteral("another Quarvel program is importing from this folder (%1); "
                                     "try again when it has finished")
                          .arg(folder));

    if (!QFileInfo::exists(AppPaths::paramsFile()))
        return refuse(QStringLiteral("there is no Params.ini in %1: configure the clock in the Quarvel "
                                     "windows first, or give the installation folder with --dir")
                          .arg(folder));

    PresenterScope presenter;
    TDM dm;
    dm.DataModuleCreate();

    const IniFile params(AppPaths::paramsFile());
    const QString account = (m_options.tenantGiven
                                 ? m_options.tenant
                                 : params.ReadString(QStringLiteral("Login"), QStringLiteral("tenant"), QString()))
                                .trimmed();
    const QString mobile = (m_options.mobileGiven
                                ? m_options.mobile
                                : params.ReadString(QStringLiteral("Login"), QStringLiteral("mobile"), QString()))
                               .trimmed();
    if (account.isEmpty())
        return refuse(QStringLiteral("no tenant account: give --tenant, or sign in once in the windows with "
                                     "\"记住企业账号和手机号码\" ticked"));
    if (mobile.isEmpty())
        return refuse(QStringLiteral("no mobile number: give --mobile, or sign in once in the windows with "
                                     "\"记住企业账号和手机号码\" ticked"));

    QString password = obtainPassword(account, mobile);
    QString trimmed = password.trimmed();
    PasswordInput::wipe(password);
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("no password: set QUARVEL_PASSWORD or pipe it to --password-stdin "
                                     "(see --help)"));
    QString hash = SignIn::PasswordHash(trimmed);
    PasswordInput::wipe(trimmed);
    // Like the login window, but the Login keys are left alone: a scheduled
    // run is not a person asking to be remembered.
    const SignIn::Outcome outcome = SignIn::Authenticate(dm, account, mobile, hash);
    PasswordInput::wipe(hash);
    switch (outcome) {
    case SignIn::Outcome::SignedIn:
        break;
    case SignIn::Outcome::Rejected:
        return refuse(QStringLiteral("sign-in refused: the tenant account (%1), the mobile number (%2) or the "
                                     "password is wrong")
                          .arg(account, mobile));
    case SignIn::Outcome::NetworkFailed:
        return refuse(QStringLiteral("cannot reach the cloud database %1 at %2:%3 (see Quarvel.conf and the log)")
                          .arg(dm.CloudDatabase, dm.CloudHost, dm.CloudPort));
    }

    // The same start as the import window's button: rebuild the source
    // connection from the settings, then insist on a punch point.
    dm.OpenSourceConnection();
    if (dm.PointId.isEmpty())
        return refuse(QStringLiteral("no punch point configured: choose the clock's punch point in the "
                                     "configuration window ([SrcDB] PointId of Params.ini) before importing"));

    return m_options.check ? checkOnly(dm) : importPunches(dm);
}

QString HeadlessImport::obtainPassword(const QString &account, const QString &mobile)
{
    bool inEnvironment = false;
    QString fromEnvironment = PasswordInput::takeFromEnvironment(&inEnvironment);
    if (m_options.passwordStdin) {
        PasswordInput::wipe(fromEnvironment);
        return PasswordInput::readLine();
    }
    if (inEnvironment)
        return fromEnvironment;
    if (!PasswordInput::stdinIsTerminal())
        return PasswordInput::readLine();
    return PasswordInput::prompt(QStringLiteral("Password of %1 at %2: ").arg(mobile, account));
}

int HeadlessImport::importPunches(TDM &dm)
{
    PrintingSink sink(PasswordInput::stderrIsTerminal() && !PasswordInput::stdoutIsTerminal());
    ImportRun run(dm, sink);
    run.fields = DeviceProfiles::parseFieldMap(dm.FieldMap);

    ImportSummary summary;
    try {
        summary = run.RunImport();
    } catch (const QuarvelError &error) {
        return refuse(QStringLiteral("the import stopped: %1").arg(error.message()));
    } catch (const std::exception &error) {
        return refuse(QStringLiteral("the import stopped: %1").arg(QString::fromLocal8Bit(error.what())));
    }

    if (!summary.started || sink.markingFailedSeen())
        return refuse(QStringLiteral("the clock database (%1) cannot be reached or has not been prepared: "
                                     "marking its new punches in table %2 failed (%3); check it in the "
                                     "configuration window and prepare it there (\"初始化\")")
                          .arg(clockName(dm), run.fields.tableName.isEmpty() ? QStringLiteral("(none)")
                                                                             : run.fields.tableName,
                               sink.markingFailedText().isEmpty() ? UMsgConst::MarkingFailed
                                                                  : sink.markingFailedText()));

    const int left = summary.notFound + summary.failed;
    if (left > 0) {
        Console::complain(QStringLiteral("%1 of %2 pending punches were not uploaded (%3 without a cloud user, "
                                         "%4 failed); they stay pending and the next run offers them again")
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
    const DeviceProfiles::FieldMapValues fields = DeviceProfiles::parseFieldMap(dm.FieldMap);
    QTextStream &out = Console::out();

    out << "signed in: tenant " << dm.TenantId << '\n';
    try {
        CloudQuery point(dm.ZConDstDB);
        point.setSql(QStringLiteral("SELECT point_name, tenant_id FROM work_point WHERE id = ?"));
        point.addBindValue(dm.PointId);
        point.open();
        if (point.eof())
            out << "punch point: " << dm.PointId << " (no such punch point in the cloud)\n";
        else if (point.fieldAsText(QStringLiteral("tenant_id")) != dm.TenantId)
            out << "punch point: " << dm.PointId << " (belongs to another tenant)\n";
        else
            out << "punch point: " << dm.PointId << ' ' << point.fieldAsText(QStringLiteral("point_name")) << '\n';
    } catch (const QuarvelError &error) {
        return refuse(QStringLiteral("cannot read the punch point from the cloud: %1").arg(error.message()));
    }

    if (fields.tableName.isEmpty() || fields.fieldCardNo.isEmpty())
        return refuse(QStringLiteral("no clock profile: choose the clock's type in the configuration window"));
    out << "clock database: " << clockName(dm) << " (" << dm.DeviceType << "), punch table " << fields.tableName
        << '\n';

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
        counts.setSql(QStringLiteral("SELECT SCBJ AS flag, count(*) AS punches FROM %1 WHERE SCBJ IN ('0','1') "
                                     "GROUP BY SCBJ")
                          .arg(fields.tableName));
        counts.open();
        for (; !counts.eof(); counts.next()) {
            const int n = counts.field(QStringLiteral("punches")).toInt();
            if (counts.fieldAsText(QStringLiteral("flag")) == QLatin1String("0"))
                fresh = n;
            else
                pending = n;
        }

        SourceStatement byCard(dm.conSrcDB);
        byCard.setSql(QStringLiteral("SELECT %2 AS cardno, count(*) AS punches FROM %1 WHERE SCBJ IN ('0','1') "
                                     "GROUP BY %2 ORDER BY %2")
                          .arg(fields.tableName, fields.fieldCardNo));
        byCard.open();
        for (; !byCard.eof(); byCard.next())
            cards.append({byCard.fieldAsText(QStringLiteral("cardno")),
                          byCard.field(QStringLiteral("punches")).toInt()});
    } catch (const QuarvelError &error) {
        return refuse(QStringLiteral("the clock database (%1) cannot be read or has not been prepared: %2")
                          .arg(clockName(dm), error.message()));
    }

    out << "new punches (SCBJ '0'): " << fresh << '\n';
    out << "pending punches (SCBJ '1'): " << pending << '\n';

    QList<Card> unknown;
    try {
        SilentSink silent;
        ImportRun lookups(dm, silent);
        lookups.fields = fields;
        for (const Card &card : cards) {
            if (lookups.LookupUserId(card.number) < 1)
                unknown.append(card);
        }
    } catch (const QuarvelError &error) {
        return refuse(QStringLiteral("cannot look the card numbers up in the cloud: %1").arg(error.message()));
    }

    out << "card numbers without a cloud user of this tenant: " << unknown.size() << '\n';
    for (const Card &card : unknown)
        out << "  " << (card.number.isEmpty() ? QStringLiteral("(empty)") : card.number) << ": " << card.punches
            << (card.punches == 1 ? " punch" : " punches") << '\n';
    out << "nothing was changed (dry run)\n";
    out.flush();
    return AllUploaded;
}

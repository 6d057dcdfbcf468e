#pragma once

#include <QString>

// The fixed texts of the program, word for word.
namespace UMsgConst {

inline const QString ProductTitle = QStringLiteral("Quarvel考勤");

inline const QString ZkDeviceType = QStringLiteral("中控指纹机");
inline const QString KemiDeviceType = QStringLiteral("科密指纹机");
inline const QString ZkConnectOk = QStringLiteral("连接中控指纹机正常");
inline const QString ZkConnectError = QStringLiteral("连接中控指纹机出错，请检查后再连接");
inline const QString KemiConnectOk = QStringLiteral("连接科密指纹机正常");
inline const QString KemiConnectError = QStringLiteral("连接科密指纹机出错，请检查后再连接");
inline const QString SaveOk = QStringLiteral("保存成功");

// Vendor contact details closing both missing-settings messages (placeholders).
inline const QString VendorContact = QStringLiteral("联系电话：400-000-0000，QQ群：000000000。");

inline const QString MissingParamsOnSave =
    QStringLiteral("没有数据连接参数文件或者数据连接参数文件损坏，请联系Quarvel考勤，") + VendorContact;
inline const QString MissingParamsOnStart =
    QStringLiteral("没有数据连接参数文件或者数据连接参数文件损坏，请联系Quarvel考勤商，") + VendorContact;

inline const QString NetworkFailed = QStringLiteral("网络连接失败，请查看网络连接正确后再登录");
inline const QString LoginRejected = QStringLiteral("企业账号或者手机号码或者密码错误，请核对后重新输入！");
inline const QString PrepareOk = QStringLiteral("初始化成功，可以进行考勤数据导入了！");
inline const QString PrepareDoneBefore = QStringLiteral("初始化已经成功！");
inline const QString NoPunchPoint =
    QStringLiteral("该考勤机还没有设置对应的打卡机，请在考勤配置里设置好以后再导入数据！");
inline const QString MarkingFailed = QStringLiteral("指纹连接错误，请在考勤配置里重新配置！");
inline const QString ExitQuestion = QStringLiteral("您确认要退出Quarvel考勤吗?");

// The import window's state, beside the run's own lines.
inline const QString ImportRunning = QStringLiteral("正在导入，请稍候……");
// The import's memo and log lines, in the clock's own words. Each line is
// filled in one pass (QString::arg with several arguments), so a value that
// holds "%1" is taken as it is.
inline const QString NothingPendingMemo = QStringLiteral("没有需要同步的数据...");
inline const QString NothingPendingLog = QStringLiteral("需要同步的记录数为0");
inline const QString PendingCountMemo = QStringLiteral("------需要同步的记录数为:%1------");
inline const QString PendingCountLog = QStringLiteral("需要同步的记录数为:%1");
// n, row id, card number, punch time.
inline const QString RowNotFoundLine = QStringLiteral("同步错误[人员档案的人员编号设置错误](%1):序号:%2 编号:%3 考勤时间:%4");
inline const QString RowUploadedLine = QStringLiteral("同步成功(%1):序号:%2 编号:%3 考勤时间:%4");
// row id, card number, punch time.
inline const QString RowFailedMemo = QStringLiteral("同步数据时发生错误, 序号:%1编号:%2考勤时间:%3");
// The failure's detail follows.
inline const QString RowFailedLog = QStringLiteral("同步数据时出现错误:内容为:");

inline const QString ImportProgress = QStringLiteral("正在导入：已处理 %1 / %2 条");
inline const QString ImportStopping = QStringLiteral("正在停止：本组记录完成后停止……");
inline const QString ImportStopped =
    QStringLiteral("导入已停止：已处理的记录都已保存，其余的记录下次导入。");
inline const QString ImportBusy =
    QStringLiteral("另一个导入正在进行（可能是计划任务中的导入程序），请等它结束后再导入。");
inline const QString ImportFinished = QStringLiteral("导入结束：已处理 %1 / %2 条");

} // namespace UMsgConst

// ---------------------------------------------------------------------------
// Where things stand: the import window's overview and summary, the main
// window's record of runs, automatic import and the reconciliation with the
// cloud. Shown beside the texts above, never in place of them.
namespace UMsgConst {

inline const QString ImportWorkingOn = QStringLiteral("企业：%1    考勤机：%2（%3）    打卡点：%4");
inline const QString OverviewLoading = QStringLiteral("正在读取待导入的考勤记录……");
inline const QString OverviewCounts = QStringLiteral("待导入：新记录 %1 条，待上传 %2 条。");
inline const QString OverviewUnknown = QStringLiteral(
    "其中 %1 个卡号在云端没有对应的人员（共 %2 条记录），导入时会报“人员编号设置错误”，"
    "请在云端人员档案里设置好人员编号：");
inline const QString OverviewAllKnown = QStringLiteral("所有卡号在云端都有对应的人员。");
inline const QString OverviewFailed = QStringLiteral("读取待导入的记录失败：%1");
inline const QString OverviewRefresh = QStringLiteral("刷新概况[&R]");
inline const QString ColumnCardNo = QStringLiteral("卡号");
inline const QString ColumnName = QStringLiteral("姓名");
inline const QString ColumnPunches = QStringLiteral("记录数");
inline const QString ColumnFirst = QStringLiteral("最早");
inline const QString ColumnLast = QStringLiteral("最晚");
inline const QString ColumnRowId = QStringLiteral("序号");
inline const QString ColumnPunchTime = QStringLiteral("考勤时间");
inline const QString ImportSummaryLine =
    QStringLiteral("本次导入：上传 %1 条（其中云端已有 %2 条），无对应人员 %3 条，失败 %4 条。");
inline const QString NotKnown = QStringLiteral("（未知）");

// The record of runs.
inline const QString RunNone = QStringLiteral("还没有导入记录。");
inline const QString RunLast = QStringLiteral("上次导入：%1（%2）%3：上传 %4 条，无对应人员 %5 条，失败 %6 条");
inline const QString RunLastError = QStringLiteral("，错误：%1");
inline const QString RunViaWindow = QStringLiteral("导入窗口");
inline const QString RunViaAuto = QStringLiteral("自动导入");
inline const QString RunViaCommand = QStringLiteral("计划任务命令");
inline const QString RunComplete = QStringLiteral("全部完成");
inline const QString RunPartial = QStringLiteral("部分未上传");
inline const QString RunStopped = QStringLiteral("已停止");
inline const QString RunFailed = QStringLiteral("失败");
inline const QString RunLastSuccess = QStringLiteral("最近一次成功导入：%1");
inline const QString RunNeverSucceeded = QStringLiteral("最近一次成功导入：从未成功");
inline const QString RunLastUpload = QStringLiteral("最近一次有新记录上传：%1");
inline const QString RunNoUpload = QStringLiteral("最近一次有新记录上传：无");
inline const QString RunStale =
    QStringLiteral("注意：已超过 %1 小时没有成功导入，请检查网络、考勤机数据库和计划任务！");
inline const QString RunStaleOk = QStringLiteral("（%1 小时内有成功导入）");
inline const QString StaleLimitLabel = QStringLiteral("超过");
inline const QString StaleLimitSuffix = QStringLiteral(" 小时未成功导入时提醒");
inline const QString AutoImportLabel = QStringLiteral("自动导入，每");
inline const QString AutoImportSuffix = QStringLiteral(" 分钟");
inline const QString AutoImportStarted = QStringLiteral("自动导入（%1）：");
inline const QString AutoImportError = QStringLiteral("导入出错：%1");
inline const QString OpenReconcile = QStringLiteral("核对云端数据");

// Reconciliation with the cloud.
inline const QString ReconcileTitle = QStringLiteral("核对云端数据");
inline const QString ReconcileFrom = QStringLiteral("从");
inline const QString ReconcileTo = QStringLiteral("到");
inline const QString ReconcileRun = QStringLiteral("核对[&C]");
inline const QString ReconcileResend = QStringLiteral("重新上传缺失记录[&R]");
inline const QString ReconcileClose = QStringLiteral("关闭[&X]");
inline const QString ReconcileRunning = QStringLiteral("正在核对，请稍候……");
inline const QString ColumnDate = QStringLiteral("日期");
inline const QString ColumnFresh = QStringLiteral("新记录");
inline const QString ColumnPending = QStringLiteral("待上传");
inline const QString ColumnUploaded = QStringLiteral("已上传");
inline const QString ColumnOtherFlag = QStringLiteral("其他");
inline const QString ColumnInCloud = QStringLiteral("云端已有");
inline const QString ColumnCloudOnly = QStringLiteral("云端其他");
inline const QString ColumnMissing = QStringLiteral("云端缺少");
inline const QString ColumnNoUser = QStringLiteral("无对应人员");
inline const QString ReconcileSummary =
    QStringLiteral("%1 至 %2：考勤机 %3 条记录，云端 %4 条；标记为已上传但云端没有的记录 %5 条。");
inline const QString ReconcileNoUser =
    QStringLiteral("另有 %1 条已上传的记录，其卡号现在在云端没有对应的人员，无法核对。");
inline const QString ReconcileConfirm = QStringLiteral(
    "将把 %1 条云端缺少的记录重新标记为待上传，下次导入时上传（云端已有的记录不会重复上传）。确定吗？");
inline const QString ReconcileResent = QStringLiteral("已将 %1 条记录重新标记为待上传，请进行一次导入。");
inline const QString ReconcileFailed = QStringLiteral("核对失败：%1");
inline const QString ReconcileResendFailed = QStringLiteral("重新标记失败：%1");
inline const QString ReconcileBadDate = QStringLiteral("日期无效，请按 YYYY-MM-DD 输入。");
inline const QString ReconcileFromAfterTo = QStringLiteral("开始日期晚于结束日期。");
inline const QString ReconcileRangeTooLong = QStringLiteral("一次最多核对 %1 天。");

} // namespace UMsgConst

// ---------------------------------------------------------------------------
// Errors, boxes and locks: the sentences of the error kinds and of the data
// layer, the default error report, the boxes' titles and buttons, the
// single-instance locks. Texts with values are filled with one QString::arg
// call with several arguments.
namespace UMsgConst {

// The error kinds (core/settings/Errors): each kind's general sentence.
inline const QString ErrorGeneral = QStringLiteral("操作没有完成，请检查设置后重试；如果一再出现，请联系管理员。");
inline const QString ErrorIniWrite =
    QStringLiteral("无法保存设置文件，请检查程序文件夹和其中的 Params.ini 是否可以写入。");
inline const QString ErrorLogWrite =
    QStringLiteral("无法写入日志文件，请检查程序文件夹下的 log 文件夹是否可以写入、磁盘是否已满。");
inline const QString ErrorDatabase = QStringLiteral("数据库操作出错，请检查网络和考勤配置后重试。");
inline const QString ErrorCipher = QStringLiteral("数据库密码无法加密保存，请换一个密码后再保存。");
// An error's sentence (%1) with its technical detail (%2) on a line of its
// own: QuarvelError::clerkText and the login window's box.
inline const QString WithDetail = QStringLiteral("%1\n详细信息：%2");

// The cloud connection (core/data/CloudDb).
inline const QString CloudNetworkSentence = QStringLiteral("连接云服务器失败，请查看网络连接正确后再试。");
inline const QString CloudLostSentence = QStringLiteral("与云服务器的连接中断，请查看网络连接正确后再试。");
inline const QString CloudStatementSentence =
    QStringLiteral("云数据库执行出错，请稍后再试；如果一再出现，请联系管理员。");
// The server's refusals of a connect: 1044, 1045, 1049.
inline const QString CloudDatabaseDenied =
    QStringLiteral("云服务器不允许本程序的数据库账号使用设置的数据库，请检查设置文件 Quarvel.conf "
                   "里的 CloudDatabase 和 CloudUser，或联系管理员。");
inline const QString CloudAccountDenied =
    QStringLiteral("云服务器拒绝了本程序的数据库账号，请检查设置文件 Quarvel.conf 里的 "
                   "CloudUser 和 CloudPassword，或联系管理员。");
inline const QString CloudDatabaseUnknown =
    QStringLiteral("云服务器上没有设置的数据库，请检查设置文件 Quarvel.conf 里的 CloudDatabase，"
                   "或联系管理员。");
inline const QString CloudNoDriver = QStringLiteral("找不到 MySQL 数据库驱动，请重新安装本程序。");
inline const QString CloudBadPort = QStringLiteral("云服务器的端口设置无效，请把设置文件 Quarvel.conf 里的 CloudPort "
                                                   "改为 1 到 65535 之间的数字。");

// The clock's database (core/data/SourceDb).
inline const QString SourceNoDriver = QStringLiteral("找不到 ODBC 数据库驱动，请重新安装本程序。");
inline const QString SourceFileMissing =
    QStringLiteral("考勤机数据库文件不存在，请在考勤配置里重新选择数据库文件。");
inline const QString SourceOpenError =
    QStringLiteral("连接考勤机数据库出错，请在考勤配置里检查数据库文件（或地址、用户和密码）后再试。");
inline const QString SourceStatementSentence =
    QStringLiteral("读写考勤机数据库出错，请在考勤配置里检查考勤机类型、数据库和初始化后再试。");
// %1: the field's name.
inline const QString SourceNoField =
    QStringLiteral("考勤机数据库的记录里没有字段 %1，请在考勤配置里检查考勤机类型。");

// The data module (core/data/UDM): log lines and boxes of its connects and of
// the clock's preparation ("初始化").
// %1: the clock's database file or name.
inline const QString SourceOpenFailedLog = QStringLiteral("连接数据库失败:文件名:%1");
// %1: the driver's reason, led by the hint below where one applies.
inline const QString SourceDriverSaidLog = QStringLiteral("数据库驱动报告:%1");
// A driver that is not installed, for a ZK and for a Kemi clock; %1: the
// driver's reason.
inline const QString ZkNoDriverHint =
    QStringLiteral("找不到Access的ODBC驱动程序，请安装64位的Microsoft Access Database Engine"
                   "（与本程序的位数相同）。%1");
inline const QString KemiNoDriverHint = QStringLiteral("找不到SQL Server的ODBC驱动程序，请检查连接模板中的驱动名称。%1");
inline const QString CloudConnectFailedLog = QStringLiteral("连接数据库失败,请查看网络是否连接！");
// %1: the technical detail; the data module and the login window.
inline const QString CloudConnectFailedDetailLog = QStringLiteral("连接云数据库失败:%1");
// %1: the technical detail (log), the error's sentence and detail (box).
inline const QString PrepareFailedLog = QStringLiteral("初始化失败:%1");
inline const QString PrepareFailed = QStringLiteral("初始化没有完成：%1");

// The default error report (core/messages/AppErrors); %1: the detail.
inline const QString UnhandledErrorLog = QStringLiteral("程序错误:%1");
inline const QString UnhandledError = QStringLiteral("程序遇到了一个错误，请重试；如果一再出现，请联系管理员。");

// The boxes' titles by kind (core/messages/MessageBoxes) and the buttons of
// the windows' boxes (gui/main/GuiMessagePresenter).
inline const QString BoxTitleInformation = QStringLiteral("信息");
inline const QString BoxTitleError = QStringLiteral("错误信息");
inline const QString BoxTitleSystemNotice = QStringLiteral("系统提示");
inline const QString BoxTitleExitConfirm = QStringLiteral("请确定");
inline const QString BoxButtonOk = QStringLiteral("确定");
inline const QString BoxButtonCancel = QStringLiteral("取消");

// The single-instance locks (core/program/SingleInstance): the reason a lock
// file cannot be made, and the sentence; %1: the folder, %2: the reason.
inline const QString LockFolderMissing = QStringLiteral("文件夹不存在");
inline const QString LockNotAFolder = QStringLiteral("不是文件夹");
inline const QString LockNoWriteRight = QStringLiteral("没有写入权限");
inline const QString LockUnknownError = QStringLiteral("未知错误");
inline const QString LockFailed = QStringLiteral("无法在文件夹 %1 中建立锁文件，程序无法运行：%2");

// The clock configuration window's file dialog (gui/config/UFrmConfig).
inline const QString MdbFileFilter = QStringLiteral("MDB文件 (*.mdb)");

} // namespace UMsgConst

// ---------------------------------------------------------------------------
// The headless command quarvel-import (cli): the reasons it gives on standard
// error for not running or not finishing, its password prompt, and the lines
// of its dry run (--check) on standard output.
namespace UMsgConst {

// A Kemi clock's database as the command names it: %1 the server, %2 the
// database.
inline const QString CmdClockOnHost = QStringLiteral("%1 上的 %2");
// %1: the folder given with --dir.
// The file that records the runs (path).
inline const QString CmdRunRecordUnwritable = QStringLiteral("无法写入运行记录文件 %1，本次运行未记录");
inline const QString CmdNoProgramDir = QStringLiteral("程序文件夹 %1 不存在，请用 --dir 指定安装文件夹");
// %1: the program folder.
inline const QString CmdFolderBusy =
    QStringLiteral("另一个 Quarvel 程序正在使用这个文件夹（%1）导入，请等它结束后再试");
// %1: the program folder.
inline const QString CmdNoParams =
    MissingParamsOnStart
    + QStringLiteral("（%1 里没有 Params.ini：请先在 Quarvel 窗口里配置考勤机，或用 --dir 指定安装文件夹）");
inline const QString CmdNoTenant =
    QStringLiteral("没有企业账号：请用 --tenant 给出，或在窗口里勾选“记住企业账号和手机号码”登录一次");
inline const QString CmdNoMobile =
    QStringLiteral("没有手机号码：请用 --mobile 给出，或在窗口里勾选“记住企业账号和手机号码”登录一次");
inline const QString CmdNoPassword =
    QStringLiteral("没有密码：请设置环境变量 QUARVEL_PASSWORD，或用 --password-stdin 从标准输入给出（见 --help）");
// %1: the tenant account, %2: the mobile number.
inline const QString CmdLoginRejected = LoginRejected + QStringLiteral("（企业账号 %1，手机号码 %2）");
// %1: the cloud database, %2: its host, %3: its port, %4: the detail.
inline const QString CmdCloudUnreached = NetworkFailed + QStringLiteral("（云数据库 %1，%2:%3：%4）");
// %1: the detail.
inline const QString CmdNetworkFailed = NetworkFailed + QStringLiteral("（%1）");
// %1: an error's sentence, %2: its detail.
inline const QString CmdSentenceAndDetail = QStringLiteral("%1（%2）");
// %1: the PointId of Params.ini.
inline const QString CmdNoPunchPoint = NoPunchPoint + QStringLiteral("（Params.ini [SrcDB] PointId=%1）");
// %1: the clock's database, %2: the error's sentence, %3: its detail.
inline const QString CmdClockNotOpened = MarkingFailed + QStringLiteral("（考勤机数据库 %1：%2 %3）");
// %1: the mobile number, %2: the tenant account.
inline const QString CmdPasswordPrompt = QStringLiteral("%2 的 %1 的密码：");
// %1: the error's sentence, %2: its detail.
inline const QString CmdImportBroken = QStringLiteral("导入中断：%1（%2）");
// %1: what the unexpected failure said.
inline const QString CmdImportBrokenUnexpected = QStringLiteral("导入中断（%1）");
// %1: the marking step's own text, %2: the clock's database, %3: the punch
// table or CmdNoTable.
inline const QString CmdMarkingFailed = QStringLiteral(
    "%1（标记考勤机数据库 %2 的打卡表 %3 里的新记录失败：请在考勤配置里检查数据库并"
    "“初始化”）");
inline const QString CmdNoTable = QStringLiteral("（无）");
// %1: the rows left, %2: the rows pending, %3: those without a cloud person,
// %4: those failed.
inline const QString CmdRowsLeft = QStringLiteral(
    "%2 条待同步的打卡记录里有 %1 条没有上传（%3 条找不到云端人员，%4 条失败）；"
    "它们仍待同步，下次导入时再处理");
inline const QString CmdNoDeviceType = QStringLiteral("没有考勤机类型：请在考勤配置里选择考勤机类型并保存");
inline const QString CmdCheckNotPossible =
    QStringLiteral("考勤机的读取语句不能用于试运行（找不到 scbj='1' 条件）");
// %1: the clock's database, %2: the detail.
inline const QString CmdClockUnreadable = MarkingFailed + QStringLiteral("（考勤机数据库 %1 无法读取或没有初始化：%2）");

// The dry run's lines. %1: the tenant.
inline const QString CheckSignedIn = QStringLiteral("已登录：企业 %1");
// %1: the punch point's id, %2: its name.
inline const QString CheckPunchPoint = QStringLiteral("打卡点：%1 %2");
// %1: the clock's database, %2: the clock type, %3: the punch table.
inline const QString CheckClock = QStringLiteral("考勤机数据库：%1（%2），打卡表 %3");
// %1: a count of rows.
inline const QString CheckFresh = QStringLiteral("新的打卡记录（SCBJ '0'）：%1");
inline const QString CheckPending = QStringLiteral("待同步的打卡记录（SCBJ '1'）：%1");
// %1: a count of card numbers.
inline const QString CheckUnknownCards = QStringLiteral("云端没有对应人员的卡号：%1 个");
// %1: the card number or CheckEmptyCard, %2: its rows.
inline const QString CheckUnknownCard = QStringLiteral("  %1：%2 条");
inline const QString CheckEmptyCard = QStringLiteral("（空）");
inline const QString CheckNothingChanged = QStringLiteral("试运行，没有做任何改动");

// Reading a password from standard input (cli/PasswordInput).
inline const QString PasswordHasNul = QStringLiteral("密码里有 NUL 字符，无法使用");
inline const QString PasswordNotUtf8 = QStringLiteral("密码不是 UTF-8 文字，无法使用（请以 UTF-8 编码输入密码）");

} // namespace UMsgConst

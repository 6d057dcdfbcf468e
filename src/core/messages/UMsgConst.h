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

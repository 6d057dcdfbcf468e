/*
 * Holds the program's fixed user-facing texts as inline QString constants, so each text exists
 * only once however many files include this header. Most are complete messages shown as they
 * stand. The import-progress texts have %1 and %2 slots to be filled with QString::arg. Two
 * messages are built at startup by joining their own wording to VendorContact.
 */
#pragma once

#include <QString>

// The fixed texts of the program, word for word.
namespace UMsgConst {

// Also the title of every unhandled-error box that ReportUnhandledError shows.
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
// Differs from MissingParamsOnSave only in the wording before the shared VendorContact ending.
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
// %1 and %2 are filled by two arg() calls in that order; ImportFinished takes the same pair.
inline const QString ImportProgress = QStringLiteral("正在导入：已处理 %1 / %2 条");
inline const QString ImportStopping = QStringLiteral("正在停止：本组记录完成后停止……");
inline const QString ImportStopped =
    QStringLiteral("导入已停止：已处理的记录都已保存，其余的记录下次导入。");
inline const QString ImportFinished = QStringLiteral("导入结束：已处理 %1 / %2 条");

} // namespace UMsgConst

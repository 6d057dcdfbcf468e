// The default error report: Chinese first, then the detail; the detail also
// goes to the log.

#include "core/messages/AppErrors.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"
#include "gui/main/GuiApplication.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QtTest>

// Checks ReportUnhandledError directly and through an exception thrown from a slot. Each case
// expects exactly one error box, titled with the product name, whose text starts with the
// user-facing sentence.
class AppErrorsTest final : public QObject
{
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void errorEscapingAHandler();
};

void AppErrorsTest::report_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("logLine");

    // The same detail text appears in the expected box, in the expected log line, and in the
    // DatabaseError built in report(). All three must stay equal.
    const QString detail = QStringLiteral("Cloud statement failed: QMYSQL: Server has gone away (2006)");
    // The box text is the sentence, then "\n详细信息：" and the detail. The log line is "程序错误:"
    // followed by the detail alone, without the sentence.
    QTest::newRow("database error with its own sentence")
        << "database" << QStringLiteral("与云服务器的连接中断，请查看网络连接正确后再试。\n详细信息：") + detail
        << QStringLiteral("程序错误:") + detail;
    QTest::newRow("settings file that cannot be written")
        << "ini"
        << QStringLiteral("无法保存设置文件，请检查程序文件夹和其中的 Params.ini 是否可以写入。\n详细信息：Unable to write to "
                          "/x/Params.ini")
        << QStringLiteral("程序错误:Unable to write to /x/Params.ini");
    QTest::newRow("a technical text alone")
        << "text" << QStringLiteral("程序遇到了一个错误，请重试；如果一再出现，请联系管理员。\n详细信息：bad_alloc")
        << QStringLiteral("程序错误:bad_alloc");
}

void AppErrorsTest::report()
{
    QFETCH(QString, kind);
    QFETCH(QString, box);
    QFETCH(QString, logLine);
    // The folder provides the log read back by logTexts(). messages records the boxes that are
    // compared below.
    ProgramFolder folder;
    RecordMessages messages;

    if (kind == QLatin1String("database"))
        ReportUnhandledError(DatabaseError(QStringLiteral("与云服务器的连接中断，请查看网络连接正确后再试。"),
                                           QStringLiteral("Cloud statement failed: QMYSQL: Server has gone away (2006)"),
                                           DatabaseError::Kind::Network));
    else if (kind == QLatin1String("ini"))
        ReportUnhandledError(IniWriteError(QStringLiteral("Unable to write to /x/Params.ini")));
    else
        ReportUnhandledError(QStringLiteral("bad_alloc"));

    QCOMPARE(messages->boxes.size(), 1);
    QCOMPARE(messages->boxes.first().kind, BoxKind::Error);
    QCOMPARE(messages->boxes.first().title, UMsgConst::ProductTitle);
    QCOMPARE(messages->boxes.first().text, box);
    QCOMPARE(folder.logTexts(), QStringList{logLine});
}

void AppErrorsTest::errorEscapingAHandler()
{
    ProgramFolder folder;
    RecordMessages messages;
    QPushButton button;
    // The lambda throws out of a clicked handler. The test expects the error to be reported as a
    // single box rather than ending the program.
    QObject::connect(&button, &QPushButton::clicked, [] {
        throw DatabaseError(QStringLiteral("读写考勤机数据库出错，请在考勤配置里检查考勤机类型、数据库和初始化后再试。"),
                            QStringLiteral("Clock database statement failed: no such table: checkinout"));
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);

    QCOMPARE(messages->boxes.size(), 1);
    QVERIFY2(messages->boxes.first().text.startsWith(QStringLiteral("读写考勤机数据库出错")),
             qPrintable(messages->boxes.first().text));
    QVERIFY(messages->boxes.first().text.endsWith(QStringLiteral("no such table: checkinout")));
    // The button is still visible after the report, so the window survived the error.
    QVERIFY(button.isVisible());
}

int main(int argc, char *argv[])
{
    // The program's GuiApplication is built in place of a plain application, because
    // errorEscapingAHandler relies on it for the box.
    GuiApplication app(argc, argv);
    AppErrorsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apperrors.moc"

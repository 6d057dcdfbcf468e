/*
 * Tests the daily log writer through the files it leaves on disk. init() points AppPaths at a new
 * temporary folder and cleanup() sets the program folder and the log clock back, so each test
 * starts without a log folder. Most tests fix the clock with setLogClock() and compare the exact
 * bytes of the day file: a local "yyyy-MM-dd HH:mm:ss" stamp, a tab, the text as GBK with line
 * breaks and control characters escaped, then CRLF, in log/tallyo plus yyyyMMdd plus .log.
 * Failures are expected as a LogWriteError from WriteLog() and as false from WriteLogQuietly().
 */
#include "core/settings/AppPaths.h"
#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"
#include "core/settings/LineText.h"
#include "core/settings/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "TestSupport.h"

#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Builds a local date-time from its six fields, so at(2024, 3, 5, 7, 8, 9) is stamped 2024-03-05
// 07:08:09.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TestLog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void line_data();
    void line();
    void noValueStartsALine_data();
    void noValueStartsALine();
    void appendsAndStartsANewFileAfterMidnight();
    void createsFolderAndKeepsOtherFiles();
    void systemClock();
    void failure_data();
    void failure();
    void failedWriteKeepsEarlierLines();
    void severalLinesInOneWrite();

private:
    // The folder the tests expect the writer to use: "log" inside the temporary folder that init()
    // made the program folder.
    QString logDir() const { return m_dir->filePath(QStringLiteral("log")); }
    QString logFile(const char *day) const
    {
        return logDir() + QStringLiteral("/tallyo") + QLatin1String(day) + QStringLiteral(".log");
    }
    void setClock(const QDateTime &time)
    {
        // The time is captured by value, so every write until the next setClock() or cleanup()
        // gets exactly this stamp.
        setLogClock([time]() { return time; });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppPaths::setProgramDir(m_dir->path());
}

void TestLog::cleanup()
{
    // Clock and program folder are set back before the folder is deleted, so no later test writes
    // into a removed path or gets a fixed time.
    setLogClock(nullptr);
    AppPaths::setProgramDir(QString());
    m_dir.reset();
}

void TestLog::line_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");

    // Each field is zero-padded: month 3 becomes 03, hour 7 becomes 07.
    QTest::newRow("padded fields") << at(2024, 3, 5, 7, 8, 9) << QStringLiteral("abc")
                                   << QStringLiteral("tallyo20240305.log") << QByteArray("2024-03-05 07:08:09\tabc\r\n");
    // 23 must stay 23 rather than 11, and 45 must land where minutes go, so a format mixing up
    // hh/HH or mm/MM fails here.
    QTest::newRow("24-hour clock, minutes not months")
        << at(2023, 11, 30, 23, 45, 59) << QStringLiteral("x") << QStringLiteral("tallyo20231130.log")
        << QByteArray("2023-11-30 23:45:59\tx\r\n");
    // The expected bytes are spelled out in hex, so this row does not use CodePage to build its
    // own expectation.
    QTest::newRow("Chinese text as GBK bytes")
        << at(2024, 1, 2, 13, 4, 5) << QStringLiteral("指纹打卡 成功") << QStringLiteral("tallyo20240102.log")
        << QByteArray("2024-01-02 13:04:05\t" + QByteArray::fromHex("d6b8cec6b4f2bfa820b3c9b9a6") + "\r\n");
    // A null text still gives the stamp, the tab and the line end.
    QTest::newRow("empty text keeps the tab")
        << at(2024, 12, 31, 0, 0, 0) << QString() << QStringLiteral("tallyo20241231.log")
        << QByteArray("2024-12-31 00:00:00\t\r\n");
    // Tab, quotes, %1 and a backslash followed by n pass through unchanged: nothing is escaped or
    // substituted.
    QTest::newRow("text taken as it is")
        << at(2024, 6, 1, 12, 0, 1) << QStringLiteral("a\tb \"c\" %1 \\n") << QStringLiteral("tallyo20240601.log")
        << QByteArray("2024-06-01 12:00:01\ta\tb \"c\" %1 \\n\r\n");
}

void TestLog::line()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);

    setClock(time);
    WriteLog(text);
    // Exactly one file, named after the stamped day, holding exactly that one line.
    QCOMPARE(QDir(logDir()).entryList(QDir::Files), QStringList{fileName});
    QCOMPARE(TestFiles::readBytes(QDir(logDir()).filePath(fileName)), bytes);
}

void TestLog::appendsAndStartsANewFileAfterMidnight()
{
    // 2024 is a leap year: the two writes before midnight land in the 28 February file in the
    // order written, the midnight write opens the 29 February file.
    setClock(at(2024, 2, 28, 23, 59, 58));
    WriteLog(QStringLiteral("first"));
    setClock(at(2024, 2, 28, 23, 59, 59));
    WriteLog(QStringLiteral("second"));
    setClock(at(2024, 2, 29, 0, 0, 0));
    WriteLog(QStringLiteral("third"));
    // The quiet variant returns true on success and writes the same line format to the same day
    // file.
    QVERIFY(WriteLogQuietly(QStringLiteral("fourth")));

    QCOMPARE(TestFiles::readBytes(logFile("20240228")), QByteArray("2024-02-28 23:59:58\tfirst\r\n"
                                                        "2024-02-28 23:59:59\tsecond\r\n"));
    QCOMPARE(TestFiles::readBytes(logFile("20240229")), QByteArray("2024-02-29 00:00:00\tthird\r\n"
                                                        "2024-02-29 00:00:00\tfourth\r\n"));
    QCOMPARE(QDir(logDir()).entryList(QDir::Files),
             (QStringList{QStringLiteral("tallyo20240228.log"), QStringLiteral("tallyo20240229.log")}));
}

void TestLog::createsFolderAndKeepsOtherFiles()
{
    QVERIFY(!QFileInfo::exists(logDir()));
    setClock(at(2024, 5, 6, 10, 0, 0));
    WriteLog(QStringLiteral("one"));
    QVERIFY(QFileInfo(logDir()).isDir());
    QCOMPARE(TestFiles::readBytes(logFile("20240506")), QByteArray("2024-05-06 10:00:00\tone\r\n"));

    // An existing folder with an older file and a day file written by hand.
    TestFiles::writeBytes(logFile("20240101"), "old\r\n");
    TestFiles::writeBytes(logFile("20240507"), "kept\r\n");
    // An existing day file is appended to, not truncated, even when its content is not in log
    // form; the file of another day stays as it was.
    setClock(at(2024, 5, 7, 8, 30, 0));
    WriteLog(QStringLiteral("two"));
    QCOMPARE(TestFiles::readBytes(logFile("20240101")), QByteArray("old\r\n"));
    QCOMPARE(TestFiles::readBytes(logFile("20240507")), QByteArray("kept\r\n2024-05-07 08:30:00\ttwo\r\n"));
}

void TestLog::systemClock()
{
    // No setClock(): the real clock stamps the line, so only the shape of name and line is
    // checked.
    WriteLog(QStringLiteral("now"));
    const QStringList files = QDir(logDir()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QRegularExpression name(QStringLiteral("^tallyo(\\d{4})(\\d{2})(\\d{2})\\.log$"));
    const QRegularExpressionMatch nameMatch = name.match(files.first());
    QVERIFY2(nameMatch.hasMatch(), qPrintable(files.first()));

    const QByteArray content = TestFiles::readBytes(QDir(logDir()).filePath(files.first()));
    // Hours must be 00-23, minutes and seconds 00-59, and the file must hold this one line and
    // nothing else.
    const QRegularExpression line(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) ([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d\tnow\r\n$"));
    const QRegularExpressionMatch lineMatch = line.match(QString::fromLatin1(content));
    QVERIFY2(lineMatch.hasMatch(), content.constData());
    // The file is the one of the day the line is stamped with.
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(lineMatch.captured(i), nameMatch.captured(i));
    const QDate stamped(lineMatch.captured(1).toInt(), lineMatch.captured(2).toInt(), lineMatch.captured(3).toInt());
    // The stamped day may differ from today by one, so a write and a check on either side of
    // midnight still pass.
    QVERIFY(qAbs(stamped.daysTo(QDate::currentDate())) <= 1);
}

void TestLog::failure_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("expectedStart"); // "%1" is the log folder, "%2" the day file

    // Each row places one obstacle before the write; the message must start with the path that
    // failed and go on with a cause.
    QTest::newRow("a file where the folder belongs") << QStringLiteral("log-is-file")
                                                     << QStringLiteral("Cannot create log folder %1: ");
    QTest::newRow("program folder missing")
        << QStringLiteral("no-program-folder") << QStringLiteral("Cannot create log folder %1: ");
    QTest::newRow("a folder where the day file belongs")
        << QStringLiteral("file-is-folder") << QStringLiteral("Cannot write log file %2: ");
}

void TestLog::failure()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, expectedStart);

    if (obstacle == QLatin1String("log-is-file")) {
        TestFiles::writeBytes(logDir(), "in the way\r\n");
    } else if (obstacle == QLatin1String("no-program-folder")) {
        // Points the program folder at a subfolder that does not exist; the expected message and
        // the check at the end show the writer does not create it.
        AppPaths::setProgramDir(m_dir->filePath(QStringLiteral("gone")));
    } else {
        // mkpath creates the log folder and a folder named like the day file, so opening that file
        // for writing fails.
        QVERIFY(QDir().mkpath(logFile("20240708")));
    }
    setClock(at(2024, 7, 8, 9, 10, 11));
    // Read after the obstacle is placed, so in the missing-program-folder case this path lies
    // under the missing folder.
    const QString dir = AppPaths::logDir();
    const QString file = QDir(dir).filePath(QStringLiteral("tallyo20240708.log"));
    // The message names paths with native separators, so the placeholders are filled the same way.
    const QString start = QString(expectedStart)
                              .replace(QStringLiteral("%1"), QDir::toNativeSeparators(dir))
                              .replace(QStringLiteral("%2"), QDir::toNativeSeparators(file));

    try {
        WriteLog(QStringLiteral("lost"));
        QFAIL("no error raised");
    } catch (const LogWriteError &error) {
        QVERIFY2(error.message().startsWith(start), qPrintable(error.message()));
        // A message longer than the prefix means a cause follows the colon.
        QVERIFY2(error.message().size() > start.size(), "the cause is missing");
    }
    // The same obstacle makes the quiet variant return false instead of throwing.
    QVERIFY(!WriteLogQuietly(QStringLiteral("lost too")));

    // Each obstacle is still there afterwards: the blocking file keeps its bytes, the program
    // folder is still missing, the folder at the day file's path is still empty.
    if (obstacle == QLatin1String("log-is-file"))
        QCOMPARE(TestFiles::readBytes(logDir()), QByteArray("in the way\r\n"));
    if (obstacle == QLatin1String("no-program-folder"))
        QVERIFY(!QFileInfo::exists(AppPaths::programDir()));
    if (obstacle == QLatin1String("file-is-folder"))
        QVERIFY(QDir(file).isEmpty());
}

// The file-size limit stands in for a full disk: the failing line raises the
// error and the lines before it stay.
void TestLog::failedWriteKeepsEarlierLines()
{
#ifdef Q_OS_LINUX
    setClock(at(2024, 8, 9, 10, 11, 12));
    WriteLog(QStringLiteral("kept"));
    const QByteArray before = TestFiles::readBytes(logFile("20240809"));
    QCOMPARE(before, QByteArray("2024-08-09 10:11:12\tkept\r\n"));

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The soft file-size limit becomes the file's current size, so any further byte goes past it;
    // the hard limit is kept, so the soft one can be raised back.
    small.rlim_cur = rlim_t(before.size());
    // Ignoring SIGXFSZ keeps the process alive when the limit is passed; the write then fails with
    // an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);

    // Stays empty when no error is thrown, and the startsWith check below then fails.
    QString message;
    try {
        WriteLog(QStringLiteral("lost"));
    } catch (const LogWriteError &error) {
        message = error.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are back before any check runs, since a failed check returns at once and
    // would leave them in place.
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(message.startsWith(QStringLiteral("Cannot write log file ")
                                + QDir::toNativeSeparators(logFile("20240809")) + QStringLiteral(": ")),
             qPrintable(message));
    // The failed line left nothing behind, not even part of a line.
    QCOMPARE(TestFiles::readBytes(logFile("20240809")), before);

    WriteLog(QStringLiteral("again"));
    QCOMPARE(TestFiles::readBytes(logFile("20240809")), before + "2024-08-09 10:11:12\tagain\r\n");
#else
    QSKIP("needs the Linux file-size limit");
#endif
}

void TestLog::noValueStartsALine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    // A card number read from the clock that carries a line break would
    // otherwise add a forged line of its own.
    QTest::newRow("forged success line")
        << QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:7 编号:1\r\n2024-06-01 12:00:01\t同步成功(1)")
        << QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:7 编号:1\\r\\n2024-06-01 12:00:01\t同步成功(1)");
    // A lone \n or \r becomes a backslash and a letter, as in the CRLF row above.
    QTest::newRow("lone line feed and carriage return") << QStringLiteral("a\nb\rc") << QStringLiteral("a\\nb\\rc");
    // Other control characters become \x and two upper-case hex digits: ESC as \x1B, NUL as \x00.
    QTest::newRow("terminal escape and NUL") << QStringLiteral("a\x1b[2Kb") + QChar(0) + QStringLiteral("c")
                                             << QStringLiteral("a\\x1B[2Kb\\x00c");
    QTest::newRow("next line, line and paragraph separators")
        << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") + QChar(0x2028) + QStringLiteral("c") + QChar(0x2029)
        << QStringLiteral("a\\x85b\\u2028c\\u2029");
    // Tabs and backslashes are not escaped, so a Windows path keeps its form; Chinese text stays
    // as it is.
    QTest::newRow("tabs, backslashes and Chinese stay") << QStringLiteral("D:\\考勤\\a.mdb\tx")
                                                        << QStringLiteral("D:\\考勤\\a.mdb\tx");
}

void TestLog::noValueStartsALine()
{
    QFETCH(QString, text);
    QFETCH(QString, written);

    setClock(at(2024, 6, 1, 12, 0, 1));
    WriteLog(text);
    // The escaped form is checked directly and again in the file, as GBK bytes after the stamp.
    QCOMPARE(printableForLine(text), written);
    QCOMPARE(TestFiles::readBytes(QDir(logDir()).filePath(QStringLiteral("tallyo20240601.log"))),
             "2024-06-01 12:00:01\t" + CodePage::toGbk(written) + "\r\n");
}

void TestLog::severalLinesInOneWrite()
{
    // A group's lines: one stamp, row order, each line escaped on its own.
    setClock(at(2024, 6, 1, 12, 0, 1));
    // An empty list writes nothing and does not even create the log folder.
    WriteLogLines({});
    QVERIFY(!QFileInfo::exists(logDir()));
    WriteLog(QStringLiteral("before"));
    // The three lines share one stamp and keep their order; a\nb is escaped inside its own line,
    // and the null text still gives a stamped line with its tab.
    WriteLogLines({QStringLiteral("同步成功(1)"), QStringLiteral("a\nb"), QString()});
    QCOMPARE(TestFiles::readBytes(logFile("20240601")), "2024-06-01 12:00:01\tbefore\r\n"
                                                        "2024-06-01 12:00:01\t"
                                                        + CodePage::toGbk(QStringLiteral("同步成功(1)"))
                                                        + "\r\n"
                                                          "2024-06-01 12:00:01\ta\\nb\r\n"
                                                          "2024-06-01 12:00:01\t\r\n");
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"

/*
 * Helpers shared by the tests. ProgramFolder points AppPaths at a temporary folder and writes or
 * reads files there; RecordMessages installs a MessageRecorder that collects message boxes.
 * CloudTestDb reaches the test MySQL server described by QUARVEL_TEST_DB_* variables and sets the
 * QUARVEL_CLOUD_* variables the program reads. ClockFile builds and edits SQLite clock files
 * through the QODBC driver, and ReadOnlyFolder and DaylightSavingZone change folder rights or the
 * time zone for as long as they live. Most setup failures end the whole run with qFatal rather
 * than failing one test.
 */
#include "TestSupport.h"

#include "core/data/UDM.h"
#include "core/settings/AppPaths.h"
#include "core/settings/CodePage.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <time.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// ---------------------------------------------------------------------------
// ProgramFolder

namespace {

// The folder AppPaths was pointed at, or empty when it used the executable's.
QString currentOverride()
{
    // Clearing the override shows the executable's folder; when the current folder equals it,
    // there was no override. A folder pointed at the executable's own folder also reads as empty,
    // which restores to the same path.
    const QString current = AppPaths::programDir();
    AppPaths::setProgramDir(QString());
    const QString fallback = AppPaths::programDir();
    const QString previous = current == fallback ? QString() : current;
    AppPaths::setProgramDir(previous);
    return previous;
}

} // namespace

ProgramFolder::ProgramFolder()
{
    if (!m_dir.isValid())
        qFatal("ProgramFolder: cannot create a temporary folder: %s", qPrintable(m_dir.errorString()));
    // Saved before the switch, so nested ProgramFolders restore in reverse order of creation.
    m_previousDir = currentOverride();
    AppPaths::setProgramDir(m_dir.path());
}

ProgramFolder::~ProgramFolder()
{
    AppPaths::setProgramDir(m_previousDir);
}

QString ProgramFolder::path() const
{
    return m_dir.path();
}

QString ProgramFolder::file(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

void ProgramFolder::writeParams(const QList<QPair<QString, QString>> &values)
{
    // Keys grouped by section, sections and keys in the order first given.
    QStringList sections;
    QList<QList<QPair<QString, QString>>> keys;
    for (const auto &entry : values) {
        // The key splits at its first slash, so "A/B/C" gives section A and key B/C; a key without
        // a slash ends the run.
        const int slash = entry.first.indexOf(QLatin1Char('/'));
        if (slash < 0)
            qFatal("ProgramFolder::writeParams: \"%s\" is not Section/Key", qPrintable(entry.first));
        const QString section = entry.first.left(slash);
        const QString key = entry.first.mid(slash + 1);
        // Example: SrcDB/Type, Login/tenant, SrcDB/DBFile give [SrcDB] with Type and DBFile, then
        // [Login] with tenant.
        int index = sections.indexOf(section);
        if (index < 0) {
            sections.append(section);
            keys.append(QList<QPair<QString, QString>>());
            index = sections.size() - 1;
        }
        keys[index].append({key, entry.second});
    }

    QByteArray bytes;
    for (int i = 0; i < sections.size(); ++i) {
        // Section headers and key lines are GBK, each ending with CRLF; duplicate keys are all
        // written, in the given order.
        bytes += CodePage::toGbk(QLatin1Char('[') + sections.at(i) + QLatin1Char(']')) + "\r\n";
        for (const auto &kv : keys.at(i))
            bytes += CodePage::toGbk(kv.first + QLatin1Char('=') + kv.second) + "\r\n";
    }

    QFile out(file(QStringLiteral("Params.ini")));
    // Truncate replaces any earlier Params.ini; a short write counts as failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("ProgramFolder::writeParams: cannot write %s", qPrintable(out.fileName()));
}

QByteArray ProgramFolder::readBytes(const QString &name) const
{
    QFile in(file(name));
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    return in.readAll();
}

QStringList ProgramFolder::logTexts() const
{
    // Today's file by the system date, so after a test fixes the log clock to another day this
    // finds nothing.
    const QString name = QStringLiteral("log/tallyo") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                         + QStringLiteral(".log");
    const QByteArray bytes = readBytes(name);
    QStringList texts;
    if (bytes.isEmpty())
        return texts;
    QString all = CodePage::fromGbk(bytes);
    // The last CRLF is cut first so the split gives no empty last entry: "s\ta\r\ns\tb\r\n" gives
    // [a, b].
    if (all.endsWith(QLatin1String("\r\n")))
        all.chop(2);
    for (const QString &line : all.split(QStringLiteral("\r\n"))) {
        const int tab = line.indexOf(QLatin1Char('\t'));
        // Only the first tab ends the stamp, so tabs inside the text stay; a line without a tab is
        // kept whole.
        texts.append(tab < 0 ? line : line.mid(tab + 1));
    }
    return texts;
}

// ---------------------------------------------------------------------------
// MessageRecorder

bool MessageRecorder::present(BoxKind kind, const QString &title, const QString &text)
{
    return presentWithDetail(kind, title, text, QString());
}

bool MessageRecorder::presentWithDetail(BoxKind kind, const QString &title, const QString &text, const QString &detail)
{
    // Every box is recorded; only ExitConfirm answers with answerOk, every other kind gets true.
    boxes.append({kind, title, text, detail});
    if (kind == BoxKind::ExitConfirm)
        return answerOk;
    return true;
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const Box &box : boxes)
        result.append(box.text);
    return result;
}

RecordMessages::RecordMessages()
    : m_recorder(std::make_shared<MessageRecorder>())
{
    // The recorder is installed for this object's lifetime and removed by the destructor.
    setMessagePresenter(m_recorder);
}

RecordMessages::~RecordMessages()
{
    setMessagePresenter(nullptr);
}

// ---------------------------------------------------------------------------
// The data module as started, and StartedProgram

StartedProgram::StartedProgram() = default;

StartedProgram::~StartedProgram() = default;

TDM &startDataModule(std::unique_ptr<TDM> &dm, bool readParams, int cloudPort)
{
    // The old module is destroyed before the environment changes.
    dm.reset();
    if (cloudPort > 0)
        CloudTestDb::useForProgram(QStringLiteral("127.0.0.1"), cloudPort);
    else
        CloudTestDb::useForProgram();
    dm = std::make_unique<TDM>();
    if (readParams)
        dm->LoadParams();
    dm->ConfigureCloudConnection();
    // The variables point at the server's own port again once the module has been built and
    // configured.
    CloudTestDb::useForProgram();
    return *dm;
}

// ---------------------------------------------------------------------------
// CloudTestDb

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

QString uniqueConnectionName(const char *prefix)
{
    static QAtomicInt counter;
    // The counter is shared by every prefix, giving names such as quarvel_test_clock_1 and
    // quarvel_test_cloud_watch_2.
    return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(counter.fetchAndAddRelaxed(1) + 1);
}

QSqlQuery runCloud(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(CloudTestDb::admin());
    // Binds are positional, in list order; a failed prepare or exec ends the run.
    if (!query.prepare(sql))
        qFatal("CloudTestDb: cannot prepare \"%s\": %s", qPrintable(sql), qPrintable(query.lastError().text()));
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("CloudTestDb: \"%s\" failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

int insertCloud(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = runCloud(sql, binds);
    bool ok = false;
    const int id = query.lastInsertId().toInt(&ok);
    // The insert must report a positive integer id.
    if (!ok || id <= 0)
        qFatal("CloudTestDb: \"%s\" gave no new id", qPrintable(sql));
    return id;
}

} // namespace

namespace CloudTestDb {

bool available()
{
    // The two password variables only need to be set and may be empty; the others must not be
    // empty.
    return !env("QUARVEL_TEST_DB_HOST").isEmpty() && !env("QUARVEL_TEST_DB_PORT").isEmpty()
           && !env("QUARVEL_TEST_DB_NAME").isEmpty() && !env("QUARVEL_TEST_DB_ADMIN_USER").isEmpty()
           && qEnvironmentVariableIsSet("QUARVEL_TEST_DB_ADMIN_PASSWORD")
           && !env("QUARVEL_TEST_DB_APP_USER").isEmpty() && qEnvironmentVariableIsSet("QUARVEL_TEST_DB_APP_PASSWORD");
}

QString host()
{
    return env("QUARVEL_TEST_DB_HOST");
}

int port()
{
    // 0 when the variable is missing or not a number.
    return env("QUARVEL_TEST_DB_PORT").toInt();
}

QString database()
{
    return env("QUARVEL_TEST_DB_NAME");
}

QString appUser()
{
    return env("QUARVEL_TEST_DB_APP_USER");
}

QString appPassword()
{
    return env("QUARVEL_TEST_DB_APP_PASSWORD");
}

QString adminUser()
{
    return env("QUARVEL_TEST_DB_ADMIN_USER");
}

QString adminPassword()
{
    return env("QUARVEL_TEST_DB_ADMIN_PASSWORD");
}

QSqlDatabase admin()
{
    // Chosen once, so every call returns the same named connection.
    static const QString name = uniqueConnectionName("quarvel_test_cloud_admin");
    if (!available())
        qFatal("CloudTestDb: the QUARVEL_TEST_DB_* variables are not set (start scripts/cloud-db and source its test.env)");
    // database(name, false) fetches without opening; a closed connection is opened again with the
    // current settings.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    if (db.isOpen())
        return db;
    db.setHostName(host());
    db.setPort(port());
    db.setDatabaseName(database());
    db.setUserName(adminUser());
    db.setPassword(adminPassword());
    if (!db.open())
        qFatal("CloudTestDb: cannot connect as admin to %s:%d: %s", qPrintable(host()), port(),
               qPrintable(db.lastError().text()));
    return db;
}

void exec(const QString &sql, const QVariantList &binds)
{
    runCloud(sql, binds);
}

QVariant scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = runCloud(sql, binds);
    // An invalid QVariant when the query gives no row.
    if (!query.next())
        return QVariant();
    return query.value(0);
}

qint64 serverPid()
{
    QFile file(qEnvironmentVariable("QUARVEL_TEST_DB_PID_FILE"));
    // 0 when the file cannot be read; a content that is not a number also gives 0.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

QVariant scalarInNewConnection(const QString &sql)
{
    // A connection of its own, made and removed on each call, apart from the admin one; any
    // failure gives an invalid QVariant instead of ending the run.
    const QString name = uniqueConnectionName("quarvel_test_cloud_watch");
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(host());
        db.setPort(port());
        db.setDatabaseName(database());
        db.setUserName(adminUser());
        db.setPassword(adminPassword());
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
        db.close();
    }
    // The block above ends the last QSqlDatabase handle before the connection is removed.
    QSqlDatabase::removeDatabase(name);
    return value;
}

void reset()
{
    // Rebuilding a table's counter is a schema change and costs far more than
    // the DELETE, so only the counters that moved are set back.
    QSet<QString> moved;
    {
        // Tables whose AUTO_INCREMENT counter has moved past 1.
        QSqlQuery query = runCloud(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES "
                                                  "WHERE TABLE_SCHEMA = DATABASE() AND AUTO_INCREMENT > 1"),
                                   {});
        while (query.next())
            moved.insert(query.value(0).toString());
    }
    // Emptied in the order listed.
    static const char *const tables[] = {"work_point_data", "work_point", "sys_user", "tenant_info"};
    for (const char *table : tables) {
        const QString name = QLatin1String(table);
        exec(QStringLiteral("DELETE FROM ") + name);
        // Only moved counters are set back to 1.
        if (moved.contains(name))
            exec(QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" AUTO_INCREMENT = 1"));
    }
}

int addTenant(const QString &name, const QString &code, const QString &passwordHash)
{
    // An empty hash is stored as NULL.
    return insertCloud(QStringLiteral("INSERT INTO tenant_info (tenant_name, tenant_code, password) VALUES (?, ?, ?)"),
                       {name, code, passwordHash.isEmpty() ? QVariant() : QVariant(passwordHash)});
}

int addUser(int tenantId, const QString &mobile, const QString &passwordHash, const QString &userNo)
{
    return insertCloud(
        QStringLiteral("INSERT INTO sys_user (tenant_id, mobile, password, user_no) VALUES (?, ?, ?, ?)"),
        {tenantId, mobile, passwordHash, userNo});
}

int addPoint(int tenantId, const QString &name, const QString &type)
{
    return insertCloud(QStringLiteral("INSERT INTO work_point (tenant_id, point_name, point_type) VALUES (?, ?, ?)"),
                       {tenantId, name, type});
}

int punchCount()
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM work_point_data")).toInt();
}

void useForProgram(const QString &hostOverride, int portOverride)
{
    // An empty host or a port of 0 or less falls back to the server's own settings.
    const QString useHost = hostOverride.isEmpty() ? host() : hostOverride;
    const int usePort = portOverride > 0 ? portOverride : port();
    qputenv("QUARVEL_CLOUD_HOST", useHost.toUtf8());
    qputenv("QUARVEL_CLOUD_PORT", QByteArray::number(usePort));
    qputenv("QUARVEL_CLOUD_DATABASE", database().toUtf8());
    qputenv("QUARVEL_CLOUD_USER", appUser().toUtf8());
    qputenv("QUARVEL_CLOUD_PASSWORD", appPassword().toUtf8());
}

} // namespace CloudTestDb

QStringList maskDriverReports(const QStringList &logTexts)
{
    QStringList out;
    // Lines that start with the driver-report prefix are replaced by DriverReportLine; all others
    // pass unchanged.
    for (const QString &line : logTexts)
        out.append(line.startsWith(QStringLiteral("数据库驱动报告:")) ? DriverReportLine : line);
    return out;
}

// ---------------------------------------------------------------------------
// ReadOnlyFolder

namespace {

bool runTool(const QString &program, const QStringList &args)
{
    QProcess tool;
    tool.start(program, args);
    // True only when the tool ran to a normal end within 30 seconds with exit code 0; a tool that
    // cannot start gives false.
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &path)
    : m_path(path)
{
    if (TestPlatform::underWine()) {
        // Wine keeps no access lists, and the run is root, whom Linux
        // permission bits do not stop.
        m_why = QStringLiteral("Wine has no NTFS access rules to keep this process out of a folder");
        return;
    }
#ifdef Q_OS_WIN
    // Adds a deny entry for writing and adding data on the folder; m_denied records whether the
    // tool succeeded, for the destructor.
    m_denied = runTool(QStringLiteral("icacls"), {QDir::toNativeSeparators(path), QStringLiteral("/deny"),
                                                  QStringLiteral("*S-1-1-0:(W,AD)")});
#else
    // Removes every write bit from the folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                    | QFile::ReadOther | QFile::ExeOther);
    // When the folder is still writable, as for root, it is marked immutable with chattr;
    // m_immutable records whether that worked.
    if (AppPaths::isFolderWritable(path))
        m_immutable = runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
#endif
    // Active only if the folder has really become unwritable; otherwise m_why says why.
    m_active = !AppPaths::isFolderWritable(path);
    if (!m_active)
        m_why = QStringLiteral("this system lets the test process write to every folder it can make");
}

ReadOnlyFolder::~ReadOnlyFolder()
{
#ifdef Q_OS_WIN
    // The deny entry is removed only if it was added.
    if (m_denied)
        runTool(QStringLiteral("icacls"), {QDir::toNativeSeparators(m_path), QStringLiteral("/remove:d"),
                                           QStringLiteral("*S-1-1-0")});
#else
    if (m_immutable)
        runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    // The owner's write bit comes back in every case, so the temporary folder can be deleted.
    QFile::setPermissions(m_path, QFile::permissions(m_path) | QFile::WriteOwner);
#endif
}

// ---------------------------------------------------------------------------
// DaylightSavingZone

namespace {

// Qt on Linux reads TZ again at each local time; the C runtime of Windows
// only when told to.
void readZoneAgain()
{
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

} // namespace

// Keeps TZ's value and whether it was set, so an empty TZ and an unset one are restored apart.
DaylightSavingZone::DaylightSavingZone()
    : m_saved(qgetenv("TZ"))
    , m_had(qEnvironmentVariableIsSet("TZ"))
{
#ifdef Q_OS_WIN
    qputenv("TZ", "CET-1CEST");
#else
    qputenv("TZ", "Europe/Berlin");
#endif
    readZoneAgain();
}

DaylightSavingZone::~DaylightSavingZone()
{
    // Puts the old value back, or unsets TZ if it had none, then makes the runtime read it again.
    if (m_had)
        qputenv("TZ", m_saved);
    else
        qunsetenv("TZ");
    readZoneAgain();
}

QDate DaylightSavingZone::springGap(int year)
{
    // The first day of the year on which 02:30 local time gives no valid date-time, a
    // spring-forward gap; a null QDate when no day has one.
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
        if (!QDateTime(day, QTime(2, 30)).isValid())
            return day;
    }
    return QDate();
}

// ---------------------------------------------------------------------------
// TestPrograms, TestPlatform

namespace TestPrograms {

QString path(const QString &name)
{
#ifdef Q_OS_WIN
    // QUARVEL_BINARY_DIR is fixed at build time; on Windows the name gets .exe.
    return QStringLiteral(QUARVEL_BINARY_DIR "/") + name + QStringLiteral(".exe");
#else
    return QStringLiteral(QUARVEL_BINARY_DIR "/") + name;
#endif
}

} // namespace TestPrograms

namespace TestPlatform {

bool underWine()
{
#ifdef Q_OS_WIN
    // Worked out once and cached: true when ntdll exports wine_get_version.
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
#else
    return false;
#endif
}

QString unixPath(const QString &path)
{
#ifdef Q_OS_WIN
    using ToUnix = char *(__cdecl *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Resolved at run time, so on a plain Windows system the export is missing and the result is
    // empty.
    const auto toUnix = kernel ? reinterpret_cast<ToUnix>(
                                     reinterpret_cast<void *>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                               : nullptr;
    if (!toUnix)
        return QString();
    const std::wstring wide = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    char *unix = toUnix(wide.c_str());
    if (!unix)
        return QString();
    const QString result = QString::fromUtf8(unix);
    // The returned name is freed on the process heap after it has been copied into result.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
#else
    // Outside Windows the path is returned unchanged.
    return path;
#endif
}

} // namespace TestPlatform

// ---------------------------------------------------------------------------
// ClockFile

namespace ClockFile {

// The SQLite3 ODBC driver takes the Database value as it stands: it does not
// understand ODBC braces, so a path holding ';' or braces cannot be named.
QString odbcPath(const QString &path)
{
    // Under Wine the Unix form of the path is used when one is found; otherwise the native Windows
    // form.
    QString native = QDir::toNativeSeparators(path);
    if (TestPlatform::underWine()) {
        const QString unix = TestPlatform::unixPath(path);
        if (!unix.isEmpty())
            native = unix;
    }
    // Such a path would end the Database value early or be read wrongly, so the run stops here.
    if (native.contains(QLatin1Char(';')) || native.contains(QLatin1Char('{')) || native.contains(QLatin1Char('}')))
        qFatal("ClockFile: the SQLite3 ODBC driver cannot open a path holding ';' or braces: %s", qPrintable(path));
    return native;
}

} // namespace ClockFile

namespace {
using ClockFile::odbcPath;

// One open QODBC connection to a SQLite file, removed again when it ends.
class ClockConnection final
{
public:
    // Each connection gets a unique name; a failed open ends the run.
    explicit ClockConnection(const QString &path)
        : m_name(uniqueConnectionName("quarvel_test_clock"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + odbcPath(path));
        if (!db.open())
            qFatal("ClockFile: cannot open %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
    }
    // The inner block drops the handle before removeDatabase().
    ~ClockConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    ClockConnection(const ClockConnection &) = delete;
    ClockConnection &operator=(const ClockConnection &) = delete;

    // Fetches the open connection without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    void exec(const QString &sql, const QVariantList &binds = {}) const
    {
        QSqlQuery query(db());
        run(query, sql, binds);
    }

    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const
    {
        QSqlQuery query(db());
        // Forward-only, since only the first row is read.
        query.setForwardOnly(true);
        run(query, sql, binds);
        return query.next() ? query.value(0) : QVariant();
    }

    static void run(QSqlQuery &query, const QString &sql, const QVariantList &binds)
    {
        bool ok = false;
        // Without binds the SQL runs directly; with binds it is prepared and the values bound by
        // position. Any failure ends the run.
        if (binds.isEmpty()) {
            ok = query.exec(sql);
        } else {
            ok = query.prepare(sql);
            for (const QVariant &value : binds)
                query.addBindValue(value);
            ok = ok && query.exec();
        }
        if (!ok)
            qFatal("ClockFile: \"%s\" failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    }

private:
    QString m_name;
};

// The tables as a ZK clock's software keeps them (column names spelled as it
// spells them): the punch table has no card number; the card number is the
// person's Badgenumber in USERINFO, reached through USERID.
const QString ZkCheckinoutColumns = QStringLiteral(
    "USERID INTEGER NOT NULL, CHECKTIME DATETIME NOT NULL, CHECKTYPE VARCHAR(1) DEFAULT 'I', "
    "VERIFYCODE INTEGER DEFAULT 0, SENSORID VARCHAR(5) DEFAULT '1', WorkCode VARCHAR(24) DEFAULT '0', "
    "sn VARCHAR(20) DEFAULT ''");
const QString ZkUserinfoTable = QStringLiteral(
    "CREATE TABLE USERINFO (USERID INTEGER PRIMARY KEY, Badgenumber VARCHAR(24) NOT NULL, SSN VARCHAR(20), "
    "Name VARCHAR(40), Gender VARCHAR(8), TITLE VARCHAR(20), PAGER VARCHAR(20), BIRTHDAY DATETIME, "
    "HIREDDAY DATETIME, street VARCHAR(80), OPHONE VARCHAR(20), FPHONE VARCHAR(20), "
    "VERIFICATIONMETHOD INTEGER, DEFAULTDEPTID INTEGER DEFAULT 1, ATT INTEGER DEFAULT 1, "
    "INLATE INTEGER DEFAULT 1, OUTEARLY INTEGER DEFAULT 1, OVERTIME INTEGER DEFAULT 1, SEP INTEGER DEFAULT 1, "
    "HOLIDAY INTEGER DEFAULT 1, PASSWORD VARCHAR(20), privilege INTEGER DEFAULT 0, CardNo VARCHAR(20))");

// The person of a punch: its USERID, unless that person carries another
// badge number already (a clock keeps one badge number per person); such a
// punch gets a person of its own, numbered after every USERID given.
int personFor(const ClockFile::Punch &punch, std::map<int, QString> &people, int &nextSpare)
{
    // Example: punches (1, "1001"), (1, "1002"), (1, "1002") with nextSpare 1000: the first
    // registers person 1, the second finds 1 holds 1001 and no one holds 1002, so it gets 1000,
    // and the third finds 1002 under 1000.
    const auto known = people.find(punch.userId);
    if (known == people.end()) {
        people.emplace(punch.userId, punch.badgeNumber);
        return punch.userId;
    }
    if (known->second == punch.badgeNumber)
        return punch.userId;
    for (const auto &entry : people) {
        if (entry.second == punch.badgeNumber)
            return entry.first;
    }
    const int spare = nextSpare++;
    people.emplace(spare, punch.badgeNumber);
    return spare;
}

void insertPunch(const ClockConnection &clock, const ClockFile::Punch &punch, int person, bool prepared)
{
    // An empty scbj is bound as NULL, which overrides the column's default.
    if (prepared) {
        clock.exec(QStringLiteral("INSERT INTO CHECKINOUT (USERID, CHECKTIME, SCBJ) VALUES (?, ?, ?)"),
                   {person, punch.checkTime, punch.scbj.isEmpty() ? QVariant() : QVariant(punch.scbj)});
    } else {
        clock.exec(QStringLiteral("INSERT INTO CHECKINOUT (USERID, CHECKTIME) VALUES (?, ?)"),
                   {person, punch.checkTime});
    }
}

void insertPerson(const ClockConnection &clock, int person, const QString &badgeNumber)
{
    // Name is a fixed prefix followed by the person's number.
    clock.exec(QStringLiteral("INSERT INTO USERINFO (USERID, Badgenumber, Name) VALUES (?, ?, ?)"),
               {person, badgeNumber, QStringLiteral("员工%1").arg(person)});
}

QString buildZk(const QString &path, const QList<ClockFile::Punch> &punches, bool prepared)
{
    // Any existing file is removed first, so the clock holds exactly the given punches.
    if (QFile::exists(path) && !QFile::remove(path))
        qFatal("ClockFile: cannot replace %s", qPrintable(path));
    {
        ClockConnection clock(path);
        if (prepared) {
            // The prepared table adds XHID as its integer primary key and the SCBJ flag column;
            // the unprepared table has neither.
            clock.exec(QStringLiteral("CREATE TABLE CHECKINOUT (XHID INTEGER PRIMARY KEY, ") + ZkCheckinoutColumns
                       + QStringLiteral(", SCBJ char(1) default '0')"));
        } else {
            clock.exec(QStringLiteral("CREATE TABLE CHECKINOUT (") + ZkCheckinoutColumns + QStringLiteral(")"));
        }
        clock.exec(ZkUserinfoTable);

        std::map<int, QString> people;
        int nextSpare = 1;
        for (const ClockFile::Punch &punch : punches)
            nextSpare = std::max(nextSpare, punch.userId + 1);
        // Spare persons start above every given USERID and at 1000 at least.
        nextSpare = std::max(nextSpare, 1000);
        std::map<int, QString> added;
        // All inserts run in one transaction.
        clock.exec(QStringLiteral("BEGIN"));
        for (const ClockFile::Punch &punch : punches) {
            const int person = personFor(punch, people, nextSpare);
            // USERINFO gets one row per person, the first time that person appears.
            if (added.emplace(person, punch.badgeNumber).second)
                insertPerson(clock, person, punch.badgeNumber);
            insertPunch(clock, punch, person, prepared);
        }
        clock.exec(QStringLiteral("COMMIT"));
    }
    // The connection is closed before the path is returned in the form the ODBC driver takes.
    return odbcPath(path);
}

} // namespace

namespace ClockFile {

QList<Punch> threePunches(const QStringList &flags)
{
    // Exactly three flags: two punches of 1001 and one of 1002 on one day, in that order.
    if (flags.size() != 3)
        qFatal("ClockFile::threePunches: three flags, not %d", int(flags.size()));
    return {
        {QStringLiteral("1001"), QStringLiteral("2024-03-05 07:58:01"), flags.at(0), 1},
        {QStringLiteral("1002"), QStringLiteral("2024-03-05 08:01:30"), flags.at(1), 2},
        {QStringLiteral("1001"), QStringLiteral("2024-03-05 17:30:00"), flags.at(2), 1},
    };
}

QString createZk(const QString &path, const QList<Punch> &punches)
{
    return buildZk(path, punches, true);
}

QString createUnpreparedZk(const QString &path, const QList<Punch> &punches)
{
    return buildZk(path, punches, false);
}

QVariant scalar(const QString &path, const QString &sql)
{
    ClockConnection clock(path);
    return clock.scalar(sql);
}

void exec(const QString &path, const QString &sql)
{
    ClockConnection clock(path);
    clock.exec(sql);
}

int addPunch(const QString &path, const Punch &punch)
{
    ClockConnection clock(path);
    const QVariant known =
        clock.scalar(QStringLiteral("SELECT USERID FROM USERINFO WHERE Badgenumber = ?"), {punch.badgeNumber});
    // A person who already carries the badge number is reused; otherwise a new one is added.
    int person = known.isValid() && !known.isNull() ? known.toInt() : 0;
    if (person == 0) {
        const QVariant taken =
            clock.scalar(QStringLiteral("SELECT count(*) FROM USERINFO WHERE USERID = ?"), {punch.userId});
        // punch.userId when that USERID is free, else one above the highest USERID.
        person = taken.toInt() == 0 ? punch.userId
                                    : clock.scalar(QStringLiteral("SELECT max(USERID) + 1 FROM USERINFO")).toInt();
        insertPerson(clock, person, punch.badgeNumber);
    }
    // Prepared means CHECKINOUT has an SCBJ column.
    const bool prepared = clock.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('CHECKINOUT') "
                                                      "WHERE name = 'SCBJ'"))
                              .toInt()
                          > 0;
    insertPunch(clock, punch, person, prepared);
    // The new punch's XHID, the highest one, or 0 for an unprepared table.
    return prepared ? clock.scalar(QStringLiteral("SELECT max(XHID) FROM CHECKINOUT")).toInt() : 0;
}

QStringList flags(const QString &path)
{
    ClockConnection clock(path);
    QStringList result;
    {
        QSqlQuery query(clock.db());
        query.setForwardOnly(true);
        ClockConnection::run(query, QStringLiteral("SELECT SCBJ FROM checkinout ORDER BY XHID"), {});
        // A NULL flag becomes a null QString; the flags come in XHID order.
        while (query.next())
            result.append(query.value(0).isNull() ? QString() : query.value(0).toString());
    }
    return result;
}

} // namespace ClockFile

// ---------------------------------------------------------------------------

namespace TestFiles {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A visible marker rather than an empty array, so a comparison shows an unreadable file apart
    // from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot open>");
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Failure to open or to write all bytes is recorded as a test failure naming the path.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace TestFiles

int closedLoopbackPort()
{
    QTcpServer server;
    // A port nothing listened on a moment ago, for tests that need a connection to fail.
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot find a free port");
    const int port = server.serverPort();
    server.close();
    return port;
}

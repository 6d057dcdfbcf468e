#pragma once

#include "core/messages/MessageBoxes.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class TDM;

// A temporary program folder: Params.ini, Quarvel.conf and log/ go there.
// Points AppPaths at it for its lifetime.
class ProgramFolder final
{
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const;
    QString file(const QString &name) const;
    // Writes Params.ini (GBK, CRLF) from "Section/Key" -> value pairs.
    void writeParams(const QList<QPair<QString, QString>> &values);
    QByteArray readBytes(const QString &name) const;
    // Today's log lines (decoded from GBK), without time stamps; empty if none.
    QStringList logTexts() const;

private:
    QTemporaryDir m_dir;
    QString m_previousDir; // AppPaths override before this folder; empty: none
};

// Records every box instead of showing it; answers OK/Cancel as told.
class MessageRecorder final : public MessagePresenter
{
public:
    struct Box
    {
        BoxKind kind;
        QString title;
        QString text;
        QString detail; // technical detail below the text, if any
    };
    bool present(BoxKind kind, const QString &title, const QString &text) override;
    bool presentWithDetail(BoxKind kind, const QString &title, const QString &text, const QString &detail) override;

    QList<Box> boxes;
    bool answerOk = true;
    void clear() { boxes.clear(); }
    QStringList texts() const;
};

// Installs a MessageRecorder for the scope.
class RecordMessages final
{
public:
    RecordMessages();
    ~RecordMessages();
    MessageRecorder &operator*() { return *m_recorder; }
    MessageRecorder *operator->() { return m_recorder.get(); }

private:
    std::shared_ptr<MessageRecorder> m_recorder;
};

// (Re)builds a data module in `dm` (the old one goes first). readParams:
// the program folder's Params.ini is read first, as at start-up (a missing
// file leaves its notice among the boxes). cloudPort: the cloud is reached
// through 127.0.0.1 at that port (a test proxy, a closed port) instead of
// directly; either way the environment points at the private server again
// afterwards.
TDM &startDataModule(std::unique_ptr<TDM> &dm, bool readParams, int cloudPort = 0);

// A program as the windows find it after start-up: a temporary program
// folder, every box recorded, and the data module with its cloud connection
// configured for the program's account. A test's scene adds its window.
class StartedProgram
{
public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    // The free startDataModule on this program's data module.
    TDM &startDataModule(bool readParams, int cloudPort = 0) { return ::startDataModule(dm, readParams, cloudPort); }

    ProgramFolder folder;
    RecordMessages messages;
    std::unique_ptr<TDM> dm;
};

// A window's control by its object name (its name in the window's form). A
// control that is missing, or of another class, is a broken test rather
// than a behaviour under test: it ends the test program with a message
// naming it.
template<typename T>
T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named \"%s\" in %s", T::staticMetaObject.className(), name, window.metaObject()->className());
    return found;
}

// The private MariaDB started by scripts/cloud-db (see scripts/test). Its
// address comes from the QUARVEL_TEST_DB_* environment variables.
namespace CloudTestDb {

bool available(); // all variables set
QString host();
int port();
QString database();
QString appUser();     // the least-privilege account the program uses
QString appPassword();
QString adminUser();
QString adminPassword();

// The server process, for tests that stop (SIGSTOP) and continue it; 0 when
// unknown.
qint64 serverPid();

// An open admin connection (own connection name) for fixtures and checks.
QSqlDatabase admin();
// Runs a statement as admin; fails the test (QFAIL-like qFatal) on error.
void exec(const QString &sql, const QVariantList &binds = {});
QVariant scalar(const QString &sql, const QVariantList &binds = {});
// The same on an admin connection of its own, opened and closed here: for
// a thread other than the test's.
QVariant scalarInNewConnection(const QString &sql);

// Empties the four cloud tables and sets their id counters back to 1, so the
// first tenant, user and point of a test get the id 1.
void reset();
// Each returns the new row's id. An empty tenant passwordHash stores NULL.
int addTenant(const QString &name, const QString &code, const QString &passwordHash = QString());
int addUser(int tenantId, const QString &mobile, const QString &passwordHash, const QString &userNo);
int addPoint(int tenantId, const QString &name, const QString &type = QStringLiteral("指纹打卡"));
int punchCount(); // rows of work_point_data

// Sets QUARVEL_CLOUD_* so that a TDM built afterwards uses the app account
// (optionally through another host/port, e.g. a test proxy).
void useForProgram(const QString &hostOverride = QString(), int portOverride = 0);

} // namespace CloudTestDb

// Raw file bytes for checks: "<cannot open>" when the file cannot be read.
namespace TestFiles {
QByteArray readBytes(const QString &path);
// Writes the bytes whole; a failure fails the calling test.
void writeBytes(const QString &path, const QByteArray &bytes);
} // namespace TestFiles

// A loopback port on which nothing listens.
int closedLoopbackPort();

// A failed open of the clock database is logged as two lines: the file or
// database name, then "数据库驱动报告:" and the driver's own reason. This
// keeps the lines but cuts the driver's words (which differ between drivers
// and systems) after that lead: "数据库驱动报告:…".
inline const QString DriverReportLine = QStringLiteral("数据库驱动报告:…");
QStringList maskDriverReports(const QStringList &logTexts);

// A folder this process cannot create files in, as a clerk meets the
// program's folder under Program Files; writable again when it ends.
// Permission bits where they bind; as root (who passes them) the folder is
// made immutable with chattr; on Windows an access rule denies writing.
// active() is false, with the reason in why(), where none of that works.
class ReadOnlyFolder final
{
public:
    explicit ReadOnlyFolder(const QString &path);
    ~ReadOnlyFolder();
    bool active() const { return m_active; }
    QString why() const { return m_why; }

private:
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
    bool m_denied = false;
    QString m_why;
};

// The PC's time zone, for the scope, one with daylight saving (TZ):
// "Europe/Berlin"; on Windows the C runtime's own form "CET-1CEST", for which
// it takes the United States' dates of the change.
class DaylightSavingZone final
{
public:
    DaylightSavingZone();
    ~DaylightSavingZone();
    DaylightSavingZone(const DaylightSavingZone &) = delete;
    DaylightSavingZone &operator=(const DaylightSavingZone &) = delete;
    // The first day of the year whose 02:30 the zone skips (its clocks go
    // forward over it); an invalid date if there is none.
    static QDate springGap(int year);
    // Why there is none under Wine (the reason for a skip there).
    static constexpr const char *WineCannot =
        "Wine's C runtime keeps the daylight-saving dates of the zone it read first (the prefix's, "
        "which has none); a TZ the program sets later moves the offset only";

private:
    QByteArray m_saved;
    bool m_had = false;
};

// The programs of this build.
namespace TestPrograms {
// QUARVEL_BINARY_DIR/<name>, with ".exe" on Windows.
QString path(const QString &name);
} // namespace TestPrograms

// Where the Windows build of the tests runs.
namespace TestPlatform {
// True when the Windows build runs under Wine rather than on Windows.
bool underWine();
// Under Wine: the Linux path of a Windows path (empty if Wine knows none).
// Elsewhere: the path itself.
QString unixPath(const QString &path);
} // namespace TestPlatform

// Clock database files (SQLite through the SQLite3 ODBC driver).
//
// What QODBC gives back from these files (checked with Qt 6.4 and the Debian
// SQLite3 ODBC driver):
// - CHECKTIME (declared DATETIME, stored as the text "yyyy-MM-dd HH:mm:ss")
//   comes back as a QDateTime with Qt::LocalTime, not as text. Its date()
//   and time() are the stored fields even where the local zone skips that
//   hour (the QDateTime itself is invalid there). Text that the driver cannot
//   read as a timestamp comes back converted by the driver's own rules (an
//   ISO text with 'T' and a long fraction becomes midnight of its day).
// - XHID and USERID come back as int, the text columns as QString, a NULL
//   SCBJ as a null QVariant.
// - In "SELECT a.*,b.* ... left join userinfo b", a lookup by name
//   (QSqlQuery::value("userid")) finds the first column of that name, which
//   is the punch row's.
// - The driver takes "Database=" literally: ODBC braces around the path are
//   NOT understood (the open fails), so a path must be given bare; blanks in
//   it are fine, ';' is not. The builders below refuse such paths.
namespace ClockFile {

// The path of a clock file as the SQLite3 ODBC driver must be given it, in a
// connection text or as DBFile: native separators; under Wine the Linux path,
// since Wine hands ODBC connections to the machine's unixODBC.
QString odbcPath(const QString &path);

struct Punch
{
    QString badgeNumber;
    QString checkTime; // "yyyy-MM-dd HH:mm:ss"
    QString scbj = QStringLiteral("0");
    int userId = 1;
};

// A punch in a line, for lists of them.
inline Punch punch(const QString &badgeNumber, const QString &checkTime, const QString &scbj = QStringLiteral("0"),
                   int userId = 1)
{
    return {badgeNumber, checkTime, scbj, userId};
}

// Two people's punches of 2024-03-05 in XHID order: 1001 at 07:58:01
// (USERID 1), 1002 at 08:01:30 (USERID 2), 1001 at 17:30:00 (USERID 1), with
// the given SCBJ flags (by default all new).
QList<Punch> threePunches(const QStringList &flags = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});

// A prepared ZK database with the tables as a ZK clock's software keeps them:
// CHECKINOUT(XHID INTEGER PRIMARY KEY, USERID, CHECKTIME DATETIME, CHECKTYPE,
// VERIFYCODE, SENSORID, WorkCode, sn, SCBJ char(1) default '0') without a card
// number, and USERINFO(USERID, Badgenumber, Name, ... ) holding it. Each
// punch's badge number becomes its person's Badgenumber: one person per
// distinct userId; a punch whose userId has another badge number already
// gets a person of its own (USERID 1000 or above, after every userId given).
// XHID follows the order of the list. Punch.scbj empty stores NULL. An
// existing file at path is replaced. Returns the file path as the driver
// takes it (odbcPath), ready for DBFile and connection texts.
QString createZk(const QString &path, const QList<Punch> &punches);
// The same layout without SCBJ/XHID, as a clock software leaves it.
QString createUnpreparedZk(const QString &path, const QList<Punch> &punches);
// Stores one more punch as the clock software does (SCBJ as the punch says,
// with the person of its badge number (added when new, by the rule above).
// Returns its XHID (0 on an unprepared file).
int addPunch(const QString &path, const Punch &punch);
// Runs SQL on the file directly (own connection), for checks and triggers.
QVariant scalar(const QString &path, const QString &sql);
void exec(const QString &path, const QString &sql);
// SCBJ of each row in XHID order.
QStringList flags(const QString &path);

} // namespace ClockFile

#pragma once

#include "MessageBoxes.h"

#include <QList>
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
    };
    bool present(BoxKind kind, const QString &title, const QString &text) override;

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

// Clock database files (SQLite through the SQLite3 ODBC driver).
//
// What QODBC gives back from these files (checked with Qt 6.4 and the Debian
// SQLite3 ODBC driver):
// - checktime (declared DATETIME, stored as the text "yyyy-MM-dd HH:mm:ss")
//   comes back as a QDateTime with Qt::LocalTime, not as text; format it with
//   toString("yyyy-MM-dd HH:mm:ss") to get the cloud's text form again.
// - XHID and userid come back as int, the text columns as QString, a NULL SCBJ
//   as a null QVariant.
// - In "SELECT a.*,b.* ... left join userinfo b", a lookup by name
//   (QSqlQuery::value("badgenumber")) finds the first column of that name,
//   which is the punch row's.
// - The driver takes "Database=" literally: ODBC braces around the path are
//   NOT understood (the open fails), so a path must be given bare; blanks in
//   it are fine, ';' is not. The builders below refuse such paths.
namespace ClockFile {

struct Punch
{
    QString badgeNumber;
    QString checkTime; // "yyyy-MM-dd HH:mm:ss"
    QString scbj = QStringLiteral("0");
    int userId = 1;
};

// A prepared ZK database: checkinout(XHID INTEGER PRIMARY KEY, userid,
// checktime DATETIME, checktype default 'I', badgenumber, SCBJ char(1)
// default '0') and userinfo(userid, badgenumber, name) with one row per
// distinct userId (badge number of its first punch). Punch.scbj empty stores
// NULL. An existing file at path is replaced. Returns the file path.
QString createZk(const QString &path, const QList<Punch> &punches);
// The same layout without SCBJ/XHID, as a clock software leaves it.
QString createUnpreparedZk(const QString &path, const QList<Punch> &punches);
// Runs SQL on the file directly (own connection), for checks and triggers.
QVariant scalar(const QString &path, const QString &sql);
void exec(const QString &path, const QString &sql);
// SCBJ of each row in XHID order.
QStringList flags(const QString &path);

} // namespace ClockFile

#pragma once

#include <QByteArray>
#include <QString>

// The layout of Params.ini, in one place:
//
//   [SrcDB]  PointId, Type, Host, DBFile, UserName, Password (DES, hex)
//   [Login]  islogin ("1" remembered), tenant, mobile
//
// The data module, the windows and the command read and write the file only
// through this class. Reading never creates the file; a missing key reads as
// its default. A refused write raises IniWriteError.
class ParamsIni final
{
public:
    // The clock and punch-point settings of [SrcDB]; the password plain.
    struct Clock
    {
        QString pointId;
        QString type; // "access" when the key is missing
        QString host;
        QString dbFile;
        QString userName;
        QString password;
    };

    // The remembered sign-in of [Login].
    struct Login
    {
        bool remembered = false; // islogin=1
        QString tenant;
        QString mobile;
    };

    // cipherKey: the key of the clock password's DES cipher (the service
    // setting); the [Login] section does not need it.
    explicit ParamsIni(QString path, QByteArray cipherKey = QByteArray());

    const QString &path() const { return m_path; }

    Clock readClock() const;
    // Writes every [SrcDB] key, the password enciphered.
    void writeClock(const Clock &clock);

    Login readLogin() const;
    // Remembers the account and mobile number, or forgets both (written
    // empty, islogin=0).
    void writeLogin(bool remember, const QString &tenant, const QString &mobile);

private:
    QString m_path;
    QByteArray m_cipherKey;
};

#include "core/settings/ServiceSettings.h"

#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"

#include <QtGlobal>

namespace {

QString value(const IniFile &file, const char *key, const char *env, const QString &fallback)
{
    if (qEnvironmentVariableIsSet(env))
        return qEnvironmentVariable(env);
    return file.ReadString(QStringLiteral("Service"), QString::fromLatin1(key), fallback);
}

// A whole number within [low, high]; the fallback for anything else.
int boundedNumber(const QString &text, int low, int high, int fallback)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok && number >= low && number <= high ? number : fallback;
}

} // namespace

QString ServiceSettings::accessTemplate()
{
    // The Access Database Engine's driver: the 64-bit one is the only Access
    // driver a 64-bit program can load (the old Jet driver
    // "Microsoft Access Driver (*.mdb)" exists in 32 bits only). ANSI-92 mode
    // (ExtendedAnsiSQL=1) lets the preparation add SCBJ with its default and
    // XHID as a counter; without it the driver refuses both statements.
    return QStringLiteral("Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={FILE};PWD={PASSWORD};"
                          "ExtendedAnsiSQL=1");
}

QString ServiceSettings::sqlServerTemplate()
{
    // The SQL Server driver every Windows has. {SERVER} takes "host",
    // "host\instance" (SQL Express installs as host\SQLEXPRESS) or "host,port".
    return QStringLiteral("Driver={SQL Server};Server={SERVER};Database={DATABASE};UID={USER};PWD={PASSWORD}");
}

QString ServiceSettings::sqlServerTrustedTemplate()
{
    // Windows authentication: the account the program runs as signs in.
    return QStringLiteral("Driver={SQL Server};Server={SERVER};Database={DATABASE};Trusted_Connection=yes");
}

QString ServiceSettings::freeTdsTemplate()
{
    // FreeTDS: the client character set makes Chinese names arrive intact;
    // TDS 7.1 is spoken by SQL Server 2000 and every later one (a clock's
    // software may still run on an old one).
    return QStringLiteral("Driver=FreeTDS;Server={SERVER};Port=1433;Database={DATABASE};UID={USER};PWD={PASSWORD};"
                          "TDS_Version=7.1;ClientCharset=UTF-8");
}

QString ServiceSettings::msOdbcDriverTemplate()
{
    // Microsoft's current driver (a separate download). It encrypts by
    // default; a SQL Express with its own certificate needs the trust.
    return QStringLiteral("Driver={ODBC Driver 18 for SQL Server};Server={SERVER};Database={DATABASE};UID={USER};"
                          "PWD={PASSWORD};Encrypt=yes;TrustServerCertificate=yes");
}

QString ServiceSettings::msOdbcDriverTrustedTemplate()
{
    return QStringLiteral("Driver={ODBC Driver 18 for SQL Server};Server={SERVER};Database={DATABASE};"
                          "Trusted_Connection=yes;Encrypt=yes;TrustServerCertificate=yes");
}

QString ServiceSettings::defaultZkTemplate()
{
#ifdef Q_OS_WIN
    return accessTemplate();
#else
    // On Linux the Access kind is served by whatever ODBC driver the
    // installation names; the SQLite3 driver stands in for tests and the demo.
    return QStringLiteral("Driver=SQLite3;Database={FILE}");
#endif
}

QString ServiceSettings::defaultKemiTemplate()
{
#ifdef Q_OS_WIN
    return sqlServerTemplate();
#else
    return freeTdsTemplate();
#endif
}

QString ServiceSettings::defaultKemiTrustedTemplate()
{
#ifdef Q_OS_WIN
    return sqlServerTrustedTemplate();
#else
    // FreeTDS has no Windows single sign-on: the account template serves,
    // with its empty account.
    return freeTdsTemplate();
#endif
}

ServiceSettings ServiceSettings::load()
{
    const IniFile file(AppPaths::serviceSettingsFile());
    ServiceSettings s;
    s.cloudHost = value(file, "CloudHost", "QUARVEL_CLOUD_HOST", QStringLiteral("127.0.0.1"));
    // A port that is no port number is kept as 0 and refused when the cloud
    // is connected, rather than quietly replaced by the usual one.
    bool ok = false;
    s.cloudPortText = value(file, "CloudPort", "QUARVEL_CLOUD_PORT", QStringLiteral("3306")).trimmed();
    const int port = s.cloudPortText.toInt(&ok);
    s.cloudPort = ok && port > 0 && port < 65536 ? port : 0;
    s.cloudDatabase = value(file, "CloudDatabase", "QUARVEL_CLOUD_DATABASE", QStringLiteral("tallyo"));
    s.cloudUser = value(file, "CloudUser", "QUARVEL_CLOUD_USER", QStringLiteral("tallyo"));
    s.cloudPassword = value(file, "CloudPassword", "QUARVEL_CLOUD_PASSWORD", QString());
    s.cipherKey = value(file, "CipherKey", "QUARVEL_CIPHER_KEY", QStringLiteral("qmtwer"));
    s.zkOdbcTemplate = value(file, "ZkOdbcTemplate", "QUARVEL_ZK_ODBC_TEMPLATE", defaultZkTemplate());
    s.kemiOdbcTemplate = value(file, "KemiOdbcTemplate", "QUARVEL_KEMI_ODBC_TEMPLATE", defaultKemiTemplate());
#ifdef Q_OS_WIN
    const QString trustedFallback = defaultKemiTrustedTemplate();
#else
    const QString trustedFallback = s.kemiOdbcTemplate;
#endif
    s.kemiTrustedOdbcTemplate =
        value(file, "KemiTrustedOdbcTemplate", "QUARVEL_KEMI_TRUSTED_ODBC_TEMPLATE", trustedFallback);
    s.cloudTimeoutSeconds = boundedNumber(value(file, "CloudTimeout", "QUARVEL_CLOUD_TIMEOUT", QString()), 1, 600,
                                          s.cloudTimeoutSeconds);
    s.importGroupRows = boundedNumber(value(file, "ImportGroupRows", "QUARVEL_IMPORT_GROUP_ROWS", QString()), 1,
                                      1000, s.importGroupRows);
    return s;
}

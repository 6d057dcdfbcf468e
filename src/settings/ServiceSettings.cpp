/*
 * Builds ServiceSettings from the [Service] section of the service settings file. A set
 * environment variable replaces each key. Port, timeout and group size fall back to defaults when
 * a value is not a whole number or lies outside its range.
 */
#include "ServiceSettings.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QtGlobal>

namespace {

QString value(const IniFile &file, const char *key, const char *env, const QString &fallback)
{
    // A variable that is set but empty still wins. For example, QUARVEL_CLOUD_HOST="" gives an
    // empty host, not 127.0.0.1.
    if (qEnvironmentVariableIsSet(env))
        return qEnvironmentVariable(env);
    return file.ReadString(QStringLiteral("Service"), QString::fromLatin1(key), fallback);
}

// A whole number within [low, high]; the fallback for anything else.
int boundedNumber(const QString &text, int low, int high, int fallback)
{
    bool ok = false;
    // Spaces around the number are ignored. With low 1 and high 600, "0" or "abc" gives the
    // fallback, while " 30 " gives 30.
    const int number = text.trimmed().toInt(&ok);
    return ok && number >= low && number <= high ? number : fallback;
}

} // namespace

QString ServiceSettings::defaultZkTemplate()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};DBQ={FILE};PWD={PASSWORD}");
#else
    // On Linux the Access kind is served by whatever ODBC driver the
    // installation names; the SQLite3 driver stands in for tests and the demo.
    return QStringLiteral("Driver=SQLite3;Database={FILE}");
#endif
}

QString ServiceSettings::defaultKemiTemplate()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Driver={SQL Server};Server={SERVER};Database={DATABASE};UID={USER};PWD={PASSWORD}");
#else
    return QStringLiteral(
        "Driver=FreeTDS;Server={SERVER};Port=1433;Database={DATABASE};UID={USER};PWD={PASSWORD};TDS_Version=7.3");
#endif
}

ServiceSettings ServiceSettings::load()
{
    const IniFile file(AppPaths::serviceSettingsFile());
    ServiceSettings s;
    s.cloudHost = value(file, "CloudHost", "QUARVEL_CLOUD_HOST", QStringLiteral("127.0.0.1"));
    bool ok = false;
    const int port = value(file, "CloudPort", "QUARVEL_CLOUD_PORT", QStringLiteral("3306")).trimmed().toInt(&ok);
    // Valid ports are 1 to 65535. Anything else, for example "70000" or "", becomes 3306.
    s.cloudPort = ok && port > 0 && port < 65536 ? port : 3306;
    s.cloudDatabase = value(file, "CloudDatabase", "QUARVEL_CLOUD_DATABASE", QStringLiteral("tallyo"));
    s.cloudUser = value(file, "CloudUser", "QUARVEL_CLOUD_USER", QStringLiteral("tallyo"));
    s.cloudPassword = value(file, "CloudPassword", "QUARVEL_CLOUD_PASSWORD", QString());
    s.cipherKey = value(file, "CipherKey", "QUARVEL_CIPHER_KEY", QStringLiteral("qmtwer"));
    s.zkOdbcTemplate = value(file, "ZkOdbcTemplate", "QUARVEL_ZK_ODBC_TEMPLATE", defaultZkTemplate());
    s.kemiOdbcTemplate = value(file, "KemiOdbcTemplate", "QUARVEL_KEMI_ODBC_TEMPLATE", defaultKemiTemplate());
    // The empty default makes toInt fail, so an unset key keeps the struct's own value: 20 seconds
    // here and 1000 rows below.
    s.cloudTimeoutSeconds = boundedNumber(value(file, "CloudTimeout", "QUARVEL_CLOUD_TIMEOUT", QString()), 1, 600,
                                          s.cloudTimeoutSeconds);
    s.importGroupRows = boundedNumber(value(file, "ImportGroupRows", "QUARVEL_IMPORT_GROUP_ROWS", QString()), 1,
                                      1000, s.importGroupRows);
    return s;
}

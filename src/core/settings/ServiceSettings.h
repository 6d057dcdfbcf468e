#pragma once

#include <QString>

// Settings of the installation that are not the clerk's: the cloud server,
// the password cipher key and the ODBC connection templates of the two clock
// kinds. They come from Quarvel.conf beside the program (section [Service],
// same INI rules as Params.ini), each overridable by an environment variable:
//
//   key              environment variable         default
//   CloudHost        QUARVEL_CLOUD_HOST           127.0.0.1
//   CloudPort        QUARVEL_CLOUD_PORT           3306
//   CloudDatabase    QUARVEL_CLOUD_DATABASE       tallyo
//   CloudUser        QUARVEL_CLOUD_USER           tallyo
//   CloudPassword    QUARVEL_CLOUD_PASSWORD       (empty)
//   CipherKey        QUARVEL_CIPHER_KEY           qmtwer
//   ZkOdbcTemplate   QUARVEL_ZK_ODBC_TEMPLATE     see defaultZkTemplate()
//   KemiOdbcTemplate QUARVEL_KEMI_ODBC_TEMPLATE   see defaultKemiTemplate()
//   KemiTrustedOdbcTemplate
//                    QUARVEL_KEMI_TRUSTED_ODBC_TEMPLATE
//                                                 see defaultKemiTrustedTemplate()
//   CloudTimeout     QUARVEL_CLOUD_TIMEOUT        20 (seconds, 1..600)
//   ImportGroupRows  QUARVEL_IMPORT_GROUP_ROWS    1000 (1..1000)
//
// The Kemi (SQL Server) kind uses KemiTrustedOdbcTemplate, Windows
// authentication, when the configured user name is blank.
//
// CloudTimeout bounds every wait for the cloud server once connected: a
// statement whose answer (or whose sending) stalls that long fails with the
// network error instead of holding the program. ImportGroupRows is the number
// of punches that travel to the cloud together.
//
// Templates hold the placeholders {FILE}, {PASSWORD}, {USER}, {DATABASE} and
// {SERVER}; each is replaced by its value quoted as ODBC requires. Secrets in
// here are never logged, shown or printed.
struct ServiceSettings
{
    QString cloudHost;
    int cloudPort = 3306;   // 0 when the setting is not a port number
    QString cloudPortText;  // the setting as written (trimmed)
    QString cloudDatabase;
    QString cloudUser;
    QString cloudPassword;
    QString cipherKey;
    QString zkOdbcTemplate;
    QString kemiOdbcTemplate;
    QString kemiTrustedOdbcTemplate;
    int cloudTimeoutSeconds = 20;
    int importGroupRows = 1000;

    // Reads AppPaths::serviceSettingsFile() and the environment.
    static ServiceSettings load();

    static QString defaultZkTemplate();
    static QString defaultKemiTemplate();
    static QString defaultKemiTrustedTemplate();

    // The templates by driver. The defaults on Windows are the Access
    // Database Engine's driver and the built-in SQL Server driver; on Linux
    // the SQLite3 stand-in and FreeTDS.
    static QString accessTemplate();
    static QString sqlServerTemplate();
    static QString sqlServerTrustedTemplate();
    static QString freeTdsTemplate();
    // Microsoft ODBC Driver 18 for SQL Server, with an account and with
    // Windows authentication: for Quarvel.conf where that driver is installed.
    static QString msOdbcDriverTemplate();
    static QString msOdbcDriverTrustedTemplate();
};

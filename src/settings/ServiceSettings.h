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
//   CloudTimeout     QUARVEL_CLOUD_TIMEOUT        20 (seconds, 1..600)
//   ImportGroupRows  QUARVEL_IMPORT_GROUP_ROWS    1000 (1..1000)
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
    int cloudPort = 3306;
    QString cloudDatabase;
    QString cloudUser;
    QString cloudPassword;
    QString cipherKey;
    QString zkOdbcTemplate;
    QString kemiOdbcTemplate;
    int cloudTimeoutSeconds = 20;
    int importGroupRows = 1000;

    // Reads AppPaths::serviceSettingsFile() and the environment.
    static ServiceSettings load();

    static QString defaultZkTemplate();
    static QString defaultKemiTemplate();
};

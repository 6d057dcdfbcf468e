#pragma once

#include <QString>

// The program folder holds Params.ini, the service settings and the log
// folder. It is the executable's folder unless a test or the headless
// command's --dir option points it elsewhere.
namespace AppPaths {

QString programDir();
void setProgramDir(const QString &dir); // empty: back to the executable's folder

QString paramsFile();          // <programDir>/Params.ini
QString serviceSettingsFile(); // <programDir>/Quarvel.conf
QString logDir();              // <programDir>/log

} // namespace AppPaths

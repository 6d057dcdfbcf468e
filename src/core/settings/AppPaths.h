#pragma once

#include <QString>

// The program folder holds Params.ini, the service settings and the log
// folder, and the lock of the windows. It is, in this order:
// - the folder a test or the headless command's --dir option names;
// - the executable's folder, when this process may create files in it (a
//   copy unpacked into a folder of its own, as before);
// - otherwise the machine's data folder (%ProgramData%\Quarvel考勤 on
//   Windows, /var/lib/quarvel elsewhere, or QUARVEL_DATA_DIR), where the
//   clerk may write when the programs are installed under Program Files.
//   On first use it is created and gets a copy of the Params.ini shipped
//   beside the executable.
// The windows and the headless command resolve it the same way, so both
// find the same settings, log and lock.
namespace AppPaths {

QString programDir();
void setProgramDir(const QString &dir); // empty: back to the rule above

QString installDir();     // the executable's folder
QString machineDataDir(); // the machine's data folder (not created here)

// Whether this process can create a file in dir, found out by creating (and
// removing) one: permission bits and NTFS access lists alike.
bool isFolderWritable(const QString &dir);

QString paramsFile();          // <programDir>/Params.ini
QString serviceSettingsFile(); // <programDir>/Quarvel.conf, else the one beside the executable
QString logDir();              // <programDir>/log

} // namespace AppPaths

#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A lock file in the program folder (see AppPaths). Two locks:
// - Windows: one instance of the windows per folder, held for the life of
//   the windows' process;
// - Import: one import per folder at a time, held only while an import runs,
//   by the windows and the headless command alike, so that a scheduled
//   command may run while the windows are merely open.
// QLockFile works on NTFS as on Linux: the file is held open without sharing
// on Windows, and a lock left by a process that died is taken over.
class SingleInstanceLock final
{
public:
    enum class Kind { Windows, Import };

    enum class Status {
        Locked,      // this process holds it
        HeldByOther, // another live process holds it
        Failed,      // the lock file cannot be made (folder missing or not writable, ...)
    };

    explicit SingleInstanceLock(const QString &programDir, Kind kind = Kind::Windows);
    ~SingleInstanceLock();

    bool tryLock(int waitMs = 0); // false when it is held by another process or cannot be made
    Status status() const;        // of the last tryLock()
    QString lockFilePath() const;
    // Why the lock could not be made (Status::Failed), in the clerk's words
    // followed by the system's reason; empty otherwise.
    QString failureText() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    Status m_status = Status::Failed;
    QString m_failure;
};

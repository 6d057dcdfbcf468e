#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A lock file of an installation folder (in the folder itself; in the temp
// folder, keyed by the folder's path, when it is not writable). Two locks:
// - Windows: one instance of the windows per folder, held for the life of
//   the windows' process;
// - Import: one import per folder at a time, held only while an import runs,
//   by the windows and the headless command alike, so that a scheduled
//   command may run while the windows are merely open.
class SingleInstanceLock final
{
public:
    enum class Kind { Windows, Import };

    explicit SingleInstanceLock(const QString &programDir, Kind kind = Kind::Windows);
    ~SingleInstanceLock();

    bool tryLock(int waitMs = 0); // false when another process holds it
    QString lockFilePath() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
};

#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One importing program per installation folder at a time: a lock file in the
// program folder (the temp folder, keyed by the folder's path, when it is not
// writable), held for the life of the process. The GUI and the headless
// command take the same lock.
class SingleInstanceLock final
{
public:
    explicit SingleInstanceLock(const QString &programDir);
    ~SingleInstanceLock();

    bool tryLock(int waitMs = 0); // false when another process holds it
    QString lockFilePath() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
};

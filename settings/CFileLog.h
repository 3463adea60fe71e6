// The log file: opened empty and held exclusively while logging is on (nothing writes to it
// yet).
//
// Exclusivity is an flock(LOCK_EX) on the open file: another process that
// also takes the lock (another viewer, or any program using flock) cannot open
// it for logging. Programs that ignore advisory locks can still read or write
// the file; Linux offers no mandatory sharing modes.
#pragma once

#include <string>

class CFileLog {
public:
    CFileLog() = default;
    ~CFileLog();
    CFileLog(const CFileLog&) = delete;
    CFileLog& operator=(const CFileLog&) = delete;

    // Creates or opens `path`, takes the lock and only then empties the file,
    // so a file held by someone else is left untouched. False when the file
    // cannot be opened or is held.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();


private:
    int fd_ = -1;
};

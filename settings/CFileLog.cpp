/*
 * Holds the log file's descriptor from a successful Open until Close or destruction. A failed Open
 * leaves the object closed.
 */
#include "CFileLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CFileLog::~CFileLog() { Close(); }

bool CFileLog::Open(const std::string& path)
{
    // Reopening first releases any file and lock already held.
    Close();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void CFileLog::Close()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

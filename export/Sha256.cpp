/*
 * Hashes a whole file with libavutil's SHA-256 by reading it in 1 MiB blocks, then writes the
 * 32-byte digest as lowercase hex.
 */
#include "Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

bool FileSha256(const std::string& path, std::string& hex, std::string* error)
{
  // O_NONBLOCK keeps the open from waiting on a FIFO. The fstat check below then refuses anything
  // that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = path + ": not a regular file";
    return false;
  }
  // A sequential read: the kernel reads ahead, and what follows finds the file in its cache.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<AVSHA, decltype(&av_free)> sha(av_sha_alloc(), &av_free);
  if (!sha || av_sha_init(sha.get(), 256) < 0) {
    ::close(fd);
    *error = "out of memory";
    return false;
  }
  std::vector<std::uint8_t> block(1 << 20);
  for (;;) {
    // A read interrupted by a signal is retried, and 0 marks the end of the file.
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0)
      break;
    av_sha_update(sha.get(), block.data(), static_cast<unsigned>(n));
  }
  ::close(fd);
  std::uint8_t digest[32];
  av_sha_final(sha.get(), digest);
  static const char digits[] = "0123456789abcdef";
  // hex is only overwritten on success. Each byte gives its high nibble first, so 0xa7 becomes
  // "a7".
  hex.clear();
  for (const std::uint8_t b : digest) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return true;
}

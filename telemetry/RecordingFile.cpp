#include "RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

RecordingFile::RecordingFile(const std::string& path, const std::atomic<bool>* cancel) : cancel_(cancel)
{
    // Only a regular file is opened: opening a FIFO would wait for its writer, or take data
    // meant for the reader that plays it. Non-blocking, should one be swapped in meanwhile.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    size_ = st.st_size;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (!buffer)
        return;
    io_ = avio_alloc_context(buffer, kBufferBytes, 0, this, ReadPacket, nullptr, Seek);
    if (!io_)
        av_free(buffer);
}

RecordingFile::~RecordingFile()
{
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0)
        close(fd_);
}

// A regular file reads short only at its end, so one call is made unless interrupted.
std::int64_t RecordingFile::ReadAt(std::int64_t pos, std::uint8_t* data, std::int64_t size)
{
    for (;;) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            return -1;
        const ssize_t n = pread(fd_, data, static_cast<std::size_t>(size), pos);
        ++readCalls_;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        bytesRead_ += n;
        return n;
    }
}

int RecordingFile::ReadPacket(void* opaque, std::uint8_t* data, int size)
{
    auto* file = static_cast<RecordingFile*>(opaque);
    const std::int64_t n = file->ReadAt(file->ioPos_, data, std::min(size, file->readLimit_));
    if (n < 0)
        return file->cancel_ && file->cancel_->load(std::memory_order_relaxed) ? AVERROR_EXIT : AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    file->FollowBoxes(file->ioPos_, data, n);
    file->ioPos_ += n;
    return static_cast<int>(n);
}

std::int64_t RecordingFile::Seek(void* opaque, std::int64_t offset, int whence)
{
    auto* file = static_cast<RecordingFile*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return file->size_;
        case SEEK_SET: break;
        case SEEK_CUR: offset += file->ioPos_; break;
        case SEEK_END: offset += file->size_; break;
        default: return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    file->ioPos_ = offset;
    return offset;
}

// An mp4 is a sequence of boxes, each starting with its 32-bit size (1: a 64-bit size follows
// the type; 0: up to the file's end) and its type. The demuxer reads every top-level box's
// header on its way to the index, so following them costs no read of its own; a header cut
// by the end of one read is completed by the read that takes it up.
void RecordingFile::FollowBoxes(std::int64_t pos, const std::uint8_t* data, std::int64_t size)
{
    while (boxAt_ >= 0) {
        const std::int64_t next = boxAt_ + headerBytes_;
        if (next < pos || next >= pos + size)
            return;
        const auto take = static_cast<int>(std::min<std::int64_t>(16 - headerBytes_, pos + size - next));
        std::memcpy(header_.data() + headerBytes_, data + (next - pos), static_cast<std::size_t>(take));
        headerBytes_ += take;
        if (headerBytes_ < 8)
            return;
        const auto be = [&](int at, int bytes) {
            std::uint64_t v = 0;
            for (int i = 0; i < bytes; ++i)
                v = (v << 8) | header_[static_cast<std::size_t>(at + i)];
            return v;
        };
        std::uint64_t box = be(0, 4);
        if (box == 1) {
            if (headerBytes_ < 16 && boxAt_ + 16 <= size_)
                return;
            box = headerBytes_ < 16 ? 0 : be(8, 8);
        } else if (box == 0) {
            box = static_cast<std::uint64_t>(size_ - boxAt_);
        }
        if (box < 8 || box > static_cast<std::uint64_t>(size_ - boxAt_)) {
            boxAt_ = -1;  // not a box: the walk ends
            return;
        }
        if (std::memcmp(header_.data() + 4, "moov", 4) == 0)
            indexBytes_ = static_cast<std::int64_t>(box);
        boxAt_ += static_cast<std::int64_t>(box);
        headerBytes_ = 0;
    }
}

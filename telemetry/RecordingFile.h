// A recording opened for a scan, every read of it counted: the demuxer's, through the
// AVIOContext lent to it, and the scan's own reads at given positions. A slow card costs
// per read call as much as per byte, so both are counted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

struct AVIOContext;

class RecordingFile {
public:
    // Reads fail once `cancel` (may be null) is set.
    RecordingFile(const std::string& path, const std::atomic<bool>* cancel);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    bool IsOpen() const { return io_ != nullptr; }
    std::int64_t Size() const { return size_; }

    // The reader to set as the format context's pb before avformat_open_input. It reads 4 KiB
    // at a time while the demuxer parses the container's index, so that the parse costs little
    // more than the index itself, even where the demuxer reads on through a short recording's
    // samples instead of seeking past them; after FillWholeBuffer, 32 KiB at a time, as the
    // file protocol reads a file through.
    AVIOContext* Io() const { return io_; }
    void FillWholeBuffer() { readLimit_ = kBufferBytes; }

    // Reads `size` bytes at `pos` into `data`: the bytes read, fewer at the file's end, or -1
    // on an error or once cancelled.
    std::int64_t ReadAt(std::int64_t pos, std::uint8_t* data, std::int64_t size);

    std::int64_t BytesRead() const { return bytesRead_; }
    int ReadCalls() const { return readCalls_; }
    // The size of the mp4 index ('moov' box) among the top-level boxes the demuxer has read
    // the headers of; 0 when it read none.
    std::int64_t IndexBytes() const { return indexBytes_; }

private:
    static constexpr int kBufferBytes = 32 * 1024;
    static constexpr int kIndexReadBytes = 4 * 1024;

    static int ReadPacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    void FollowBoxes(std::int64_t pos, const std::uint8_t* data, std::int64_t size);

    int fd_ = -1;
    const std::atomic<bool>* cancel_;
    AVIOContext* io_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t ioPos_ = 0;  // where the demuxer's next read starts
    int readLimit_ = kIndexReadBytes;
    std::int64_t bytesRead_ = 0;
    int readCalls_ = 0;
    // The top-level box walk: where the next box starts and the part of its header read so far.
    std::int64_t boxAt_ = 0;
    std::array<std::uint8_t, 16> header_{};
    int headerBytes_ = 0;
    std::int64_t indexBytes_ = 0;
};

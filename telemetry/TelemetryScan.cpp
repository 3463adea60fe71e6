#include "TelemetryScan.h"

#include "DriverMonitorRecord.h"
#include "MediaPointers.h"
#include "RecordingFile.h"
#include "TelemetryRecord.h"
#include "TelemetrySample.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

int InterruptCheck(void* opaque) { return Cancelled(static_cast<const std::atomic<bool>*>(opaque)) ? 1 : 0; }

// The text stream playback would pick. Containers without a header (MPEG-TS) tell their
// streams' kinds only once probed.
int TextStreamOf(AVFormatContext* ic)
{
    int index = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0 && (ic->ctx_flags & AVFMTCTX_NOHEADER) && avformat_find_stream_info(ic, nullptr) >= 0)
        index = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    return index;
}

// As in playback, a later text of the same tenth replaces an earlier one.
using TextsByTick = std::map<std::int32_t, std::string>;

void KeepText(TextsByTick& by_tick, int64_t ts, AVRational time_base, std::string text)
{
    const int64_t tick = av_rescale_q(ts, time_base, AVRational{1, 10});
    if (tick >= 0 && tick <= INT32_MAX && !text.empty())
        by_tick[static_cast<std::int32_t>(tick)] = std::move(text);
}

void Lose(TextTrackLoss& lost, int64_t ts, AVRational time_base)
{
    ++lost.samples;
    const auto tick = static_cast<std::int32_t>(av_rescale_q(ts, time_base, AVRational{1, 10}));
    if (lost.from < 0 || tick < lost.from)
        lost.from = tick;
}

constexpr int64_t kPageBytes = 4096;
// Samples at most this far apart are read in one call: on a card the bytes between cost less
// than another call, and a sample never costs more than twice the pages holding it.
constexpr int64_t kJoinGapBytes = kPageBytes;
constexpr int64_t kMaxReadBytes = 1 << 20;

std::vector<std::size_t> ByPosition(const std::vector<AVIndexEntry>& samples)
{
    std::vector<std::size_t> order(samples.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return samples[a].pos < samples[b].pos; });
    return order;
}

// The bytes of the file's pages that hold the samples.
int64_t PageBytes(const std::vector<AVIndexEntry>& samples)
{
    int64_t pages = 0;
    int64_t counted = -1;  // the last page counted
    for (std::size_t i : ByPosition(samples)) {
        const int64_t first = std::max(samples[i].pos / kPageBytes, counted + 1);
        const int64_t last = (samples[i].pos + samples[i].size - 1) / kPageBytes;
        if (last >= first) {
            pages += last - first + 1;
            counted = last;
        }
    }
    return pages * kPageBytes;
}

// Reads the samples at the positions the container's index gives, those close together in
// one call, and keeps their texts in index order, the order the demuxer hands them out in.
// False when a read fails or comes back short: the samples from there on are not read.
bool ReadListedSamples(RecordingFile& file, const std::vector<AVIndexEntry>& samples, AVRational time_base,
                       TextsByTick& by_tick)
{
    const std::vector<std::size_t> order = ByPosition(samples);
    std::vector<std::string> texts(samples.size());
    std::vector<uint8_t> bytes;
    bool whole = true;
    for (std::size_t first = 0; first < order.size();) {
        const int64_t begin = samples[order[first]].pos;
        int64_t end = begin + samples[order[first]].size;
        std::size_t next = first + 1;
        for (; next < order.size(); ++next) {
            const AVIndexEntry& e = samples[order[next]];
            const int64_t joined = std::max(end, e.pos + e.size);
            if (e.pos > end + kJoinGapBytes || joined - begin > kMaxReadBytes)
                break;
            end = joined;
        }
        bytes.resize(static_cast<std::size_t>(end - begin));
        if (file.ReadAt(begin, bytes.data(), end - begin) != end - begin) {
            whole = false;
            break;
        }
        for (; first < next; ++first) {
            const AVIndexEntry& e = samples[order[first]];
            texts[order[first]] = TelemetryTextOfSample(bytes.data() + (e.pos - begin), e.size);
        }
    }
    for (std::size_t i = 0; i < samples.size(); ++i)
        KeepText(by_tick, samples[i].timestamp, time_base, std::move(texts[i]));
    return whole;
}

// Reads the text samples through the demuxer, every other stream discarded so that it skips
// their samples; damaged ones are lost unless counted already as listed beyond the file's end
// (from `listed_beyond_end` on). False when a read error other than the end stopped it.
bool DemuxSamples(AVFormatContext* ic, int text, AVPacket* packet, int64_t listed_beyond_end,
                  const std::atomic<bool>* cancel, TextsByTick& by_tick, TextTrackLoss& lost)
{
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = static_cast<int>(i) == text ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVRational time_base = ic->streams[text]->time_base;
    int status = 0;
    while (!Cancelled(cancel) && (status = av_read_frame(ic, packet)) >= 0) {
        const AVPacket* p = packet;
        if (p->stream_index == text && p->size >= kMinTelemetrySampleBytes && p->pts != AV_NOPTS_VALUE) {
            if (!(p->flags & AV_PKT_FLAG_CORRUPT))
                KeepText(by_tick, p->pts, time_base, TelemetryTextOfSample(p->data, p->size));
            else if (p->pts < listed_beyond_end)
                Lose(lost, p->pts, time_base);
        }
        av_packet_unref(packet);
    }
    return status >= 0 || status == AVERROR_EOF;
}

// The scan of a file opened for it.
ScanResult ScanFile(RecordingFile& file, const std::string& path, RecordingScan& scan, const std::atomic<bool>* cancel)
{
    TextTrackLoss& lost = scan.loss;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return ScanResult::CannotOpen;
    raw->pb = file.Io();
    raw->interrupt_callback.callback = InterruptCheck;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)  // frees the context
        return ScanResult::CannotOpen;
    InputPtr ic(raw);
    // Whatever reads on through the demuxer reads as through a file.
    file.FillWholeBuffer();

    const int text = TextStreamOf(ic.get());
    if (Cancelled(cancel))
        return ScanResult::Cancelled;
    if (text < 0)
        return ScanResult::NoTelemetry;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* s = ic->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            ++scan.cameras;
    }
    AVStream* st = ic->streams[text];
    const AVRational time_base = st->time_base;
    // The container's index of the text samples (an mp4's lists every sample), in order.
    std::vector<AVIndexEntry> listed;
    for (int i = 0; i < avformat_index_get_entries_count(st); ++i)
        listed.push_back(*avformat_index_get_entry(st, i));
    // Samples the container lists beyond the file's end are lost to a file cut short.
    const int64_t file_size = file.Size();
    int64_t listed_beyond_end = INT64_MAX;  // the first such sample's timestamp
    std::vector<AVIndexEntry> readable;
    for (const AVIndexEntry& e : listed) {
        if (e.size < kMinTelemetrySampleBytes)
            continue;
        if (e.pos + e.size > file_size) {
            Lose(lost, e.timestamp, time_base);
            listed_beyond_end = std::min(listed_beyond_end, e.timestamp);
        } else {
            readable.push_back(e);
        }
    }

    TextsByTick by_tick;
    bool whole = true;  // false: a read error ended the texts early
    // An mp4's index lists every sample with its position, its size and the time the demuxer
    // gives its packet: the texts are read there. Other containers index some samples if any.
    if (std::strcmp(ic->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0 && !listed.empty()) {
        scan.minimumBytes = file.IndexBytes() + PageBytes(readable);
        whole = ReadListedSamples(file, readable, time_base, by_tick);
    } else {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            return ScanResult::CannotOpen;
        whole = DemuxSamples(ic.get(), text, packet.get(), listed_beyond_end, cancel, by_tick, lost);
    }
    if (Cancelled(cancel))
        return ScanResult::Cancelled;
    // Stopped by an error before the end: the samples listed after the last one read are lost.
    if (!whole && listed_beyond_end == INT64_MAX) {
        const int64_t last = by_tick.empty() ? -1 : av_rescale_q(by_tick.rbegin()->first, AVRational{1, 10}, time_base);
        for (const AVIndexEntry& e : listed)
            if (e.size >= kMinTelemetrySampleBytes && e.timestamp > last)
                Lose(lost, e.timestamp, time_base);
    }
    scan.texts.reserve(by_tick.size());
    for (auto& [tick, sample] : by_tick)
        scan.texts.push_back(TelemetryText{tick, std::move(sample)});
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0)
        scan.seconds = ic->duration / double(AV_TIME_BASE);
    return ScanResult::Complete;
}

}  // namespace

bool SpeedKnown(const TrackPoint& point)
{
    return !(point.damaged & (kGroupVehicle | kGroupDevice)) && point.speed >= 0;
}

bool TrackPointOfText(const std::string& text, std::int32_t tick, TrackPoint& point)
{
    point = TrackPoint{};
    point.tick = tick;
    if (IsDriverMonitorText(text.c_str())) {
        DriverMonitorRecord d;
        if (!ParseDriverMonitorRecord(text.c_str(), d))
            return false;
        point.driverMonitor = true;
        point.damaged = d.damaged;
        point.fix = HasFix(d);
        point.latitude = d.latitude;
        point.longitude = d.longitude;
        point.speed = d.speed;
        point.speedUnit = d.speedUnit;
        point.accelX = d.accelX;
        point.accelY = d.accelY;
        point.accelZ = d.accelZ;
        if (d.pfid & (0x20 | 0x40))
            point.driverStates |= kDriverDrowsy;
        if (d.pfid & (0x4 | 0x8))
            point.driverStates |= kDriverDistracted;
        if (d.pfid & 0x400)
            point.driverStates |= kDriverYawning;
        if (d.psr & 0x2)
            point.driverStates |= kDriverPhone;
        if (d.psr & 0x4)
            point.driverStates |= kDriverSmoking;
        return true;
    }
    TelemetryRecord r;
    if (!ParseTelemetryRecord(text.c_str(), r))
        return false;
    point.damaged = r.damaged;
    point.fix = HasFix(r);
    point.latitude = r.latitude;
    point.longitude = r.longitude;
    point.speed = r.speed;
    point.speedUnit = r.speedUnit;
    point.accelX = r.accelX;
    point.accelY = r.accelY;
    point.accelZ = r.accelZ;
    point.laneDeparture = r.laneDeparture;
    point.frontVehicle = r.frontVehicle;
    point.pedestrian = r.pedestrian;
    point.brake = r.brake;
    return true;
}

ScanResult ScanRecording(const std::string& path, RecordingScan& scan, const std::atomic<bool>* cancel)
{
    scan = RecordingScan{};
    RecordingFile file(path, cancel);
    ScanResult result = file.IsOpen() ? ScanFile(file, path, scan, cancel) : ScanResult::CannotOpen;
    if (result == ScanResult::CannotOpen && Cancelled(cancel))
        result = ScanResult::Cancelled;
    scan.bytesRead = file.BytesRead();
    scan.readCalls = file.ReadCalls();
    return result;
}

ScanResult ScanTelemetryTexts(const std::string& path, std::vector<TelemetryText>& texts, double& seconds,
                              const std::atomic<bool>* cancel, TextTrackLoss* loss)
{
    RecordingScan scan;
    const ScanResult result = ScanRecording(path, scan, cancel);
    texts = std::move(scan.texts);
    seconds = scan.seconds;
    if (loss)
        *loss = scan.loss;
    return result;
}

ScanResult ScanTelemetry(const std::string& path, TelemetryTrack& track, const std::atomic<bool>* cancel)
{
    track = TelemetryTrack{};
    std::vector<TelemetryText> texts;
    const ScanResult result = ScanTelemetryTexts(path, texts, track.seconds, cancel);
    if (result != ScanResult::Complete)
        return result;
    // A text the panel would not accept leaves its tenth without a point.
    track.points.reserve(texts.size());
    TrackPoint point;
    for (const TelemetryText& t : texts)
        if (TrackPointOfText(t.text, t.tick, point))
            track.points.push_back(point);
    return ScanResult::Complete;
}

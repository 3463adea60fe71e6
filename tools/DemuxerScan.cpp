/*
 * Scans a recording's telemetry subtitle stream using libavformat alone. ScanThroughDemuxer opens
 * the file through RecordingFile, and the demuxer reads through that object's I/O context. Scan
 * then fills the RecordingScan with the camera count, one text per tenth-of-a-second tick, the
 * losses and the duration. A loss comes from an index entry that reaches past the file's size,
 * from a packet flagged corrupt, or from an entry listed in the index but never read. The read
 * counts are copied from the RecordingFile after the scan, whatever its result.
 */
#include "DemuxerScan.h"

#include "MediaPointers.h"
#include "RecordingFile.h"
#include "TelemetrySample.h"

#include <algorithm>
#include <map>

namespace {

ScanResult Scan(RecordingFile& file, const std::string& path, RecordingScan& scan) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return ScanResult::CannotOpen;
  raw->pb = file.Io();
  // On failure avformat_open_input frees the context itself, so ownership passes to InputPtr only
  // after a successful open.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return ScanResult::CannotOpen;
  InputPtr ic(raw);
  int text = av_find_best_stream(ic.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  // Formats without a header create their streams while reading, so stream info is probed once
  // before giving up on a subtitle stream.
  if (text < 0 && (ic->ctx_flags & AVFMTCTX_NOHEADER) && avformat_find_stream_info(ic.get(), nullptr) >= 0)
    text = av_find_best_stream(ic.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  if (text < 0) return ScanResult::NoTelemetry;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* s = ic->streams[i];
    const bool camera = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
    if (camera) ++scan.cameras;
    // Discarding every other stream keeps av_read_frame from returning video or audio packets.
    s->discard = static_cast<int>(i) == text ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  AVStream* st = ic->streams[text];
  // Converts to tenths of a second; for example 5000 in a 1/1000 time base gives tick 50.
  const auto tick_of = [&](int64_t ts) { return av_rescale_q(ts, st->time_base, AVRational{1, 10}); };
  const auto lose = [&](int64_t ts) {
    ++scan.loss.samples;
    const auto tick = static_cast<std::int32_t>(tick_of(ts));
    // Keeps the earliest lost tick; -1 means nothing has been lost yet.
    if (scan.loss.from < 0 || tick < scan.loss.from) scan.loss.from = tick;
  };
  int64_t listed_beyond_end = INT64_MAX;
  for (int i = 0; i < avformat_index_get_entries_count(st); ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    // An entry at least a sample long whose bytes end past the file's size cannot be read, so it
    // is counted lost here, ahead of reading.
    if (e->size >= kMinTelemetrySampleBytes && e->pos + e->size > file.Size()) {
      lose(e->timestamp);
      listed_beyond_end = std::min(listed_beyond_end, e->timestamp);
    }
  }
  std::map<std::int32_t, std::string> by_tick;
  PacketPtr packet(av_packet_alloc());
  int status = 0;
  while ((status = av_read_frame(ic.get(), packet.get())) >= 0) {
    const AVPacket* p = packet.get();
    if (p->stream_index == text && p->size >= kMinTelemetrySampleBytes && p->pts != AV_NOPTS_VALUE) {
      const int64_t tick = tick_of(p->pts);
      std::string sample = TelemetryTextOfSample(p->data, p->size);
      if (p->flags & AV_PKT_FLAG_CORRUPT) {
        // Corrupt packets at or after the first entry past the end were already counted from the
        // index.
        if (p->pts < listed_beyond_end) lose(p->pts);
      } else if (tick >= 0 && tick <= INT32_MAX && !sample.empty()) {
        // Only ticks that fit int32 and samples with text are kept; a later packet with the same
        // tick replaces the earlier one.
        by_tick[static_cast<std::int32_t>(tick)] = std::move(sample);
      }
    }
    av_packet_unref(packet.get());
  }
  // When reading stopped on an error other than end of file and no entry lay past the end, every
  // listed entry later than the last kept sample counts as lost.
  if (status != AVERROR_EOF && listed_beyond_end == INT64_MAX) {
    const int64_t last = by_tick.empty() ? -1 : av_rescale_q(by_tick.rbegin()->first, AVRational{1, 10}, st->time_base);
    for (int i = 0; i < avformat_index_get_entries_count(st); ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(st, i);
      if (e->size >= kMinTelemetrySampleBytes && e->timestamp > last) lose(e->timestamp);
    }
  }
  // The map hands the texts over in ascending tick order.
  for (auto& [tick, sample] : by_tick) scan.texts.push_back(TelemetryText{tick, std::move(sample)});
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) scan.seconds = ic->duration / double(AV_TIME_BASE);
  return ScanResult::Complete;
}

}  // namespace

ScanResult ScanThroughDemuxer(const std::string& path, RecordingScan& scan) {
  // The scan is reset first, so a failed open leaves only the read counts set.
  scan = RecordingScan{};
  RecordingFile file(path, nullptr);
  file.FillWholeBuffer();
  const ScanResult result = file.IsOpen() ? Scan(file, path, scan) : ScanResult::CannotOpen;
  scan.bytesRead = file.BytesRead();
  scan.readCalls = file.ReadCalls();
  return result;
}

#include "ClipExport.h"

#include "ExportMessages.h"
#include "MediaPointers.h"
#include "RecordingSpan.h"
#include "TelemetrySample.h"
#include "TemporaryOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct OutputDeleter {
  void operator()(AVFormatContext* c) const
  {
    if (c->pb)
      avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

// The texts' time base in the clip: a clip may start inside a tenth, and thousandths keep every
// text's start and end where they were.
constexpr AVRational kClipTextTimeBase{1, 1000};

ClipResult Failure(std::string error)
{
  ClipResult r;
  r.error = std::move(error);
  return r;
}

// One stream of the recording and what of it waits to be written.
struct Track {
  AVStream* in = nullptr;
  int out = -1;  // the clip's stream; -1 when the stream is not copied
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  // The time base its packets are handled in: the stream's, or the clip's for the texts, whose
  // tenths cannot say where a clip starts inside one.
  AVRational time_base{0, 1};
  int64_t from = 0, to = 0;  // the part of the recording the clip takes
  int64_t shift = 0;         // taken off the packets' times to place them on the clip's timeline
  bool started = false;      // a video: its first keyframe is settled and written
  bool done = false;         // a packet past the span came; nothing more is wanted
  int64_t last_dts = AV_NOPTS_VALUE;  // of the last whole packet read, in the stream's time base
  // Seconds in the recording before which every packet presented has been read whole.
  double whole_until = -INFINITY;
  // A video: from its keyframe to the start until it is settled, then the pictures after the
  // end that a picture before it may yet be decoded from. The sound: the packet before the
  // span. The texts: those of the span until the pictures and the sound have passed them.
  std::deque<PacketPtr> held;

  bool Text() const { return type == AVMEDIA_TYPE_SUBTITLE || type == AVMEDIA_TYPE_DATA; }
  bool Copied() const { return out >= 0; }
};

int64_t Pts(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts; }

// A sample read shorter than the index says it is (the file ends inside it), or flagged so.
bool Damaged(AVStream* st, const AVPacket* p)
{
  if (p->flags & AV_PKT_FLAG_CORRUPT)
    return true;
  const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st, p->dts, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
  return e && p->pos >= 0 && e->pos == p->pos && e->size > p->size;
}

bool Indexed(const Track& k) { return avformat_index_get_entries_count(k.in) > 0; }

// Whether the stream has samples after the last one read: the index names some, or there is
// no index to tell.
bool MoreToRead(const Track& k)
{
  if (!Indexed(k))
    return true;
  const int64_t last = avformat_index_get_entry(k.in, avformat_index_get_entries_count(k.in) - 1)->timestamp;
  return k.last_dts == AV_NOPTS_VALUE ? last >= k.from : last > k.last_dts;
}

uint64_t Get(const std::vector<char>& b, size_t at, int bytes)
{
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

void Put(std::vector<char>& b, size_t at, int bytes, uint64_t v)
{
  for (int i = bytes - 1; i >= 0; --i, v >>= 8)
    b[at + i] = static_cast<char>(v & 0xFF);
}

// Calls visit(type, body, end) for each box in [begin, end) of `b`; false when one overruns.
template <typename Visit>
bool Boxes(const std::vector<char>& b, size_t begin, size_t end, Visit visit)
{
  for (size_t at = begin; at + 8 <= end;) {
    uint64_t size = Get(b, at, 4);
    size_t header = 8;
    if (size == 1 && at + 16 <= end) {
      size = Get(b, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at)
      return false;
    if (!visit(std::string(&b[at + 4], 4), at + header, at + size))
      return false;
    at += size;
  }
  return true;
}

// Ends every track of the mp4 at `path` `seconds` after its start, by shortening the last entry
// of its edit list, and the track's and the movie's durations with it. The mov muxer ends a
// track's edit where its last packet ends: past the end mark by part of a sound packet, or by
// the pictures kept only because earlier ones are decoded from them. Tracks without an edit
// list (they start with a keyframe at the start, and their last packet ends at the mark within
// a frame) stay as written.
bool EndPresentation(const std::string& path, double seconds, std::string* error)
{
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> header(16);
  uint64_t at = 0;
  while (f.seekg(static_cast<std::streamoff>(at)) && f.read(header.data(), 16).gcount() >= 8) {
    f.clear();
    uint64_t size = Get(header, 0, 4);
    if (size == 1)
      size = Get(header, 8, 8);
    if (size < 8)
      break;
    if (std::string(&header[4], 4) != "moov") {
      at += size;
      continue;
    }
    std::vector<char> moov(size);
    if (!f.seekg(static_cast<std::streamoff>(at)) || !f.read(moov.data(), static_cast<std::streamsize>(size)))
      break;
    uint64_t timescale = 0;
    size_t mvhd = 0;
    uint64_t longest = 0;
    const bool parsed = Boxes(moov, 8, moov.size(), [&](const std::string& type, size_t body, size_t end) {
      if (type == "mvhd" && end - body >= 32) {
        mvhd = body;
        timescale = Get(moov, body + (moov[body] == 1 ? 20 : 12), 4);
        return true;
      }
      if (type != "trak" || timescale == 0)
        return true;
      size_t tkhd = 0;
      size_t elst = 0;
      const bool ok = Boxes(moov, body, end, [&](const std::string& t, size_t b, size_t e) {
        if (t == "tkhd" && e - b >= 36)
          tkhd = b;
        if (t == "edts")
          return Boxes(moov, b, e, [&](const std::string& u, size_t c, size_t) {
            if (u == "elst")
              elst = c;
            return true;
          });
        return true;
      });
      if (!ok || tkhd == 0)
        return false;
      const bool long_tkhd = moov[tkhd] == 1;
      const size_t track_duration = tkhd + (long_tkhd ? 28 : 20);
      uint64_t length = Get(moov, track_duration, long_tkhd ? 8 : 4);
      if (elst != 0) {
        const bool long_entries = moov[elst] == 1;
        const int field = long_entries ? 8 : 4;
        const size_t entry = 2 * field + 4;
        const uint64_t count = Get(moov, elst + 4, 4);
        if (count == 0 || elst + 8 + count * entry > end)
          return false;
        uint64_t before = 0;
        for (uint64_t i = 0; i + 1 < count; ++i)
          before += Get(moov, elst + 8 + i * entry, field);
        const size_t last = elst + 8 + (count - 1) * entry;
        const int64_t wanted = std::llround(seconds * timescale) - static_cast<int64_t>(before);
        if (wanted > 0 && static_cast<uint64_t>(wanted) < Get(moov, last, field)) {
          Put(moov, last, field, static_cast<uint64_t>(wanted));
          length = before + static_cast<uint64_t>(wanted);
          Put(moov, track_duration, long_tkhd ? 8 : 4, length);
        }
      }
      longest = std::max(longest, length);
      return true;
    });
    if (!parsed || mvhd == 0)
      break;
    const bool long_mvhd = moov[mvhd] == 1;
    Put(moov, mvhd + (long_mvhd ? 24 : 16), long_mvhd ? 8 : 4, longest);
    if (f.seekp(static_cast<std::streamoff>(at)) && f.write(moov.data(), static_cast<std::streamsize>(size)) &&
        f.flush())
      return true;
    *error = path + ": cannot be written";
    return false;
  }
  *error = path + ": the mp4 written has no readable index";
  return false;
}

}  // namespace


namespace {

// The streams of a recording that a clip copies, in file order: the videos (not cover
// pictures), the sound and the texts.
std::vector<int> CopiedStreams(const AVFormatContext* ic)
{
  std::vector<int> streams;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    const bool video = type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
    if (video || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE || type == AVMEDIA_TYPE_DATA)
      streams.push_back(static_cast<int>(i));
  }
  return streams;
}

// "the front video", "the second video", "the sound", "the telemetry track": stream `at` of
// the copied streams `streams` of `ic`.
std::string StreamName(const AVFormatContext* ic, const std::vector<int>& streams, std::size_t at)
{
  const AVMediaType type = ic->streams[streams[at]]->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO)
    return "the sound";
  if (type != AVMEDIA_TYPE_VIDEO)
    return "the telemetry track";
  int before = 0;
  for (std::size_t i = 0; i < at; ++i)
    before += ic->streams[streams[i]]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  return before == 0 ? "the front video" : before == 1 ? "the second video" : "video " + std::to_string(before + 1);
}

std::string StreamList(const AVFormatContext* ic, const std::vector<int>& streams)
{
  std::string list;
  for (std::size_t i = 0; i < streams.size(); ++i)
    list += (i ? ", " : "") + StreamName(ic, streams, i).substr(4);
  return list.empty() ? "nothing to copy" : list;
}

// What of `b` differs from `a` so that its packets cannot follow a's in one stream of an mp4
// (which describes a stream's coding once); empty when they can.
std::string Mismatch(const AVCodecParameters* a, const AVCodecParameters* b)
{
  auto pair = [](const std::string& x, const std::string& y) { return y + ", not " + x; };
  if (a->codec_id != b->codec_id)
    return pair(avcodec_get_name(a->codec_id), avcodec_get_name(b->codec_id));
  if (a->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (a->width != b->width || a->height != b->height)
      return pair(std::to_string(a->width) + "x" + std::to_string(a->height),
                  std::to_string(b->width) + "x" + std::to_string(b->height));
    if (a->format != b->format) {
      const char* fa = av_get_pix_fmt_name(static_cast<AVPixelFormat>(a->format));
      const char* fb = av_get_pix_fmt_name(static_cast<AVPixelFormat>(b->format));
      return pair(fa ? fa : "unknown pixel format", fb ? fb : "unknown pixel format");
    }
  }
  if (a->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (a->sample_rate != b->sample_rate)
      return pair(std::to_string(a->sample_rate) + " Hz", std::to_string(b->sample_rate) + " Hz");
    if (a->ch_layout.nb_channels != b->ch_layout.nb_channels)
      return pair(std::to_string(a->ch_layout.nb_channels) + " channels",
                  std::to_string(b->ch_layout.nb_channels) + " channels");
  }
  // A text track's description holds only a default style (and the demuxer adds the file's
  // bit rate to it): the texts themselves say everything.
  if (a->codec_type == AVMEDIA_TYPE_SUBTITLE || a->codec_type == AVMEDIA_TYPE_DATA)
    return {};
  if (a->extradata_size != b->extradata_size ||
      (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, a->extradata_size) != 0))
    return "other coding parameters";
  return {};
}

// One recording the clip takes a part of.
struct Source {
  InputPtr ic;
  std::vector<int> streams;  // copied, in the clip's stream order
};

}  // namespace

ClipResult ExportClip(const std::string& recording, const std::string& out_path, double from_seconds,
                      double to_seconds, const ClipProgress& progress, bool keep_partial)
{
  RecordingSpan span;
  std::string error;
  if (!span.Open({recording}, &error))
    return Failure(std::move(error));
  return ExportClip(span, out_path, from_seconds, to_seconds, progress, keep_partial);
}

ClipResult ExportClip(const RecordingSpan& span, const std::string& out_path, double from_seconds,
                      double to_seconds, const ClipProgress& progress, bool keep_partial)
{
  if (!(from_seconds >= 0) || !(to_seconds > from_seconds))
    return Failure("the clip must end after it starts (from " + std::to_string(from_seconds) + " s to " +
                   std::to_string(to_seconds) + " s)");
  const std::vector<SpanFile>& files = span.Files();
  if (files.empty())
    return Failure("no recording given");
  std::vector<std::string> paths;
  for (const SpanFile& f : files)
    paths.push_back(f.path);
  if (std::string why = OutputNamesInput(out_path, paths); !why.empty())
    return Failure(std::move(why));
  const std::vector<SpanPart> parts = span.Parts(from_seconds, to_seconds);
  if (parts.empty())
    return Failure(files.size() == 1
                       ? files[0].path + ": the clip starts after the recording's end (" + Tenths(span.Seconds()) + " s)"
                       : "the clip starts after the recordings' end (" + Tenths(span.Seconds()) + " s)");

  // Every recording the clip takes is opened, and its streams checked against the first one's,
  // before anything is written.
  std::vector<Source> sources;
  for (const SpanPart& part : parts) {
    const std::string& path = files[part.file].path;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
      return Failure(path + ": cannot be opened as a recording");
    Source source{InputPtr(raw), {}};
    if (avformat_find_stream_info(source.ic.get(), nullptr) < 0)
      return Failure(path + ": cannot be opened as a recording");
    source.streams = CopiedStreams(source.ic.get());
    if (!sources.empty()) {
      const Source& first = sources.front();
      const std::string& first_path = files[parts.front().file].path;
      const std::string stream_copy = "cannot join " + first_path + " and " + path + " by stream copy: ";
      bool same_streams = source.streams.size() == first.streams.size();
      for (std::size_t i = 0; same_streams && i < source.streams.size(); ++i)
        same_streams = first.ic->streams[first.streams[i]]->codecpar->codec_type ==
                       source.ic->streams[source.streams[i]]->codecpar->codec_type;
      if (!same_streams)
        return Failure(stream_copy + "the first has " + StreamList(first.ic.get(), first.streams) + ", the other " +
                       StreamList(source.ic.get(), source.streams));
      for (std::size_t i = 0; i < source.streams.size(); ++i)
        if (const std::string what = Mismatch(first.ic->streams[first.streams[i]]->codecpar,
                                              source.ic->streams[source.streams[i]]->codecpar);
            !what.empty())
          return Failure(stream_copy + StreamName(first.ic.get(), first.streams, i) + " differs (" + what + ")");
    }
    sources.push_back(std::move(source));
  }
  const AVFormatContext* first_ic = sources.front().ic.get();
  if (sources.front().streams.empty())
    return Failure(files[parts.front().file].path + ": has no streams to copy");

  TemporaryOutput temporary(out_path);
  std::string error;
  if (!temporary.Create(&error))
    return Failure(error);
  AVFormatContext* out_raw = nullptr;
  if (avformat_alloc_output_context2(&out_raw, nullptr, "mp4", temporary.TemporaryPath().c_str()) < 0)
    return Failure(out_path + ": cannot make an mp4");
  std::unique_ptr<AVFormatContext, OutputDeleter> oc(out_raw);

  // The clip's streams, as the first recording has them.
  std::vector<bool> written;
  int lead = -1;  // the stream whose progress is reported: the first video, else the sound
  for (const int i : sources.front().streams) {
    const AVStream* in = first_ic->streams[i];
    const AVMediaType type = in->codecpar->codec_type;
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0)
      return Failure("out of memory");
    // The muxer picks its own tags; a data track has none but the one it came with.
    if (type != AVMEDIA_TYPE_DATA)
      st->codecpar->codec_tag = 0;
    // The texts' tenths cannot say where a clip starts inside one.
    st->time_base = type == AVMEDIA_TYPE_SUBTITLE || type == AVMEDIA_TYPE_DATA ? kClipTextTimeBase : in->time_base;
    st->disposition = in->disposition;
    written.push_back(false);
    if (type == AVMEDIA_TYPE_VIDEO ? lead < 0 || oc->streams[lead]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
                                   : type == AVMEDIA_TYPE_AUDIO && lead < 0)
      lead = st->index;
  }
  // The handling time bases are fixed now; the muxer may change the streams' own in the header.
  std::vector<AVRational> time_bases;
  for (unsigned i = 0; i < oc->nb_streams; ++i)
    time_bases.push_back(oc->streams[i]->time_base);

  int err = avio_open(&oc->pb, temporary.TemporaryPath().c_str(), AVIO_FLAG_WRITE);
  if (err < 0)
    return Failure(out_path + ": " + AvError(err));
  if ((err = avformat_write_header(oc.get(), nullptr)) < 0)
    return Failure(out_path + ": " + AvError(err));

  PacketPtr packet(av_packet_alloc());
  if (!packet)
    return Failure("out of memory");
  const double span_seconds = to_seconds - from_seconds;
  // Where the clip ends on the timeline; earlier when a recording ends early.
  double end = std::min(to_seconds, span.Seconds());
  ClipResult result;

  for (std::size_t part_index = 0; part_index < parts.size(); ++part_index) {
    const SpanPart& part = parts[part_index];
    const SpanFile& file = files[part.file];
    const std::string& recording = file.path;
    AVFormatContext* ic = sources[part_index].ic.get();
    const bool first_part = part_index == 0;
    // The clip's time at the part's start.
    const double part_base = file.offset + part.from - from_seconds;
    const int64_t file_start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    std::vector<Track> tracks(ic->nb_streams);
    for (std::size_t j = 0; j < sources[part_index].streams.size(); ++j) {
      Track& k = tracks[sources[part_index].streams[j]];
      k.in = ic->streams[sources[part_index].streams[j]];
      k.type = k.in->codecpar->codec_type;
      k.out = static_cast<int>(j);
      k.time_base = time_bases[j];
      auto at = [&](double s) {
        return av_rescale_q(file_start + std::llround(s * AV_TIME_BASE), AV_TIME_BASE_Q, k.time_base);
      };
      k.from = at(part.from);
      k.to = at(part.to);
      k.shift = k.from - av_rescale_q(std::llround(part_base * AV_TIME_BASE), AV_TIME_BASE_Q, k.time_base);
      k.started = k.type != AVMEDIA_TYPE_VIDEO;
    }

    // A second early: the first video then lands on a keyframe shown before the start even
    // when B-frames decode it ahead of its showing, and the demuxer takes every other stream
    // back to a keyframe of its own at or before that one.
    if (part.from > 1.0) {
      const int64_t target = file_start + std::llround((part.from - 1.0) * AV_TIME_BASE);
      if (avformat_seek_file(ic, -1, INT64_MIN, target, target, 0) < 0)
        avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, 0);
    }

    auto seconds = [&](const Track& k, int64_t ts) {
      return ts * av_q2d(k.time_base) - file_start / double(AV_TIME_BASE);
    };
    // A text that says nothing of how long it shows stays for a tenth.
    auto text_end = [](const AVPacket* p) {
      return p->pts + (p->duration > 0 ? p->duration : av_rescale_q(1, AVRational{1, 10}, kClipTextTimeBase));
    };

    // Writes one packet on the clip's timeline; a text shows from the part's start at the
    // earliest and up to `end` at the latest.
    auto write = [&](Track& k, AVPacket* p, int64_t end_ts) -> bool {
      if (k.Text()) {
        const int64_t shown = std::max(p->pts, k.from);
        p->duration = std::min(text_end(p), end_ts) - shown;
        p->pts = p->dts = shown;
      }
      if (p->pts != AV_NOPTS_VALUE)
        p->pts -= k.shift;
      if (p->dts != AV_NOPTS_VALUE)
        p->dts -= k.shift;
      AVStream* st = oc->streams[k.out];
      av_packet_rescale_ts(p, k.time_base, st->time_base);
      p->stream_index = st->index;
      p->pos = -1;
      written[k.out] = true;
      const int e = av_interleaved_write_frame(oc.get(), p);
      if (e < 0)
        error = out_path + ": " + AvError(e);
      return e >= 0;
    };
    auto write_held = [&](Track& k) -> bool {
      for (PacketPtr& h : k.held)
        if (!write(k, h.get(), k.to))
          return false;
      k.held.clear();
      return true;
    };
    auto hold = [](Track& k, const AVPacket* p) { k.held.emplace_back(av_packet_clone(p)); };

    // Texts are written once the pictures and the sound have been read whole past their end:
    // should the recording end early, none then shows past the clip's end.
    auto write_passed_texts = [&]() -> bool {
      double passed = INFINITY;
      for (const Track& k : tracks)
        if (k.Copied() && !k.Text() && !k.done)
          passed = std::min(passed, k.whole_until);
      for (Track& k : tracks)
        for (; k.Text() && !k.held.empty(); k.held.pop_front())
          if (seconds(k, std::min(text_end(k.held.front().get()), k.to)) > passed ||
              !write(k, k.held.front().get(), k.to))
            break;
      return error.empty();
    };

    bool ended_early = false;
    for (;;) {
      const int read = av_read_frame(ic, packet.get());
      if (read < 0) {
        // The end of the file before the end of the index is an early end too.
        if (read == AVERROR_EOF)
          for (const Track& k : tracks)
            ended_early |= k.Copied() && !k.Text() && !k.done && Indexed(k) && MoreToRead(k);
        else
          ended_early = true;
        break;
      }
      AVPacket* p = packet.get();
      Track& k = tracks[p->stream_index];
      if (!k.Copied() || k.done || Pts(p) == AV_NOPTS_VALUE) {
        av_packet_unref(p);
        continue;
      }
      if (Damaged(k.in, p)) {
        ended_early = true;
        break;
      }
      if (p->dts != AV_NOPTS_VALUE)
        k.last_dts = p->dts;
      av_packet_rescale_ts(p, k.in->time_base, k.time_base);
      const int64_t pts = Pts(p);
      const double t = seconds(k, pts);
      if (!k.Text())
        k.whole_until = std::max(k.whole_until, seconds(k, (p->dts != AV_NOPTS_VALUE ? p->dts : pts) + p->duration));

      if (k.type == AVMEDIA_TYPE_VIDEO) {
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        if (!k.started) {
          // The last keyframe shown at or before the start begins the stream; a picture read
          // before any keyframe cannot be decoded.
          if (key && pts <= k.from)
            k.held.clear();
          if (key || !k.held.empty())
            hold(k, p);
          // Pictures decoded after this one are shown after the start: no keyframe to come is.
          k.started = (p->dts != AV_NOPTS_VALUE && p->dts > k.from) || (key && pts > k.from);
          if (k.started && !write_held(k))
            return Failure(error);
        } else if (p->dts != AV_NOPTS_VALUE && p->dts >= k.to) {
          // Everything decoded from here on is shown after the end.
          k.done = true;
          k.held.clear();
        } else if (pts >= k.to) {
          hold(k, p);  // shown after the end; kept only if a picture before the end follows it
        } else if (!write_held(k) || !write(k, p, k.to)) {
          return Failure(error);
        }
      } else if (k.type == AVMEDIA_TYPE_AUDIO) {
        if (pts + p->duration <= k.from) {
          // The packet before the clip: a sound decoder makes each packet's first samples
          // together with the one before. Where a recording follows another, the sound before
          // its start is the coder's lead-in, which would overlap the earlier one's last sound.
          k.held.clear();
          if (first_part)
            hold(k, p);
        } else if (pts >= k.to) {
          k.done = true;
          k.held.clear();
        } else if (!write_held(k) || !write(k, p, k.to)) {
          return Failure(error);
        }
      } else if (k.type == AVMEDIA_TYPE_DATA || p->size >= kMinTelemetrySampleBytes) {
        // Empty text samples only close the text before them; the muxer writes its own.
        if (pts <= k.from) {
          k.held.clear();  // the one on screen at the start replaces any before it
          if (text_end(p) > k.from)
            hold(k, p);
        } else if (pts >= k.to) {
          k.done = true;
        } else {
          hold(k, p);
        }
      }
      av_packet_unref(p);
      if (!write_passed_texts())
        return Failure(error);

      if (k.out == lead && progress &&
          !progress(std::clamp((part_base + t - part.from) / span_seconds, 0.0, 1.0))) {
        ClipResult r = Failure("cancelled");
        r.cancelled = true;
        return r;
      }
      // Files interleave their streams closely: once the pictures and the sound are past the
      // end and the texts have had a second more, nothing of the part is left to read.
      bool pictures_and_sound_done = true, all_done = true;
      for (const Track& c : tracks) {
        pictures_and_sound_done &= !c.Copied() || c.Text() || c.done;
        all_done &= !c.Copied() || c.done;
      }
      if (pictures_and_sound_done && (all_done || t > part.to + 1.0))
        break;
    }

    // Where the part ends: at its end, at the recording's end, or where the pictures or the
    // sound of a recording that ends early stop being whole.
    double part_end = std::min(part.to, file.seconds);
    if (ended_early) {
      for (const Track& k : tracks)
        if (k.Copied() && !k.Text() && !k.done && MoreToRead(k))
          part_end = std::min(part_end, k.whole_until);
      ended_early = part_end < std::min(part.to, file.seconds);
    }
    if (ended_early) {
      end = file.offset + part_end;
      const std::string what =
          recording + ": ends early (damaged or cut short) at " + Tenths(std::max(part_end, 0.0)) + " s";
      if (end <= from_seconds)
        return Failure(what + ", before the clip's start; nothing was written");
      result.warning = what + "; the clip holds " + Tenths(from_seconds) + " s to " + Tenths(end) + " s";
      if (!keep_partial)
        return Failure(result.warning + "; nothing was written");
    }

    // A video whose keyframe was never settled (the part ends soon after its start) keeps what
    // it read; pictures held after the end, and sound held before the span, go.
    for (Track& k : tracks) {
      if (k.type == AVMEDIA_TYPE_VIDEO && k.Copied() && !k.started && !write_held(k))
        return Failure(error);
      if (!k.Text())
        continue;
      const int64_t last =
          av_rescale_q(file_start + std::llround(part_end * AV_TIME_BASE), AV_TIME_BASE_Q, k.time_base);
      for (PacketPtr& h : k.held)
        if (h->pts < last && !write(k, h.get(), last))
          return Failure(error);
    }
    if (ended_early)
      break;
  }

  if (std::find(written.begin(), written.end(), true) == written.end())
    return Failure(files[parts.front().file].path + ": nothing to cut between " + std::to_string(from_seconds) +
                   " s and " + std::to_string(to_seconds) + " s");
  if ((err = av_write_trailer(oc.get())) < 0)
    return Failure(out_path + ": " + AvError(err));
  if ((err = avio_closep(&oc->pb)) < 0)
    return Failure(out_path + ": " + AvError(err));
  if (!EndPresentation(temporary.TemporaryPath(), end - from_seconds, &error) || !temporary.Commit(&error))
    return Failure(error);
  if (progress)
    progress(1.0);
  result.ok = true;
  result.start = from_seconds;
  result.end = end;
  return result;
}

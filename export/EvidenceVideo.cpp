/*
 * Renders a span of one or more recordings into a single H.264 MP4. Each front picture is composed
 * on a canvas with the second camera's picture, side by side or inset, and a caption band giving
 * local time, speed, position and recording name. The first recording's AAC sound is copied for
 * the recordings whose sound matches it, and each telemetry text becomes a sample of a mov_text
 * subtitle track. Renderer::Run walks the span's parts in order, and RenderRecording decodes one
 * recording; on its first call, Start fixes the output's geometry, encoder, streams and caption
 * band from that recording. Compose draws each canvas and hands it to Encode, which sends packets
 * through Write. All times are placed on one timeline starting at the request's from, and the file
 * is written under a temporary name and committed only when complete.
 */
#include "EvidenceVideo.h"

#include "CaptionBand.h"
#include "ExportMessages.h"
#include "MediaPointers.h"
#include "RecordingClock.h"
#include "RecordingSpan.h"
#include "TelemetryExport.h"
#include "TemporaryOutput.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

// Video timestamps are in 1/90000 s and subtitle timestamps in milliseconds.
constexpr AVRational kVideoTimeBase{1, 90000};
constexpr AVRational kTextTimeBase{1, 1000};
// Telemetry older than this is not shown as the present tenth's.
constexpr std::int32_t kStaleTicks = 10;
// Decoded pictures one camera may get ahead of the other before they are used anyway (a
// damaged stretch of one camera must not hold every picture of the other in memory).
constexpr std::size_t kMaxWaiting = 64;

// Closes the output file, when it was opened, before freeing the muxer context.
struct OutputDeleter {
  void operator()(AVFormatContext* c) const
  {
    if (c->pb)
      avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

// Clears the lowest bit, rounding down to an even size (1081 gives 1080), as 4:2:0 chroma planes
// are half the size.
int Even(int v) { return v & ~1; }

// A 3GPP text sample description: no box, bottom-centred white text on transparent ground,
// default style and one font.
std::vector<std::uint8_t> TextSampleEntry()
{
  std::vector<std::uint8_t> e = {
      0, 0, 0, 0,        // display flags
      1, 0xFF,           // centred, at the bottom
      0, 0, 0, 0,        // background RGBA
      0, 0, 0, 0, 0, 0, 0, 0,  // text box
      0, 0, 0, 0, 0, 1,  // style: chars 0-0, font 1
      0, 18,             // plain, 18 px
      0xFF, 0xFF, 0xFF, 0xFF,  // white
      0, 0, 0, 18, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'S', 'e', 'r', 'i', 'f'};
  return e;
}

// One camera of the recording being read: its decoder and the pictures decoded and not yet used.
struct Camera {
  AVStream* stream = nullptr;
  CodecContextPtr decoder;
  std::deque<FramePtr> frames;
  bool done = false;  // nothing more of this recording's span will come
};

// Opens a decoder for the camera's stream. Returns false when the codec is unknown or cannot be
// opened.
bool OpenDecoder(Camera& camera)
{
  const AVCodec* codec = avcodec_find_decoder(camera.stream->codecpar->codec_id);
  if (!codec)
    return false;
  camera.decoder.reset(avcodec_alloc_context3(codec));
  if (!camera.decoder || avcodec_parameters_to_context(camera.decoder.get(), camera.stream->codecpar) < 0)
    return false;
  // Zero threads lets FFmpeg choose the count, and both frame and slice threading are allowed.
  camera.decoder->thread_count = 0;
  camera.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // Tells the decoder that packet timestamps are in the stream's time base.
  camera.decoder->pkt_timebase = camera.stream->time_base;
  return avcodec_open2(camera.decoder.get(), codec, nullptr) >= 0;
}

// Full range is recognised either from the frame's range or from the yuvj formats, which imply it.
bool FullRange(const AVFrame* f)
{
  return f->color_range == AVCOL_RANGE_JPEG || f->format == AV_PIX_FMT_YUVJ420P || f->format == AV_PIX_FMT_YUVJ422P ||
         f->format == AV_PIX_FMT_YUVJ444P;
}

// BT.709 pictures use its matrix, and every other colour space is treated as BT.601.
int Matrix(AVColorSpace space) { return space == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601; }

// The caption's local time: "2026-12-10 10:00:01.3 +09:00".
std::string LocalTime(std::int64_t utc_seconds, std::int32_t tenths)
{
  // Whole seconds of the tick are added before conversion, and the tenth digit is written
  // separately: tenths 13 gives one second more and ".3".
  const std::time_t t = static_cast<std::time_t>(utc_seconds + tenths / 10);
  std::tm local{};
  localtime_r(&t, &local);
  char clock[32];
  std::strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", &local);
  // tm_gmtoff is the zone's offset east of UTC in seconds. -16200 gives 270 minutes and "-04:30".
  const long offset = local.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%d %c%02ld:%02ld", clock, tenths % 10, offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

// Where the pictures, the sound and the texts of the recordings go.
class Renderer {
public:
  // Keeps references to the request and the progress callback, so both must outlive Run.
  Renderer(const EvidenceVideoRequest& request, std::string out_path, const ClipProgress& progress)
      : m_request(request), m_out(std::move(out_path)), m_progress(progress)
  {
  }

  EvidenceVideoResult Run();

private:
  // The part of one recording on the timeline: from `from` to `to` seconds in it, which begins
  // `offset` seconds after the first recording's start.
  bool RenderRecording(const std::string& path, double offset, double from, double to);
  bool Start(Camera& front, Camera* rear, AVStream* audio);
  bool Compose(const AVFrame* front, const AVFrame* rear, const std::string& caption, double at);
  bool Encode(const AVFrame* frame);
  bool Write(AVPacket* packet, int stream, AVRational time_base);
  // Keeps only the first error and returns false, so a call can end with return Fail(...).
  bool Fail(std::string error)
  {
    if (m_error.empty())
      m_error = std::move(error);
    return false;
  }

  const EvidenceVideoRequest& m_request;
  std::string m_out;
  const ClipProgress& m_progress;
  std::string m_error;
  std::vector<std::string> m_notes;
  bool m_cancelled = false;

  // Owns the temporary path the mp4 is written to. Resetting it without Commit removes the file,
  // as Run relies on.
  std::unique_ptr<TemporaryOutput> m_temporary;
  std::unique_ptr<AVFormatContext, OutputDeleter> m_output;
  CodecContextPtr m_encoder;
  int m_video = -1, m_audio = -1, m_text = -1;
  AVCodecParameters* m_audioFormat = nullptr;  // of the first recording's sound, which the rest must match
  // The last video and audio timestamps written, used to drop repeats where recordings meet.
  // m_textEnd is the end of the last subtitle in milliseconds, so texts never overlap.
  int64_t m_lastVideoPts = AV_NOPTS_VALUE, m_lastAudioPts = AV_NOPTS_VALUE, m_textEnd = 0;
  // Set once by Start from the first recording; later recordings must fit it.
  EvidenceGeometry m_geometry;
  AVColorSpace m_colourSpace = AVCOL_SPC_UNSPECIFIED;
  CaptionBand m_band;
  // The single picture every frame is composed on, reused for each frame.
  FramePtr m_canvas;
  // Scalers kept between frames by sws_getCachedContext and freed at the end of Run.
  SwsContext* m_frontScaler = nullptr;
  SwsContext* m_rearScaler = nullptr;
  // Pictures composed so far; zero at the end means nothing lay in the span.
  int m_rendered = 0;
};

EvidenceVideoResult Renderer::Run()
{
  EvidenceVideoResult result;
  const double wanted = m_request.to - m_request.from;
  if (m_request.recordings.empty()) {
    result.error = "no recording to render";
    return result;
  }
  if (!(m_request.from >= 0) || !(wanted > 0)) {
    result.error = "the video must end after it starts (from " + Tenths(m_request.from) + " s to " +
                   Tenths(m_request.to) + " s)";
    return result;
  }
  // Refuses an output path that names one of the inputs.
  if (std::string why = OutputNamesInput(m_out, m_request.recordings); !why.empty()) {
    result.error = std::move(why);
    return result;
  }
  RecordingSpan span;
  if (!span.Open(m_request.recordings, &m_error)) {
    result.error = m_error;
    return result;
  }
  // The span's parts between from and to, each a stretch of one recording.
  const std::vector<SpanPart> parts = span.Parts(m_request.from, m_request.to);
  if (parts.empty()) {
    result.error = "the recordings end before " + Tenths(m_request.from) + " s (" + Tenths(span.Seconds()) +
                   " s long); nothing was written";
    return result;
  }
  // A span shorter than requested is rendered as far as it goes, with a note.
  if (span.Seconds() < m_request.to)
    m_notes.push_back("the recordings end at " + Tenths(span.Seconds()) + " s, before " + Tenths(m_request.to) +
                      " s; the video ends there");
  // The temporary output exists before the first part, because Start opens the mp4 on its path.
  m_temporary = std::make_unique<TemporaryOutput>(m_out);
  bool ok = m_temporary->Create(&m_error);
  // Stops at the first part that fails, and its error is the one reported.
  for (const SpanPart& part : parts) {
    if (!ok)
      break;
    const SpanFile& file = span.Files()[part.file];
    ok = RenderRecording(file.path, file.offset, part.from, part.to);
  }
  if (ok && m_rendered == 0)
    ok = Fail("no picture lies between " + Tenths(m_request.from) + " s and " + Tenths(m_request.to) +
              " s; nothing was written");
  // Encode(nullptr) drains the encoder's delayed frames before the trailer is written.
  if (ok && (ok = Encode(nullptr))) {
    int err = av_write_trailer(m_output.get());
    if (err >= 0)
      err = avio_closep(&m_output->pb);
    // Only a fully written and closed file is committed to the output path.
    ok = err >= 0 ? m_temporary->Commit(&m_error) : Fail(m_out + ": " + AvError(err));
  }
  if (m_frontScaler)
    sws_freeContext(m_frontScaler);
  if (m_rearScaler)
    sws_freeContext(m_rearScaler);
  m_output.reset();
  m_temporary.reset();  // removes the temporary file unless committed
  result.ok = ok;
  result.cancelled = m_cancelled;
  result.error = ok ? std::string() : m_error;
  result.notes = std::move(m_notes);
  // A successful run reports full progress last.
  if (ok && m_progress)
    m_progress(1.0);
  return result;
}

bool Renderer::RenderRecording(const std::string& path, double offset, double from, double to)
{
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return Fail(path + ": cannot be opened as a recording");
  InputPtr ic(raw);
  if (avformat_find_stream_info(ic.get(), nullptr) < 0)
    return Fail(path + ": cannot be opened as a recording");

  Camera cameras[2];
  int count = 0;
  AVStream* audio = nullptr;
  // Every stream is discarded except the first two video streams that are not attached pictures,
  // which become the front and the second camera, and the first sound stream.
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    st->discard = AVDISCARD_ALL;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && count < 2)
      cameras[count++].stream = st;
    else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !audio)
      audio = st;
    else
      continue;
    st->discard = AVDISCARD_DEFAULT;
  }
  if (count == 0)
    return Fail(path + ": has no video");
  for (int c = 0; c < count; ++c)
    if (!OpenDecoder(cameras[c]))
      return Fail(path + ": its video cannot be decoded");
  Camera& front = cameras[0];
  Camera* rear = count > 1 ? &cameras[1] : nullptr;
  // The first recording rendered sets up the output, and the rest must match it.
  if (!m_output && !Start(front, rear, audio))
    return false;
  // Later recordings must have the same front size and the same number of cameras as the first.
  if (front.stream->codecpar->width != m_geometry.front.width ||
      front.stream->codecpar->height != m_geometry.front.height ||
      (rear != nullptr) != (m_geometry.rear.width > 0))
    return Fail(path + ": its cameras differ from those of " + m_request.recordings.front() +
                "; render them separately");
  // Sound that differs from the output's in codec, rate or channel count is dropped for this
  // recording only. When the output has no sound stream, every recording's sound is ignored.
  if (audio && m_audio >= 0 &&
      (audio->codecpar->codec_id != m_audioFormat->codec_id ||
       audio->codecpar->sample_rate != m_audioFormat->sample_rate ||
       audio->codecpar->ch_layout.nb_channels != m_audioFormat->ch_layout.nb_channels)) {
    m_notes.push_back(path + ": its sound is coded unlike the first recording's; left out");
    audio->discard = AVDISCARD_ALL;
    audio = nullptr;
  } else if (audio && m_audio < 0) {
    audio->discard = AVDISCARD_ALL;
    audio = nullptr;
  }

  // The telemetry: the texts for the subtitle track, and what each tenth says for the caption.
  std::vector<TelemetryText> texts;
  double scanned_length = 0;
  // A complete scan or no telemetry at all is accepted, and any other result stops the render.
  const ScanResult scan = ScanTelemetryTexts(path, texts, scanned_length);
  if (scan != ScanResult::Complete && scan != ScanResult::NoTelemetry)
    return Fail(ScanFailureText(path, scan));
  if (scan == ScanResult::NoTelemetry)
    m_notes.push_back(path + ": has no telemetry; the caption says so");
  std::map<std::int32_t, TrackPoint> points;
  // Texts that parse as a track point feed the caption, keyed by tick. Every text, parsed or not,
  // still goes into the subtitle track.
  for (const TelemetryText& t : texts)
    if (TrackPoint p; TrackPointOfText(t.text, t.tick, p))
      points[t.tick] = p;
  std::string note;
  // The recording's UTC start, with any note on it. Without a start the caption says the time is
  // unknown.
  const std::optional<std::int64_t> start_utc = RecordingStartUtc(path, &note);
  if (!note.empty())
    m_notes.push_back(note);
  const std::string name = RecordingBaseName(path);

  // Timestamps are taken relative to the container's start, so 0 s is the recording's first
  // moment.
  const double file_start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time / double(AV_TIME_BASE) : 0.0;
  auto seconds = [&](int64_t ts, AVRational tb) { return ts * av_q2d(tb) - file_start; };
  auto frame_seconds = [&](const Camera& c, const AVFrame* f) {
    const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    return seconds(ts, c.stream->time_base);
  };
  // Timeline seconds of a moment in this recording.
  auto on_timeline = [&](double t) { return offset + t - m_request.from; };

  // The first text not yet written. The loop below stops at the first text past until, so the
  // texts must be in tick order.
  std::size_t next_text = 0;
  // The texts shown up to `until` (seconds in the recording), each for its tenth within the span.
  auto write_texts = [&](double until) -> bool {
    for (; next_text < texts.size() && texts[next_text].tick / 10.0 <= until; ++next_text) {
      const TelemetryText& t = texts[next_text];
      // Each text shows for its tenth, clipped to the part. With from at 2.35 s, tick 23 shows
      // from 2.35 s to 2.4 s, and tenths outside the part are skipped.
      const double shown = std::max(t.tick / 10.0, from), hidden = std::min(t.tick / 10.0 + 0.1, to);
      if (hidden <= shown)
        continue;
      const std::string text = Utf8Text(t.text);
      PacketPtr packet(av_packet_alloc());
      if (!packet || av_new_packet(packet.get(), static_cast<int>(text.size()) + 2) < 0)
        return Fail("out of memory");
      // A mov_text sample is a 16-bit big-endian length followed by the UTF-8 text.
      packet->data[0] = static_cast<std::uint8_t>(text.size() >> 8);
      packet->data[1] = static_cast<std::uint8_t>(text.size() & 0xFF);
      std::memcpy(packet->data + 2, text.data(), text.size());
      // Starting no earlier than the previous text's end keeps the track free of overlaps where
      // recordings meet. A text left with no time is skipped.
      packet->pts = packet->dts = std::max<int64_t>(m_textEnd, std::llround(on_timeline(shown) * 1000));
      packet->duration = std::llround(on_timeline(hidden) * 1000) - packet->pts;
      if (packet->duration <= 0)
        continue;
      m_textEnd = packet->pts + packet->duration;
      // Every subtitle sample is marked as a keyframe.
      packet->flags |= AV_PKT_FLAG_KEY;
      if (!Write(packet.get(), m_text, kTextTimeBase))
        return false;
    }
    return true;
  };
  auto caption_at = [&](double t) {
    // The caption uses the latest point at or before the tick, if it is at most kStaleTicks older.
    // At 5.04 s the tick is 50, so a point at 45 is used; with only one at 39 the point is null
    // and the caption says there is no telemetry.
    const auto tick = static_cast<std::int32_t>(std::floor(t * 10 + 1e-6));
    auto it = points.upper_bound(tick);
    const TrackPoint* point = nullptr;
    if (it != points.begin() && tick - std::prev(it)->first <= kStaleTicks)
      point = &std::prev(it)->second;
    return EvidenceCaption(start_utc, tick, point, name);
  };

  // Composes the front pictures whose second-camera picture is settled: the last one shown at or
  // before them (known once a later one came, or the second camera has no more).
  auto render_ready = [&](bool flushing) -> bool {
    // Front pictures before the part's start are dropped. A picture waits while the matching
    // second-camera picture may still come.
    while (!front.frames.empty()) {
      const AVFrame* f = front.frames.front().get();
      const double t = frame_seconds(front, f);
      if (t < from - 1e-6) {
        front.frames.pop_front();
        continue;
      }
      const AVFrame* r = nullptr;
      if (rear) {
        const bool settled = flushing || rear->done || front.frames.size() > kMaxWaiting ||
                             (!rear->frames.empty() && frame_seconds(*rear, rear->frames.back().get()) > t);
        if (!settled)
          return true;
        // Drops second-camera pictures until the front of the queue is the last one shown at or
        // before t, always keeping one. With none at all, only the front camera is drawn.
        while (rear->frames.size() > 1 && frame_seconds(*rear, rear->frames[1].get()) <= t + 1e-6)
          rear->frames.pop_front();
        r = rear->frames.empty() ? nullptr : rear->frames.front().get();
      }
      if (!write_texts(t) || !Compose(f, r, caption_at(t), on_timeline(t)))
        return false;
      front.frames.pop_front();
      // Progress is the timeline position over the requested length. A false return from the
      // callback cancels the render.
      if (m_progress && !m_progress(std::clamp(on_timeline(t) / (m_request.to - m_request.from), 0.0, 1.0))) {
        m_cancelled = true;
        return Fail("cancelled");
      }
    }
    return true;
  };
  // Drains every picture the decoder has ready.
  auto receive = [&](Camera& c) {
    for (;;) {
      FramePtr f(av_frame_alloc());
      if (!f || avcodec_receive_frame(c.decoder.get(), f.get()) < 0)
        return;
      // After done the decoder is still drained, but its pictures are thrown away.
      if (c.done)
        continue;
      if (&c == &front && frame_seconds(c, f.get()) >= to - 1e-6) {
        // Pictures come out in the order they are shown: none to come is wanted.
        c.done = true;
        continue;
      }
      c.frames.push_back(std::move(f));
      // The second camera keeps at most kMaxWaiting pictures, dropping the oldest.
      if (&c != &front && c.frames.size() > kMaxWaiting)
        c.frames.pop_front();
    }
  };

  // A second early, as the clip export does: the front camera then lands on a keyframe shown
  // before the start, and the others on one at or before it.
  if (from > 1.0) {
    // Seeks to a keyframe at or before one second ahead of the start, and falls back to a later
    // keyframe when none lies before it.
    const int64_t target = std::llround((file_start + from - 1.0) * AV_TIME_BASE);
    if (avformat_seek_file(ic.get(), -1, INT64_MIN, target, target, 0) < 0)
      avformat_seek_file(ic.get(), -1, INT64_MIN, target, INT64_MAX, 0);
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet)
    return Fail("out of memory");
  // Reads until the front camera passes the part's end or the file ends.
  while (!front.done) {
    const int read = av_read_frame(ic.get(), packet.get());
    if (read < 0)
      break;
    AVPacket* p = packet.get();
    Camera* camera = p->stream_index == front.stream->index ? &front
                     : rear && p->stream_index == rear->stream->index ? rear
                                                                       : nullptr;
    if (camera) {
      if (!camera->done && avcodec_send_packet(camera->decoder.get(), p) >= 0)
        receive(*camera);
    } else if (audio && p->stream_index == audio->index && p->pts != AV_NOPTS_VALUE) {
      const double t = seconds(p->pts, audio->time_base);
      // Sound packets within the part are moved onto the timeline in the output's time base. A
      // packet goes out only when its timestamp is later than the last one written, which drops
      // overlaps where two recordings meet.
      if (t >= from - 1e-6 && t < to) {
        const AVRational out_tb = m_output->streams[m_audio]->time_base;
        const int64_t pts = av_rescale_q(std::llround(on_timeline(t) * AV_TIME_BASE), AV_TIME_BASE_Q, out_tb);
        if (m_lastAudioPts == AV_NOPTS_VALUE || pts > m_lastAudioPts) {
          m_lastAudioPts = pts;
          p->duration = av_rescale_q(p->duration, audio->time_base, out_tb);
          p->pts = p->dts = pts;
          // The byte position refers to the input file and means nothing in the output.
          p->pos = -1;
          if (!Write(p, m_audio, out_tb))
            return false;
        }
      }
    }
    // Releases the packet's data before the next read, whether or not it was written.
    av_packet_unref(p);
    // Pictures become ready as the packets of either camera arrive.
    if (!render_ready(false))
      return false;
  }
  if (!front.done) {
    // The file ended: what the decoders still hold, then the rest.
    for (int c = 0; c < count; ++c)
      if (avcodec_send_packet(cameras[c].decoder.get(), nullptr) >= 0)
        receive(cameras[c]);
    // A container that claims to last more than half a second past the part's end, yet ran out
    // before the front camera reached it, is noted as cut short.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration / double(AV_TIME_BASE) - to > 0.5)
      m_notes.push_back(path + ": ends early (damaged or cut short) before " + Tenths(to) + " s");
  }
  // The final pass composes every picture still waiting, then writes the remaining texts up to the
  // part's end.
  if (!render_ready(true) || !write_texts(to))
    return false;
  return true;
}

bool Renderer::Start(Camera& front, Camera* rear, AVStream* audio)
{
  const AVCodecParameters* f = front.stream->codecpar;
  // The canvas layout comes from the requested layout and the first recording's camera sizes.
  m_geometry = EvidenceGeometryOf(m_request.layout, f->width, f->height, rear ? rear->stream->codecpar->width : 0,
                                  rear ? rear->stream->codecpar->height : 0);
  // The front camera's colour space is the one every picture is converted to.
  m_colourSpace = f->color_space;
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", m_temporary->TemporaryPath().c_str()) < 0)
    return Fail(m_out + ": cannot make an mp4");
  m_output.reset(raw);

  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec)
    return Fail("this FFmpeg has no libx264 encoder");
  m_encoder.reset(avcodec_alloc_context3(codec));
  if (!m_encoder)
    return Fail("out of memory");
  // The encoder's frame rate is the average rate, else the real base rate, else 30 fps.
  AVRational rate = front.stream->avg_frame_rate.num > 0 ? front.stream->avg_frame_rate : front.stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0)
    rate = {30, 1};
  AVCodecContext* c = m_encoder.get();
  c->width = m_geometry.width;
  c->height = m_geometry.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = kVideoTimeBase;
  c->framerate = rate;
  c->sample_aspect_ratio = {1, 1};
  // At 30 fps this gives a group of 60 frames.
  c->gop_size = std::max(1, static_cast<int>(std::lround(2 * av_q2d(rate))));  // a keyframe every 2 s, for seeking
  // The output is limited range, and Compose converts full-range pictures to it.
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = f->color_space;
  c->color_primaries = f->color_primaries;
  c->color_trc = f->color_trc;
  c->thread_count = 0;  // libx264's own choice: 1.5 threads a core, with its lookahead threads
  // MP4 keeps codec headers in the sample description rather than in the stream.
  if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Preset and CRF come from the request and are passed to libx264 as its options.
  av_opt_set(c->priv_data, "preset", m_request.encoding.preset.c_str(), 0);
  av_opt_set(c->priv_data, "crf", std::to_string(m_request.encoding.crf).c_str(), 0);
  if (int err = avcodec_open2(c, codec, nullptr); err < 0)
    return Fail("libx264 cannot be opened: " + AvError(err));
  AVStream* video = avformat_new_stream(m_output.get(), nullptr);
  if (!video || avcodec_parameters_from_context(video->codecpar, c) < 0)
    return Fail("out of memory");
  video->time_base = kVideoTimeBase;
  video->avg_frame_rate = rate;
  m_video = video->index;

  // Only AAC sound is copied as it is. Its codec tag is cleared so the muxer chooses its own.
  if (audio && audio->codecpar->codec_id == AV_CODEC_ID_AAC) {
    AVStream* st = avformat_new_stream(m_output.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, audio->codecpar) < 0)
      return Fail("out of memory");
    st->codecpar->codec_tag = 0;
    st->time_base = audio->time_base;
    m_audio = st->index;
    // Points into the output stream's parameters, which m_output owns.
    m_audioFormat = st->codecpar;
  } else if (audio) {
    m_notes.push_back(m_request.recordings.front() + ": its sound is not AAC; the video has none");
  }

  AVStream* text = avformat_new_stream(m_output.get(), nullptr);
  if (!text)
    return Fail("out of memory");
  text->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  text->codecpar->codec_id = AV_CODEC_ID_MOV_TEXT;
  const std::vector<std::uint8_t> entry = TextSampleEntry();
  // FFmpeg expects extradata followed by AV_INPUT_BUFFER_PADDING_SIZE bytes of padding, and
  // av_mallocz zeroes them.
  text->codecpar->extradata = static_cast<std::uint8_t*>(av_mallocz(entry.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!text->codecpar->extradata)
    return Fail("out of memory");
  std::memcpy(text->codecpar->extradata, entry.data(), entry.size());
  text->codecpar->extradata_size = static_cast<int>(entry.size());
  text->time_base = kTextTimeBase;
  // The handler name labels the subtitle track in players.
  av_dict_set(&text->metadata, "handler_name", "Telemetry", 0);
  m_text = text->index;

  m_canvas.reset(av_frame_alloc());
  if (!m_canvas)
    return Fail("out of memory");
  m_canvas->format = AV_PIX_FMT_YUV420P;
  m_canvas->width = m_geometry.width;
  m_canvas->height = m_geometry.height;
  // Allocates the planes of the 4:2:0 canvas at the output size.
  if (av_frame_get_buffer(m_canvas.get(), 0) < 0)
    return Fail("out of memory");

  // The band is sized for the longest caption these recordings can have.
  std::string longest_name;
  for (const std::string& path : m_request.recordings)
    if (RecordingBaseName(path).size() > longest_name.size())
      longest_name = RecordingBaseName(path);
  // A made-up point with as many digits as a position and a speed can take. Whichever of its two
  // captions is longer sizes the band.
  TrackPoint widest;
  widest.fix = true;
  widest.latitude = -88.8888888;
  widest.longitude = -188.8888888;
  widest.speed = 888;
  const std::string with_fix = EvidenceCaption(std::int64_t{1000000000}, 0, &widest, longest_name);
  widest.speed = -1;
  widest.fix = false;
  const std::string without = EvidenceCaption(std::int64_t{1000000000}, 0, &widest, longest_name);
  if (!m_band.Open(m_geometry.band.width, m_geometry.band.height, with_fix.size() > without.size() ? with_fix : without,
                   &m_error))
    return false;

  // The file is opened and the header written only once every stream exists. The muxer may change
  // the streams' time bases here, and Write rescales to whatever they end up as.
  int err = avio_open(&m_output->pb, m_temporary->TemporaryPath().c_str(), AVIO_FLAG_WRITE);
  if (err >= 0)
    err = avformat_write_header(m_output.get(), nullptr);
  if (err < 0)
    return Fail(m_out + ": " + AvError(err));
  return true;
}

bool Renderer::Compose(const AVFrame* front, const AVFrame* rear, const std::string& caption, double at)
{
  // The timeline position in 90 kHz units: 1.5 s gives 135000.
  const int64_t pts = std::llround(at / av_q2d(kVideoTimeBase));
  if (m_lastVideoPts != AV_NOPTS_VALUE && pts <= m_lastVideoPts)
    return true;  // a picture at a moment already shown (where two recordings meet)
  AVFrame* canvas = m_canvas.get();
  // The encoder may still hold a reference to the last canvas, so this makes sure the buffer can
  // be drawn on.
  if (av_frame_make_writable(canvas) < 0)
    return Fail("out of memory");
  // Side by side, the two pictures may differ in height, so the canvas is first filled with
  // limited-range black (Y 16, chroma 128).
  if (m_request.layout == EvidenceLayout::SideBySide) {
    const std::uint8_t fill[4] = {16, 128, 128, 0};
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane ? (canvas->height + 1) / 2 : canvas->height;
      for (int y = 0; y < rows; ++y)
        std::memset(canvas->data[plane] + static_cast<std::ptrdiff_t>(y) * canvas->linesize[plane], fill[plane],
                    plane ? (canvas->width + 1) / 2 : canvas->width);
    }
  }
  // Draws `picture` into the canvas at `rect`, scaled to its size, in the front camera's
  // colours and limited range.
  auto place = [&](const AVFrame* picture, const EvidenceRect& rect, SwsContext*& scaler) -> bool {
    // The fast path copies the planes directly when the picture is already limited-range 4:2:0 at
    // the target size and in the target colour space.
    if (picture->format == AV_PIX_FMT_YUV420P && !FullRange(picture) && picture->width == rect.width &&
        picture->height == rect.height && picture->colorspace == m_colourSpace) {
      for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane ? 1 : 0;
        // Chroma offsets halve the rectangle's position, which the geometry keeps even.
        av_image_copy_plane(canvas->data[plane] + static_cast<std::ptrdiff_t>(rect.y >> shift) * canvas->linesize[plane] +
                                (rect.x >> shift),
                            canvas->linesize[plane], picture->data[plane], picture->linesize[plane],
                            rect.width >> shift, rect.height >> shift);
      }
      return true;
    }
    // The scaler takes the range from the format when it is made: a full-range picture is
    // given as its "yuvj" format, else a plain copy would keep full-range levels.
    AVPixelFormat format = static_cast<AVPixelFormat>(picture->format);
    if (FullRange(picture))
      switch (format) {
        case AV_PIX_FMT_YUV420P: format = AV_PIX_FMT_YUVJ420P; break;
        case AV_PIX_FMT_YUV422P: format = AV_PIX_FMT_YUVJ422P; break;
        case AV_PIX_FMT_YUV444P: format = AV_PIX_FMT_YUVJ444P; break;
        default: break;
      }
    scaler = sws_getCachedContext(scaler, picture->width, picture->height, format, rect.width, rect.height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
      return Fail("a picture cannot be scaled");
    // Converts from the picture's matrix and range to the front camera's matrix in limited range,
    // leaving brightness, contrast and saturation unchanged.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(Matrix(picture->colorspace)), FullRange(picture),
                             sws_getCoefficients(Matrix(m_colourSpace)), 0, 0, 1 << 16, 1 << 16);
    std::uint8_t* planes[4] = {};
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane ? 1 : 0;
      planes[plane] = canvas->data[plane] + static_cast<std::ptrdiff_t>(rect.y >> shift) * canvas->linesize[plane] +
                      (rect.x >> shift);
    }
    sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, canvas->linesize);
    return true;
  };
  if (!place(front, m_geometry.front, m_frontScaler))
    return false;
  // Without a second-camera picture only the front is drawn.
  if (rear && m_geometry.rear.width > 0 && !place(rear, m_geometry.rear, m_rearScaler))
    return false;
  // The caption band lies below the pictures, at the geometry's band row.
  m_band.Draw(canvas, m_geometry.band.y, caption);
  canvas->pts = pts;
  m_lastVideoPts = pts;
  ++m_rendered;
  return Encode(canvas);
}

bool Renderer::Encode(const AVFrame* frame)
{
  // A null frame puts the encoder into draining. Every packet that comes out is written.
  int err = avcodec_send_frame(m_encoder.get(), frame);
  if (err < 0)
    return Fail("libx264: " + AvError(err));
  PacketPtr packet(av_packet_alloc());
  if (!packet)
    return Fail("out of memory");
  while ((err = avcodec_receive_packet(m_encoder.get(), packet.get())) >= 0)
    if (!Write(packet.get(), m_video, m_encoder->time_base))
      return false;
  // EAGAIN (more input wanted) and EOF (fully drained) end the loop normally, and anything else is
  // an error.
  if (err != AVERROR(EAGAIN) && err != AVERROR_EOF)
    return Fail("libx264: " + AvError(err));
  return true;
}

bool Renderer::Write(AVPacket* packet, int stream, AVRational time_base)
{
  // Packets come in the time base they were made in and are rescaled to the stream's, which the
  // muxer may have set when writing the header.
  av_packet_rescale_ts(packet, time_base, m_output->streams[stream]->time_base);
  packet->stream_index = stream;
  // Interleaving orders the packets of the three streams by time in the file.
  const int err = av_interleaved_write_frame(m_output.get(), packet);
  return err >= 0 || Fail(m_out + ": " + AvError(err));
}

}  // namespace

EvidenceGeometry EvidenceGeometryOf(EvidenceLayout layout, int front_width, int front_height, int rear_width,
                                    int rear_height)
{
  EvidenceGeometry g;
  g.front = {0, 0, Even(front_width), Even(front_height)};
  g.width = g.front.width;
  int picture_height = g.front.height;
  if (rear_width > 0 && rear_height > 0) {
    // Picture in picture with a 1920x1080 front and a 1280x720 second camera gives an inset 640
    // wide and 360 high, 30 pixels from the top at x 1248. The band is 60 high at row 1080, and
    // the canvas is 1920x1140.
    if (layout == EvidenceLayout::PictureInPicture) {
      // Whole blocks of 16 pixels across, at a multiple of 16: the scaler's fast paths draw
      // their right-hand edge cleanly.
      const int width = std::max(16, g.front.width / 3 / 16 * 16);
      const int height = Even(static_cast<int>(std::lround(double(width) * rear_height / rear_width)));
      const int margin = Even(std::max(2, g.front.width / 64));
      // The inset's x is rounded down to a multiple of 16, and its height is limited so it fits
      // within the top and bottom margins.
      g.rear = {(g.front.width - width - margin) / 16 * 16, margin, width, std::min(height, g.front.height - 2 * margin)};
    } else {
      // Side by side, the second camera goes to the right at its own size. The canvas widens by
      // its width and is as high as the taller picture.
      g.rear = {g.front.width, 0, Even(rear_width), Even(rear_height)};
      g.width += g.rear.width;
      picture_height = std::max(picture_height, g.rear.height);
    }
  }
  // The band is an eighteenth of the front's height, at least 24 pixels, right below the pictures.
  g.band = {0, picture_height, g.width, std::max(24, Even(g.front.height / 18))};
  g.height = picture_height + g.band.height;
  return g;
}

std::string EvidenceCaption(std::optional<std::int64_t> start_utc, std::int32_t tick, const TrackPoint* point,
                            const std::string& name)
{
  // Without a start time the clock part reads "time unknown", and a null point gives "no
  // telemetry".
  std::string caption = start_utc ? LocalTime(*start_utc, tick) : "time unknown";
  caption += "   ";
  if (!point) {
    caption += "no telemetry";
  } else {
    // The speed is written as stored, in km/h for unit 0 and mph otherwise. A fix adds the
    // position with seven decimals.
    caption += SpeedKnown(*point) ? std::to_string(point->speed) + (point->speedUnit == 0 ? " km/h" : " mph")
                                  : std::string("speed unknown");
    char gps[80];
    if (point->fix)
      std::snprintf(gps, sizeof gps, "   %.7f, %.7f", point->latitude, point->longitude);
    else
      std::snprintf(gps, sizeof gps, "   no fix");
    caption += gps;
  }
  return caption + "   " + name;
}

EvidenceVideoResult ExportEvidenceVideo(const EvidenceVideoRequest& request, const std::string& out_path,
                                        const ClipProgress& progress)
{
  // Each call renders with a fresh Renderer.
  return Renderer(request, out_path, progress).Run();
}

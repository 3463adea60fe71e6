// Clips of recordings written the way other programs write them (keyframes far apart or not
// lined up between the cameras, B-frames, a keyframe inside a tenth, the index before the
// samples): read back as a player reads them, with the edit lists applied, every stream of the
// clip decodes whole and presents exactly the span asked for; a recording cut short ends the
// clip at its last whole packets, and only when asked to.
#include "ExportFixture.h"

#include "ClipExport.h"
#include "RecordingSpan.h"
#include "TelemetryScan.h"
#include "TelemetryScript.h"
#include "TestPicture.h"

#include <cmath>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using recgen::TelemetryForm;

// One stream of a file as a player gets it.
struct StreamReading {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  double duration = NAN;  // as the demuxer reports it, seconds
  int packets = 0;
  int keyframes = 0;
  bool starts_with_keyframe = false;
  int errors = 0;            // packets the decoder refused, frames that failed or came out corrupt
  int shown_packets = 0;     // packets not marked to be decoded only
  int pictures = 0;          // pictures decoded
  double first = NAN;        // when the first picture, sound or text shows, seconds
  double end = NAN;          // when the last one ends
  int64_t first_picture = -1, last_picture = -1;  // frame numbers drawn into the pictures
  int picture_breaks = 0;  // pictures whose number is not the one before plus one
  // The largest gap or overlap between one picture, sound frame or text and the next (its start
  // against the end of the one before), seconds.
  double worst_seam = 0;
};

struct FileReading {
  bool opened = false;
  double duration = NAN;
  std::vector<StreamReading> streams;
};

int64_t PictureNumber(const AVFrame* frame)
{
  const auto reading = recgen::ReadTestPicture(frame);
  return reading.valid ? reading.frame : -1;
}

// Reads and decodes every packet of every stream; the decoders fail on any damage they see.
FileReading ReadFile(const std::string& path)
{
  FileReading out;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
    return out;
  avformat_find_stream_info(ic, nullptr);
  out.opened = true;
  out.duration = ic->duration / double(AV_TIME_BASE);
  std::vector<AVCodecContext*> decoders(ic->nb_streams, nullptr);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    StreamReading s;
    s.type = st->codecpar->codec_type;
    s.duration = st->duration * av_q2d(st->time_base);
    out.streams.push_back(s);
    if (s.type != AVMEDIA_TYPE_VIDEO && s.type != AVMEDIA_TYPE_AUDIO)
      continue;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], st->codecpar);
    decoders[i]->pkt_timebase = st->time_base;
    decoders[i]->err_recognition = AV_EF_EXPLODE;
    EXPECT_GE(avcodec_open2(decoders[i], codec, nullptr), 0);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto receive = [&](unsigned i) {
    StreamReading& s = out.streams[i];
    const double tb = av_q2d(ic->streams[i]->time_base);
    int e;
    while ((e = avcodec_receive_frame(decoders[i], frame)) >= 0) {
      s.errors += frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT);
      if (std::isnan(s.first))
        s.first = frame->pts * tb;
      else
        s.worst_seam = std::max(s.worst_seam, std::fabs(frame->pts * tb - s.end));
      s.end = frame->pts * tb + frame->pkt_duration * tb;
      if (s.type == AVMEDIA_TYPE_AUDIO) {
        s.end = frame->pts * tb + frame->nb_samples / double(frame->sample_rate);
      } else {
        ++s.pictures;
        const int64_t number = PictureNumber(frame);
        s.picture_breaks += s.first_picture >= 0 && number != s.last_picture + 1;
        s.last_picture = number;
        if (s.first_picture < 0)
          s.first_picture = s.last_picture;
      }
      av_frame_unref(frame);
    }
    s.errors += e != AVERROR(EAGAIN) && e != AVERROR_EOF;
  };
  while (av_read_frame(ic, packet) >= 0) {
    const unsigned i = packet->stream_index;
    StreamReading& s = out.streams[i];
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    s.starts_with_keyframe |= s.packets == 0 && key;
    ++s.packets;
    s.keyframes += key;
    s.shown_packets += !(packet->flags & AV_PKT_FLAG_DISCARD);
    if (decoders[i]) {
      s.errors += avcodec_send_packet(decoders[i], packet) < 0;
      receive(i);
    } else if (packet->size >= 80) {  // a text, not the muxer's empty closing sample
      const double tb = av_q2d(ic->streams[i]->time_base);
      if (std::isnan(s.first))
        s.first = packet->pts * tb;
      else
        s.worst_seam = std::max(s.worst_seam, std::fabs(packet->pts * tb - s.end));
      s.end = (packet->pts + packet->duration) * tb;
    }
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (decoders[i]) {
      avcodec_send_packet(decoders[i], nullptr);
      receive(i);
      avcodec_free_context(&decoders[i]);
    }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&ic);
  return out;
}

recgen::RecordingSpec TwoCameras(double seconds, int fps, int gop)
{
  recgen::RecordingSpec spec;
  spec.durationSeconds = seconds;
  spec.videos = {{320, 180}, {160, 90}};
  spec.audio = true;
  spec.fps = fps;
  spec.gopFrames = gop;
  return spec;
}

TEST_F(ExportFixture, AClipPresentsExactlyItsSpanAndEveryStreamOfItDecodes)
{
  struct Case {
    const char* name;
    recgen::RecordingSpec spec;
    double from, to;
    int64_t first_picture, last_picture;  // of both cameras
  };
  std::vector<Case> cases;
  // The second camera's keyframes 30 s apart, the first's every 3 s.
  cases.push_back({"unaligned", TwoCameras(20, 10, 30), 12, 14, 120, 139});
  cases.back().spec.videos[1].gopFrames = 300;
  // libx264's default keyframe interval (250 frames), without scene-cut keyframes.
  cases.push_back({"long-gop", TwoCameras(12, 30, 250), 5, 10, 150, 299});
  // B-frames: the pictures before the end are decoded from one shown after it (and come after
  // it in the file).
  cases.push_back({"b-frames", TwoCameras(14, 30, 30), 10, 12.5, 300, 374});
  cases.back().spec.bFrames = 3;
  // A keyframe (frame 31) inside the tenth at the start. Frame 31 is on screen at 1.05 but
  // begins before it: the demuxer shows from frame 32, the first to begin in the clip.
  cases.push_back({"keyframe-in-a-tenth", TwoCameras(4, 30, 31), 1.05, 3, 32, 89});

  // A lambda, so that a fatal failure ends only its own case.
  auto check = [&](const Case& c) {
    const std::string recording = Write(std::string(c.name) + ".mp4", c.spec);
    const std::string clip = (dir_ / (std::string(c.name) + "-clip.mp4")).string();
    const ClipResult result = ExportClip(recording, clip, c.from, c.to);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.warning.empty());
    EXPECT_DOUBLE_EQ(result.start, c.from);
    EXPECT_DOUBLE_EQ(result.end, c.to);

    const double span = c.to - c.from;
    const double frame = 1.0 / c.spec.fps;
    const FileReading read = ReadFile(clip);
    ASSERT_TRUE(read.opened);
    EXPECT_NEAR(read.duration, span, frame);
    ASSERT_EQ(read.streams.size(), 4u);
    for (size_t i = 0; i < read.streams.size(); ++i) {
      SCOPED_TRACE(i);
      const StreamReading& s = read.streams[i];
      EXPECT_EQ(s.errors, 0);
      EXPECT_NEAR(s.duration, span, frame);
      EXPECT_NEAR(s.first, 0.0, frame) << "shown from the clip's start";
      EXPECT_NEAR(s.end, span, frame) << "and up to its end";
      if (s.type != AVMEDIA_TYPE_VIDEO)
        continue;
      EXPECT_TRUE(s.starts_with_keyframe);
      EXPECT_EQ(s.pictures, s.shown_packets) << "every picture not only decoded is shown";
      EXPECT_EQ(s.first_picture, c.first_picture);
      EXPECT_EQ(s.last_picture, c.last_picture);
    }

    // The text on screen at the start shows from the clip's start, until its own end; each
    // later one at its moment, the last ending at the end mark.
    const StreamReading& texts = read.streams[3];
    EXPECT_DOUBLE_EQ(texts.first, 0.0);
    EXPECT_NEAR(texts.end, span, 1e-3);
    // Read by tenths, as the map and the panel take them: tenth t of the clip is the recording's
    // tenth of the start plus t.
    std::vector<TelemetryText> copied;
    double seconds = 0;
    ASSERT_EQ(ScanTelemetryTexts(clip, copied, seconds), ScanResult::Complete);
    const int first_tick = static_cast<int>(std::floor(c.from * 10 + 1e-9));
    const int end_tick = static_cast<int>(std::ceil(c.to * 10 - 1e-9));
    ASSERT_EQ(copied.size(), size_t(end_tick - first_tick));
    for (size_t t = 0; t < copied.size(); ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(copied[t].tick, int(t));
      EXPECT_EQ(copied[t].text, recgen::ScriptedText(c.spec.script, c.spec.form, first_tick + int(t)));
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// The earliest picture or sound packet of `recording` that does not lie wholly within its
// first `bytes` bytes: where it begins in the file, and its time.
struct Beyond {
  int64_t pos = -1;
  double time = INFINITY;
};

Beyond FirstPacketBeyond(const std::string& recording, int64_t bytes)
{
  Beyond first;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, recording.c_str(), nullptr, nullptr) < 0)
    return first;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(ic, packet) >= 0) {
    const AVStream* st = ic->streams[packet->stream_index];
    const AVMediaType type = st->codecpar->codec_type;
    const double time = packet->pts * av_q2d(st->time_base);
    if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && packet->pos + packet->size > bytes &&
        time < first.time)
      first = {packet->pos, time};
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&ic);
  return first;
}

TEST_F(ExportFixture, ARecordingCutShortEndsTheClipAtItsLastWholePacketsOnlyWhenAskedTo)
{
  // The index first, then 60 % of the file: the index names samples the file no longer has.
  // Cut inside a packet, the demuxer hands over a short one; cut where one begins, the file
  // just ends early.
  recgen::RecordingSpec spec = TwoCameras(20, 10, 10);
  spec.faststart = true;
  const std::string whole = Write("whole.mp4", spec);
  const int64_t sixty_percent = std::filesystem::file_size(whole) * 6 / 10;
  const Beyond damage = FirstPacketBeyond(whole, sixty_percent);
  ASSERT_GT(damage.time, 10.0);
  ASSERT_LT(damage.time, 14.0);
  ASSERT_LT(damage.pos, sixty_percent);

  const std::string cut = (dir_ / "cut.mp4").string();
  const std::string clip = (dir_ / "clip.mp4").string();
  auto check = [&](int64_t kept) {
    {
      std::ifstream in(whole, std::ios::binary);
      std::string bytes(kept, '\0');
      in.read(bytes.data(), kept);
      std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::filesystem::remove(clip);
    const ClipResult refused = ExportClip(cut, clip, 8, 16);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.cancelled);
    EXPECT_NE(refused.error.find(cut + ": ends early"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("nothing was written"), std::string::npos) << refused.error;
    EXPECT_EQ(Files(), (std::vector<std::string>{"cut.mp4", "whole.mp4"}));

    const ClipResult kept_part = ExportClip(cut, clip, 8, 16, {}, true);
    ASSERT_TRUE(kept_part.ok) << kept_part.error;
    EXPECT_DOUBLE_EQ(kept_part.start, 8.0);
    EXPECT_LE(kept_part.end, damage.time) << "nothing of the damaged part";
    EXPECT_GT(kept_part.end, damage.time - 0.2) << "everything before it";
    char end[16];
    std::snprintf(end, sizeof end, "%.1f", kept_part.end);
    EXPECT_EQ(kept_part.warning,
              cut + ": ends early (damaged or cut short) at " + end + " s; the clip holds 8.0 s to " + end + " s");
    EXPECT_EQ(refused.error, kept_part.warning + "; nothing was written") << "how far it got";

    const FileReading read = ReadFile(clip);
    ASSERT_TRUE(read.opened);
    const double frame = 1.0 / spec.fps;
    EXPECT_NEAR(read.duration, kept_part.end - 8.0, frame);
    ASSERT_EQ(read.streams.size(), 4u);
    for (size_t i = 0; i < read.streams.size(); ++i) {
      SCOPED_TRACE(i);
      const StreamReading& s = read.streams[i];
      EXPECT_EQ(s.errors, 0);
      EXPECT_GT(s.packets, 0);
      EXPECT_NEAR(s.first, 0.0, frame);
      EXPECT_LE(s.end, kept_part.end - 8.0 + 1e-3) << "ends at or before the damage";
      EXPECT_NEAR(s.end, kept_part.end - 8.0, frame);
      if (s.type == AVMEDIA_TYPE_VIDEO) {
        EXPECT_EQ(s.pictures, s.shown_packets);
        EXPECT_EQ(s.first_picture, 80);
      }
    }

    // A span wholly before the damage is an ordinary clip.
    const ClipResult before = ExportClip(cut, clip, 2, 6);
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_TRUE(before.warning.empty());
    EXPECT_DOUBLE_EQ(before.end, 6.0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"clip.mp4", "cut.mp4", "whole.mp4"}));
  };
  {
    SCOPED_TRACE("inside a packet");
    check(sixty_percent);
  }
  {
    SCOPED_TRACE("where a packet begins");
    check(damage.pos);
  }
}

// Two consecutive recordings of a drive, the second's pictures, sound and texts going on from
// the first's, as a camera writes them (keyframes lined up, no B-frames) and as the ffmpeg tool
// writes them (each camera its own keyframe interval, up to 250, and B-frames).
TEST_F(ExportFixture, AClipAcrossTwoRecordingsRunsOnWithoutAGapOrOverlapInAnyStream)
{
  struct Case {
    const char* name;
    recgen::RecordingSpec spec;  // of each recording
    double from, to;             // on the timeline; the recordings meet at the generated recordings' length
  };
  std::vector<Case> cases;
  cases.push_back({"camera", TwoCameras(3, 10, 10), 1.5, 4.5});
  cases.push_back({"ffmpeg", TwoCameras(10, 30, 250), 8.2, 12.5});
  cases.back().spec.videos[1].gopFrames = 90;
  cases.back().spec.bFrames = 3;

  auto check = [&](const Case& c) {
    const double length = c.spec.durationSeconds;
    recgen::RecordingSpec second = c.spec;
    second.firstFrame = std::llround(length * c.spec.fps);
    second.script.startSeconds = length;
    char name[32];
    std::snprintf(name, sizeof name, "20261210_1000%02d_N.mp4", int(length));
    const std::string a = Write(std::string(c.name) + "/20261210_100000_N.mp4", c.spec);
    const std::string b = Write(std::string(c.name) + "/" + name, second);
    RecordingSpan span;
    std::string error;
    ASSERT_TRUE(span.Open({a, b}, &error)) << error;
    ASSERT_NEAR(span.Files()[1].offset, length, 1e-6);

    const std::string clip = (dir_ / (std::string(c.name) + "-clip.mp4")).string();
    const ClipResult result = ExportClip(span, clip, c.from, c.to);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.warning.empty());
    EXPECT_DOUBLE_EQ(result.start, c.from);
    EXPECT_DOUBLE_EQ(result.end, c.to);

    const double span_seconds = c.to - c.from;
    const double frame = 1.0 / c.spec.fps;
    const FileReading read = ReadFile(clip);
    ASSERT_TRUE(read.opened);
    EXPECT_NEAR(read.duration, span_seconds, frame);
    ASSERT_EQ(read.streams.size(), 4u);
    for (size_t i = 0; i < read.streams.size(); ++i) {
      SCOPED_TRACE(i);
      const StreamReading& s = read.streams[i];
      EXPECT_EQ(s.errors, 0);
      EXPECT_NEAR(s.first, 0.0, frame);
      EXPECT_NEAR(s.end, span_seconds, frame);
      // A sound frame is 1024 samples (23 ms); the join may cut one short.
      EXPECT_LE(s.worst_seam, s.type == AVMEDIA_TYPE_AUDIO ? 1024.0 / 44100 : frame + 1e-6);
      if (s.type != AVMEDIA_TYPE_VIDEO)
        continue;
      EXPECT_EQ(s.pictures, s.shown_packets);
      EXPECT_EQ(s.first_picture, std::llround(c.from * c.spec.fps));
      EXPECT_EQ(s.last_picture, std::llround(c.to * c.spec.fps) - 1);
      EXPECT_EQ(s.picture_breaks, 0) << "the frame numbers run on across the join";
    }

    std::vector<TelemetryText> copied;
    double seconds = 0;
    ASSERT_EQ(ScanTelemetryTexts(clip, copied, seconds), ScanResult::Complete);
    const int first_tick = static_cast<int>(std::floor(c.from * 10 + 1e-9));
    const int end_tick = static_cast<int>(std::ceil(c.to * 10 - 1e-9));
    ASSERT_EQ(copied.size(), size_t(end_tick - first_tick));
    for (size_t t = 0; t < copied.size(); ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(copied[t].tick, int(t));
      EXPECT_EQ(copied[t].text, recgen::ScriptedText(c.spec.script, c.spec.form, first_tick + int(t)));
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directory(dir_ / c.name);
    check(c);
  }
}

TEST_F(ExportFixture, RecordingsCodedDifferentlyAreNotJoinedAndTheRefusalNamesTheStream)
{
  const recgen::RecordingSpec spec = TwoCameras(2, 10, 10);
  const std::string a = Write("20261210_100000_N.mp4", spec);
  recgen::RecordingSpec bigger = spec;
  bigger.videos[1] = {320, 180};
  recgen::RecordingSpec silent = spec;
  silent.audio = false;
  recgen::RecordingSpec stereo = spec;
  stereo.audioChannels = 2;
  const struct {
    const char* name;
    recgen::RecordingSpec spec;
    std::string why;
  } cases[] = {
      {"bigger", bigger, "the second video differs (320x180, not 160x90)"},
      {"silent", silent,
       "the first has front video, second video, sound, telemetry track, the other front video, second video, "
       "telemetry track"},
      {"stereo", stereo, "the sound differs (2 channels, not 1 channels)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directory(dir_ / c.name);
    const std::string b = Write(std::string(c.name) + "/20261210_100002_N.mp4", c.spec);
    RecordingSpan span;
    std::string error;
    ASSERT_TRUE(span.Open({a, b}, &error)) << error;
    const std::string clip = (dir_ / c.name / "clip.mp4").string();
    const ClipResult result = ExportClip(span, clip, 1, 3);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "cannot join " + a + " and " + b + " by stream copy: " + c.why);
    EXPECT_FALSE(std::filesystem::exists(clip));
    // Within the first recording alone there is nothing to join.
    EXPECT_TRUE(ExportClip(span, clip, 0.5, 1.5).ok);
  }
}

}  // namespace

// The rendered evidence video of generated recordings, read back: its streams, the front
// camera's and the second camera's test pictures where the layout puts them, a caption band
// that follows the telemetry, the telemetry texts as subtitles from the video's start, spans
// across recordings, cancelling and refusing to write over an input.
#include "ExportFixture.h"

#include "CaptionBand.h"
#include "EvidenceVideo.h"
#include "MediaPointers.h"
#include "TelemetryScan.h"
#include "TelemetryScript.h"
#include "TestPicture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

using recgen::TelemetryForm;

// Holds what ReadVideo gets back: stream types and codecs in container order, the size of the
// first video stream, each decoded picture as packed RGB24 with its time, and the audio duration.
struct RenderedVideo {
  std::vector<AVMediaType> streams;
  std::vector<AVCodecID> codecs;
  int width = 0, height = 0;
  std::vector<double> times;                      // of each picture, seconds
  std::vector<std::vector<std::uint8_t>> pictures;  // each as RGB24
  // Overwritten for each audio stream, so the last audio stream's duration wins; it stays 0 when
  // there is no audio stream.
  double audio_seconds = 0;

  // Row-major packed RGB: the byte offset is (y*width+x)*3, e.g. x=2, y=1, width=640 gives 1926.
  // Callers keep x and y inside the picture.
  recgen::Rgb Pixel(std::size_t picture, int x, int y) const
  {
    const std::uint8_t* p = &pictures[picture][(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Hands ReadTestPicture a reader whose coordinates are offset by r.x and r.y, so any rectangle
  // (the whole front, the inset, a side-by-side half) can be decoded as its own test picture.
  recgen::TestPictureReading Read(std::size_t picture, const EvidenceRect& r) const
  {
    return recgen::ReadTestPicture(r.width, r.height,
                                   [&](int x, int y) { return Pixel(picture, r.x + x, r.y + y); });
  }
  // The luma-ish sum of each pixel of a region, to compare regions of pictures.
  std::vector<int> Region(std::size_t picture, const EvidenceRect& r) const
  {
    // Walks the region row by row, giving width*height values between 0 and 765, so that two
    // regions of the same rectangle can be compared element by element with ==.
    std::vector<int> out;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        const recgen::Rgb p = Pixel(picture, x, y);
        out.push_back(p.r + p.g + p.b);
      }
    return out;
  }
};

// Opens the file, reads stream info, and decodes only the first video stream, converting each
// frame to RGB at the same size. If the file fails to open, it records a test failure and returns
// an empty result, so the size asserts that follow fail too.
RenderedVideo ReadVideo(const std::string& path)
{
  av_log_set_level(AV_LOG_ERROR);
  RenderedVideo v;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << path;
    return v;
  }
  InputPtr ic(raw);
  // Needed so that codec parameters and stream durations are filled in before they are read.
  avformat_find_stream_info(ic.get(), nullptr);
  int video = -1;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    v.streams.push_back(ic->streams[i]->codecpar->codec_type);
    v.codecs.push_back(ic->streams[i]->codecpar->codec_id);
    if (v.streams.back() == AVMEDIA_TYPE_VIDEO && video < 0)
      video = static_cast<int>(i);
    if (v.streams.back() == AVMEDIA_TYPE_AUDIO)
      v.audio_seconds = ic->streams[i]->duration * av_q2d(ic->streams[i]->time_base);
  }
  if (video < 0)
    return v;
  AVStream* st = ic->streams[video];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  CodecContextPtr c(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(c.get(), st->codecpar);
  avcodec_open2(c.get(), codec, nullptr);
  v.width = st->codecpar->width;
  v.height = st->codecpar->height;
  // Expects decoded frames in YUV420P. Point sampling at the same size means no filtering blends
  // neighbouring pixels, so the counter cells and colour bands are read exactly.
  ScalerPtr rgb(sws_getContext(v.width, v.height, AV_PIX_FMT_YUV420P, v.width, v.height, AV_PIX_FMT_RGB24, SWS_POINT,
                               nullptr, nullptr, nullptr));
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  // Drains every frame the decoder has ready; it runs after each accepted packet and once more
  // after the flush.
  auto receive = [&] {
    while (avcodec_receive_frame(c.get(), frame.get()) >= 0) {
      // Converts the timestamp from stream time base to seconds, e.g. 1024 in a time base of
      // 1/10240 gives 0.1 s.
      v.times.push_back(frame->best_effort_timestamp * av_q2d(st->time_base));
      std::vector<std::uint8_t> out(static_cast<std::size_t>(v.width) * v.height * 3);
      std::uint8_t* planes[] = {out.data()};
      int pitches[] = {v.width * 3};
      sws_scale(rgb.get(), frame->data, frame->linesize, 0, v.height, planes, pitches);
      v.pictures.push_back(std::move(out));
    }
  };
  while (av_read_frame(ic.get(), packet.get()) >= 0) {
    if (packet->stream_index == video && avcodec_send_packet(c.get(), packet.get()) >= 0)
      receive();
    av_packet_unref(packet.get());
  }
  // A null packet puts the decoder into draining mode, so frames it still holds for reordering
  // come out in the last receive.
  avcodec_send_packet(c.get(), nullptr);
  receive();
  return v;
}

class EvidenceVideoTest : public ExportFixture {
protected:
  // A Drive recording given two video tracks, 640x360 for the front and 320x180 for the second
  // camera; the geometry calls in the tests use these same sizes.
  static recgen::RecordingSpec Cameras(double seconds, double start = 0)
  {
    recgen::RecordingSpec spec = Drive(TelemetryForm::Csv, seconds, start);
    spec.videos = {{640, 360}, {320, 180}};
    return spec;
  }
  // Writes out inside the fixture directory; by default it uses picture-in-picture with no
  // progress callback.
  EvidenceVideoResult Render(const std::vector<std::string>& recordings, double from, double to,
                             const std::string& out, EvidenceLayout layout = EvidenceLayout::PictureInPicture,
                             const ClipProgress& progress = {})
  {
    EvidenceVideoRequest request;
    request.recordings = recordings;
    request.from = from;
    request.to = to;
    request.layout = layout;
    return ExportEvidenceVideo(request, (dir_ / out).string(), progress);
  }
};

TEST_F(EvidenceVideoTest, PictureInPictureShowsBothCamerasTheCaptionAndKeepsSoundAndTexts)
{
  const std::string rec = Write("20261210_100001_N.mp4", Cameras(6));
  const EvidenceVideoResult result = Render({rec}, 1.0, 5.0, "pip.mp4");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.notes.empty());

  const RenderedVideo v = ReadVideo((dir_ / "pip.mp4").string());
  EXPECT_EQ(v.streams, (std::vector<AVMediaType>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}));
  EXPECT_EQ(v.codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT}));
  // The audio covers the 4-second span to within 50 ms.
  EXPECT_NEAR(v.audio_seconds, 4.0, 0.05);
  const EvidenceGeometry g = EvidenceGeometryOf(EvidenceLayout::PictureInPicture, 640, 360, 320, 180);
  ASSERT_EQ(v.width, g.width);
  ASSERT_EQ(v.height, g.height);
  // The inset is laid over the front picture, so the output is only the front's height plus the
  // caption band, with no extra width.
  EXPECT_EQ(g.height, 360 + g.band.height);
  EXPECT_EQ(g.rear.width, 208);
  EXPECT_GT(g.rear.x + g.rear.width, 600);  // the right-hand corner

  // Every picture of the span, each camera's frame at its moment (10 fps, from 1 s on).
  ASSERT_EQ(v.pictures.size(), 40u);
  for (std::size_t i = 0; i < v.pictures.size(); ++i) {
    // Output times start at 0 even though the span starts at 1 s, so the timeline is rebased. The
    // recording's frame at 1 s is frame 10, hence 10 + i.
    EXPECT_NEAR(v.times[i], i / 10.0, 0.001);
    // The front picture's counter cells lie left of the inset.
    const recgen::TestPictureReading front = v.Read(i, {0, 0, 640, 360});
    EXPECT_TRUE(front.valid && front.camera == 0 && front.frame == int64_t(10 + i)) << i << " front " << front.frame;
    const recgen::TestPictureReading rear = v.Read(i, g.rear);
    EXPECT_TRUE(rear.valid && rear.camera == 1 && rear.frame == int64_t(10 + i)) << i << " rear " << rear.frame;
    // The caption says the tenth: it differs from one picture to the next.
    if (i > 0)
      EXPECT_NE(v.Region(i, g.band), v.Region(i - 1, g.band)) << i;
  }
  // White text on the black band.
  int light = 0;
  // A sum above 600 (of 765 at most) counts a near-white pixel; the first picture's band must
  // contain more than 50 of them.
  for (int value : v.Region(0, g.band))
    light += value > 600;
  EXPECT_GT(light, 50);

  // The telemetry texts from the video's start: tenth 10 of the recording is the video's first.
  std::vector<TelemetryText> in, out;
  double seconds = 0;
  // in holds the source's texts and out holds the rendered video's; seconds is only a required
  // output and is reused.
  ASSERT_EQ(ScanTelemetryTexts(rec, in, seconds), ScanResult::Complete);
  ASSERT_EQ(ScanTelemetryTexts((dir_ / "pip.mp4").string(), out, seconds), ScanResult::Complete);
  ASSERT_EQ(out.size(), 40u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Ticks are renumbered from zero while the texts are those of source ticks 10 onward.
    EXPECT_EQ(out[i].tick, int(i));
    EXPECT_EQ(out[i].text, in[10 + i].text) << i;
  }
}

TEST_F(EvidenceVideoTest, CaptionFollowsTheTelemetry)
{
  // The same recording name and pictures, driven at other speeds and places, or without
  // telemetry: the band differs.
  recgen::RecordingSpec later = Cameras(3, 7.0);
  recgen::RecordingSpec none = Cameras(3);
  none.form = TelemetryForm::None;
  // Separate folders, because all three recordings share one file name.
  for (const char* folder : {"a", "b", "c"})
    std::filesystem::create_directories(dir_ / folder);
  const std::string a = Write("a/20261210_100001_N.mp4", Cameras(3));
  const std::string b = Write("b/20261210_100001_N.mp4", later);
  const std::string c = Write("c/20261210_100001_N.mp4", none);
  for (const std::string* rec : {&a, &b, &c})
    ASSERT_TRUE(Render({*rec}, 0.0, 1.0, rec->substr(dir_.string().size() + 1, 1) + ".mp4").ok);
  const RenderedVideo va = ReadVideo((dir_ / "a.mp4").string());
  const RenderedVideo vb = ReadVideo((dir_ / "b.mp4").string());
  const RenderedVideo vc = ReadVideo((dir_ / "c.mp4").string());
  const EvidenceGeometry g = EvidenceGeometryOf(EvidenceLayout::PictureInPicture, 640, 360, 320, 180);
  ASSERT_EQ(va.pictures.size(), 10u);
  ASSERT_EQ(vb.pictures.size(), 10u);
  ASSERT_EQ(vc.pictures.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    // The front frames count 0 to 9 in both a and b, so the pictures match and only the bands may
    // differ.
    EXPECT_EQ(va.Read(i, g.front).frame, int64_t(i));
    EXPECT_EQ(vb.Read(i, g.front).frame, int64_t(i));
    EXPECT_NE(va.Region(i, g.band), vb.Region(i, g.band)) << i;
    EXPECT_NE(va.Region(i, g.band), vc.Region(i, g.band)) << i;
  }
}

TEST_F(EvidenceVideoTest, SideBySidePutsTheSecondCameraRightOfTheFront)
{
  const std::string rec = Write("20261210_100001_N.mp4", Cameras(3));
  // 0.5 s to 2.0 s at 10 fps gives 15 pictures, starting at recording frame 5.
  ASSERT_TRUE(Render({rec}, 0.5, 2.0, "side.mp4", EvidenceLayout::SideBySide).ok);
  const RenderedVideo v = ReadVideo((dir_ / "side.mp4").string());
  const EvidenceGeometry g = EvidenceGeometryOf(EvidenceLayout::SideBySide, 640, 360, 320, 180);
  // 640 + 320: the second camera sits beside the front instead of over it.
  EXPECT_EQ(v.width, 960);
  EXPECT_EQ(v.height, 360 + g.band.height);
  ASSERT_EQ(v.pictures.size(), 15u);
  for (std::size_t i = 0; i < v.pictures.size(); ++i) {
    const recgen::TestPictureReading front = v.Read(i, g.front), rear = v.Read(i, g.rear);
    EXPECT_TRUE(front.valid && front.camera == 0 && front.frame == int64_t(5 + i)) << i;
    EXPECT_TRUE(rear.valid && rear.camera == 1 && rear.frame == int64_t(5 + i)) << i;
  }
  // Below the second camera, beside the front: black.
  EXPECT_LT(v.Pixel(0, 800, 300).r + v.Pixel(0, 800, 300).g + v.Pixel(0, 800, 300).b, 60);
}

TEST_F(EvidenceVideoTest, KeepsEachCamerasColoursWhateverItIsCodedIn)
{
  // The camera bands of the front and of the inset, against the colours the test picture has.
  const struct {
    std::string codec, format;
    recgen::ColourMatrix matrix;
    bool full;
  } cases[] = {
      {"libx264", "yuv420p", recgen::ColourMatrix::Untagged, false},
      {"mjpeg", "yuvj420p", recgen::ColourMatrix::Untagged, true},
      {"libx264", "yuv420p", recgen::ColourMatrix::Bt601, true},
      {"libx264", "yuv444p", recgen::ColourMatrix::Untagged, false},
      {"libx264", "yuv420p10le", recgen::ColourMatrix::Untagged, false},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case that produced it.
    SCOPED_TRACE(c.codec + " " + c.format + (c.full ? " full range" : ""));
    recgen::RecordingSpec spec = Cameras(1);
    spec.videoCodec = c.codec;
    spec.pixelFormat = c.format;
    spec.colourMatrix = c.matrix;
    spec.fullRange = c.full;
    const std::string rec = Write("20261210_100001_N.mp4", spec);
    const EvidenceVideoResult result = Render({rec}, 0.0, 0.5, "colours.mp4");
    ASSERT_TRUE(result.ok) << result.error;
    const RenderedVideo v = ReadVideo((dir_ / "colours.mp4").string());
    ASSERT_FALSE(v.pictures.empty());
    const EvidenceGeometry g = EvidenceGeometryOf(EvidenceLayout::PictureInPicture, 640, 360, 320, 180);
    // One point on the front picture and one 10 rows into the inset at its horizontal centre, each
    // compared with that camera's colour.
    const recgen::Rgb front = v.Pixel(0, 100, 30), rear = v.Pixel(0, g.rear.x + g.rear.width / 2, g.rear.y + 10);
    for (const auto& [got, want] : {std::pair{front, recgen::CameraColour(0)}, std::pair{rear, recgen::CameraColour(1)}}) {
      // A tolerance of 6 per channel allows for rounding in the colour conversions.
      EXPECT_NEAR(got.r, want.r, 6);
      EXPECT_NEAR(got.g, want.g, 6);
      EXPECT_NEAR(got.b, want.b, 6);
    }
    // Both files are removed so the next case writes the same names afresh.
    std::filesystem::remove(rec);
    std::filesystem::remove(dir_ / "colours.mp4");
  }
}

TEST_F(EvidenceVideoTest, SpansConsecutiveRecordingsAsOneTimeline)
{
  // Two 3-second recordings of one drive; the video from 2 s to 5 s crosses from one to the next.
  const std::string first = Write("20261210_100001_N.mp4", Cameras(3));
  // The second recording starts 3 s after the first, in both its name and its generated telemetry.
  const std::string second = Write("20261210_100004_N.mp4", Cameras(3, 3.0));
  const EvidenceVideoResult result = Render({first, second}, 2.0, 5.0, "span.mp4");
  ASSERT_TRUE(result.ok) << result.error;
  const RenderedVideo v = ReadVideo((dir_ / "span.mp4").string());
  const EvidenceGeometry g = EvidenceGeometryOf(EvidenceLayout::PictureInPicture, 640, 360, 320, 180);
  ASSERT_EQ(v.pictures.size(), 30u);
  for (std::size_t i = 0; i < v.pictures.size(); ++i) {
    // The first 10 pictures are frames 20 to 29 of the first recording (2.0 to 2.9 s); after that
    // the second recording starts from frame 0, e.g. i = 10 gives frame 0 and i = 29 gives frame
    // 19.
    const int64_t frame = i < 10 ? 20 + i : i - 10;
    EXPECT_NEAR(v.times[i], i / 10.0, 0.001);
    EXPECT_EQ(v.Read(i, {0, 0, 640, 360}).frame, frame) << i;
    EXPECT_EQ(v.Read(i, g.rear).frame, frame) << i;
  }
  std::vector<TelemetryText> texts, one, two;
  double seconds = 0;
  ASSERT_EQ(ScanTelemetryTexts((dir_ / "span.mp4").string(), texts, seconds), ScanResult::Complete);
  ASSERT_EQ(ScanTelemetryTexts(first, one, seconds), ScanResult::Complete);
  ASSERT_EQ(ScanTelemetryTexts(second, two, seconds), ScanResult::Complete);
  ASSERT_EQ(texts.size(), 30u);
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(texts[i].text, i < 10 ? one[20 + i].text : two[i - 10].text) << i;
}

TEST_F(EvidenceVideoTest, CancelledOrRefusedLeavesNothingAndTheInputWhole)
{
  const std::string rec = Write("20261210_100001_N.mp4", Cameras(3));
  // The input's bytes are kept so that the end of the test can show no attempt changed them.
  std::ifstream in(rec, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});

  int calls = 0;
  const EvidenceVideoResult cancelled =
      Render({rec}, 0.0, 3.0, "cancel.mp4", EvidenceLayout::PictureInPicture, [&](double f) {
        ++calls;
        return f < 0.5;
      });
  EXPECT_FALSE(cancelled.ok);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_GT(calls, 5);

  // An output name equal to the input is refused, and the error names that file.
  const EvidenceVideoResult over_input = Render({rec}, 0.0, 1.0, "20261210_100001_N.mp4");
  EXPECT_FALSE(over_input.ok);
  EXPECT_NE(over_input.error.find("20261210_100001_N.mp4"), std::string::npos) << over_input.error;
  // A symlink to the input is refused too, so the check is not fooled by a second name for the
  // same file.
  std::filesystem::create_symlink(rec, dir_ / "link.mp4");
  EXPECT_FALSE(Render({rec}, 0.0, 1.0, "link.mp4").ok);

  // A span that begins after the 3-second recording ends is refused.
  const EvidenceVideoResult after_end = Render({rec}, 4.0, 5.0, "late.mp4");
  EXPECT_FALSE(after_end.ok);
  EXPECT_NE(after_end.error.find("end before 4.0 s"), std::string::npos) << after_end.error;

  // None of the four refused or cancelled attempts leaves an output behind; only the input and the
  // symlink remain.
  EXPECT_EQ(Files(), (std::vector<std::string>{"20261210_100001_N.mp4", "link.mp4"}));
  std::ifstream again(rec, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

TEST_F(EvidenceVideoTest, ARecordingCutShortEndsTheVideoWhereItsPicturesEnd)
{
  recgen::RecordingSpec spec = Cameras(6);
  spec.faststart = true;  // the index first, so that the cut file still opens
  const std::string rec = Write("20261210_100001_N.mp4", spec);
  // The file is cut to 60% of its size; faststart keeps the index in the part that remains.
  std::filesystem::resize_file(rec, std::filesystem::file_size(rec) * 6 / 10);
  const EvidenceVideoResult result = Render({rec}, 1.0, 5.0, "cut.mp4");
  ASSERT_TRUE(result.ok) << result.error;
  // The render still succeeds, but with exactly one note about the early end.
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_NE(result.notes[0].find("ends early (damaged or cut short) before 5.0 s"), std::string::npos)
      << result.notes[0];
  const RenderedVideo v = ReadVideo((dir_ / "cut.mp4").string());
  // Some but not all of the 40 pictures come out, and those that do are consecutive from frame 10.
  ASSERT_GT(v.pictures.size(), 5u);
  EXPECT_LT(v.pictures.size(), 40u);
  for (std::size_t i = 0; i < v.pictures.size(); ++i)
    EXPECT_EQ(v.Read(i, {0, 0, 640, 360}).frame, int64_t(10 + i)) << i;
}

TEST(EvidenceCaption, SaysTimeWithOffsetSpeedInItsUnitPositionAndName)
{
  // TZ is changed for the whole process, so its old value is saved and restored at the end.
  const char* saved = std::getenv("TZ");
  const std::string old = saved ? saved : "";
  ::setenv("TZ", "Asia/Seoul", 1);
  ::tzset();
  TrackPoint moving;
  moving.fix = true;
  moving.latitude = 37.5665;
  moving.longitude = 126.978;
  moving.speed = 47;
  TrackPoint mph = moving;
  mph.speedUnit = 1;
  mph.fix = false;
  TrackPoint damaged = moving;
  damaged.speed = -1;
  const std::int64_t start = 1796864401;  // 2026-12-10 01:00:01 UTC
  const struct {
    std::optional<std::int64_t> start;
    std::int32_t tick;
    const TrackPoint* point;
    std::string caption;
  } cases[] = {
      {start, 13, &moving, "2026-12-10 10:00:02.3 +09:00   47 km/h   37.5665000, 126.9780000   20261210_100001_N"},
      {start, 0, &mph, "2026-12-10 10:00:01.0 +09:00   47 mph   no fix   20261210_100001_N"},
      {start, 599, &damaged, "2026-12-10 10:01:00.9 +09:00   speed unknown   37.5665000, 126.9780000   20261210_100001_N"},
      {start, 5, nullptr, "2026-12-10 10:00:01.5 +09:00   no telemetry   20261210_100001_N"},
      {std::nullopt, 5, &mph, "time unknown   47 mph   no fix   20261210_100001_N"},
  };
  // Ticks are tenths of a second after start: 13 gives 10:00:02.3, and 599 gives 10:01:00.9. A
  // negative speed prints "speed unknown", a null point prints "no telemetry", and a missing start
  // prints "time unknown"; fields are separated by three spaces.
  for (const auto& c : cases)
    EXPECT_EQ(EvidenceCaption(c.start, c.tick, c.point, "20261210_100001_N"), c.caption);
  if (saved)
    ::setenv("TZ", old.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(CaptionBand, DrawsHangulFromAFontThatHasIt)
{
  // A font without Hangul would draw each syllable as the same empty box.
  FramePtr frame(av_frame_alloc());
  // A 320x40 YUV420P frame, the same size the band is opened with.
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 320;
  frame->height = 40;
  ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  CaptionBand band;
  std::string error;
  // Open is given a sample string of Hangul syllables.
  ASSERT_TRUE(band.Open(320, 40, "가나다라마바사", &error)) << error;
  // Copies 320 luma bytes from each of the 40 rows, stepping by linesize, so padding is left out
  // of the comparison.
  auto drawn = [&](const std::string& text) {
    band.Draw(frame.get(), 0, text);
    std::vector<std::uint8_t> y;
    for (int row = 0; row < 40; ++row)
      y.insert(y.end(), frame->data[0] + row * frame->linesize[0], frame->data[0] + row * frame->linesize[0] + 320);
    return y;
  };
  // Each Draw reuses the same frame; the comparisons show that two syllables give different
  // pictures and that neither looks like a blank.
  const auto ga = drawn("가"), na = drawn("나"), blank = drawn(" ");
  EXPECT_NE(ga, blank);
  EXPECT_NE(ga, na);
}

}  // namespace

/*
 * Decodes one video stream's picture at a position, converts it to RGB24 at its own size, and
 * encodes it as PNG with tEXt chunks inserted just after the IHDR chunk. SaveSnapshots ties these
 * together: it reads the telemetry for the text fields, then handles camera 0 and camera 1 in
 * turn. A missing second camera after a written front one still counts as success. Any other
 * failure unlinks the files already written by that call.
 */
#include "Snapshot.h"

#include "MediaPointers.h"
#include "RecordingClock.h"
#include "TelemetryScan.h"
#include "TemporaryOutput.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Pictures within half a millisecond of the position count as at it (times go through doubles).
constexpr double kSameMoment = 0.0005;

// The frame in RGB at its own size, with the colours its stream is coded in (BT.601 unless it
// says BT.709; limited range unless it is a full-range "yuvj" or tagged full range).
bool ToRgb(const AVFrame* frame, RgbPicture& picture)
{
  // The J pixel formats have the same layout as the plain YUV ones with full range, so they are
  // mapped to the plain format and the range is carried in full instead.
  AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
  bool full = frame->color_range == AVCOL_RANGE_JPEG;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; full = true; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; full = true; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; full = true; break;
    default: break;
  }
  const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  // Source and destination share the same size, so SWS_POINT only converts colours and scales
  // nothing.
  ScalerPtr scaler(
      sws_getContext(frame->width, frame->height, format, frame->width, frame->height, AV_PIX_FMT_RGB24,
                     SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!scaler)
    return false;
  // The source uses the stream's matrix and range. The destination is full-range RGB, with
  // brightness 0 and contrast and saturation at 1 << 16, which is the neutral 16.16 fixed-point
  // value.
  sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrix), full, sws_getCoefficients(SWS_CS_ITU601), 1, 0,
                           1 << 16, 1 << 16);
  picture.width = frame->width;
  picture.height = frame->height;
  picture.rgb.assign(static_cast<std::size_t>(frame->width) * frame->height * 3, 0);
  uint8_t* planes[] = {picture.rgb.data()};
  int pitches[] = {frame->width * 3};
  // Success requires every row to be converted.
  return sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, pitches) == frame->height;
}

// For example, 13 becomes the bytes 00 00 00 0D, the order PNG uses for lengths and CRCs.
void PutBigEndian(std::string& out, uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

std::string PngChunk(const char type[4], const std::string& data)
{
  std::string chunk;
  PutBigEndian(chunk, static_cast<uint32_t>(data.size()));
  // The length counts only the data, while the CRC covers the type and the data together.
  const std::string body = std::string(type, 4) + data;
  chunk += body;
  // CRC-32 with an initial value of all ones and a final inversion, as PNG chunks require.
  const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), 0xffffffffu,
                              reinterpret_cast<const uint8_t*>(body.data()), body.size()) ^
                       0xffffffffu;
  PutBigEndian(chunk, crc);
  return chunk;
}

// The point the panel shows at `seconds`: the last one of its tenth or before.
const TrackPoint* PointAt(const TelemetryTrack& track, double seconds)
{
  // The 1e-6 keeps a product held just below a whole tenth in floating point on that tenth. The
  // early break assumes the points are in tick order. The result is null when no point is at or
  // before the tick.
  const auto tick = static_cast<std::int32_t>(std::floor(seconds * 10 + 1e-6));
  const TrackPoint* found = nullptr;
  for (const TrackPoint& p : track.points) {
    if (p.tick > tick)
      break;
    found = &p;
  }
  return found;
}

}  // namespace

std::string PositionText(double seconds, char separator)
{
  // Negative times are clamped to 0. For example, 83.4 s gives 834 tenths, which prints as
  // "00:01:23.4".
  const auto tenths = static_cast<long long>(std::floor(std::max(0.0, seconds) * 10 + 1e-6));
  char text[40];
  std::snprintf(text, sizeof text, "%02lld%c%02lld%c%02lld.%lld", tenths / 36000, separator, tenths / 600 % 60,
                separator, tenths / 10 % 60, tenths % 10);
  return text;
}

bool DecodePictureAt(const std::string& recording, int camera, double seconds, RgbPicture& picture,
                     std::string* error)
{
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, recording.c_str(), nullptr, nullptr) < 0) {
    *error = recording + (std::filesystem::exists(recording) ? ": cannot be opened as a recording" : ": no such file");
    return false;
  }
  InputPtr ic(raw);
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) {
    *error = recording + ": cannot be opened as a recording";
    return false;
  }
  if (ic->duration != AV_NOPTS_VALUE && seconds >= ic->duration / double(AV_TIME_BASE)) {
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", ic->duration / double(AV_TIME_BASE));
    *error = recording + ": " + PositionText(seconds, ':') + " is after the recording's end (" + length + " s)";
    return false;
  }
  int index = -1;
  // camera counts only video streams, skipping attached pictures, so 1 means the second real video
  // stream.
  for (unsigned i = 0, n = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    if (static_cast<int>(n++) == camera) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    *error = recording + (camera == 0 ? ": has no video" : ": has no second video");
    return false;
  }
  // Discarding the other streams lets the demuxer drop their packets instead of handing them to
  // the loop.
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    ic->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  AVStream* st = ic->streams[index];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    *error = recording + ": its video cannot be decoded";
    return false;
  }
  const int64_t stream_start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // This converts seconds to the stream's time base. With a time base of 1/90000, a start of 0 and
  // 2.0 s, the target is 180000.
  const int64_t target = stream_start + static_cast<int64_t>(std::floor(seconds / av_q2d(st->time_base)));
  // The maximum timestamp is the target itself, so the seek lands on a keyframe at or before it.
  // Position 0 decodes from the start without seeking.
  if (seconds > 0)
    avformat_seek_file(ic.get(), index, INT64_MIN, target, target, 0);

  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc()), kept(av_frame_alloc());
  bool have = false, past = false, draining = false;
  while (!past) {
    if (!draining) {
      const int read = av_read_frame(ic.get(), packet.get());
      // When packets run out, a null packet puts the decoder into draining mode so it returns its
      // buffered frames.
      if (read < 0) {
        draining = true;
        avcodec_send_packet(decoder.get(), nullptr);
      } else {
        if (packet->stream_index == index)
          avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
      }
    }
    int got;
    while ((got = avcodec_receive_frame(decoder.get(), frame.get())) >= 0) {
      const int64_t ts = frame->best_effort_timestamp;
      const double t = ts == AV_NOPTS_VALUE ? NAN : (ts - stream_start) * av_q2d(st->time_base);
      // The picture shown at the position is the last one not after it; before the first
      // picture, the first.
      if (have && !std::isnan(t) && t > seconds + kSameMoment) {
        past = true;
        break;
      }
      // Each frame not past the position replaces the kept one. The first frame is kept even when
      // it is past, and a frame without a timestamp takes the requested position as its time.
      av_frame_unref(kept.get());
      av_frame_move_ref(kept.get(), frame.get());
      picture.seconds = std::isnan(t) ? seconds : t;
      have = true;
    }
    // While draining, only AVERROR_EOF means no frame will follow.
    if (draining && got == AVERROR_EOF)
      break;
  }
  if (!have) {
    *error = recording + ": no picture at " + PositionText(seconds, ':');
    return false;
  }
  if (!ToRgb(kept.get(), picture)) {
    *error = recording + ": the picture cannot be converted";
    return false;
  }
  AVRational aspect = av_guess_sample_aspect_ratio(ic.get(), st, kept.get());
  if (aspect.num > 0 && aspect.den > 0) {
    // The ratio is reduced, so a 32:30 ratio is stored as 16:15.
    av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT_MAX);
    picture.aspect_num = aspect.num;
    picture.aspect_den = aspect.den;
  }
  return true;
}

bool EncodePng(const RgbPicture& picture, const std::vector<std::pair<std::string, std::string>>& texts,
               std::string& png, std::string* error)
{
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  CodecContextPtr encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  FramePtr frame(av_frame_alloc());
  PacketPtr packet(av_packet_alloc());
  if (!encoder || !frame || !packet) {
    *error = "no PNG encoder";
    return false;
  }
  encoder->width = picture.width;
  encoder->height = picture.height;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  // The encoder needs a time base to open. A single picture is encoded here.
  encoder->time_base = AVRational{1, 25};
  encoder->sample_aspect_ratio = AVRational{picture.aspect_num, picture.aspect_den};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
    *error = "no PNG encoder";
    return false;
  }
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = picture.width;
  frame->height = picture.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    *error = "out of memory";
    return false;
  }
  // Rows are copied one at a time because the frame's linesize can exceed width * 3 through
  // padding.
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3,
                static_cast<std::size_t>(picture.width) * 3);
  if (avcodec_send_frame(encoder.get(), frame.get()) < 0 || avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
    *error = "the picture cannot be encoded as PNG";
    return false;
  }
  const std::string encoded(reinterpret_cast<const char*>(packet->data), packet->size);
  // Signature (8 bytes) and the IHDR chunk (25 bytes) come first; text chunks may follow them.
  constexpr std::size_t kAfterHeader = 8 + 25;
  // IHDR's type sits at byte 12: 8 bytes of signature followed by 4 bytes of length.
  if (encoded.size() < kAfterHeader || encoded.compare(12, 4, "IHDR") != 0) {
    *error = "the picture cannot be encoded as PNG";
    return false;
  }
  png = encoded.substr(0, kAfterHeader);
  for (const auto& [keyword, text] : texts)
    png += PngChunk("tEXt", keyword + std::string(1, '\0') + text);
  png += encoded.substr(kAfterHeader);
  return true;
}

SnapshotResult SaveSnapshots(const std::string& recording, double seconds, const std::string& prefix)
{
  SnapshotResult result;
  TelemetryTrack track;
  const ScanResult scan = ScanTelemetry(recording, track);
  // Telemetry is used only when the scan is complete. Otherwise Speed and GPS read "unknown".
  const TrackPoint* point = scan == ScanResult::Complete ? PointAt(track, seconds) : nullptr;
  std::vector<std::pair<std::string, std::string>> texts = {
      {"Recording", RecordingBaseName(recording)}, {"Position", PositionText(seconds, ':')}};
  if (point) {
    // A speedUnit of 0 means km/h, and any other value means mph.
    texts.emplace_back("Speed", !SpeedKnown(*point) ? std::string("unknown")
                                                    : std::to_string(point->speed) +
                                                          (point->speedUnit == 0 ? " km/h" : " mph"));
    char gps[80];
    if (point->fix)
      std::snprintf(gps, sizeof gps, "fix %.7f, %.7f", point->latitude, point->longitude);
    else
      std::snprintf(gps, sizeof gps, "no fix");
    texts.emplace_back("GPS", gps);
  } else {
    texts.emplace_back("Speed", "unknown");
    texts.emplace_back("GPS", "unknown");
  }
  texts.emplace_back("Software", "TAVRO Viewer");

  const char* const suffixes[] = {"_front.png", "_rear.png"};
  for (int camera = 0; camera < 2; ++camera) {
    RgbPicture picture;
    std::string error;
    if (!DecodePictureAt(recording, camera, seconds, picture, &error)) {
      // The only failure tolerated is a missing second camera after the front one was written,
      // which leaves a result with one file.
      if (camera == 1 && result.files.size() == 1 && error.ends_with(": has no second video"))
        break;
      result.error = error;
    } else {
      std::string png;
      const std::string path = prefix + suffixes[camera];
      if (EncodePng(picture, texts, png, &error) && WriteFileAtomically(path, png, &error)) {
        result.files.push_back(path);
        // Skipping the cleanup below is what keeps the written file.
        continue;
      }
      result.error = error;
    }
    // Any other failure removes what this call wrote, so the result lists no files and ok stays
    // false.
    for (const std::string& written : result.files)
      ::unlink(written.c_str());
    result.files.clear();
    return result;
  }
  result.ok = true;
  return result;
}

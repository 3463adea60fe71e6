// tavro-evidence-bench: the cost and the quality of the rendered evidence video, for a
// generated two-camera recording as a user's card holds them (front 1920x1080, rear 1280x720,
// 30 fps, camera-coded textured scene, sound and telemetry).
//
//   tavro-evidence-bench [--seconds S] [--preset P]... [--crf N] [--layout pip|side] [--dir DIR]
//
// Default: 60 seconds, presets ultrafast (the export's) and superfast, the export's crf, pip. For each preset it renders
// the whole recording and prints the wall time, the CPU time (user + sys, every thread) and
// how many times real time each is, the frames per second, the file's size and bit rate and the
// load average. Then it compares a crop of the front picture (320x180 over the time digits and
// the road texture) in the source and in the video, frame by frame: PSNR and SSIM of the luma,
// mean and worst frame, and saves the crop of the middle frame of both as PNG
// (crop_source.png, crop_<preset>_crf<N>.png). Everything is kept in DIR (default:
// ./tavro-evidence-bench); the recording is generated once.

#include "EvidenceVideo.h"
#include "MediaPointers.h"
#include "RecordingGenerator.h"
#include "Snapshot.h"
#include "TemporaryOutput.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

constexpr int kCropX = 800, kCropY = 600, kCropWidth = 320, kCropHeight = 180;

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string LoadAverage()
{
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The luma of the crop of each picture of the first video of `path`.
std::vector<std::vector<std::uint8_t>> CropLuma(const std::string& path)
{
  std::vector<std::vector<std::uint8_t>> crops;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return crops;
  InputPtr ic(raw);
  avformat_find_stream_info(ic.get(), nullptr);
  const int video = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0)
    return crops;
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    ic->streams[i]->discard = static_cast<int>(i) == video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodec* codec = avcodec_find_decoder(ic->streams[video]->codecpar->codec_id);
  CodecContextPtr c(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(c.get(), ic->streams[video]->codecpar);
  c->thread_count = 0;
  avcodec_open2(c.get(), codec, nullptr);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  auto receive = [&] {
    while (avcodec_receive_frame(c.get(), frame.get()) >= 0) {
      std::vector<std::uint8_t> crop;
      for (int y = kCropY; y < kCropY + kCropHeight; ++y)
        crop.insert(crop.end(), frame->data[0] + y * frame->linesize[0] + kCropX,
                    frame->data[0] + y * frame->linesize[0] + kCropX + kCropWidth);
      crops.push_back(std::move(crop));
    }
  };
  while (av_read_frame(ic.get(), packet.get()) >= 0) {
    if (packet->stream_index == video && avcodec_send_packet(c.get(), packet.get()) >= 0)
      receive();
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(c.get(), nullptr);
  receive();
  return crops;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / a.size();
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// SSIM of the luma over 8x8 windows stepping by 4, the usual constants.
double Ssim(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
  const double c1 = 6.5025, c2 = 58.5225;
  double total = 0;
  int windows = 0;
  for (int y = 0; y + 8 <= kCropHeight; y += 4)
    for (int x = 0; x + 8 <= kCropWidth; x += 4) {
      double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
          const double pa = a[(y + j) * kCropWidth + x + i], pb = b[(y + j) * kCropWidth + x + i];
          ma += pa;
          mb += pb;
          va += pa * pa;
          vb += pb * pb;
          cov += pa * pb;
        }
      ma /= 64;
      mb /= 64;
      va = va / 64 - ma * ma;
      vb = vb / 64 - mb * mb;
      cov = cov / 64 - ma * mb;
      total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  return total / windows;
}

// The crop of the picture shown at `seconds` of the first video, as PNG.
bool SaveCrop(const std::string& video, double seconds, const std::string& png_path)
{
  RgbPicture picture;
  std::string error;
  if (!DecodePictureAt(video, 0, seconds, picture, &error)) {
    std::fprintf(stderr, "tavro-evidence-bench: %s\n", error.c_str());
    return false;
  }
  RgbPicture crop;
  crop.width = kCropWidth;
  crop.height = kCropHeight;
  for (int y = kCropY; y < kCropY + kCropHeight; ++y)
    crop.rgb.insert(crop.rgb.end(), picture.rgb.begin() + (static_cast<std::size_t>(y) * picture.width + kCropX) * 3,
                    picture.rgb.begin() + (static_cast<std::size_t>(y) * picture.width + kCropX + kCropWidth) * 3);
  std::string png;
  return EncodePng(crop, {}, png, &error) && WriteFileAtomically(png_path, png, &error);
}

}  // namespace

int main(int argc, char** argv)
{
  av_log_set_level(AV_LOG_ERROR);
  double seconds = 60;
  std::vector<std::string> presets;
  int crf = EvidenceEncoding{}.crf;
  EvidenceLayout layout = EvidenceLayout::PictureInPicture;
  fs::path dir = "tavro-evidence-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (arg == "--preset" && i + 1 < argc) presets.push_back(argv[++i]);
    else if (arg == "--crf" && i + 1 < argc) crf = std::atoi(argv[++i]);
    else if (arg == "--layout" && i + 1 < argc) layout = std::string(argv[++i]) == "side" ? EvidenceLayout::SideBySide
                                                                                           : EvidenceLayout::PictureInPicture;
    else if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
    else {
      std::fprintf(stderr, "usage: tavro-evidence-bench [--seconds S] [--preset P]... [--crf N] [--layout pip|side] "
                           "[--dir DIR]\n");
      return 2;
    }
  }
  if (presets.empty())
    presets = {EvidenceEncoding{}.preset, "superfast"};
  fs::create_directories(dir);
  const fs::path recording = dir / ("20261210_100001_" + std::to_string(static_cast<int>(seconds)) + "s_N.mp4");
  if (!fs::exists(recording)) {
    recgen::RecordingSpec spec;
    spec.durationSeconds = seconds;
    spec.videos = {{1920, 1080}, {1280, 720}};
    spec.fps = 30;
    spec.gopFrames = 30;
    spec.audio = true;
    spec.textured = true;
    std::fprintf(stderr, "tavro-evidence-bench: generating %s\n", recording.c_str());
    if (recgen::WriteRecording(recording, spec) != 0) {
      std::fprintf(stderr, "tavro-evidence-bench: cannot write %s\n", recording.c_str());
      return 1;
    }
  }
  const auto source = CropLuma(recording);
  if (!SaveCrop(recording, seconds / 2, dir / "crop_source.png"))
    return 1;

  std::printf("%gs of 1920x1080 + 1280x720 at 30 fps, crf %d, %s; crop %dx%d at (%d,%d)\n", seconds, crf,
              layout == EvidenceLayout::SideBySide ? "side" : "pip", kCropWidth, kCropHeight, kCropX, kCropY);
  std::printf("%-10s %8s %8s %7s %7s %6s %9s %8s %9s %9s %8s %8s  %s\n", "preset", "wall s", "cpu s", "x real",
              "cpu/rt", "fps", "MB", "Mbit/s", "PSNR dB", "worst dB", "SSIM", "worst", "load before / after");
  for (const std::string& preset : presets) {
    EvidenceVideoRequest request;
    request.recordings = {recording};
    request.from = 0;
    request.to = seconds;
    request.layout = layout;
    request.encoding = {preset, crf};
    const std::string name = preset + "_crf" + std::to_string(crf);
    const fs::path out = dir / ("evidence_" + name + ".mp4");
    fs::remove(out);
    const std::string load = LoadAverage();
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const EvidenceVideoResult result = ExportEvidenceVideo(request, out);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    if (!result.ok) {
      std::fprintf(stderr, "tavro-evidence-bench: %s\n", result.error.c_str());
      return 1;
    }
    const auto rendered = CropLuma(out);
    double psnr = 0, worst_psnr = 99, ssim = 0, worst_ssim = 1;
    const std::size_t n = std::min(source.size(), rendered.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double p = Psnr(source[i], rendered[i]), s = Ssim(source[i], rendered[i]);
      psnr += p / n;
      ssim += s / n;
      worst_psnr = std::min(worst_psnr, p);
      worst_ssim = std::min(worst_ssim, s);
    }
    if (rendered.size() != source.size())
      std::fprintf(stderr, "tavro-evidence-bench: %zu pictures rendered of %zu\n", rendered.size(), source.size());
    SaveCrop(out, seconds / 2, dir / ("crop_" + name + ".png"));
    const double megabytes = fs::file_size(out) / 1e6;
    std::printf("%-10s %8.1f %8.1f %7.2f %7.2f %6.1f %9.1f %8.2f %9.2f %9.2f %8.4f %8.4f  %s / %s\n", preset.c_str(),
                wall, cpu, seconds / wall, cpu / seconds, rendered.size() / wall, megabytes,
                megabytes * 8 / seconds, psnr, worst_psnr, ssim, worst_ssim, load.c_str(), LoadAverage().c_str());
    std::fflush(stdout);
  }
  return 0;
}

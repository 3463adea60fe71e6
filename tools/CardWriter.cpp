/*
 * Builds a camera memory card's folder tree and the recordings on it. Lookup functions map a model
 * to its volume label, layout and recording form, and a file code to its name suffix and kind
 * folder. DemoCard and DriveCard put together a CardSpec whose files each carry a RecordingSpec.
 * WriteCard then creates the layout's folders and hands every file to WriteRecording across
 * several threads. When a CardFile's name is empty, WriteCard fills it from the file's position in
 * the list, so DemoCard files are named by their order; DriveCard names each file by the start
 * second of its span in the drive.
 */
#include "CardWriter.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

namespace recgen {

// The switch has no default, so a value outside the three models falls through to the empty
// string.
const char* VolumeLabel(CardModel model) {
    switch (model) {
        case CardModel::Vran3: return "VRAN-3";
        case CardModel::Vran2x: return "VRAN-2X";
        case CardModel::Kotr4: return "KOTR4";
    }
    return "";
}

// Kotr4 is the only model with the NOR/EVT/DSM layout; every other model gets the forward-camera
// layout.
CardLayout LayoutOf(CardModel model) {
    return model == CardModel::Kotr4 ? CardLayout::DriverMonitor : CardLayout::DriverAssistance;
}

// Maps each code to the suffix that RecordingFileName puts after the underscore; a value outside
// the enum gives an empty string.
const char* CodeText(FileCode code) {
    switch (code) {
        case FileCode::N: return "N";
        case FileCode::E: return "E";
        case FileCode::U: return "U";
        case FileCode::NOR: return "NOR";
        case FileCode::EVT: return "EVT";
        case FileCode::DRO: return "DRO";
        case FileCode::DIS: return "DIS";
        case FileCode::PHO: return "PHO";
        case FileCode::SMO: return "SMO";
        case FileCode::YAW: return "YAW";
    }
    return "";
}

// The five driver-state codes (DRO, DIS, PHO, SMO, YAW) all reach the default and share the DSM
// folder.
const char* KindFolder(FileCode code) {
    switch (code) {
        case FileCode::N: return "ory_rec";
        case FileCode::E: return "evt_rec";
        case FileCode::U: return "usr_rec";
        case FileCode::NOR: return "NOR";
        case FileCode::EVT: return "EVT";
        default: return "DSM";
    }
}

// For example, stamp "S" with FileCode::NOR and the default extension gives "S_NOR.mp4".
std::string RecordingFileName(const std::string& stamp, FileCode code, const std::string& extension) {
    return stamp + "_" + CodeText(code) + extension;
}

std::string TimeStamp(int seconds) {
    // Counts in seconds of the day from 08:30:00, so TimeStamp(90) gives t = 30690, which is
    // 08:31:30. The hour wraps at 24, but the fixed date part never advances.
    const int t = 8 * 3600 + 30 * 60 + seconds;
    char text[32];
    std::snprintf(text, sizeof text, "20260314_%02d%02d%02d", t / 3600 % 24, t / 60 % 60, t % 60);
    return text;
}

// Gives a starting spec that callers then override field by field: sound on, JSON telemetry for
// Kotr4 and CSV for the others, device code 0x52 for Vran2x and 0x92 for both other models.
RecordingSpec ModelRecording(CardModel model) {
    RecordingSpec spec;
    spec.audio = true;
    spec.form = model == CardModel::Kotr4 ? TelemetryForm::Json : TelemetryForm::Csv;
    spec.script.deviceCode = model == CardModel::Vran2x ? 0x52 : 0x92;
    return spec;
}

int WriteCard(const std::filesystem::path& root, const CardSpec& card) {
    std::error_code ec;
    // Both trios of kind folders are created before any file, so the layout's three folders exist
    // even when no file lands in one of them.
    static constexpr std::array<const char*, 3> kAssistance = {"ory_rec", "evt_rec", "usr_rec"};
    static constexpr std::array<const char*, 3> kMonitor = {"NOR", "EVT", "DSM"};
    for (const char* folder : card.layout == CardLayout::DriverMonitor ? kMonitor : kAssistance) {
        std::filesystem::create_directories(root / folder, ec);
        // AVERROR turns the positive system error value into a negative code, the same form of
        // failure that WriteRecording returns.
        if (ec) return AVERROR(ec.value());
    }
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < card.files.size(); ++i) {
        const CardFile& file = card.files[i];
        // A file's own folder may lie outside the layout's three, so every file's folder is
        // created here as well.
        const std::filesystem::path folder = root / (file.folder.empty() ? KindFolder(file.code) : file.folder);
        std::filesystem::create_directories(folder, ec);
        if (ec) return AVERROR(ec.value());
        // A positional default name spaces the files a minute apart: the file at index 2 gets
        // TimeStamp(120), which is 08:32:00. All paths are built before any thread starts, so the
        // workers only read them.
        paths.push_back(folder / (file.name.empty() ? RecordingFileName(TimeStamp(60 * static_cast<int>(i)), file.code)
                                                    : file.name));
    }
    // Each recording is written whole by one thread; the first failure stops the others
    // taking more.
    std::atomic<std::size_t> next{0};
    // Holds 0 until the first negative error; the compare-exchange from 0 keeps any later error
    // from replacing it.
    std::atomic<int> failure{0};
    const auto work = [&] {
        // next++ hands each index to exactly one thread. Once failure is set, no thread takes a
        // new file, but a file already being written is finished.
        for (std::size_t i; failure == 0 && (i = next++) < paths.size();) {
            const int err = WriteRecording(paths[i].string(), card.files[i].recording);
            if (err < 0) {
                int none = 0;
                failure.compare_exchange_strong(none, err);
            }
        }
    };
    // At least one thread and never more threads than files; with no files the vector is empty and
    // the function returns 0.
    std::vector<std::thread> threads(std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), paths.size()));
    for (std::thread& t : threads) t = std::thread(work);
    for (std::thread& t : threads) t.join();
    // 0 when every write succeeded, otherwise the first error recorded.
    return failure;
}

// Leaves every name and folder empty, so WriteCard places each file in its kind folder and names
// it by its position.
CardSpec DemoCard(CardModel model) {
    // Each recording starts from the model's spec. At 15 fps, a 15-frame GOP gives one keyframe a
    // second.
    const auto recording = [model](double seconds, std::vector<VideoSize> videos, bool audio, double start) {
        RecordingSpec spec = ModelRecording(model);
        spec.durationSeconds = seconds;
        spec.videos = std::move(videos);
        spec.audio = audio;
        spec.fps = 15;
        spec.gopFrames = 15;
        spec.script.startSeconds = start;
        return spec;
    };
    const VideoSize hd{1280, 720}, full{1920, 1080}, small{640, 360};
    CardSpec card;
    card.layout = LayoutOf(model);
    if (model == CardModel::Kotr4) {
        // Two consecutive NOR recordings, the second without sound; an EVT recording with two
        // cameras; and one recording per driver-state code, each starting its script at a
        // different second.
        card.files = {
            {FileCode::NOR, recording(4, {hd}, true, 0), {}, {}},
            {FileCode::NOR, recording(4, {hd}, false, 4), {}, {}},
            {FileCode::EVT, recording(3, {hd, small}, true, 8), {}, {}},
            {FileCode::DRO, recording(3, {small}, true, 1), {}, {}},
            {FileCode::DIS, recording(3, {small}, true, 5), {}, {}},
            {FileCode::PHO, recording(3, {small}, true, 12), {}, {}},
            {FileCode::SMO, recording(3, {small}, true, 15), {}, {}},
            {FileCode::YAW, recording(3, {small}, true, 8.5), {}, {}},
        };
    } else {
        // Three N, two E and one U recording, mixing one and two videos, three frame sizes, and
        // sound on or off.
        card.files = {
            {FileCode::N, recording(5, {hd, small}, true, 0), {}, {}},
            {FileCode::N, recording(5, {full}, true, 5), {}, {}},
            {FileCode::N, recording(5, {small}, false, 10), {}, {}},
            {FileCode::E, recording(4, {hd, small}, true, 5), {}, {}},
            {FileCode::E, recording(4, {small, small}, true, 16), {}, {}},
            {FileCode::U, recording(4, {hd}, true, 12), {}, {}},
        };
    }
    return card;
}

namespace {

// Central Seoul, driven round: from Gwanghwamun down Sejong-daero past City Hall to
// Sungnyemun and Seoul Station, east along Toegye-ro past Myeongdong to Chungmuro, north to
// Euljiro 3-ga and Jongno 3-ga, and west along Jongno back to Gwanghwamun.
const std::vector<RoutePoint> kDowntownLoop = {
    {37.5759200, 126.9768800}, {37.5703100, 126.9767900}, {37.5665400, 126.9779800}, {37.5599200, 126.9752500},
    {37.5558000, 126.9729000}, {37.5585000, 126.9782000}, {37.5609000, 126.9863000}, {37.5612000, 126.9942000},
    {37.5662400, 126.9914700}, {37.5704300, 126.9920000}, {37.5702000, 126.9827000}, {37.5703100, 126.9767900},
    {37.5759200, 126.9768800},
};

}  // namespace

// Every recording shares one TelemetryScript. Its startSeconds chooses which span of the same
// drive the file shows, so consecutive files continue one another.
CardSpec DriveCard(CardModel model) {
    const bool monitor = model == CardModel::Kotr4;
    TelemetryScript drive = ModelRecording(model).script;
    // The driver-monitoring camera's shorter drive starts at Hoehyeon, so that it turns too.
    drive.route.assign(kDowntownLoop.begin() + (monitor ? 5 : 0), kDowntownLoop.end());
    drive.cruiseKmh = 52;
    drive.swingKmh = 26;
    drive.speedPeriod = 75;
    drive.warningCycles = monitor ? 3 : 6;
    // The impact second is used twice: it sets the event recording's span, and a stop with its
    // flag set starts half a second after it.
    const double impact = monitor ? 150 : 455;
    drive.impacts = {impact};
    drive.stops = monitor ? std::vector<ScriptStop>{{100, 15, false}, {impact + 0.5, 12, true}}
                          : std::vector<ScriptStop>{{95, 30, false}, {250, 20, true}, {410, 25, false},
                                                    {impact + 0.5, 20, true}, {540, 15, false}};

    // Ten frames a second with a ten-frame GOP gives one keyframe a second.
    const auto recording = [&](double start, double seconds, std::vector<VideoSize> videos) {
        RecordingSpec spec = ModelRecording(model);
        spec.script = drive;
        spec.script.startSeconds = start;
        spec.durationSeconds = seconds;
        spec.videos = std::move(videos);
        spec.fps = 10;
        spec.gopFrames = 10;
        spec.textured = true;
        spec.preset = "ultrafast";
        spec.toneHz = 100;  // an engine's hum rather than a test tone
        return spec;
    };
    // Names come from the start second rather than the list position, so the monitoring EVT file
    // starting at 140 is named 08:32:20.
    const auto file = [&](FileCode code, double start, double seconds, std::vector<VideoSize> videos) {
        return CardFile{code, recording(start, seconds, std::move(videos)),
                        RecordingFileName(TimeStamp(static_cast<int>(start)), code), {}};
    };
    const VideoSize hd{1280, 720}, small{640, 360};
    CardSpec card;
    card.layout = LayoutOf(model);
    if (monitor) {
        // Three one-minute NOR files starting at 0, 60 and 120 seconds.
        for (int minute = 0; minute < 3; ++minute) card.files.push_back(file(FileCode::NOR, 60 * minute, 60, {hd}));
        card.files.push_back(file(FileCode::EVT, impact - 10, 20, {hd, small}));
        // The states of the minute's third cycle (60 s on), each recorded from a little before.
        const std::pair<FileCode, double> states[] = {
            {FileCode::DRO, 61}, {FileCode::DIS, 65}, {FileCode::YAW, 68.5}, {FileCode::PHO, 72}, {FileCode::SMO, 75}};
        // Each file begins 3 s before its state's second and lasts 10 s, so DRO at 61 runs from 58
        // and is named 08:30:58.
        for (const auto& [code, at] : states) card.files.push_back(file(code, at - 3, 10, {small}));
    } else {
        // Ten consecutive one-minute N files covering the first 600 seconds of the drive.
        for (int minute = 0; minute < 10; ++minute) card.files.push_back(file(FileCode::N, 60 * minute, 60, {hd, small}));
        // With the impact at 455, the E file runs from 445 to 465 and is named 08:37:25.
        card.files.push_back(file(FileCode::E, impact - 10, 20, {hd, small}));
        // The manual file covers 180 to 200 seconds and is named 08:33:00.
        card.files.push_back(file(FileCode::U, 180, 20, {hd, small}));
    }
    return card;
}

}  // namespace recgen

/*
 * Draws a test picture into a planar 4:2:0 AVFrame and reads the counter back from one.
 * DrawTestPicture lays down a background first (flat grey, or the road scene of DrawScene), then
 * paints the camera band, the 18 counter cells, the time digits and the moving block over it, all
 * through FillRect. The noise tile and the grain table are built on first use and kept for the
 * life of the process. ReadTestPicture samples the same band and cell centres that the drawing
 * fills. Its AVFrame overload first converts the frame to RGB24 with swscale.
 */
#include "TestPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace recgen {
namespace {

// Cell 0 and cell 17 are the markers, and the 16 cells between them carry the bits, so bit
// positions and the mirror test both depend on this count.
constexpr int kCells = 18;

struct Yuv {
    uint8_t y, u, v;
};

// Integer-rounded limited-range conversion, for example {0, 0, 0} gives y 16, u 128, v 128, and
// {235, 235, 235} gives y 218 with u and v at 128, because each chroma row of weights sums to
// zero.
Yuv ToYuv(Rgb c) {
    const auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {clamp(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255),
            clamp(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255),
            clamp(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255)};
}

const Yuv kWhite = ToYuv({235, 235, 235});
const Yuv kBlack = ToYuv({0, 0, 0});
const Yuv kGrey = ToYuv({50, 50, 50});

// Fills the half-open rectangle [x0, x1) x [y0, y1), clipped to the frame. Chroma rounds outwards
// to every 2x2 block the rectangle touches: x0 3, x1 6 gives chroma columns 1 and 2, which cover
// luma 2..5.
void FillRect(AVFrame* f, int x0, int y0, int x1, int y1, Yuv c) {
    x0 = std::clamp(x0, 0, f->width);
    x1 = std::clamp(x1, 0, f->width);
    y0 = std::clamp(y0, 0, f->height);
    y1 = std::clamp(y1, 0, f->height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) std::memset(f->data[0] + y * f->linesize[0] + x0, c.y, x1 - x0);
    const int cx0 = x0 / 2, cx1 = (x1 + 1) / 2;
    for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
        std::memset(f->data[1] + y * f->linesize[1] + cx0, c.u, cx1 - cx0);
        std::memset(f->data[2] + y * f->linesize[2] + cx0, c.v, cx1 - cx0);
    }
}

// Seven-segment digits; bit i lights segment "abcdefg"[i].
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// `digit` must be 0..9. The segments are bars `t` thick inside a w x h box, and g is centred on
// `mid`: with t 3 it spans mid-1 to mid+2.
void DrawDigit(AVFrame* f, int x, int y, int w, int h, int t, int digit) {
    const uint8_t on = kSegments[digit];
    const int mid = y + h / 2;
    if (on & 0x01) FillRect(f, x, y, x + w, y + t, kWhite);                    // a
    if (on & 0x02) FillRect(f, x + w - t, y, x + w, mid, kWhite);              // b
    if (on & 0x04) FillRect(f, x + w - t, mid, x + w, y + h, kWhite);          // c
    if (on & 0x08) FillRect(f, x, y + h - t, x + w, y + h, kWhite);            // d
    if (on & 0x10) FillRect(f, x, mid, x + t, y + h, kWhite);                  // e
    if (on & 0x20) FillRect(f, x, y, x + t, mid, kWhite);                      // f
    if (on & 0x40) FillRect(f, x, mid - t / 2, x + w, mid + t - t / 2, kWhite);  // g
}

// Example: frame 73 at 30 fps gives tenths 24 and the text "2.4". A zero fps is treated as 1.
void DrawTime(AVFrame* f, int64_t frame, int fps) {
    char text[32];
    const int64_t tenths = frame * 10 / std::max(fps, 1);  // cut, not rounded: the time the frame begins
    std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
    const int h = f->height / 5;
    const int w = h / 2;
    const int t = std::max(h / 10, 2);
    const int gap = w / 3;
    const int len = static_cast<int>(std::strlen(text));
    // The string is centred with the point counted as t plus a gap rather than a digit's w plus a
    // gap.
    const int total = (len - 1) * (w + gap) + t + gap;  // the point is narrow
    int x = (f->width - total) / 2;
    // Starts below the counter band, which ends at H/2.
    const int y = f->height / 2 + f->height / 12;
    for (const char* p = text; *p; ++p) {
        if (*p == '.') {
            FillRect(f, x, y + h - t, x + t, y + h, kWhite);
            x += t + gap;
        } else {
            DrawDigit(f, x, y, w, h, t, *p - '0');
            x += w + gap;
        }
    }
}

// A 1024 x 1024 luma tile of value noise in three octaves (coarse shapes, edges, fine detail),
// the same on every run.
constexpr int kTile = 1024;

// Integer mixing function, with no state, so the same input gives the same value on every run.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Built once, the first time it is called (C++ makes this initialisation thread-safe), and
// returned by reference afterwards.
const std::vector<uint8_t>& Texture() {
    static const std::vector<uint8_t> tile = [] {
        std::vector<uint8_t> t(kTile * kTile);
        const auto lattice = [](int x, int y, int cell, uint32_t seed) {
            const int n = kTile / cell;
            // Lattice coordinates wrap every kTile/cell points, so the tile joins up with itself.
            // With cell 64, n is 16, and column 16 reads column 0's value. The seed keeps the
            // three octaves apart.
            return static_cast<int>(Hash(seed ^ Hash(((x % n) << 16) | (y % n))) & 255);
        };
        const auto octave = [&](int x, int y, int cell, uint32_t seed) {
            const int gx = x / cell, gy = y / cell;
            const int fx = x % cell, fy = y % cell;
            const int a = lattice(gx, gy, cell, seed), b = lattice(gx + 1, gy, cell, seed);
            const int c = lattice(gx, gy + 1, cell, seed), d = lattice(gx + 1, gy + 1, cell, seed);
            const int top = a * (cell - fx) + b * fx, bottom = c * (cell - fx) + d * fx;
            // Bilinear interpolation in integers gives a result of 0..255. The largest
            // intermediate, 255 x 64 x 64, fits in an int.
            return (top * (cell - fy) + bottom * fy) / (cell * cell);
        };
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                // The octaves add at most 85, 63 and 31, so v stays within 40..219 and the clamp
                // does not bind.
                const int v = 40 + octave(x, y, 64, 1) / 3 + octave(x, y, 8, 2) / 4 + octave(x, y, 2, 3) / 8;
                t[y * kTile + x] = static_cast<uint8_t>(std::clamp(v, 16, 235));
            }
        return t;
    }();
    return tile;
}

// Grain of +-2 levels: Hash(k) % 5 - 2 for k below 2^22, read from a table; its first kTile
// entries are repeated at the end, so that a run of up to kTile pixels reads it without wrapping.
constexpr uint32_t kGrainMask = (1u << 22) - 1;

const std::vector<uint8_t>& Grain() {
    static const std::vector<uint8_t> grain = [] {
        std::vector<uint8_t> g(kGrainMask + 1 + kTile);
        // Entries from 2^22 onwards reuse k & kGrainMask, which makes them a copy of the first
        // kTile entries.
        for (uint32_t k = 0; k < g.size(); ++k) g[k] = static_cast<uint8_t>(Hash(k & kGrainMask) % 5);
        return g;
    }();
    return grain;
}

// The grey background as a road scene at frame n: rows above the middle pan by 3 pixels a frame,
// rows below run down by 5; chroma drifts slowly; grain that changes every frame.
void DrawScene(AVFrame* f, int64_t n) {
    const std::vector<uint8_t>& tile = Texture();
    const std::vector<uint8_t>& grain = Grain();
    const int W = f->width, H = f->height;
    for (int y = 0; y < H; ++y) {
        uint8_t* row = f->data[0] + y * f->linesize[0];
        const bool sky = y < H / 2;
        // Modulo 1024 of y - 5n, because 1024 x 1024 is a multiple of kTile. For example, n 2 and
        // y 400 give ty 390, so the ground moves down 5 rows each frame.
        const int ty = static_cast<int>((sky ? y : y + 1024 * 1024 - 5 * n) & (kTile - 1));
        // Sky rows read tile column x + 3n, so their content moves left 3 pixels each frame.
        const int dx = sky ? static_cast<int>((3 * n) & (kTile - 1)) : 0;
        const uint8_t* src = tile.data() + ty * kTile;
        // The starting offset changes with both frame and row, so the grain differs between rows
        // and between frames. It wraps in 32 bits.
        const uint32_t start = static_cast<uint32_t>(n * 7919 + y * 4099);
        // In runs along which neither the texture nor the grain wraps.
        for (int x = 0; x < W;) {
            const int t = (x + dx) & (kTile - 1);
            // The run ends at the tile's right edge, so s[i] stays inside the row. Because a run
            // is at most kTile long, the repeated tail keeps g[i] inside the grain table. For
            // example, W 1280 with dx 0 gives runs of 1024 and 256.
            const int run = std::min(W - x, kTile - t);
            const uint8_t* s = src + t;
            const uint8_t* g = grain.data() + ((start + x) & kGrainMask);
            // Tile values 40..219 plus grain of -2..+2 stay within 38..221, with no uint8 wrap.
            for (int i = 0; i < run; ++i) row[x + i] = static_cast<uint8_t>(s[i] + g[i] - 2);
            x += run;
        }
    }
    // Chroma reads luma tile row 2y and shifts one chroma column a frame. u stays within 120..131
    // and v within 125..130, a faint tint near neutral.
    for (int y = 0; y < (H + 1) / 2; ++y) {
        uint8_t* u = f->data[1] + y * f->linesize[1];
        uint8_t* v = f->data[2] + y * f->linesize[2];
        const uint8_t* src = tile.data() + ((2 * y) & (kTile - 1)) * kTile;
        const int w = (W + 1) / 2;
        for (int x = 0; x < w;) {
            const int t = static_cast<int>((x + n) & (kTile - 1));
            const int run = std::min(w - x, kTile - t);
            for (int i = 0; i < run; ++i) {
                u[x + i] = static_cast<uint8_t>(118 + src[t + i] / 16);
                v[x + i] = static_cast<uint8_t>(124 + (255 - src[t + i]) / 32);
            }
            x += run;
        }
    }
}

// Integer Rec. 601 luma weights, giving a result of 0..255.
int Luma(Rgb c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

// Squared RGB distance, with no square root.
int Distance(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

}  // namespace

// Any camera number other than 0 gets the blue colour.
Rgb CameraColour(int camera) { return camera == 0 ? Rgb{220, 40, 40} : Rgb{40, 90, 220}; }

void DrawTestPicture(AVFrame* f, int camera, int64_t frame, int fps, bool textured) {
    const int W = f->width, H = f->height;
    // The background must come first, because everything drawn after it paints over it.
    if (textured)
        DrawScene(f, frame);
    else
        FillRect(f, 0, 0, W, H, kGrey);
    FillRect(f, 0, 0, W, H / 6, ToYuv(CameraColour(camera)));

    // Integer cell edges, for example W 160 gives cell 1 the columns 8..16. The last cell always
    // ends exactly at W.
    const auto cellX = [W](int i) { return i * W / kCells; };
    for (int i = 0; i < kCells; ++i) {
        bool light = i == 0;
        // Cell i holds bit 16-i, so cell 1 is the top bit and cell 16 is bit 0. Only the low 16
        // bits show, so the counter repeats every 65536 frames. Cell 17 stays black.
        if (i >= 1 && i <= 16) light = (frame >> (16 - i)) & 1;
        FillRect(f, cellX(i), H / 3, cellX(i + 1), H / 2, light ? kWhite : kBlack);
    }

    DrawTime(f, frame, fps);

    const int step = static_cast<int>(frame % kCells);
    // Camera 1 walks from the right, for example frame 20 puts the block in cell 2 for camera 0
    // and cell 15 for camera 1.
    const int cell = camera == 0 ? step : kCells - 1 - step;
    FillRect(f, cellX(cell), H - H / 6, cellX(cell + 1), H, kWhite);
}

TestPictureReading ReadTestPicture(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
    TestPictureReading reading;
    // Pictures this small return the default reading: not valid, camera -1, frame -1.
    if (width < kCells || height < 6) return reading;

    // This point is the centre of the band [0, H/6).
    const Rgb band = pixel(width / 2, height / 12);
    const int d0 = Distance(band, CameraColour(0));
    const int d1 = Distance(band, CameraColour(1));
    // A tie goes to camera 0.
    reading.camera = d0 <= d1 ? 0 : 1;

    bool light[kCells];
    // These points are the centres of the cells, inside the middle of rows [H/3, H/2). For
    // example, with W 160, cell 0 is sampled at x 4.
    for (int i = 0; i < kCells; ++i) light[i] = Luma(pixel((2 * i + 1) * width / (2 * kCells), 5 * height / 12)) > 128;
    // Equal markers mean no counter can be read. The camera guess stays set, but valid stays
    // false.
    if (light[0] == light[kCells - 1]) return reading;
    reading.mirrored = !light[0];
    int64_t n = 0;
    // In a mirrored picture, bit b is read from cell 17-b.
    for (int bit = 1; bit <= 16; ++bit) n = (n << 1) | (light[reading.mirrored ? kCells - 1 - bit : bit] ? 1 : 0);
    reading.frame = n;
    // A band far from both camera colours means this is not a test picture.
    reading.valid = std::min(d0, d1) < 90 * 90;
    return reading;
}

TestPictureReading ReadTestPicture(const AVFrame* picture)
{
    // RGB24 at the same size with a pitch of exactly width x 3, matching the lambda's indexing.
    // Point sampling keeps the cell colours unmixed.
    std::vector<uint8_t> rgb(size_t(picture->width) * picture->height * 3);
    SwsContext* sws = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), picture->width,
                                     picture->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* dst[] = {rgb.data()};
    int pitch[] = {picture->width * 3};
    sws_scale(sws, picture->data, picture->linesize, 0, picture->height, dst, pitch);
    sws_freeContext(sws);
    return ReadTestPicture(picture->width, picture->height, [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * picture->width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    });
}

}  // namespace recgen

/*
 * Open picks fontconfig's sorted fonts for a bold Liberation Sans pattern, sizes the letters from
 * the band height and the widest caption, and finds the baseline. Draw then blanks the band and
 * lays glyphs along a 26.6 pen, taking each from GlyphOf's cache, which renders a character once
 * through the first font that covers it. Open must succeed before Draw shows any text. Any size
 * change empties the glyph cache, because cached bitmaps are only valid at the size they were
 * rendered at.
 */
#include "CaptionBand.h"

#include "Utf8Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace {

// In limited-range YUV, luma 16 is black and 235 is white; chroma 128 is neutral, so the band has
// no tint.
constexpr std::uint8_t kBlack = 16, kWhite = 235, kNoColour = 128;  // limited-range YUV

std::u32string Decode(const std::string& text)
{
  const std::string valid = Utf8Text(text);
  std::u32string out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto b = static_cast<unsigned char>(valid[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The lead byte gives the length, and 0x7F >> length keeps its payload bits. For "é" (C3 A9)
    // the length is 2 and the mask 0x1F gives 0x03; then 0x03 << 6 | 0x29 gives 0xE9.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    // The bound stops a sequence cut short at the end of the string from reading past it.
    for (int k = 1; k < length && i + k < valid.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    // The band holds a single line, so tabs and line breaks are drawn as spaces.
    out += c == '\t' || c == '\n' || c == '\r' ? U' ' : c;
    i += length;
  }
  return out;
}

}  // namespace

// The fonts in fontconfig's order of preference for the caption; each loaded when a character
// first needs it.
struct CaptionBand::Fonts {
  FT_Library library = nullptr;
  FcFontSet* set = nullptr;
  std::vector<FT_Face> faces;  // null until loaded
  int pixels = 0;

  ~Fonts()
  {
    for (FT_Face f : faces)
      if (f)
        FT_Done_Face(f);
    if (set)
      FcFontSetDestroy(set);
    if (library)
      FT_Done_FreeType(library);
  }

  // Loads font i on first use at the current pixel size. A failure returns null and leaves the
  // slot empty, so a later call tries that font again.
  FT_Face Face(std::size_t i)
  {
    if (!faces[i]) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
      // FC_INDEX selects a face inside a font collection; when it is absent the index stays 0.
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      FT_Face face = nullptr;
      if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0)
        return nullptr;
      if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) {
        FT_Done_Face(face);
        return nullptr;
      }
      faces[i] = face;
    }
    return faces[i];
  }

  // The first font that has `c`, else the first one (which draws its "missing" glyph).
  FT_Face FaceFor(char32_t c)
  {
    // A font that covers `c` but fails to load is skipped in favour of the next one.
    for (int i = 0; i < set->nfont; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, c))
        if (FT_Face f = Face(i))
          return f;
    }
    return Face(0);
  }

  // Faces already loaded are resized here; faces loaded later take the new size in Face.
  void Resize(int size)
  {
    pixels = size;
    for (FT_Face f : faces)
      if (f)
        FT_Set_Pixel_Sizes(f, 0, pixels);
  }
};

CaptionBand::CaptionBand() = default;
CaptionBand::~CaptionBand() = default;

bool CaptionBand::Open(int width, int height, const std::string& widest, std::string* error)
{
  // The fonts are built in a local and only moved into m_fonts on success, so a failed Open leaves
  // the earlier state untouched.
  auto fonts = std::make_unique<Fonts>();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:weight=bold"));
  if (pattern && FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result;
    fonts->set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  }
  if (pattern)
    FcPatternDestroy(pattern);
  if (!fonts->set || fonts->set->nfont == 0 || FT_Init_FreeType(&fonts->library) != 0) {
    *error = "no font for the caption was found (fontconfig)";
    return false;
  }
  fonts->faces.assign(fonts->set->nfont, nullptr);
  // Letters take 62% of the band height, at least 6: a 40-pixel band gives 24 pixels and a
  // 10-pixel margin.
  fonts->pixels = std::max(6, height * 62 / 100);
  if (!fonts->Face(0)) {
    *error = "the caption's font cannot be loaded";
    return false;
  }
  m_fonts = std::move(fonts);
  m_glyphs.clear();
  m_width = width;
  m_height = height;
  m_margin = std::max(2, height / 4);
  // Smaller letters when the widest caption would not fit the band.
  const int measured = TextWidth(Decode(widest));
  const int room = width - 2 * m_margin;
  // For example, width 640 leaves 620 of room; if the widest caption measures 800 at 24 pixels,
  // the size becomes 24*620/800 = 18. The glyphs cached while measuring were rendered at the old
  // size, so they are dropped.
  if (measured > room && measured > 0) {
    m_fonts->Resize(std::max(6, m_fonts->pixels * room / measured));
    m_glyphs.clear();
  }
  const FT_Size_Metrics& metrics = m_fonts->Face(0)->size->metrics;
  const int ascender = static_cast<int>(metrics.ascender >> 6);
  const int descender = static_cast<int>(metrics.descender >> 6);  // negative
  // This centres the font's full height in the band: height 40, ascender 17 and descender -5 give
  // (40-22)/2+17 = 26.
  m_baseline = (height - (ascender - descender)) / 2 + ascender;
  return true;
}

const CaptionBand::Glyph& CaptionBand::GlyphOf(char32_t c)
{
  auto it = m_glyphs.find(c);
  if (it != m_glyphs.end())
    return it->second;
  // A character no font can render is cached too, with zero size and advance, so it is only tried
  // once.
  Glyph g;
  FT_Face face = m_fonts->FaceFor(c);
  if (face && FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int>(slot->advance.x);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      g.width = static_cast<int>(bitmap.width);
      g.rows = static_cast<int>(bitmap.rows);
      g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
      for (int y = 0; y < g.rows; ++y)
        std::memcpy(&g.coverage[static_cast<std::size_t>(y) * g.width], bitmap.buffer + y * bitmap.pitch, g.width);
    }
  }
  return m_glyphs.emplace(c, std::move(g)).first->second;
}

int CaptionBand::TextWidth(const std::u32string& text)
{
  long pen = 0;
  for (char32_t c : text)
    pen += GlyphOf(c).advance;
  return static_cast<int>(pen >> 6);
}

void CaptionBand::Draw(AVFrame* picture, int top, const std::string& text)
{
  for (int y = top; y < top + m_height; ++y)
    std::memset(picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0], kBlack, m_width);
  // The chroma planes are half height and half width, with the width rounded up; the header
  // requires `top` to be even.
  for (int plane = 1; plane <= 2; ++plane)
    for (int y = top / 2; y < (top + m_height) / 2; ++y)
      std::memset(picture->data[plane] + static_cast<std::ptrdiff_t>(y) * picture->linesize[plane], kNoColour,
                  (m_width + 1) / 2);
  if (!m_fonts)
    return;
  long pen = static_cast<long>(m_margin) << 6;
  for (char32_t c : Decode(text)) {
    const Glyph& g = GlyphOf(c);
    const int x0 = static_cast<int>(pen >> 6) + g.left;
    const int y0 = top + m_baseline - g.top;
    pen += g.advance;
    // A glyph that starts past the right margin ends the caption; one that straddles the margin is
    // clipped by the x bound below.
    if (x0 >= m_width - m_margin)
      break;
    for (int y = std::max(0, top - y0); y < g.rows && y0 + y < top + m_height; ++y) {
      std::uint8_t* row = picture->data[0] + static_cast<std::ptrdiff_t>(y0 + y) * picture->linesize[0];
      for (int x = std::max(0, -x0); x < g.width && x0 + x < m_width - m_margin; ++x) {
        const int cover = g.coverage[static_cast<std::size_t>(y) * g.width + x];
        // Coverage 0-255 maps onto luma 16-235: full coverage gives 235, and 128 gives 125.
        const auto value = static_cast<std::uint8_t>(kBlack + cover * (kWhite - kBlack) / 255);
        // Taking the brighter value keeps overlapping glyphs from darkening each other.
        row[x0 + x] = std::max(row[x0 + x], value);
      }
    }
  }
}

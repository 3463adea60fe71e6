// A band of one line of text burned into a YUV 4:2:0 picture, white on black, drawn with
// FreeType from fonts found through fontconfig: Liberation Sans first, and for a character it
// lacks (Hangul, say) the nearest installed font that has it. Glyphs are rendered once and
// kept, so that redrawing the band every tenth of a second costs little.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct AVFrame;
}

class CaptionBand {
public:
  CaptionBand();
  ~CaptionBand();
  CaptionBand(const CaptionBand&) = delete;
  CaptionBand& operator=(const CaptionBand&) = delete;

  // Sizes the text for a band `width` x `height` pixels so that `widest` (a caption as long
  // as any to come) fits; false with the reason in *error when no font can be loaded.
  bool Open(int width, int height, const std::string& widest, std::string* error);
  // Fills rows [top, top + height) of `picture` (8-bit YUV 4:2:0, limited range, top even) with
  // the band and `text` (UTF-8; what does not fit is cut off at the right).
  void Draw(AVFrame* picture, int top, const std::string& text);

private:
  struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;  // pixels; advance in 26.6
    std::vector<std::uint8_t> coverage;
  };
  struct Fonts;

  const Glyph& GlyphOf(char32_t c);
  int TextWidth(const std::u32string& text);

  std::unique_ptr<Fonts> m_fonts;
  std::map<char32_t, Glyph> m_glyphs;
  int m_width = 0, m_height = 0;
  int m_baseline = 0, m_margin = 0;
};

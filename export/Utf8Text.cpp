/*
 * Cleans bytes into text a UTF-8 document can hold. Utf8Text walks the input one sequence at a
 * time, copying each valid sequence and replacing each invalid byte or disallowed control byte
 * with U+FFFD. XmlText escapes the cleaned text for XML.
 */
#include "Utf8Text.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `s` (RFC 3629: no overlongs, surrogates or values
// past U+10FFFF), 0 when there is none.
std::size_t SequenceLength(std::string_view s)
{
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  if (c < 0x80)
    return 1;
  std::size_t length = 0;
  // The narrowed second-byte bounds reject overlongs, surrogates and values past U+10FFFF. For
  // example, E0 80 80 fails because low is A0.
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0)
      low = 0xA0;
    if (c == 0xED)
      high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0)
      low = 0x90;
    if (c == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input gives 0.
  if (s.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  return length;
}

}  // namespace

std::string Utf8Text(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = SequenceLength(text);
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // Only one byte is dropped per failure and the rest is tried again, so C3 followed by "("
    // gives U+FFFD and then "(".
    if (n == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      out += kReplacement;
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

std::string XmlText(std::string_view raw)
{
  std::string out;
  // Escaping after cleaning is byte-wise without harm, because the four escaped characters are
  // ASCII and never occur inside a multi-byte sequence.
  for (const char c : Utf8Text(raw)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

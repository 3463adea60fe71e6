// Text from a card (file names, the devices' own strings) made fit for a UTF-8 document: bytes
// that do not form UTF-8 become U+FFFD, and so do the control characters XML cannot hold.
#pragma once

#include <string>
#include <string_view>

// `text` as valid UTF-8 without control characters other than tab, line feed and carriage
// return; each byte that is not part of a valid sequence becomes U+FFFD.
std::string Utf8Text(std::string_view text);

// Utf8Text(raw) with &, <, > and " written as XML's entities, for text and attribute values.
std::string XmlText(std::string_view raw);

#pragma once
#include <string>

// Base64 of RFC 4648, standard alphabet, "=" fill, no line breaks.
std::string encodeBase64(const unsigned char *data, size_t length);
// Decodes up to the first "=" or foreign character (line break, blank, ...);
// never fails: text that is not base64 gives the bytes of its valid start.
std::string decodeBase64(const std::string &text);

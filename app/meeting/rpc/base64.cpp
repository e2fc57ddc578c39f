/*
 * Converts between bytes and base64 text by passing each group through one integer: three bytes
 * make 24 bits, which are four digits of six bits. The encoder fills a short last group with "=";
 * the decoder needs no fill, as the number of leftover digits tells how many bytes remain.
 */
#include "base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string encodeBase64(const unsigned char *data, size_t length)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = length - i;
    if (rest == 1) {
        // The lone byte sits at the top of the 24 bits, so the shifts stay the same: "M" (0x4D)
        // gives digits 19 and 16, hence "TQ==".
        const unsigned v = unsigned(data[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string decodeBase64(const std::string &text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned acc = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int v = sextet(c);
        if (v < 0)
            break; // "=" and every foreign character end the text
        acc = (acc << 6) | unsigned(v);
        if (++count == 4) {
            out += char((acc >> 16) & 0xff);
            out += char((acc >> 8) & 0xff);
            out += char(acc & 0xff);
            acc = 0;
            count = 0;
        }
    }
    // Three digits hold 18 bits, enough for two bytes; two hold 12, enough for one. The shift
    // moves them to their place in a full group. A single leftover digit has only six bits and is
    // dropped.
    if (count == 3) {
        acc <<= 6;
        out += char((acc >> 16) & 0xff);
        out += char((acc >> 8) & 0xff);
    } else if (count == 2) {
        acc <<= 12;
        out += char((acc >> 16) & 0xff);
    }
    return out;
}

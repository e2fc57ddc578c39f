// Damaged documents: real documents (one written by the writer, hand-built
// older versions) mutated with a fixed seed and fed to the native reader and
// the RTF reader. Every read must end, without a sanitizer report.
#include "bytebuilder.h"
#include "nativedocumentstart.h"
#include "nativefuzz.h"
#include "storage/cnativeformat.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <random>
#include <sstream>
#include <vector>

namespace {

// A document of version 785 with one record of every class, written by the
// record writer.
std::string writtenDocument()
{
    CNativeFormat nf(785);
    std::ostringstream out;
    writeOnePageStart(nf, out, 785, 5);
    // Five object records follow, each a header naming its class and then the record itself, in
    // the order the reader meets them.
    nf.m_header.setClassName("CWBMouseStroke");
    nf.m_header.Write(out);
    nf.m_stroke->points = {{1, 2}, {3, 4}};
    nf.m_stroke->Write(out);
    nf.m_header.setClassName("CWBShape");
    nf.m_header.Write(out);
    nf.m_shape->Write(out);
    nf.m_header.setClassName("CWBText");
    nf.m_header.Write(out);
    nf.m_text->strCharacters = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b bold\\'e9\\u8364?}";
    nf.m_text->Write(out);
    nf.m_header.setClassName("CWBImageObject");
    nf.m_header.Write(out);
    // The explicit length 4 keeps the NUL bytes of the prefix, which is 16 with the low byte
    // first. What follows is no zlib stream, so this seed takes the failing path of the inflation.
    nf.m_image->bufMetafile = std::string("\x10\0\0\0", 4) + "not zlib";
    nf.m_image->sMetafileCompressionType = 2202;
    nf.m_image->Write(out);
    nf.m_header.setClassName("CWBFlashObject");
    nf.m_header.Write(out);
    nf.m_flash->fileNameStr = "a.swf";
    nf.m_flash->Write(out);
    nf.m_page->groups.push_back({3, 0, 0, "g"});
    nf.m_page->writePageTail(out);
    return out.str();
}

// Hand-built documents at older versions.
std::string olderDocument(int version)
{
    Bytes b;
    b.fileHeader(version, "Original Creator: old\r\n", "Last Modified By: Mac OSX\r\n");
    b.board(800, 600, 1, 0, version);
    b.header("CPage").u16(2);
    b.header("CWBBoardStroke");
    b.header("CWBMouseStroke").i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    // Later versions carry more fields: 514 and 515 get none of these, 770 gets three, and 772 and
    // above get all four.
    if (version >= 770)
        b.i32(0).i32(0).i32(0);
    if (version >= 771)
        b.i32(0);
    b.i32(3).argb(1, 2, 3, 0).i32(0).i32(0).i16(0).i16(0).i32(0).u16(2);
    // Coordinates 0 to 3 make the points (0,1) and (2,3). From version 515 they are written with
    // 16 bits instead of 32.
    for (int i = 0; i < 4; ++i)
        version >= 515 ? b.i16(i) : b.i32(i);
    b.tail(1, 800, 600, version);
    return b.s;
}

std::string mutate(std::string s, std::mt19937 &rng)
{
    // An empty range gives 0, which avoids a modulo by zero.
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
    // One to four steps, each working on the result of the one before. An earlier cut may leave
    // the string empty or very short, hence the size checks below.
    const int steps = 1 + int(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        switch (rng() % 6) {
        case 0: // bit flip
            if (!s.empty())
                s[pick(s.size())] ^= char(1 << (rng() % 8));
            break;
        case 1: // inserted bytes
            s.insert(pick(s.size() + 1), std::string(1 + rng() % 8, char(rng())));
            break;
        case 2: // cut bytes
            if (!s.empty()) {
                const size_t at = pick(s.size());
                // erase stops at the end of the string, so a cut of 8 starting two bytes before
                // the end removes two.
                s.erase(at, 1 + rng() % 8);
            }
            break;
        case 3: // truncation
            s.resize(pick(s.size() + 1));
            break;
        case 4: { // a huge or negative 32-bit count
            if (s.size() >= 4) {
                static const uint32_t values[] = {0x7fffffffu, 0xffffffffu, 0x80000000u, 0x00ffffffu};
                const uint32_t v = values[rng() % 4];
                // The last start that leaves room for four bytes is size - 4: six bytes allow
                // starts 0 to 2.
                const size_t at = pick(s.size() - 3);
                // Low byte first, so 0x00ffffff is stored as ff ff ff 00.
                for (int k = 0; k < 4; ++k)
                    s[at + k] = char(v >> (8 * k));
            }
            break;
        }
        default: // a huge or negative 16-bit count
            if (s.size() >= 2) {
                const size_t at = pick(s.size() - 1);
                s[at] = char(0xff);
                // Read low byte first, the pair is 0xffff (-1 if signed) or 0x7fff (32767).
                s[at + 1] = char(rng() % 2 ? 0xff : 0x7f);
            }
            break;
        }
    }
    return s;
}

} // namespace

TEST(NativeFuzz, MutatedDocumentsAlwaysEndWithAResult)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    std::vector<std::string> seeds = {writtenDocument()};
    for (int version : {514, 515, 770, 772, 780, 785})
        seeds.push_back(olderDocument(version));
    // The undamaged seeds run first, so a failure here is not due to a mutation.
    for (const std::string &seed : seeds)
        nativeFuzzOne(reinterpret_cast<const uint8_t *>(seed.data()), seed.size());

    std::mt19937 rng(20261217);
    const int rounds = 4000;
    for (int i = 0; i < rounds; ++i) {
        // The seven seeds take turns, and each mutation starts from a fresh copy, so damage does
        // not build up over the rounds.
        const std::string input = mutate(seeds[size_t(i) % seeds.size()], rng);
        nativeFuzzOne(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    }
    qInstallMessageHandler(nullptr);
    // No result is compared: the test passes when every call has returned.
    SUCCEED();
}

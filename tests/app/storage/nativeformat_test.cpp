// The record layer against bytes assembled from the format's field tables.
#include "bytebuilder.h"
#include "storage/cnativeformat.h"
#include "storage/recordfilebuffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// Takes the base class, so one helper serves the five record classes through their own Write. The
// check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value;
// after a failed write the caller still gets whatever reached the stream.
std::string written(CNativeFormat::DrawObject &record)
{
    std::ostringstream out;
    EXPECT_TRUE(record.Write(out));
    return out.str();
}

// Callers keep the result in a named variable, since Read takes a stream it can move forward and a
// test often asks for tellg afterwards.
std::istringstream in(const std::string &bytes)
{
    return std::istringstream(bytes, std::ios::binary);
}

} // namespace

TEST(NativeFormat, EveryRecordClassWritesItsFieldTableAt785)
{
    CNativeFormat nf(785);

    CNativeFormat::Stroke &stroke = *nf.m_stroke;
    stroke.iObjectID = 7;
    stroke.iXPos = 1;
    stroke.iYPos = 2;
    stroke.iRight = 30;
    stroke.iBottom = 40;
    stroke.iAngle = 4500;
    stroke.croppingRect[2] = stroke.croppingRect[3] = 10000;
    stroke.iPenWidth = 6;
    stroke.iPenColor = ARGB{10, 20, 30, 0};
    stroke.iXPos2 = 1;
    stroke.iYPos2 = 2;
    stroke.iPenNumber = 7680;
    // The last point holds the two ends of the 16-bit range, which is what a coordinate takes at
    // 785.
    stroke.points = {{1, 2}, {-3, 4}, {32767, -32768}};
    Bytes s;
    s.common785(7, 1, 2, 0, 0, 30, 40, 4500, 0, 0, 0, 0, 0, 0, 0, 0, 10000, 10000)
        .stroke785(6, {10, 20, 30, 0}, 7680, {1, 2, -3, 4, 32767, -32768}, 1, 2);
    EXPECT_EQ(written(stroke), s.s);

    CNativeFormat::Shape &shape = *nf.m_shape;
    shape.iObjectID = 3;
    // Different values in neighbouring fields make a swapped pair show up in the byte comparison.
    shape.bShapeType = 1;
    shape.bShapeSubType = 5;
    shape.isSemiTransparent = 1;
    shape.isSmooth = 1;
    shape.iObjColor = ARGB{255, 0, 0, 255};
    shape.sLineWidth = 4;
    shape.iStartX = 10;
    shape.iStartY = 20;
    shape.iEndX = 110;
    shape.iEndY = 70;
    shape.hyperlinkStr = "http://x";
    Bytes sh;
    sh.common785(3, 0, 0, 0, 0, 0, 0)
        .shape(1, 5, 1, 1, {255, 0, 0, 255}, 4, 10, 20, 110, 70)
        .shortStr("http://x");
    EXPECT_EQ(written(shape), sh.s);

    CNativeFormat::Text &text = *nf.m_text;
    text.color = ARGB{1, 2, 3, 255};
    text.strCharacters = "Hello";
    text.iFontHeight = 18;
    text.iFontWeight = 500;
    text.cFontItalic = 1;
    text.strFontFaceName = "Arial";
    text.iTimeStamp = 40436;
    text.iFillColor = ARGB{255, 255, 255, 0};
    text.iBorderColor = ARGB{0, 0, 0, 255};
    text.iTextBoxSize = 32;
    text.m_scale = 1500;
    // Spelled out field by field, because the order is what is being checked. The text uses the
    // short string form with its length in front, and the face name is likewise a length byte, 5,
    // followed by the letters with no terminator.
    Bytes t;
    t.common785(0, 0, 0, 0, 0, 0, 0)
        .argb(1, 2, 3, 255)
        .shortStr("Hello")
        .i32(18)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(500)
        .u8(1)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(5)
        .raw("Arial")
        .i32(40436)
        .argb(255, 255, 255, 0)
        .argb(0, 0, 0, 255)
        .i32(32)
        .u8(0)
        .u16(1500);
    EXPECT_EQ(written(text), t.s);

    CNativeFormat::Image &image = *nf.m_image;
    image.iImageWidth = 2;
    image.iImageHeight = 1;
    // plainImage785 takes just the size and the picture data, so the remaining display values set
    // here have to agree with what that helper writes.
    image.iKeepAspectRatio = 1;
    image.bufBitmapImage = "PNGDATA";
    image.m_solidColor = ARGB{255, 255, 255, 0};
    image.m_gridLinesWidth = 10;
    image.m_gridTransparency = 100;
    Bytes im;
    im.common785(0, 0, 0, 0, 0, 0, 0).plainImage785(2, 1, "PNGDATA");
    EXPECT_EQ(written(image), im.s);

    CNativeFormat::Flash &flash = *nf.m_flash;
    flash.isEmbedded = 1;
    flash.fileNameStr = "clip.swf";
    flash.type = 1;
    flash.movieData = "FWS";
    // The four single bytes before the file name include the embedded flag, second, and the image
    // flag, fourth. The record closes with a length byte of 6 and the signature text.
    Bytes f;
    f.common785(0, 0, 0, 0, 0, 0, 0)
        .i32(0)
        .u8(0)
        .u8(1)
        .u8(0)
        .u8(0)
        .shortStr("clip.swf")
        .u8(1)
        .i32(3)
        .raw("FWS")
        .u8(6)
        .raw("FlashE");
    EXPECT_EQ(written(flash), f.s);
}

TEST(NativeFormat, WorkedByteCountsHold)
{
    CNativeFormat nf(785);
    std::ostringstream board;
    ASSERT_TRUE(nf.writeBoardInfo(board));
    EXPECT_EQ(board.str().size(), 28u);

    std::ostringstream page;
    ASSERT_TRUE(nf.m_page->writePageHeader(page));
    // Three u16 fields, the last being the length of the class name, then the 5 letters of CPage
    // and the u16 object count.
    EXPECT_EQ(page.str().size(), 6u + 5u + 2u);
    std::ostringstream tail;
    ASSERT_TRUE(nf.m_page->writePageTail(tail));
    EXPECT_EQ(tail.str().size(), 32u);

    // Three points: 12 bytes at 785, 24 at 514.
    for (auto [version, pointBytes] : {std::pair<int, size_t>{785, 12}, {514, 24}}) {
        CNativeFormat::Stroke stroke;
        // The version is set directly on a record that stands alone, with no CNativeFormat around
        // it.
        stroke.sClientAppVersion = static_cast<uint16_t>(version);
        std::ostringstream empty, three;
        ASSERT_TRUE(stroke.Write(empty));
        stroke.points = {{1, 1}, {2, 2}, {3, 3}};
        ASSERT_TRUE(stroke.Write(three));
        // Subtracting the record without points cancels everything else, so this holds whatever
        // other fields a version has. A point is two 16-bit values at 785, 3 * 4 = 12, and two
        // 32-bit values at 514, 3 * 8 = 24.
        EXPECT_EQ(three.str().size() - empty.str().size(), pointBytes) << version;
    }

    // Short strings: 254 takes one length byte, 255 takes 255 and a u16; a
    // text of 300 bytes is written with 255, 0x2C, 0x01.
    CNativeFormat::Shape shape;
    shape.hyperlinkStr.assign(254, 'a');
    // The hyperlink follows 58 common bytes and 26 of the shape itself: four single bytes, a
    // 4-byte colour, a 2-byte line width and four 32-bit coordinates.
    EXPECT_EQ(written(shape).substr(58 + 26, 1), std::string(1, char(254)));
    shape.hyperlinkStr.assign(255, 'a');
    // 255 cannot be a plain length because that byte marks the long form, so it is written as the
    // marker and then 0x00FF, low byte first. The explicit 3 keeps the zero byte in the expected
    // string.
    EXPECT_EQ(written(shape).substr(58 + 26, 3), std::string("\xff\xff\x00", 3));
    CNativeFormat::Text text;
    text.strCharacters.assign(300, 'x');
    // The characters follow the 58 common bytes and the 4-byte text colour; 300 is 0x012C, low
    // byte first.
    EXPECT_EQ(written(text).substr(58 + 4, 3), std::string("\xff\x2c\x01", 3));
}

TEST(NativeFormat, VersionGatesReadOlderRecords)
{
    // A stroke of 772: no offsets, scales or hyperlink; defaults kept.
    CNativeFormat nf(785);
    // SetVersion reaches the records nf owns, so the same m_stroke reads a different layout after
    // each call in this test.
    nf.SetVersion(772);
    Bytes s772;
    s772.i32(9)
        .i32(1)
        .i32(2)
        .i32(3)
        .i32(4)
        .i32(5)
        .i32(6)
        .i32(100)
        .i32(7)
        .i32(8)
        .i32(11) // 44 common bytes
        .strokePen(5, {1, 2, 3, 4}, 0, {10, 20}, 772);
    auto st = in(s772.s);
    ASSERT_TRUE(nf.m_stroke->Read(st));
    // The 772 bytes hold no scales, so these are the values a record starts with: 1000 for the
    // main scale, -1000 for the other two.
    EXPECT_EQ(nf.m_stroke->scale_Main, 1000);
    EXPECT_EQ(nf.m_stroke->scale_Y, -1000);
    EXPECT_EQ(nf.m_stroke->scale_Width, -1000);
    EXPECT_EQ(nf.m_stroke->offset_Horizontal, 0);
    // The eleventh and last common integer at 772; the angle checked next is the eighth.
    EXPECT_EQ(nf.m_stroke->layerID, 11);
    EXPECT_EQ(nf.m_stroke->iAngle, 100);
    ASSERT_EQ(nf.m_stroke->points.size(), 1u);
    EXPECT_EQ(nf.m_stroke->points[0].y, 20);

    // A stroke of 774: offsets, main scale and hyperlink, but no scale_Y.
    nf.SetVersion(774);
    // The same record is used again, so it goes back to its defaults first; otherwise values from
    // the 772 stroke could stand in for fields this read should supply.
    nf.m_stroke->reset();
    Bytes s774;
    s774.i32(9)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(42) // 48 common bytes
        .i32(25)
        .i32(-25)
        .i32(2000)
        .shortStr("link")
        .strokePen(5, {1, 2, 3, 4}, 0, {}, 774);
    auto st2 = in(s774.s);
    ASSERT_TRUE(nf.m_stroke->Read(st2));
    // The twelfth common integer, which the 44-byte block of 772 does not have.
    EXPECT_EQ(nf.m_stroke->groupID, 42);
    EXPECT_EQ(nf.m_stroke->offset_Vertical, -25);
    EXPECT_EQ(nf.m_stroke->scale_Main, 2000);
    EXPECT_EQ(nf.m_stroke->scale_Y, -1000);
    EXPECT_EQ(nf.m_stroke->hyperlinkStr, "link");

    // Below 515: 32-bit points; board and page without sizes and notes.
    nf.SetVersion(514);
    nf.m_stroke->reset();
    Bytes s514;
    // Seven common integers at this version, 28 bytes. 70000 is beyond 16 bits, so it comes back
    // intact only if the points are read as 32-bit values.
    s514.i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).strokePen(5, {1, 2, 3, 4}, 0, {70000, -70000}, 514);
    auto st3 = in(s514.s);
    ASSERT_TRUE(nf.m_stroke->Read(st3));
    EXPECT_EQ(nf.m_stroke->points[0].x, 70000);
    Bytes b514;
    b514.board(800, 600, 2, 0, 514);
    auto bd = in(b514.s);
    ASSERT_TRUE(nf.readBoardInfo(bd));
    EXPECT_EQ(nf.m_boardInfo->sNumPages, 2);
    // The stream must stop exactly at the end of the shorter board block: 22 bytes here against 28
    // at 785. Reading on would eat into the page that follows in a real document.
    EXPECT_EQ(bd.tellg(), std::streampos(22));

    // A text of 780: the later fields keep their defaults.
    nf.SetVersion(780);
    Bytes t780;
    // The bytes end with the time stamp. The common block is the one used at 785, so what is
    // missing are the text's own later fields, from the fill colour on.
    t780.common785(1, 0, 0, 0, 0, 0, 0)
        .argb(0, 0, 0, 0)
        .shortStr("a")
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .i32(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .i32(0);
    auto tx = in(t780.s);
    ASSERT_TRUE(nf.m_text->Read(tx));
    const ARGB fill = nf.m_text->iFillColor, border = nf.m_text->iBorderColor;
    EXPECT_EQ((std::vector<int>{fill.red, fill.green, fill.blue, fill.alpha}),
              (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ((std::vector<int>{border.red, border.green, border.blue, border.alpha}),
              (std::vector<int>{0, 0, 0, 1}));
    // The text scale starts at 1, unlike the stroke's main scale, which starts at 1000.
    EXPECT_EQ(nf.m_text->m_scale, 1);

    // Flash: 779 is the common fields alone; 780 has no image or signature.
    nf.SetVersion(779);
    Bytes f779;
    // Twelve integers make 48 bytes, and the read has to succeed without asking for a file name or
    // movie.
    f779.i32(5).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    auto fl = in(f779.s);
    ASSERT_TRUE(nf.m_flash->Read(fl));
    EXPECT_EQ(fl.tellg(), std::streampos(48));
    nf.SetVersion(780);
    Bytes f780;
    f780.common785(5, 0, 0, 0, 0, 0, 0).i32(0).u8(0).u8(1).shortStr("a.FLV").u8(2).i32(2).raw("xy");
    // The extra bytes show that the reader stops after the movie data. If it looked for an image
    // or an end signature at 780, it would run into them.
    auto fl2 = in(f780.s + "tail");
    ASSERT_TRUE(nf.m_flash->Read(fl2));
    EXPECT_EQ(nf.m_flash->movieData, "xy");
    EXPECT_EQ(fl2.tellg(), std::streampos(f780.s.size()));
}

TEST(NativeFormat, ImageFieldRules)
{
    CNativeFormat nf(785);
    struct Case
    {
        int width;
        int expected;
    };
    // 10000 is the largest width kept. One more is turned into 0, yet the record still reads
    // successfully, so an odd size does not cost the rest of the document.
    for (Case c : {Case{10001, 0}, Case{10000, 10000}}) {
        Bytes b;
        b.common785(0, 0, 0, 0, 0, 0, 0)
            .imagePicture(c.width, 5, "")
            .imageDisplay()
            .shortStr("")
            .imageKeying(1, {{1, 2, 3, 4}});
        auto s = in(b.s);
        ASSERT_TRUE(nf.m_image->Read(s));
        EXPECT_EQ(nf.m_image->iImageWidth, c.expected);
        EXPECT_EQ(nf.m_image->sMetafileCompressionType, 0);
        EXPECT_TRUE(nf.m_image->bufMetafile.empty());
        // Transparency colours are stored in the other byte order.
        ASSERT_EQ(nf.m_image->transparencyColors.size(), 1u);
        EXPECT_EQ(nf.m_image->transparencyColors[0], 0x01020304u);
        nf.m_image->reset();
    }
}

TEST(NativeFormat, FlashFileNamesTheReaderAccepts)
{
    struct Case
    {
        const char *name;
        bool accepted;
    };
    // The extension has to be wholly upper or wholly lower case, so a.Swf is refused while a.SWF
    // passes. An empty name is accepted too.
    for (Case c : {Case{"a.SWF", true}, Case{"b.flv", true}, Case{"", true}, Case{"a.Swf", false},
                   Case{"movie.mp4", false}}) {
        CNativeFormat nf(785);
        Bytes b;
        b.common785(1, 0, 0, 0, 0, 0, 0).i32(0).u8(0).u8(1).u8(0).u8(0);
        // Remembers where the name's length byte starts, to check below that a refused name leaves
        // the stream there and not after the name.
        const size_t nameAt = b.s.size();
        // The end signature is accepted here as length 7 with a second length byte, 6, inside it,
        // besides the plain 6 that the writer gives. The literal is split because F is a hex digit
        // and would otherwise be taken into the \x06 escape.
        b.shortStr(c.name).u8(1).i32(0).u8(7).raw(std::string("\x06"
                                                              "FlashE",
                                                              7));
        auto s = in(b.s);
        EXPECT_EQ(nf.m_flash->Read(s), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(s.tellg(), std::streampos(nameAt)) << c.name;
        }
    }
    // A writer never produces a name the reader refuses.
    CNativeFormat nf(785);
    nf.m_flash->fileNameStr = "a.Swf";
    std::ostringstream out;
    EXPECT_FALSE(nf.m_flash->Write(out));
    // The name is checked before anything is put out, so a refused record leaves no partial bytes
    // in the stream.
    EXPECT_TRUE(out.str().empty());
}

TEST(NativeFormat, FlashWithImageCarriesAWholeImageBody)
{
    CNativeFormat nf(785);
    Bytes b;
    b.common785(1, 0, 0, 0, 0, 0, 0).i32(0).u8(0).u8(1).u8(0).u8(1).shortStr("c.swf").u8(1).i32(0);
    // The embedded image has a common block of its own and sits between the movie data and the end
    // signature, so the signature can be found only if the image is read to its exact end.
    b.common785(1, 5, 6, 0, 0, 0, 0).imagePicture(3, 4, "").imageDisplay().shortStr("").imageKeying(0, {});
    b.u8(7).raw(std::string("\x06"
                            "FlashE",
                            7));
    auto s = in(b.s);
    ASSERT_TRUE(nf.m_flash->Read(s));
    ASSERT_NE(nf.m_flash->image, nullptr);
    EXPECT_EQ(nf.m_flash->image->iImageWidth, 3);
    EXPECT_EQ(nf.m_flash->iFlashEndSigNum, 7);
    // The flash record owns its image, and reset drops it so that the next flash read into the
    // same record does not inherit a picture.
    nf.m_flash->reset();
    EXPECT_EQ(nf.m_flash->image, nullptr);
}

TEST(NativeFormat, HeaderLines)
{
    struct Case
    {
        std::string creator;
        bool accepted;
    };
    // The limit counts the line end: 1020 characters and CR LF make 1022, which is accepted, and
    // one character more is refused.
    const std::string l1022 = std::string(1020, 'c') + "\r\n";
    const std::string l1023 = std::string(1021, 'c') + "\r\n";
    // Each case brings its own line end. A creator without one runs on into the modifier line, as
    // in "no end", and then there is no second line left to read.
    for (const Case &c : {Case{"\r\n", true}, Case{l1022, true}, Case{l1023, false},
                          Case{std::string(1030, 'c'), false}, Case{"no end", false}}) {
        CNativeFormat nf(785);
        Bytes b;
        b.fileHeader(785, c.creator, "Last Modified By: Mac OSX\r\n");
        auto s = in(b.s);
        EXPECT_EQ(nf.readVersionType2(s), c.accepted) << c.creator.size();
        if (c.accepted) {
            // The stored line keeps its CR LF; it is not trimmed.
            EXPECT_EQ(nf.m_versionType2->strOriginalCreator, c.creator);
            EXPECT_TRUE(nf.m_versionType2->lastModifierWasMac);
        }
    }
    // A signature that differs only in its CR LF is refused.
    CNativeFormat nf(785);
    Bytes b;
    b.u16(785).raw("OrvixMeetingFile\n\r").raw("a\r\nb\r\n");
    auto s = in(b.s);
    EXPECT_FALSE(nf.readVersionType2(s));
}

TEST(NativeFormat, BadHeadersResynchronise)
{
    // A name size of 4 or less scans for the next object; C, C, W, B does not
    // match at the second C, so the scan finds the CWB after it.
    Bytes b;
    b.u16(1).u16(2).u16(3).raw("xxCCWBzz");
    b.header("CWBShape");
    CNativeFormat::MFCHeader header;
    auto s = in(b.s);
    ASSERT_TRUE(header.Read(s, false));
    EXPECT_EQ(header.strClassName, "CWBShape");
    // The 3 in the bad header is not kept: after the scan the reader steps back to the fields in
    // front of the name it found and takes the real length, 8.
    EXPECT_EQ(header.sSizeOfClassName, 8);

    // Pages: C, P, a followed by another byte continues after that byte.
    Bytes p;
    p.u16(0).u16(0).u16(3).raw("CPaXge").header("CPage").u16(0);
    CNativeFormat::Page page;
    auto ps = in(p.s);
    ASSERT_TRUE(page.readPageHeader(ps));
    EXPECT_EQ(page.strClassName, "CPage");

    // Nothing found before the end: the read fails.
    Bytes none;
    none.u16(0).u16(0).u16(2).raw("nothing here");
    auto ns = in(none.s);
    EXPECT_FALSE(header.Read(ns, false));
    // This header held CWBShape from the read above, so a failed read clears the name. The records
    // behave differently and keep their last good content.
    EXPECT_TRUE(header.strClassName.empty());
}

TEST(NativeFormat, PageTailRoundTripAndCreationTimeOnce)
{
    CNativeFormat nf(785);
    CNativeFormat::Page &p = *nf.m_page;
    p.iId = 4;
    p.iCreationTime = 99;
    p.strNotes = "notes";
    p.layers.push_back({3, "L", 1, 0, 7});
    p.groups.push_back({12, 0, 0, ""});
    std::ostringstream first, second;
    ASSERT_TRUE(p.writePageTail(first));
    ASSERT_TRUE(p.writePageTail(second));
    // The creation time follows the 4-byte id; 99 is 0x63. Writing the tail also clears it in the
    // page, so the second write gives zeros and a page written twice does not produce equal bytes.
    EXPECT_EQ(first.str().substr(4, 4), std::string("\x63\0\0\0", 4));
    EXPECT_EQ(second.str().substr(4, 4), std::string(4, '\0'));
    CNativeFormat::Page back;
    auto s = in(first.str());
    ASSERT_TRUE(back.readPageTail(s));
    EXPECT_EQ(back.iId, 4);
    EXPECT_EQ(back.strNotes, "notes");
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(back.layers[0].isVisible, 1); // read as a boolean
    ASSERT_EQ(back.groups.size(), 1u);
    EXPECT_EQ(back.groups[0].groupID, 12);
}

TEST(NativeFormat, SetVersionGatesTheWriter)
{
    CNativeFormat nf(785);
    // The version is lowered after construction, and the writer must follow it just as the reader
    // does: 66 bytes in total, with no layer, group, offsets, scales or hyperlink.
    nf.SetVersion(770);
    std::ostringstream out;
    ASSERT_TRUE(nf.m_stroke->Write(out));
    // 40 common bytes, then pen width, colour, positions, numbers, stamp, count.
    EXPECT_EQ(out.str().size(), 40u + 4 + 4 + 8 + 4 + 4 + 2);
}

TEST(NativeFormat, TruncatedAndOversizedRecordsFailWithoutFillingFields)
{
    CNativeFormat nf(785);
    Bytes b;
    // A complete stroke up to its points, except that the count claims 65535 of them, 262140
    // bytes, while a single point follows.
    b.common785(1, 2, 3, 4, 5, 6, 7)
        .i32(0)
        .i32(0)
        .i32(1000)
        .i32(-1000)
        .i32(-1000)
        .u8(0)
        .i32(5)
        .argb(1, 2, 3, 4)
        .i32(0)
        .i32(0)
        .i16(0)
        .i16(0)
        .i32(0)
        .u16(65535)
        .i16(1)
        .i16(2);
    auto s = in(b.s);
    EXPECT_FALSE(nf.m_stroke->Read(s));
    EXPECT_TRUE(nf.m_stroke->points.empty());
    // The pen width in the bytes was 5. It must not show in the record, because fields are taken
    // over only once the whole record has been read.
    EXPECT_EQ(nf.m_stroke->iPenWidth, 0);

    struct Case
    {
        int32_t size;
    };
    // The size belongs to the metafile and counts its 2-byte compression type. So -1 is no length
    // at all, 0x7fffffff asks for far more than is left, and 1 cannot hold even the type.
    for (Case c : {Case{-1}, Case{0x7fffffff}, Case{1}}) {
        Bytes i;
        i.common785(0, 0, 0, 0, 0, 0, 0).i32(1).i32(1).i32(1).i32(0).i32(c.size).u16(0);
        auto is = in(i.s);
        EXPECT_FALSE(nf.m_image->Read(is)) << c.size;
        nf.m_image->reset();
    }

    // A value that does not fit its field fails the write; nothing is cut.
    CNativeFormat::Stroke big;
    // The point count is a u16, so 65536 is the first number that does not fit.
    big.points.assign(65536, CNativeFormat::Point32{});
    std::ostringstream o1;
    EXPECT_FALSE(big.Write(o1));
    // lastError is shared by the whole class and not kept per record, so it is read before the
    // next failing write.
    EXPECT_NE(CNativeFormat::lastError().find("65535"), std::string::npos);
    CNativeFormat::Stroke far;
    // 40000 is above the 32767 a 16-bit coordinate can hold; the layout below 515 would have room
    // for it.
    far.points = {{40000, 0}};
    std::ostringstream o2;
    EXPECT_FALSE(far.Write(o2));
    CNativeFormat::Text longText;
    // Even the long string form has just a u16 for its length.
    longText.strCharacters.assign(65536, 'x');
    std::ostringstream o3;
    EXPECT_FALSE(longText.Write(o3));
}

namespace {

// Two different, fully populated records of each class at version v.
void populate(CNativeFormat &nf, int seed)
{
    const auto common = [seed](CNativeFormat::DrawObject &o) {
        o.iObjectID = 10 + seed;
        o.iXPos = -3 * seed;
        o.iAngle = 9000 + seed;
        o.layerID = seed;
        o.groupID = 2 * seed;
        o.isLocked = 1;
        o.croppingRect[3] = static_cast<int16_t>(100 + seed);
        // Seed 1 gives a string with a one-byte length and seed 2 one of 300 characters in the
        // long form, so cutting the second record also cuts inside the longer length field. The
        // text characters below follow the same pattern.
        o.hyperlinkStr = std::string(seed == 1 ? 3 : 300, 'h');
    };
    common(*nf.m_stroke);
    nf.m_stroke->scale_Y = seed;
    nf.m_stroke->iPenWidth = seed;
    nf.m_stroke->points = {{seed, -seed}, {7, 8}};
    common(*nf.m_shape);
    nf.m_shape->iEndY = seed;
    common(*nf.m_text);
    nf.m_text->strCharacters = std::string(seed == 1 ? 4 : 400, 't');
    nf.m_text->strFontFaceName = "Face";
    nf.m_text->m_scale = static_cast<uint16_t>(500 + seed);
    common(*nf.m_image);
    nf.m_image->bufBitmapImage = std::string(5 + seed, 'b');
    nf.m_image->bufMetafile = "mf";
    nf.m_image->transparencyColors = {0x01020304u, uint32_t(seed)};
    common(*nf.m_flash);
    nf.m_flash->fileNameStr = seed == 1 ? "a.swf" : "bb.flv";
    nf.m_flash->movieData = std::string(seed, 'm');
    // The flag goes into the record ahead of the file name and the image supplies the body it
    // announces, so the two are set together.
    nf.m_flash->hasImage = 1;
    nf.m_flash->image = std::make_unique<CNativeFormat::Image>();
    nf.m_flash->image->iImageWidth = 40 + seed;
    nf.m_flash->image->bufBitmapImage = "pic";
    CNativeFormat::Page &p = *nf.m_page;
    p.iId = seed;
    p.strNotes = std::string(seed, 'n');
    // The seed must be at least 1: calling back() on an empty vector is undefined.
    p.layers.resize(size_t(seed));
    p.layers.back().nameStr = "L";
    p.groups.resize(size_t(seed));
    p.groups.back().hyperlinkStr = "g";
}

} // namespace

// A record is reused from one object to the next: one cut short anywhere,
// at any version, fails and leaves what the last good read gave.
TEST(NativeFormat, EveryShortenedRecordFailsAndLeavesTheReusedRecordAsItWas)
{
    // 514 and 515 lie on either side of the change in point size, and the later versions fall
    // between other additions, such as 773 between the layouts without and with a group.
    for (const uint16_t v : {514, 515, 771, 773, 775, 780, 783, 785}) {
        CNativeFormat a(785), b(785);
        a.SetVersion(v);
        b.SetVersion(v);
        populate(a, 1);
        populate(b, 2);
        // The three arrays list the classes in the same order, since one index k picks the
        // matching record from each.
        CNativeFormat::DrawObject *const as[] = {a.m_stroke.get(), a.m_shape.get(), a.m_text.get(),
                                                 a.m_image.get(), a.m_flash.get()};
        CNativeFormat::DrawObject *const bs[] = {b.m_stroke.get(), b.m_shape.get(), b.m_text.get(),
                                                 b.m_image.get(), b.m_flash.get()};
        for (size_t k = 0; k < 5; ++k) {
            // Records are compared through the bytes they write and not field by field, so a field
            // that version v does not store cannot cause a false difference.
            const std::string first = written(*as[k]);
            const std::string second = written(*bs[k]);
            CNativeFormat nf(785);
            nf.SetVersion(v);
            CNativeFormat::DrawObject *const r[] = {nf.m_stroke.get(), nf.m_shape.get(), nf.m_text.get(),
                                                    nf.m_image.get(), nf.m_flash.get()};
            auto s = in(first);
            ASSERT_TRUE(r[k]->Read(s)) << v << " " << k;
            ASSERT_EQ(written(*r[k]), first) << v << " " << k;
            // Runs over the proper prefixes, from no bytes to one short of the full length; the
            // full record is read after the loop.
            for (size_t n = 0; n < second.size(); ++n) {
                auto cut = in(second.substr(0, n));
                EXPECT_FALSE(r[k]->Read(cut)) << v << " " << k << " " << n;
                EXPECT_EQ(written(*r[k]), first) << v << " " << k << " " << n;
            }
            auto whole = in(second);
            EXPECT_TRUE(r[k]->Read(whole)) << v << " " << k;
            // A successful read must replace the old content completely, including strings and
            // vectors that had other lengths.
            EXPECT_EQ(written(*r[k]), second) << v << " " << k;
        }

        std::ostringstream t1, t2;
        ASSERT_TRUE(a.m_page->writePageTail(t1));
        ASSERT_TRUE(b.m_page->writePageTail(t2));
        CNativeFormat nf(785);
        nf.SetVersion(v);
        auto s = in(t1.str());
        ASSERT_TRUE(nf.m_page->readPageTail(s));
        for (size_t n = 0; n < t2.str().size(); ++n) {
            auto cut = in(t2.str().substr(0, n));
            EXPECT_FALSE(nf.m_page->readPageTail(cut)) << v << " tail " << n;
            std::ostringstream again;
            // These repeated writes can equal t1 only because populate leaves the creation time
            // unset; a page gives that time out once and writes zero afterwards.
            ASSERT_TRUE(nf.m_page->writePageTail(again));
            EXPECT_EQ(again.str(), t1.str()) << v << " tail " << n;
        }
    }
}

namespace {

// What a run of records gives when read from in: each record written back,
// or where the first read failed. Headers come first (one of them found by
// scanning back over bytes already read), then each class of record, then a
// page tail.
std::vector<std::string> readRun(std::istream &in)
{
    CNativeFormat nf(785);
    std::vector<std::string> out;
    // The class name read from a header is recorded but does not choose the record, so the input
    // must hold stroke, shape, text, image and flash in exactly this order.
    CNativeFormat::DrawObject *const records[] = {nf.m_stroke.get(), nf.m_shape.get(), nf.m_text.get(),
                                                  nf.m_image.get(), nf.m_flash.get()};
    for (CNativeFormat::DrawObject *record : records) {
        if (!nf.m_header.Read(in, false)) {
            // Stopping with a marker makes the length of the result tell where reading failed, so
            // two runs are equal only if they failed at the same place.
            out.push_back("header failed");
            return out;
        }
        out.push_back(nf.m_header.strClassName);
        if (!record->Read(in)) {
            out.push_back("record failed");
            return out;
        }
        out.push_back(written(*record));
    }
    if (!nf.m_page->readPageTail(in)) {
        out.push_back("tail failed");
        return out;
    }
    std::ostringstream tail;
    EXPECT_TRUE(nf.m_page->writePageTail(tail));
    out.push_back(tail.str());
    return out;
}

// A file in the test's temporary folder, removed at the end.
struct TempFile
{
    std::string path = testing::TempDir() + "recordfilebuffer_XXXXXX";
    explicit TempFile(const std::string &bytes)
    {
        // mkstemp replaces the six X characters in path itself, so afterwards path names the real
        // file and the destructor can remove it.
        const int fd = ::mkstemp(&path[0]);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
};

} // namespace

// Records read from a file through the buffer give what the same bytes give
// from memory, whatever the buffer's size: records that cross its end, a
// header found by scanning and read again from before the buffer, a
// picture longer than the buffer, and every file cut short, which fails at
// the same record, the counts and sizes checked against what is left.
TEST(RecordFileBuffer, ReadsEveryRecordAsFromMemoryAtEveryBufferSize)
{
    CNativeFormat a(785);
    populate(a, 2);
    // Longer than the four small buffer sizes tried below, so the picture takes several refills
    // there.
    a.m_image->bufBitmapImage = std::string(300, 'p');
    Bytes b;
    b.header("CWBMouseStroke");
    std::string bytes = b.s + written(*a.m_stroke);
    // A name size of 4 or less: the next header is found by scanning.
    Bytes junk;
    junk.u16(1).u16(2).u16(3).raw("xxCCWBzz").header("CWBShape");
    bytes += junk.s + written(*a.m_shape);
    for (const auto &[name, record] : {std::pair<const char *, CNativeFormat::DrawObject *>{"CWBText", a.m_text.get()},
                                       {"CWBImageObject", a.m_image.get()},
                                       {"CWBFlashObject", a.m_flash.get()}}) {
        Bytes h;
        h.header(name);
        bytes += h.s + written(*record);
    }
    std::ostringstream tail;
    ASSERT_TRUE(a.m_page->writePageTail(tail));
    bytes += tail.str();

    std::istringstream whole(bytes, std::ios::binary);
    const std::vector<std::string> expected = readRun(whole);
    // Five headers, five records and the tail. Checking the run from memory first matters, because
    // two runs that fail alike would also compare equal.
    ASSERT_EQ(expected.size(), 11u);
    ASSERT_EQ(expected.at(2), "CWBShape");

    for (const std::size_t capacity : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(64),
                                       RecordFileBuffer::DefaultCapacity}) {
        // Every cut at one small size, some at the others.
        const std::size_t step = capacity == 7 ? 1 : 29;
        // Starts with an empty file. With a step of 29 the loop may never land on the full length,
        // which is why the complete file is read again after it.
        for (std::size_t length = 0; length <= bytes.size(); length += step) {
            const std::string cut = bytes.substr(0, length);
            std::istringstream memory(cut, std::ios::binary);
            TempFile file(cut);
            // Declared after the file, so the buffer is destroyed before the file is removed.
            RecordFileBuffer buffer(::open(file.path.c_str(), O_RDONLY), capacity);
            ASSERT_EQ(buffer.size(), int64_t(length));
            std::istream in(&buffer);
            ASSERT_EQ(readRun(in), readRun(memory)) << "capacity " << capacity << " length " << length;
        }
        TempFile file(bytes);
        RecordFileBuffer buffer(::open(file.path.c_str(), O_RDONLY), capacity);
        std::istream in(&buffer);
        EXPECT_EQ(readRun(in), expected) << capacity;
        // Reading the tail must use up the file to its last byte, even where the buffer holds a
        // single byte.
        EXPECT_EQ(buffer.remaining(), 0);
    }
}

// Native objects built from records: field rules and conversions.
#include "storage/cnativeformat.h"
#include "items/shapeitem.h"
#include "storage/ovlobject.h"
#include "tools/vltexttool.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <limits>
#include <memory>

TEST(OVLObjects, RotationColourAndHyperlinkRules)
{
    struct Case
    {
        int angle;
        int rotation;
    };
    // Records hold the angle in hundredths of a degree. The conversion cuts towards zero and does
    // not round: 4599 gives 45, and -150 gives -1.
    for (Case c : {Case{4599, 45}, Case{-150, -1}, Case{0, 0}}) {
        CNativeFormat nf(785);
        nf.m_shape->iAngle = c.angle;
        OVLShape shape(nf, nullptr);
        EXPECT_EQ(shape.rotation, c.rotation) << c.angle;
    }
    CNativeFormat nf(785);
    // The stored length decides: with 0 the string is dropped even though it holds text.
    nf.m_shape->hyperlinkStrLen = 0;
    nf.m_shape->hyperlinkStr = "ignored";
    OVLShape shape(nf, nullptr);
    EXPECT_TRUE(shape.hyperlinkStr.empty());
    shape.rotation = 45;
    std::ostringstream out;
    ASSERT_TRUE(shape.saveOVLObject(nf, out));
    // The 42 bytes skipped lie ahead of iAngle. 45 degrees goes back to hundredths, 4500 or
    // 0x1194, written low byte first as 94 11 00 00.
    EXPECT_EQ(out.str().substr(6 + 8 + 28, 4), std::string("\x94\x11\0\0", 4)); // iAngle 4500

    // Alpha 0 in a record means opaque, so it becomes 255 in the QColor.
    EXPECT_EQ(OVLObject::convertARGBToQColor(ARGB{1, 2, 3, 0}), QColor(1, 2, 3, 255));
    // Red sits in the low byte and blue in the third. An opaque colour gets 0 in the top byte,
    // while alpha 7 is kept as it is.
    EXPECT_EQ(OVLObject::convertQColorToARGB(QColor(1, 2, 3)), 0x00030201u);
    EXPECT_EQ(OVLObject::convertQColorToARGB(QColor(1, 2, 3, 7)), 0x07030201u);
    // Full transparency cannot survive the round trip: alpha 0 is stored as 0, and 0 reads back as
    // opaque.
    EXPECT_EQ(
        OVLObject::convertARGBToQColor(OVLObject::toARGB(OVLObject::convertQColorToARGB(QColor(0, 0, 0, 0))))
            .alpha(),
        255);
}

TEST(OVLObjects, StrokeFromRecordAppliesScalesOffsetsAndRotation)
{
    struct Case
    {
        int scaleMain, scaleWidth, penWidth, offH, offV, angle, x, y;
        CNativeFormat::Point32 in;
        QPoint out;
        int width;
    };
    // Scales are in thousandths: width 7 at 500 is 3.5, cut to 3. Width scale 0 falls back to the
    // main scale, 7 * 2 = 14, and the point scales about the position: 100 + (110 - 100) * 2 =
    // 120. Offsets are in tenths, so 25 and -25 move (10, 10) to 12.5 and 7.5, cut to 12 and 7.
    // Angle 9000 is 90 degrees and turns (10, 0) into (0, 10).
    const Case cases[] = {
        {1000, -1000, 7, 0, 0, 0, 0, 0, {3, 4}, QPoint(3, 4), 7},
        {1000, 500, 7, 0, 0, 0, 0, 0, {3, 4}, QPoint(3, 4), 3},
        {2000, 0, 7, 0, 0, 0, 100, 100, {110, 100}, QPoint(120, 100), 14},
        {1000, -1000, 1, 25, -25, 0, 0, 0, {10, 10}, QPoint(12, 7), 1},
        {1000, -1000, 1, 0, 0, 9000, 0, 0, {10, 0}, QPoint(0, 10), 1},
    };
    for (const Case &c : cases) {
        CNativeFormat nf(785);
        CNativeFormat::Stroke &r = *nf.m_stroke;
        r.scale_Main = c.scaleMain;
        r.scale_Width = c.scaleWidth;
        r.iPenWidth = c.penWidth;
        r.offset_Horizontal = c.offH;
        r.offset_Vertical = c.offV;
        r.iAngle = c.angle;
        r.iXPos = c.x;
        r.iYPos = c.y;
        r.points = {c.in};
        OVLStroke stroke(nf, nullptr);
        ASSERT_EQ(stroke.points.size(), 1);
        EXPECT_EQ(stroke.points.first(), c.out) << c.scaleMain << " " << c.angle;
        EXPECT_EQ(stroke.penWidth, c.width);
        // The angle has already gone into the points; a rotation left here would turn the stroke a
        // second time.
        EXPECT_EQ(stroke.rotation, 0);
    }
}

TEST(OVLObjects, ShapeKindBytes)
{
    struct Case
    {
        int type, sub, semi;
        ShapeMode::Mode mode;
    };
    // The type picks line, rectangle or ellipse, and the subtype means something else for each: on
    // a line it picks the arrow heads, on the other two 5 means filled. The semi-transparent flag
    // turns a filled rectangle into a shaded one. An unlisted type such as 3 gives UnKnown.
    const Case cases[] = {
        {0, 1, 0, ShapeMode::ArrowTo},         {0, 7, 0, ShapeMode::Line},
        {0, 2, 0, ShapeMode::ArrowBoth},       {1, 9, 0, ShapeMode::Rectangle},
        {1, 5, 1, ShapeMode::ShadedRectangle}, {2, 5, 0, ShapeMode::FilledEllipse},
        {3, 4, 0, ShapeMode::UnKnown},
    };
    for (const Case &c : cases) {
        CNativeFormat nf(785);
        nf.m_shape->bShapeType = uint8_t(c.type);
        nf.m_shape->bShapeSubType = uint8_t(c.sub);
        nf.m_shape->isSemiTransparent = uint8_t(c.semi);
        OVLShape shape(nf, nullptr);
        EXPECT_EQ(shape.getOVLShapeMode(), c.mode) << c.type << "," << c.sub;
    }
    CNativeFormat nf(785);
    OVLShape shape(nf, nullptr);
    // One shape takes all modes in turn, so each set must also undo the last: Ellipse comes right
    // after ShadedRectangle and must not keep its shading.
    for (ShapeMode::Mode m : {ShapeMode::Line, ShapeMode::ArrowTo, ShapeMode::ArrowBoth, ShapeMode::Rectangle,
                              ShapeMode::FilledRectangle, ShapeMode::ShadedRectangle, ShapeMode::Ellipse,
                              ShapeMode::FilledEllipse, ShapeMode::ShadedEllipse}) {
        shape.setOVLShapeMode(m);
        EXPECT_EQ(shape.getOVLShapeMode(), m);
    }
}

// Shapes far out on the page are stored with every field clamped to its
// range, never wrapped: edges at opposite ends of the 32-bit range, sizes
// that do not fit.
TEST(OVLObjects, ShapesBeyondTheIntegerRangeAreStoredClamped)
{
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    constexpr int32_t bottom = std::numeric_limits<int32_t>::min();
    struct Case
    {
        const char *what;
        ShapeMode::Mode mode;
        QRectF rect; // the rectangle, or a line's two ends
        int32_t left, right, width, height;
    };
    // In the first case both edges fit but the width, 4e9, does not and is held at the maximum;
    // plain 32-bit arithmetic would make it negative. In the third case both edges clamp to the
    // same maximum, so the size is 0 and not the 10 of the item. The zeros in the line's row are
    // not read, as lines have their own checks below.
    const Case cases[] = {
        {"rectangle wider than the range", ShapeMode::Rectangle, QRectF(-2e9, -2e9, 4e9, 4e9), -2000000000,
         2000000000, top, top},
        {"ellipse beyond both ends", ShapeMode::Ellipse, QRectF(-1e12, 0, 2e12, 10), bottom, top, top, 10},
        {"rectangle far out, small", ShapeMode::ShadedRectangle, QRectF(1e12, 1e12, 10, 10), top, top, 0, 0},
        {"line across the range", ShapeMode::Line, QRectF(QPointF(-2e9, 0), QPointF(2e9, 5)), 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool line = c.mode == ShapeMode::Line;
        std::unique_ptr<ShapeItem> item;
        if (line) {
            item = std::make_unique<ShapeItem>(c.mode, nullptr, nullptr, c.rect.left(), c.rect.top(),
                                               c.rect.right(), c.rect.bottom(), QStringLiteral("#102030"),
                                               1.0, 2);
        } else {
            item = std::make_unique<ShapeItem>(c.mode, nullptr, nullptr, 0, 0, 10, 10,
                                               QStringLiteral("#102030"), 0.0, 1.0, 2);
            // The far-out rectangle is set after construction, over the small one passed to the
            // constructor.
            item->setRect(c.rect);
        }
        OVLShape shape(item.get(), 7);
        EXPECT_EQ(shape.sLineWidth, 2);
        if (line) {
            // A line keeps its two ends in the start and end fields, and its horizontal size stays
            // 0.
            EXPECT_EQ(shape.iStartX, -2000000000);
            EXPECT_EQ(shape.iEndX, 2000000000);
            EXPECT_EQ(shape.iHorizontalSize, 0);
        } else {
            EXPECT_EQ(shape.iLeft, c.left);
            EXPECT_EQ(shape.iRight, c.right);
            EXPECT_EQ(shape.iHorizontalSize, c.width);
            EXPECT_EQ(shape.iVerticalSize, c.height);
        }
        CNativeFormat nf(785);
        std::ostringstream out;
        EXPECT_TRUE(shape.saveOVLObject(nf, out));
    }
}

TEST(OVLObjects, TextRules)
{
    // Text before the RTF opening is accepted, but a missing font table is not.
    EXPECT_TRUE(OVLText::isRTFtextFormat("x{\\rtf1\\ansi{\\fonttbl}"));
    EXPECT_FALSE(OVLText::isRTFtextFormat("{\\rtf1\\ansi"));
    EXPECT_FALSE(OVLText::isRTFtextFormat("{\\RTF1\\{\\FONTTBL"));
    EXPECT_TRUE(OVLText::isHTMLtextFormat("<!DOCTYPE HTML PUBLIC x><html></html>"));
    // Both the doctype and the closing html tag are needed; this text lacks the second, the next
    // one the first.
    EXPECT_FALSE(OVLText::isHTMLtextFormat("<!DOCTYPE HTML PUBLIC x><html>"));
    EXPECT_FALSE(OVLText::isHTMLtextFormat("<html></html>"));

    struct Case
    {
        int weight;
        int qtWeight;
        bool bold;
    };
    // The weight is divided by ten and held within 1 to 99: 700 gives 70, 0 gives 1, and 1200
    // gives 99 instead of 120. The negative height -16 becomes point size 16.
    for (Case c : {Case{700, 70, true}, Case{0, 1, false}, Case{1200, 99, true}}) {
        CNativeFormat nf(785);
        nf.m_text->iFontWeight = c.weight;
        nf.m_text->iFontHeight = -16;
        OVLText text(nf, nullptr);
        EXPECT_EQ(text.bold, c.bold);
        EXPECT_EQ(text.textFont().weight(), c.qtWeight);
        EXPECT_EQ(text.textFont().pointSize(), 16);
    }

    CNativeFormat nf(785);
    nf.m_text->m_scale = 1500;
    nf.m_text->iLeft = 100;
    nf.m_text->iTop = 50;
    nf.m_text->iXPos = 7;
    nf.m_text->iFillColor = ARGB{255, 255, 255, 0};
    EXPECT_DOUBLE_EQ(OVLText(nf, nullptr).getScale(), 1.5);
    EXPECT_EQ(OVLText(nf, nullptr).iXPos, 7);
    EXPECT_TRUE(OVLText(nf, nullptr).fillSet);
    // Below version 785 the record's own scale and position are not used: the scale is 1.0 instead
    // of 1500 / 1000, and iXPos comes from iLeft, 100 instead of 7.
    nf.SetVersion(784);
    EXPECT_DOUBLE_EQ(OVLText(nf, nullptr).getScale(), 1.0);
    EXPECT_EQ(OVLText(nf, nullptr).iXPos, 100);

    OVLText box(nf, nullptr);
    box.scale = 2;
    box.iLeft = 100;
    box.iRight = 300;
    box.iTop = 50;
    box.iBottom = 250;
    // The box shrinks about its centre, (200, 150): 200 by 200 at scale 2 becomes 100 by 100, so
    // left is 200 - 50 = 150 and top is 150 - 50 = 100.
    box.unScale();
    EXPECT_EQ(std::vector<int>({box.iLeft, box.iRight, box.iTop, box.iBottom}),
              std::vector<int>({150, 250, 100, 200}));

    // Characters beyond Latin-1 travel as numeric references.
    EXPECT_EQ(OVLText::toLatin1Html(QString::fromUtf8("é€")), std::string("\xe9&#8364;"));
}

TEST(OVLObjects, ImageScaleResamplingAndInflation)
{
    CNativeFormat nf(785);
    nf.m_image->iRight = 100;
    nf.m_image->iBottom = 50;
    nf.m_image->iImageWidth = 200;
    nf.m_image->iImageHeight = 50;
    // 200 image pixels across a box 100 wide give 2.0; the heights are equal and would give 1.0.
    EXPECT_DOUBLE_EQ(OVLImage(nf, nullptr).getScale(), 2.0);
    nf.SetVersion(783);
    EXPECT_DOUBLE_EQ(OVLImage(nf, nullptr).getScale(), 1.0);

    // A stored length smaller than the inflated data gives no bytes.
    const std::string data(1000, 'w');
    // compressBound gives the largest possible size. compress then puts the real one in size, and
    // the resize below drops the unused tail.
    uLongf size = compressBound(data.size());
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef *>(&z[0]), &size, reinterpret_cast<const Bytef *>(data.data()),
             data.size());
    z.resize(size);
    OVLImage image(nf, nullptr);
    image.sMetafileCompressionType = 2202;
    // The prefix is the inflated length, low byte first: e8 03 is 1000, which matches the data.
    // The next prefix says 16, too small for it.
    image.metafile = std::string("\xe8\x03\0\0", 4) + z;
    EXPECT_EQ(image.inflateImageData().size(), 1000);
    image.metafile = std::string("\x10\0\0\0", 4) + z;
    EXPECT_TRUE(image.inflateImageData().isEmpty());
    image.metafile = std::string("\xff\xff\xff\x7f", 4) + z; // beyond the bound
    EXPECT_TRUE(image.inflateImageData().isEmpty());
}

TEST(OVLObjects, FlashNamesAreWrittenInTheReadersCase)
{
    // An extension in mixed case is lowered, one all in capitals stays, and names with other
    // extensions pass unchanged.
    EXPECT_EQ(OVLFlash::movieFileName("a.Swf"), "a.swf");
    EXPECT_EQ(OVLFlash::movieFileName("b.FLV"), "b.FLV");
    EXPECT_EQ(OVLFlash::movieFileName("c.fLv"), "c.flv");
    EXPECT_EQ(OVLFlash::movieFileName("page.html"), "page.html");
}

TEST(OVLObjects, TextToolFontTable)
{
    VLTextTool tool;
    // The family found on this system gives the family the document used.
    EXPECT_EQ(tool.getMapEntry("Liberation Sans"), "Arial");
    // The lookup is exact and goes one way: the document's own "Arial" is no key, nor is a name in
    // another case, and both give an empty string.
    EXPECT_EQ(tool.getMapEntry("DejaVu Sans"), "Comic Sans MS");
    EXPECT_EQ(tool.getMapEntry("Arial"), "");
    EXPECT_EQ(tool.getMapEntry("liberation sans"), "");
}

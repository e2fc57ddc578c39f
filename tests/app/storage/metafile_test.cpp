// Metafile pictures of older documents: a WMF the test assembles (a red
// filled rectangle), stored plainly and compressed in a version-770 document,
// opens with its pixels.
#include "bytebuilder.h"
#include "items/shapeitem.h"
#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <fakeseams.h>
#include <imagebridge.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

// A WMF drawing a red filled rectangle over a 100 by 100 window.
std::string redRectangleWmf(bool placeable)
{
    // Each record starts with its own length in 16-bit words, counted with that length field and
    // the function number: Rectangle is 4 + 2 + 8 = 14 bytes, so 7. Coordinates go in reverse
    // order, y before x and bottom right before top left.
    Bytes records;
    records.i32(5).u16(0x020B).i16(0).i16(0); // SetWindowOrg
    records.i32(5).u16(0x020C).i16(100).i16(100); // SetWindowExt
    records.i32(7).u16(0x02FC).u16(0).argb(255, 0, 0, 0).u16(0); // CreateBrushIndirect, solid red
    records.i32(4).u16(0x012D).u16(0); // SelectObject
    records.i32(7).u16(0x041B).i16(100).i16(100).i16(0).i16(0); // Rectangle
    records.i32(3).u16(0); // EOF
    Bytes header;
    // The header is 9 words and the records here add up to 5 + 5 + 7 + 4 + 7 + 3 = 31, so the file
    // size field holds 40. The 7 in the header is the longest record and must follow if a longer
    // one is added.
    const int words = 9 + int(records.s.size() / 2);
    header.u16(1).u16(9).u16(0x0300).i32(words).u16(1).i32(7).u16(0);
    Bytes wmf;
    if (placeable) {
        Bytes p;
        p.i32(int64_t(0x9AC6CDD7)).u16(0).i16(0).i16(0).i16(100).i16(100).u16(96).i32(0);
        // The placeable prefix ends with the XOR of its ten preceding little-endian words, so it
        // has to be computed after the other 20 bytes are in place.
        int checksum = 0;
        for (size_t i = 0; i < p.s.size(); i += 2)
            checksum ^= (uint8_t(p.s[i]) | uint8_t(p.s[i + 1]) << 8);
        p.u16(checksum);
        wmf.raw(p.s);
    }
    return wmf.raw(header.s).raw(records.s).s;
}

std::string compressed(const std::string &data)
{
    uLongf size = compressBound(data.size());
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef *>(&z[0]), &size, reinterpret_cast<const Bytef *>(data.data()),
             data.size());
    // compress replaces size with the length it really used, which is at most the bound; without
    // the resize, trailing zero bytes would go into the record.
    z.resize(size);
    Bytes b;
    b.i32(int64_t(data.size())).raw(z);
    return b.s;
}

// A version-770 image record: 40 common bytes, no background block.
void imageRecord(Bytes &d, int id, int x, const std::string &metafile, int compression)
{
    d.header("CWBImageObject").i32(id).i32(x).i32(10).i32(0).i32(0).i32(100).i32(100).i32(0).i32(0).i32(0);
    // The metafile length also counts the u16 compression type written after it, hence the + 2.
    d.i32(100).i32(100).i32(1).i32(0).i32(int64_t(metafile.size()) + 2).u16(compression).raw(metafile).i32(0);
}

} // namespace

TEST(Metafiles, PlainAndCompressedWmfOpenWithTheirPixels)
{
    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    QTemporaryDir dir;
    const std::string wmf = redRectangleWmf(true);
    Bytes d;
    // The 2 after the page header is the object count and must match the number of imageRecord
    // calls below.
    d.fileHeader(770, "a\r\n", "b\r\n").board(1024, 768, 1, 0, 770).header("CPage").u16(2);
    imageRecord(d, 1, 10, wmf, 0);
    imageRecord(d, 2, 300, compressed(wmf), 2202);
    d.tail(0, 1024, 768, 770);
    const QString path = dir.filePath("meta.ovl");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(d.s.data(), qint64(d.s.size()));
    f.close();

    Vellumo w;
    ASSERT_TRUE(w.openDataFile(path));
    int images = 0;
    for (QGraphicsItem *item : w.m_currentPage->items()) {
        auto *shape = dynamic_cast<ShapeItem *>(item);
        if (!shape || shape->m_mode != ShapeMode::Image)
            continue;
        ++images;
        const QImage picture = shape->innerPixmap()->pixmap().toImage();
        ASSERT_FALSE(picture.isNull());
        // The middle pixel lies well inside the rectangle, so its outline and the scaling of the
        // picture do not affect the colour.
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(255, 0, 0))
            << shape->m_id;
    }
    // Without this count the test would pass on a page where no image was found.
    EXPECT_EQ(images, 2);
}

TEST(Metafiles, ThePlainFormAndDamagedInput)
{
    QTemporaryDir dir;
    struct Case
    {
        std::string bytes;
        bool converts;
    };
    const Case cases[] = {
        {redRectangleWmf(false), true}, {"not a metafile at all", false}, {std::string(), false}};
    for (const Case &c : cases) {
        const QString source = dir.filePath("in.wmf"), target = dir.filePath("out.png");
        // A picture left by an earlier case must not be taken for the output of this one.
        QFile::remove(target);
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes.data(), qint64(c.bytes.size()));
        f.close();
        EXPECT_EQ(convertMetafile(source, target), c.converts);
        if (c.converts) {
            EXPECT_EQ(QImage(target).pixelColor(50, 50), QColor(255, 0, 0));
        }
    }
}

// The one check every picture from outside goes through: what the decoder
// really makes (its size and bytes a pixel, what it holds beside while
// decoding, the picture inside a container, the format the content has
// whatever the name says) is measured before anything is decoded.
#include "base/imagefile.h"

#include <fuzzround.h>
#include <hostileinput.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QStringList>

#include <functional>

namespace {

QStringList g_lines;

void keepLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_lines << text;
}

QString path(const QString &name)
{
    return testenv::workFolder() + QLatin1Char('/') + name;
}

QImage filled(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(Qt::darkMagenta);
    return image;
}

struct HostilePicture
{
    const char *what;
    const char *name; // the file's name, which may say another format
    QByteArray bytes;
    const char *line; // the diagnostic line of the refusal
};

QList<HostilePicture> hostilePictures()
{
    return {
        {"a 16-bit RGBA PNG of 8192 x 8193 (537 MB decoded)", "deep.png",
         hostile::hugePng(8192, 8193, 16, 6), "Image file too large"},
        {"a progressive JPEG of 10000 x 8192 (573 MB with its coefficients)", "photo.jpg",
         hostile::progressiveJpeg(10000, 8192), "Image file too large"},
        {"an icon announcing 16 x 16 that holds the 16-bit PNG", "icon.ico",
         hostile::iconHolding(hostile::hugePng(8192, 8193, 16, 6)), "Image file too large"},
        {"the same icon named as a PNG", "icon.png", hostile::iconHolding(hostile::hugePng(8192, 8193, 16, 6)),
         "Image file too large"},
        {"a GIF of a 12000 x 12000 screen whose frame is 16 x 16", "small.gif",
         hostile::gifOfScreen(12000, 12000), "Image file too large"},
        // A drawing decodes the pictures it names, wherever they are, without
        // this check: it is no picture here.
        {"an SVG drawing named as a PNG", "drawing.png",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><rect width=\"9\" "
         "height=\"9\"/></svg>",
         "cannot be told before decoding"},
    };
}

} // namespace

// Each hostile picture, from a file and from memory, is refused with the
// check's diagnostic, and the process does not grow by anything like what
// decoding it would take.
TEST(PictureCheck, HostilePicturesAreRefusedBeforeTheyAreDecoded)
{
    const long before = hostile::peakMiB();
    for (const HostilePicture &picture : hostilePictures()) {
        ASSERT_TRUE(hostile::writeFile(path(picture.name), picture.bytes)) << picture.what;
        const std::function<bool(QImage *)> ways[] = {
            [&](QImage *image) { return readImageFile(path(picture.name), image); },
            [&](QImage *image) { return readImageData(picture.bytes, image); },
        };
        for (const auto &read : ways) {
            g_lines.clear();
            qInstallMessageHandler(keepLine);
            QImage image;
            const bool accepted = read(&image);
            qInstallMessageHandler(nullptr);
            EXPECT_FALSE(accepted) << picture.what;
            EXPECT_TRUE(image.isNull()) << picture.what;
            EXPECT_EQ(g_lines.filter(QLatin1String(picture.line)).size(), 1)
                << picture.what << ": " << g_lines.join(QLatin1Char('\n')).toStdString();
        }
    }
    EXPECT_LT(hostile::peakMiB() - before, 128);
}

// Pictures of every format this program reads, well formed and small, come
// through whole, 16-bit and progressive ones and icons included: measuring
// leaves the decoder where it starts.
TEST(PictureCheck, PicturesOfEveryFormatAreRead)
{
    const QImage colour = filled(64, 32, QImage::Format_ARGB32);
    const QByteArray jpeg = hostile::encoded(colour, "jpeg", true);
    ASSERT_TRUE(jpeg.contains("\xff\xc2")) << "a progressive frame";
    const struct
    {
        const char *what;
        QByteArray bytes;
        QSize size;
    } pictures[] = {
        {"PNG", hostile::encoded(colour, "png"), {64, 32}},
        {"16-bit PNG", hostile::encoded(filled(64, 32, QImage::Format_RGBA64), "png"), {64, 32}},
        {"JPEG", hostile::encoded(colour, "jpeg"), {64, 32}},
        {"progressive JPEG", jpeg, {64, 32}},
        {"grey JPEG", hostile::encoded(filled(64, 32, QImage::Format_Grayscale8), "jpeg"), {64, 32}},
        {"GIF", hostile::gifOfScreen(40, 30), {40, 30}},
        {"icon", hostile::encoded(colour, "ico"), {64, 32}},
        {"icon holding a PNG", hostile::iconHolding(hostile::encoded(colour, "png")), {64, 32}},
        {"BMP", hostile::encoded(colour, "bmp"), {64, 32}},
        {"PPM", hostile::encoded(colour, "ppm"), {64, 32}},
        {"PGM", hostile::encoded(filled(64, 32, QImage::Format_Grayscale8), "pgm"), {64, 32}},
        {"PBM", hostile::encoded(filled(64, 32, QImage::Format_Mono), "pbm"), {64, 32}},
        {"XPM", hostile::encoded(colour, "xpm"), {64, 32}},
        {"XBM", hostile::encoded(filled(64, 32, QImage::Format_Mono), "xbm"), {64, 32}},
    };
    for (const auto &picture : pictures) {
        QImage image;
        EXPECT_TRUE(readImageData(picture.bytes, &image)) << picture.what;
        EXPECT_EQ(image.size(), picture.size) << picture.what;
    }
}

// What the decoder makes, told from the header: the picture inside a
// container, the screen of a GIF, the bytes a pixel of what is decoded and
// the coefficients a progressive JPEG keeps beside it.
TEST(PictureCheck, FootprintIsWhatTheDecoderMakes)
{
    const auto footprint = [](const QByteArray &bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return pictureFootprint(reader);
    };
    const QImage colour = filled(64, 32, QImage::Format_ARGB32);

    const PictureFootprint png16 = footprint(hostile::hugePng(8192, 8193, 16, 6));
    EXPECT_EQ(png16.size, QSize(8192, 8193));
    EXPECT_EQ(png16.imageBytes, 8192LL * 8193 * 8);

    const PictureFootprint icon = footprint(hostile::iconHolding(hostile::hugePng(8192, 8193, 16, 6)));
    EXPECT_EQ(icon.size, QSize(8192, 8193));
    EXPECT_EQ(icon.imageBytes, 8192LL * 8193 * 8);

    const PictureFootprint gif = footprint(hostile::gifOfScreen(12000, 9000));
    EXPECT_EQ(gif.size, QSize(12000, 9000));
    EXPECT_GE(gif.imageBytes, 12000LL * 9000 * 4);

    // Coefficients of 2 bytes: a full luminance plane and two chrominance
    // planes of a quarter, in whole blocks of 16 x 16 pixels.
    const PictureFootprint progressive = footprint(hostile::progressiveJpeg(10000, 8192));
    EXPECT_EQ(progressive.size, QSize(10000, 8192));
    EXPECT_EQ(progressive.imageBytes, 10000LL * 8192 * 4);
    EXPECT_EQ(progressive.peakBytes, progressive.imageBytes + 625LL * 512 * 16 * 16 * 2 * 3 / 2);
    const PictureFootprint baseline = footprint(hostile::encoded(colour, "jpeg"));
    EXPECT_EQ(baseline.size, QSize(64, 32));
    EXPECT_EQ(baseline.peakBytes, baseline.imageBytes);

    const PictureFootprint bmp = footprint(hostile::encoded(colour, "bmp"));
    EXPECT_EQ(bmp.size, QSize(64, 32));
    EXPECT_EQ(bmp.imageBytes, 64 * 32 * 4);

    EXPECT_FALSE(footprint("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>").known());
    EXPECT_FALSE(footprint("no picture at all").known());
}

// Small pictures of every format with their headers damaged at random, a few
// seconds with a fixed seed: whatever the footprint tells is an upper bound
// of what the decoder itself makes of the picture, and the one check decodes
// nothing beyond it.
TEST(PictureCheck, FootprintsOfDamagedHeadersBoundWhatIsDecoded)
{
    const QImage colour = filled(24, 16, QImage::Format_ARGB32);
    const QList<QByteArray> seeds = {
        hostile::encoded(colour, "png"),
        hostile::encoded(filled(24, 16, QImage::Format_RGBA64), "png"),
        hostile::encoded(colour, "jpeg"),
        hostile::encoded(colour, "jpeg", true),
        hostile::gifOfScreen(24, 16),
        hostile::encoded(colour, "ico"),
        hostile::iconHolding(hostile::encoded(colour, "png")),
        hostile::encoded(colour, "bmp"),
        hostile::encoded(colour, "ppm"),
        hostile::encoded(colour, "xpm"),
    };
    QRandomGenerator rng(20270114);
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    int decoded = 0;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (; round < 5000 && (round < 100 || clock.elapsed() < 3000); ++round) {
        fuzzround::enter("picture headers", round);
        // The seeds as they are first.
        QByteArray bytes = seeds.at(round < seeds.size() ? round : int(rng.bounded(seeds.size())));
        for (int damage = round < seeds.size() ? 0 : 1 + int(rng.bounded(3)); damage > 0; --damage) {
            // Most often in the container's or the first header, where the
            // sizes are; else anywhere near the start.
            const int at = int(rng.bounded(std::min(bytes.size(), rng.bounded(2) ? 24 : 96)));
            switch (rng.bounded(4)) {
            case 0:
                bytes[at] = char(bytes.at(at) ^ (1 << rng.bounded(8)));
                break;
            case 1: // a size or count at an extreme
                bytes[at] = char(0xff);
                bytes[std::min(at + 1, bytes.size() - 1)] = char(rng.bounded(2) ? 0xff : 0x7f);
                break;
            case 2:
                bytes.truncate(int(rng.bounded(bytes.size())) + 1);
                break;
            default:
                bytes.insert(at, char(rng.bounded(256)));
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << bytes.toHex().toStdString());
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader measuring(&buffer);
        const PictureFootprint footprint = pictureFootprint(measuring);
        QImage image;
        if (readImageData(bytes, &image)) {
            ++decoded;
            ASSERT_TRUE(footprint.known());
            ASSERT_LE(image.width(), footprint.size.width());
            ASSERT_LE(image.height(), footprint.size.height());
            ASSERT_LE(image.sizeInBytes(), footprint.imageBytes);
        }
        // The decoder on its own, where the footprint lets a picture through.
        if (footprint.known() && footprint.peakBytes <= (16 << 20)) {
            QBuffer again;
            again.setData(bytes);
            again.open(QIODevice::ReadOnly);
            QImageReader plain(&again);
            const QImage made = plain.read();
            ASSERT_LE(made.width(), footprint.size.width());
            ASSERT_LE(made.height(), footprint.size.height());
            ASSERT_LE(made.sizeInBytes(), footprint.imageBytes);
        }
    }
    qInstallMessageHandler(nullptr);
    std::printf("picture headers: %d rounds, %d decoded\n", round, decoded);
    EXPECT_GT(decoded, round / 10);
}

#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

// Every picture that comes from outside (files the user picks or drops,
// pictures inside documents, the gallery's folder, the clipboard, a meeting)
// is decoded here. What decoding it takes is read from its header before
// anything is decoded, so a damaged or hostile header cannot make us
// allocate gigabytes: at most kMaxImagePixels pixels and kMaxImageBytes.

// The largest picture we decode, in pixels (a 16k by 8k panorama fits).
constexpr qint64 kMaxImagePixels = 16384LL * 8192LL;
// What decoding one picture may take: the largest picture at 4 bytes a
// pixel, 512 MiB. Pictures the decoder keeps at more bytes a pixel (16 bits
// a sample) or decodes with more beside (a progressive JPEG's
// coefficients) are smaller.
constexpr qint64 kMaxImageBytes = 4 * kMaxImagePixels;

// True when a picture of this size may be decoded.
bool imageSizeAllowed(const QSize &size);

// What the decoder of a picture will make, told by its header: the size of
// the picture, the bytes of the picture it decodes (at least 4 a pixel,
// which showing it takes) and those with what it holds beside while
// decoding. The picture inside a container (an icon's PNG) and the format
// the content has, whatever the file's name says, count. Not known for
// damaged headers and for formats whose cost cannot be told before decoding
// (SVG drawings decode the pictures they name without this check).
struct PictureFootprint
{
    QSize size;
    qint64 imageBytes = 0;
    qint64 peakBytes = 0;
    bool known() const { return size.isValid() && !size.isEmpty() && peakBytes > 0; }
};
// Asked before the reader has read anything; the reader reads the picture
// afterwards as if it had not been asked.
PictureFootprint pictureFootprint(QImageReader &reader);

// What the pictures of one document may decode to in all: four of the
// largest, 2 GiB, counted in pixels of 4 bytes. Each picture is within the
// limit above, but a small file could hold many.
constexpr qint64 kMaxDocumentImagePixels = 4 * kMaxImagePixels;

// While one lives, the pictures this thread decodes through the functions
// below take their pixels from it (and from any budget around it); a
// picture there is no room left for is refused like a damaged one.
class ImageBudget
{
public:
    explicit ImageBudget(qint64 pixels = kMaxDocumentImagePixels);
    ~ImageBudget();
    ImageBudget(const ImageBudget &) = delete;
    ImageBudget &operator=(const ImageBudget &) = delete;

    // Room for this many pixels in every budget in force?
    static bool allows(qint64 pixels);
    // Takes them from every budget in force.
    static void spend(qint64 pixels);

private:
    qint64 m_left;
    ImageBudget *m_outer;
};

// Decodes what reader reads. False (with a diagnostic line naming what) when
// it is not a picture, its footprint is not known or over the limits, or it
// is damaged; image is left untouched then. image may be null to only check.
bool readImage(QImageReader &reader, QImage *image, const QString &what);

// How many pictures these functions have refused in this process so far. A
// reader of a whole document compares the count before and after, to tell
// the user that pictures were left out.
quint64 refusedImageCount();

// A picture file: only a regular file, opened without blocking.
bool readImageFile(const QString &path, QImage *image);

// A picture held in memory (inline document pictures, pasted data, remote
// pictures); format as QImageReader names it, or empty to guess.
bool readImageData(const QByteArray &data, QImage *image, const QByteArray &format = QByteArray(),
                   const QString &what = QString());

class QMimeData;

// Does the clipboard or a drop offer a picture?
bool mimeOffersImage(const QMimeData *mime);

// The picture the clipboard or a drop offers: the encoded bytes another
// program hands over are decoded here, with the same check; a picture our
// own process put there is taken as it is, within the same limit.
bool readMimeImage(const QMimeData *mime, QImage *image);

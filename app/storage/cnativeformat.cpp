// The record layer: each record's fields are described once, in the tables
// below (recordfields.h has the codecs), and read and written by walking them.
#include "cnativeformat.h"

#include "recordfields.h"
#include "recordfilebuffer.h"

#include <QDebug>

#include <cstring>
#include <istream>
#include <ostream>

using namespace nativerecord;

// The 16 letters plus "\r\n" make 18 bytes; the nineteenth is the NUL of the literal. The header
// code compares and copies exactly 18, so the NUL is not part of the file format.
const char CNativeFormat::Signature[19] = "OrvixMeetingFile\r\n";

// Gives the number of bytes between the read position and the end, which readers compare with a
// stored length before they allocate. A stream that is not good counts as having nothing left.
// UnknownStreamBound is the answer when the end cannot be found, so a caller must not take it for
// a measured size.
int64_t nativerecord::remainingBytes(std::istream &in)
{
    if (!in.good())
        return 0;
    // A document file knows its size and position; any other stream is asked.
    if (const auto *file = dynamic_cast<const RecordFileBuffer *>(in.rdbuf()))
        return file->remaining();
    const std::streampos cur = in.tellg();
    if (cur < 0)
        return UnknownStreamBound;
    // The size is measured by going to the end and back, so the read position has to be restored
    // before any return.
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(cur);
    if (end < 0 || !in.good()) {
        // A failed seek leaves the fail bit set, and seekg does nothing while it is set. Clearing
        // comes first, so that the position can be put back and a stream that merely cannot seek
        // stays readable.
        in.clear();
        in.seekg(cur);
        return UnknownStreamBound;
    }
    return static_cast<int64_t>(end - cur);
}

namespace {
const char *yesNo(bool v)
{
    return v ? "YES" : "NO";
}
} // namespace

// Each thread has its own text, so saving on one thread does not overwrite the message of another.
// The reference must not be kept beyond the life of the thread that asked for it.
std::string &CNativeFormat::lastError()
{
    static thread_local std::string error;
    return error;
}

// ---------------------------------------------------------------- header

bool CNativeFormat::MFCHeader::readIds(std::istream &in)
{
    Reader r(in);
    // Read into locals first: a header cut off within its six bytes leaves the three members as
    // they were.
    uint16_t id, schema, size;
    if (!r.get(id) || !r.get(schema) || !r.get(size))
        return false;
    sNewClassId = id;
    sClassSchema = schema;
    sSizeOfClassName = size;
    return true;
}

// Needs readIds to have run just before, since sSizeOfClassName says how many bytes to take and
// the stream must stand right behind the three ids.
bool CNativeFormat::MFCHeader::readName(std::istream &in)
{
    Reader r(in);
    std::string name;
    if (!r.bytes(name, sSizeOfClassName))
        return false;
    // The name is kept as text up to a NUL, as a terminated buffer would be.
    const size_t nul = name.find('\0');
    // Only the text is cut. sSizeOfClassName keeps the count from the file, so it can be larger
    // than the length of strClassName.
    if (nul != std::string::npos)
        name.resize(nul);
    strClassName = name;
    return true;
}

// Reads the ids and then the name, or searches for the next usable header if the size is
// implausible. The page flag matters only for that search. On failure strClassName is empty, but
// the ids may already hold new values.
bool CNativeFormat::MFCHeader::Read(std::istream &in, bool page)
{
    strClassName.clear();
    if (!readIds(in))
        return false;
    // A size of 0 to 4 is taken as a sign that the stream is not at a header. Even the shortest
    // full name searched for, "CPage", has 5 letters.
    if (sSizeOfClassName <= 4)
        return resyncHeader(in, page);
    return readName(in);
}

// Recovers from a bad header by scanning forward for a known name, stepping back to where its
// header begins and reading that header anew. It needs a seekable stream, and starts from behind
// the six bytes already read.
bool CNativeFormat::MFCHeader::resyncHeader(std::istream &in, bool page)
{
    if (!in.good())
        return false;
    // The ids have been consumed by now, so the bad header itself began 6 bytes earlier, which is
    // the position logged.
    const std::streamoff here = in.tellg();
    qDebug().noquote() << QStringLiteral(
                              "\n**New Header at %1**bad header: classid:%2 schema: %3 name size: %4")
                              .arg(here - 6)
                              .arg(sNewClassId)
                              .arg(sClassSchema)
                              .arg(sSizeOfClassName);
    // The next class name of the kind looked for; a byte that breaks the
    // match starts the search again after it.
    const std::string name = page ? "CPage" : "CWB";
    // Counts the letters matched so far and is also the index of the next one wanted. The stream
    // is read byte by byte, so nothing is buffered and the end of the stream ends the search with
    // false.
    size_t matched = 0;
    while (matched < name.size()) {
        const int c = in.get();
        if (!in.good())
            return false;
        matched = c == static_cast<unsigned char>(name[matched]) ? matched + 1 : 0;
    }
    // Back to the start of the header: its three u16 in front of the name.
    const int back = static_cast<int>(6 + name.size());
    const std::streamoff pos = static_cast<std::streamoff>(in.tellg()) - back;
    // A name found too near the start of the stream has no room for three ids in front of it.
    if (pos < 0)
        return false;
    qDebug().noquote() << QStringLiteral(" Header at :%1").arg(pos);
    in.seekg(pos);
    // The ids of the bad header are replaced here. The name is then read again by its stored size,
    // because "CWB" is only a prefix and the whole class name is wanted.
    if (!readIds(in))
        return false;
    return readName(in);
}

bool CNativeFormat::MFCHeader::Write(std::ostream &out)
{
    Writer w(out);
    // The length goes out as a u16, so a longer name would be cut to its low 16 bits and the
    // reader would lose its place.
    if (strClassName.size() > 65535)
        return w.fail("class name too long");
    w.put(sNewClassId);
    w.put(sClassSchema);
    // The size is taken from the name itself, not from sSizeOfClassName, which may still hold the
    // count of a header read earlier.
    w.put(static_cast<uint16_t>(strClassName.size()));
    w.bytes(strClassName);
    if (!w.ok())
        return w.fail("the file could not be written");
    return true;
}

// Sets all four header members together, so that a header built in memory does not keep ids or a
// size from one read before.
void CNativeFormat::MFCHeader::setClassName(const std::string &name)
{
    sNewClassId = 0xFFFF;
    sClassSchema = 0;
    sSizeOfClassName = static_cast<uint16_t>(name.size());
    strClassName = name;
}

void CNativeFormat::MFCHeader::Dump() const
{
    qDebug().noquote() << "CNativeFormat::MFCHeader";
    qDebug().noquote() << QStringLiteral("        sNewClassId: %1").arg(sNewClassId);
    qDebug().noquote() << QStringLiteral("        sClassSchema: %1").arg(sClassSchema);
    qDebug().noquote() << QStringLiteral("        sSizeOfClassName: %1").arg(sSizeOfClassName);
    qDebug().noquote()
        << QStringLiteral("        strClassName: %1").arg(QString::fromLatin1(strClassName.c_str()));
}

// ------------------------------------------------------------ field tables
//
// Each record's fields once, in file order: codec, member, first version
// that holds the field. The readers and writers below only walk them.

namespace {

using CNF = CNativeFormat;

// Tells whether a coordinate survives being stored in 16 bits; unwritable asks this for stroke
// points before the writer drops the upper half.
bool fitsI16(int32_t v)
{
    return v >= -32768 && v <= 32767;
}

// The extension may stand anywhere in the name, and only all-lower or all-upper case counts:
// "a.swf.bak" passes, "a.Swf" does not. The Flash reader and unwritable share this test, so a name
// that is accepted for writing is also accepted on reading.
bool namesAMovie(const std::string &name)
{
    for (const char *ext : {".swf", ".flv", ".SWF", ".FLV"})
        if (name.find(ext) != std::string::npos)
            return true;
    return false;
}

// An image side beyond 10000 is read as 0.
template <auto M> constexpr Field<CNF::Image> imageSide()
{
    // The first version is 0, so every version holds the field. Only the reader applies the limit:
    // 10000 is kept, 12000 becomes 0 and is later saved as 0.
    return custom<CNF::Image>(
        0,
        [](Reader &r, CNF::Image &o) {
            if (!r.get(o.*M))
                return false;
            if (o.*M > 10000)
                o.*M = 0;
            return true;
        },
        [](Writer &w, const CNF::Image &o, const char *) {
            w.put(o.*M);
            return true;
        });
}

// The entry for one layer. pageTailFields passes this table to its list codec, so a change here
// alters the bytes of every layer in a page tail.
constexpr auto layerFields = table<CNF::LayerEntry>(
    plain<CNF::LayerEntry, &CNF::LayerEntry::layerID>(),
    byteText<CNF::LayerEntry, nullptr, &CNF::LayerEntry::nameStr>(0, "a layer name is longer than 127 bytes"),
    plain<CNF::LayerEntry, &CNF::LayerEntry::isLocked, &CNF::LayerEntry::isPrivate>(),
    // Any nonzero byte reads as visible.
    custom<CNF::LayerEntry>(
        0,
        [](Reader &r, CNF::LayerEntry &o) {
            uint8_t visible;
            if (!r.get(visible))
                return false;
            // A byte of 5 becomes 1 and is saved as 1, so the original value does not survive a
            // read and a write.
            o.isVisible = visible ? 1 : 0;
            return true;
        },
        [](Writer &w, const CNF::LayerEntry &o, const char *) {
            w.put(o.isVisible);
            return true;
        }));

// The entry for one group, used by the list at the end of pageTailFields in the same way as
// layerFields.
constexpr auto groupFields = table<CNF::GroupEntry>(
    plain<CNF::GroupEntry, &CNF::GroupEntry::groupID, &CNF::GroupEntry::parentGroupID>(),
    shortText<CNF::GroupEntry, &CNF::GroupEntry::hyperlinkStrLen, &CNF::GroupEntry::hyperlinkStr>(
        0, "a group hyperlink"));

using Tail = CNF::PageTail;
// The number in parentheses decides whether a field is present. Version 515 has the times, the
// size and the notes but no layers; 771 adds the current layer and the layer list; 773 adds the
// groups. Nothing in the file marks an absent field, so a wrong version shifts all that follows.
constexpr auto pageTailFields =
    table<Tail>(plain<Tail, &Tail::iId>(), plain<Tail, &Tail::iCreationTime>(512),
                // The start time is always written as 0.
                custom<Tail>(
                    515, [](Reader &r, Tail &o) { return r.get(o.iStartTime); },
                    [](Writer &w, const Tail &, const char *) {
                        // The type of the constant sets the width: four bytes must go out here, as
                        // the reader takes an iStartTime at this place. The member's own value is
                        // not saved.
                        w.put(int32_t(0));
                        return true;
                    }),
                plain<Tail, &Tail::iWidth, &Tail::iHeight>(515),
                sized<Tail, &Tail::iNotesSize, &Tail::strNotes>(515), plain<Tail, &Tail::currentLayerID>(771),
                list<Tail, &Tail::numLayers, &Tail::layers, layerFields, 8>(771, "more than 32767 layers"),
                list<Tail, &Tail::numGroups, &Tail::groups, groupFields, 9>(773, "more than 32767 groups"));

using Board = CNF::UserMeetingBoardInfo;
// The page count stands behind the information text, whose length varies, so it has no fixed
// offset. Before 515 there is no such text and the count follows directly after the six leading
// fields.
constexpr auto boardFields =
    table<Board>(plain<Board, &Board::sReserved1, &Board::iBoardWidth, &Board::iBoardHeight,
                       &Board::sReserved2, &Board::iReserved3, &Board::iReserved4>(),
                 sized<Board, &Board::iInfoSize, &Board::strInfo>(515), plain<Board, &Board::sNumPages>(),
                 plain<Board, &Board::sHasMasterPage>(771));

using Obj = CNF::DrawObject;
// The part shared by strokes, shapes, texts, images and Flash clips. It is walked before the
// record's own table, so a field added here moves the start of all five.
constexpr auto objectFields =
    table<Obj>(plain<Obj, &Obj::iObjectID, &Obj::iXPos, &Obj::iYPos, &Obj::iLeft, &Obj::iTop, &Obj::iRight,
                     &Obj::iBottom>(),
               plain<Obj, &Obj::iAngle, &Obj::iHorizontalSize, &Obj::iVerticalSize>(770),
               plain<Obj, &Obj::layerID>(771), plain<Obj, &Obj::groupID>(773),
               plain<Obj, &Obj::isFlippedHorizontal, &Obj::isLocked, &Obj::croppingRect>(780));

using Stroke = CNF::Stroke;
// Newer fields stand in front of older ones, so the order is not that of the versions. A record of
// version 774 begins with the two offsets and scale_Main, skips scale_Y and scale_Width, then has
// the hyperlink and the pen fields; one of 773 has no hyperlink either.
constexpr auto strokeFields = table<Stroke>(
    plain<Stroke, &Stroke::offset_Horizontal, &Stroke::offset_Vertical, &Stroke::scale_Main>(773),
    plain<Stroke, &Stroke::scale_Y, &Stroke::scale_Width>(775),
    shortText<Stroke, &Stroke::hyperlinkStrLen, &Stroke::hyperlinkStr>(774, "a stroke hyperlink"),
    plain<Stroke, &Stroke::iPenWidth, &Stroke::iPenColor, &Stroke::iXPos2, &Stroke::iYPos2,
          &Stroke::iPenNumber, &Stroke::iReserved1, &Stroke::iTimeStamp>(),
    // A u16 count, then the points: two i16 each from 515, two i32 before.
    custom<Stroke>(
        0,
        [](Reader &r, Stroke &o) {
            if (!r.get(o.sNumberOfPts))
                return false;
            // The version comes from the record and not from an argument, so it must be set in the
            // record before its fields are read.
            const bool narrow = o.sClientAppVersion >= 515;
            const size_t pointSize = narrow ? 4 : 8;
            // Checked before the buffer is allocated, so a damaged count cannot ask for more than
            // the file holds. With 1000 points in the wide form, 8000 bytes must be left.
            if (int64_t(o.sNumberOfPts) * int64_t(pointSize) > r.remaining())
                return r.fail();
            // The count is bounded by the file: the points are read in one go.
            std::string bytes(o.sNumberOfPts * pointSize, '\0');
            // A stroke without points is valid and needs no read.
            if (!bytes.empty() && !r.raw(&bytes[0], bytes.size()))
                return false;
            const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
            o.points.resize(o.sNumberOfPts);
            for (CNF::Point32 &p : o.points) {
                if (narrow) {
                    // The bytes are joined as unsigned and then reinterpreted as signed, which
                    // carries the sign into the 32-bit member: FE FF gives 0xFFFE, which is -2.
                    p.x = static_cast<int16_t>(uint16_t(b[0] | b[1] << 8));
                    p.y = static_cast<int16_t>(uint16_t(b[2] | b[3] << 8));
                } else {
                    // Each byte is widened to uint32_t before the shift. As a plain int, a top
                    // byte of 0x80 or more shifted by 24 would run into the sign bit.
                    p.x = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16
                                               | uint32_t(b[3]) << 24);
                    p.y = static_cast<int32_t>(uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16
                                               | uint32_t(b[7]) << 24);
                }
                b += pointSize;
            }
            return true;
        },
        [](Writer &w, const Stroke &o, const char *) {
            // The count comes from the points themselves; sNumberOfPts is only what was last read.
            // The cast loses nothing because unwritable has refused more than 65535 points.
            w.put(static_cast<uint16_t>(o.points.size()));
            // Little-endian, in one write.
            const size_t half = o.sClientAppVersion >= 515 ? 2 : 4;
            std::string bytes(o.points.size() * 2 * half, '\0');
            auto *b = reinterpret_cast<unsigned char *>(&bytes[0]);
            for (const CNF::Point32 &p : o.points) {
                for (const int32_t v : {p.x, p.y}) {
                    // The low byte goes first. For -2 in two bytes this gives FE FF; the upper
                    // half dropped there is mere sign extension, since unwritable has checked the
                    // range.
                    for (size_t i = 0; i < half; ++i)
                        b[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
                    b += half;
                }
            }
            w.raw(bytes.data(), bytes.size());
            return true;
        }));

using Shape = CNF::Shape;
// Ten fields that every version has, followed by the hyperlink from 777 on.
constexpr auto shapeFields =
    table<Shape>(plain<Shape, &Shape::bShapeType, &Shape::bShapeSubType, &Shape::isSemiTransparent,
                       &Shape::isSmooth, &Shape::iObjColor, &Shape::sLineWidth, &Shape::iStartX,
                       &Shape::iStartY, &Shape::iEndX, &Shape::iEndY>(),
                 shortText<Shape, &Shape::hyperlinkStrLen, &Shape::hyperlinkStr>(777, "a shape hyperlink"));

using Text = CNF::Text;
// The text and the font name both vary in length, so the fields behind them can only be found by
// reading the record from its start.
constexpr auto textFields =
    table<Text>(plain<Text, &Text::color>(),
                // The text: a short length that is never negative, then its bytes.
                custom<Text>(
                    0,
                    [](Reader &r, Text &o) {
                        // The length has to be read first, as it is the argument of the second
                        // call; && keeps that order and stops when the length cannot be read.
                        return r.shortLength(o.sNumOfChars) && r.bytes(o.strCharacters, o.sNumOfChars);
                    },
                    [](Writer &w, const Text &o, const char *) {
                        // Written from the string's real length, so sNumOfChars need not be kept
                        // up to date when the text is changed.
                        w.shortLength(o.strCharacters.size());
                        w.bytes(o.strCharacters);
                        return true;
                    }),
                plain<Text, &Text::iFontHeight, &Text::iFontWidth, &Text::iFontEscapement,
                      &Text::iFontOrientation, &Text::iFontWeight, &Text::cFontItalic, &Text::cFontUnderline,
                      &Text::cFontStrikeout, &Text::cFontCharset, &Text::cFontOutPrecision,
                      &Text::cFontClipPrecision, &Text::cFontQuality, &Text::cFontPitchAndFamily>(),
                byteText<Text, &Text::cSizeOfFontFaceName, &Text::strFontFaceName>(
                    0, "a font name is longer than 127 bytes"),
                plain<Text, &Text::iTimeStamp>(515),
                plain<Text, &Text::iFillColor, &Text::iBorderColor, &Text::iTextBoxSize>(781),
                shortText<Text, &Text::hyperlinkStrLen, &Text::hyperlinkStr>(782, "a text hyperlink"),
                plain<Text, &Text::m_scale>(785));

using Image = CNF::Image;
// The bitmap, the metafile, the hyperlink and the colour list are all of variable length. Each
// length must therefore be read correctly for the rest of the record to line up.
constexpr auto imageFields = table<Image>(
    imageSide<&Image::iImageWidth>(), imageSide<&Image::iImageHeight>(),
    plain<Image, &Image::iKeepAspectRatio>(),
    sized<Image, &Image::iBitmapImageSize, &Image::bufBitmapImage>(),
    // 0 when there is no metafile, else 2 (the compression type) + its bytes.
    custom<Image>(
        0,
        [](Reader &r, Image &o) {
            if (!r.get(o.iMetafileImageSize))
                return false;
            // Without a metafile the compression type is absent too, so the next field follows
            // directly after these four bytes.
            if (o.iMetafileImageSize == 0)
                return true;
            // The stored size includes the two bytes of the compression type, so 1 is impossible
            // and would give a data length of -1. A size of 102 means the type and 100 bytes of
            // metafile.
            if (o.iMetafileImageSize < 2)
                return r.fail();
            return r.get(o.sMetafileCompressionType)
                && r.bytes(o.bufMetafile, int64_t(o.iMetafileImageSize) - 2);
        },
        [](Writer &w, const Image &o, const char *) {
            // An empty buffer alone decides that there is no metafile. The compression type is
            // then not saved, whatever its value.
            if (o.bufMetafile.empty()) {
                w.put(int32_t(0));
            } else {
                // The 2 added here is why unwritable limits the metafile to 0x7ffffffd bytes: the
                // sum still fits an int32_t.
                w.put(static_cast<int32_t>(o.bufMetafile.size() + 2));
                w.put(o.sMetafileCompressionType);
                w.bytes(o.bufMetafile);
            }
            return true;
        }),
    plain<Image, &Image::iTimeStamp>(515),
    plain<Image, &Image::m_resampled, &Image::m_imageTransparency, &Image::m_scaleType, &Image::m_hasColor,
          &Image::m_hasGrid, &Image::m_colorType, &Image::m_solidColor, &Image::m_colorGradient,
          &Image::m_colorGradient2, &Image::m_gridType, &Image::m_gridColor, &Image::m_gridLinesWidth,
          &Image::m_gridTransparency>(771),
    shortText<Image, &Image::hyperlinkStrLen, &Image::hyperlinkStr>(772, "an image hyperlink"),
    plain<Image, &Image::m_useTransparencyColor>(780),
    // An i16 count, then the colours, stored in the other byte order; a
    // negative count reads as 0.
    custom<Image>(
        780,
        [](Reader &r, Image &o) {
            if (!r.get(o.m_transparencyColor_Size))
                return false;
            // The member is set to 0 as well, so a negative count from the file does not remain in
            // the record.
            if (o.m_transparencyColor_Size <= 0) {
                o.m_transparencyColor_Size = 0;
                return true;
            }
            // Four bytes per colour must still be there before any of them is read; the product is
            // formed in 64 bits.
            if (int64_t(o.m_transparencyColor_Size) * 4 > r.remaining())
                return r.fail();
            for (int i = 0; i < o.m_transparencyColor_Size; ++i) {
                unsigned char b[4];
                if (!r.raw(b, 4))
                    return false;
                // The first byte is the highest: 11 22 33 44 gives 0x11223344. Appending is right
                // only because the record being filled is a fresh one whose list starts empty.
                o.transparencyColors.push_back(uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16
                                               | uint32_t(b[0]) << 24);
            }
            return true;
        },
        [](Writer &w, const Image &o, const char *) {
            // The cast keeps the value because unwritable refuses more than 32767 colours.
            w.put(static_cast<int16_t>(o.transparencyColors.size()));
            for (uint32_t c : o.transparencyColors) {
                // Splits the colour by hand, highest byte first, to mirror the reader; writing it
                // with put like the other numbers would not show the different order.
                const unsigned char b[4] = {
                    static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
                    static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
                w.raw(b, 4);
            }
            return true;
        }),
    plain<Image, &Image::m_transparencyAll>(780));

using Flash = CNF::Flash;
// No field here is older than 780, so before that a Flash record consists of the common object
// fields alone. The image flag and the image record lie apart, with the name and the movie data
// between them, so the flag must stay in the record until the image is reached.
constexpr auto flashFields = table<Flash>(
    plain<Flash, &Flash::iTimeStamp>(780),
    shortText<Flash, &Flash::hyperlinkStrLen, &Flash::hyperlinkStr>(780, "a Flash hyperlink"),
    plain<Flash, &Flash::isEmbedded>(780), plain<Flash, &Flash::isDummyFlash>(783),
    // Written as set only when there is an image to write.
    custom<Flash>(
        783, [](Reader &r, Flash &o) { return r.get(o.hasImage); },
        [](Writer &w, const Flash &o, const char *) {
            // Tests the same two conditions as the image writer further down. If they differed,
            // the file would announce an image that does not follow, or hold one that the reader
            // does not expect.
            w.put(uint8_t(o.hasImage && o.image ? 1 : 0));
            return true;
        }),
    // A name that is no movie's ends the record unread: the caller reads
    // its next header from the name on.
    custom<Flash>(
        780,
        [](Reader &r, Flash &o) {
            // Taken before the length in front of the name, so that going back covers the length
            // as well as the letters.
            const std::streampos beforeName = r.stream().tellg();
            if (!r.shortString(o.fileNameLen, o.fileNameStr))
                return false;
            // An empty name is accepted, so a clip need not name a movie.
            if (!o.fileNameStr.empty() && !namesAMovie(o.fileNameStr)) {
                // This goes back to the name, not to the start of the record. The fields read so
                // far are lost, since RecordOf::Read does not take over its fresh record after a
                // failure.
                r.stream().seekg(beforeName);
                return r.fail();
            }
            return true;
        },
        [](Writer &w, const Flash &o, const char *) {
            return w.shortString(o.fileNameStr, "a Flash file name");
        }),
    plain<Flash, &Flash::type>(780), sized<Flash, &Flash::iDataLength, &Flash::movieData>(780),
    // The image record, when the flag before the name says there is one.
    custom<Flash>(
        783,
        [](Reader &r, Flash &o) {
            if (!o.hasImage)
                return true;
            auto image = std::make_unique<Image>();
            // A new image does not know the version of the file. It is passed on before reading,
            // because it selects the fields of the nested record.
            image->sClientAppVersion = o.sClientAppVersion;
            // The nested image is a complete object record with its own common fields. It reads
            // from the same stream, so the position moves on for this record too.
            if (!image->Read(r.stream()))
                return r.fail();
            o.image = std::move(image);
            return true;
        },
        [](Writer &w, const Flash &o, const char *) {
            if (!o.hasImage || !o.image)
                return true;
            // The image may have been created under another version; it must have the clip's
            // version, or its layout would not match what the reader expects. The clip is const
            // here, but the image it points to is not.
            o.image->sClientAppVersion = o.sClientAppVersion;
            return o.image->Write(w.stream());
        }),
    // The end signature: read as it stands, always written as "FlashE".
    custom<Flash>(783, byteText<Flash, &Flash::iFlashEndSigNum, &Flash::flashEndSig>().read,
                  [](Writer &w, const Flash &, const char *) {
                      // The literal is split because a hex escape takes all the hex digits that
                      // follow: "\x06FlashE" in one piece would begin with the character 0x6F.
                      static const char endSig[] = "\x06"
                                                   "FlashE";
                      // Seven bytes are the length byte 6 and the six letters; the NUL of the
                      // literal is left out.
                      w.raw(endSig, 7);
                      return true;
                  }));

// These overloads let the shared object code find the table of a record by its type. The argument
// only selects the overload and is not looked at.
constexpr const auto &fieldsOf(const Stroke &)
{
    return strokeFields;
}
constexpr const auto &fieldsOf(const Shape &)
{
    return shapeFields;
}
constexpr const auto &fieldsOf(const Text &)
{
    return textFields;
}
constexpr const auto &fieldsOf(const Image &)
{
    return imageFields;
}
constexpr const auto &fieldsOf(const Flash &)
{
    return flashFields;
}

// What makes a record unwritable, checked before any of its bytes is
// written: a record the reader would refuse must never be written.
const char *unwritable(const Stroke &o)
{
    // The count is stored as a u16.
    if (o.points.size() > 65535)
        return "a stroke has more than 65535 points";
    // Before 515 a coordinate takes four bytes, so any int32_t can be stored and no range has to
    // be checked.
    if (o.sClientAppVersion >= 515) {
        for (const CNF::Point32 &p : o.points)
            if (!fitsI16(p.x) || !fitsI16(p.y))
                return "a stroke point lies beyond the 16-bit coordinate range";
    }
    return nullptr;
}
// No condition is checked for a shape, but the overload must exist because RecordOf::Write calls
// unwritable for each record type.
const char *unwritable(const Shape &)
{
    return nullptr;
}
const char *unwritable(const Text &o)
{
    // The text length must fit 16 bits; the font name has a smaller limit because its length is
    // stored in a single byte.
    if (o.strCharacters.size() > 65535)
        return "a text box holds more than 65535 bytes of text";
    if (o.strFontFaceName.size() > 127)
        return "a font name is longer than 127 bytes";
    return nullptr;
}
const char *unwritable(const Image &o)
{
    // Both sizes are stored as int32_t. The metafile limit is 2 lower, because its stored size
    // also counts the compression type.
    if (o.bufBitmapImage.size() > 0x7fffffff || o.bufMetafile.size() > 0x7ffffffd)
        return "an image is larger than 2 GiB";
    if (o.transparencyColors.size() > 32767)
        return "an image has more than 32767 transparency colours";
    return nullptr;
}
const char *unwritable(const Flash &o)
{
    if (!o.fileNameStr.empty() && !namesAMovie(o.fileNameStr))
        return "a Flash clip's name does not end in .swf or .flv";
    if (o.movieData.size() > 0x7fffffff)
        return "a Flash movie is larger than 2 GiB";
    return nullptr;
}
const char *unwritable(const Tail &o)
{
    // Each limit applies only if the version writes the field. A page of version 771 may hold any
    // number of groups, since they are not saved at all.
    const uint16_t v = o.sClientAppVersion;
    if (v >= 515 && o.strNotes.size() > 0x7fffffff)
        return "page notes too long";
    if (v >= 771 && o.layers.size() > 32767)
        return "more than 32767 layers";
    if (v >= 773 && o.groups.size() > 32767)
        return "more than 32767 groups";
    return nullptr;
}

// The reader and the writer of every record: fields land in a fresh record
// first, so a record that ends early changes nothing.
template <class R, class Table> bool readRecord(std::istream &in, R &o, const Table &table, uint16_t v)
{
    Reader r(in);
    R t;
    // The version must be carried over before reading: some codecs look at it in the record, and
    // the final move would otherwise replace it with the default.
    t.sClientAppVersion = o.sClientAppVersion;
    if (!readFields(r, t, table, v))
        return false;
    // Reached only after all fields have been read. On failure the record is unchanged, but the
    // stream has still moved on.
    o = std::move(t);
    return true;
}

template <class R, class Table>
bool writeRecord(std::ostream &out, const R &o, const Table &table, uint16_t v)
{
    Writer w(out);
    // The check comes before the first byte, so a refused record leaves the output as it was and
    // the caller can still write something else.
    if (const char *why = unwritable(o))
        return w.fail(why);
    return writeFields(w, o, table, v) && w.done();
}

// An object record: the common fields, then its own.
template <class R> bool readObject(Reader &r, R &o, uint16_t v)
{
    // Both walks share one reader, and the second starts where the common fields end. If the first
    // fails, the second is not tried.
    return readFields(r, static_cast<Obj &>(o), objectFields, v) && readFields(r, o, fieldsOf(o), v);
}

} // namespace

// ------------------------------------------------------------------ page

CNativeFormat::Page::Page()
{
    // Gives a page built in memory a valid header, so that it can be written without having been
    // read first.
    setClassName("CPage");
}

void CNativeFormat::Page::reset()
{
    sNumElements = 0;
    const uint16_t v = sClientAppVersion;
    // Assigns only the tail part of the object, so the class header stays. The version belongs to
    // the tail and would be lost, hence the copy around this line.
    static_cast<PageTail &>(*this) = PageTail();
    sClientAppVersion = v;
}

bool CNativeFormat::Page::readPageHeader(std::istream &in)
{
    // The true lets a damaged header be recovered by searching for the next "CPage". The header
    // members may therefore have changed even if reading the count then fails.
    if (!Read(in, true))
        return false;
    Reader r(in);
    uint16_t n;
    if (!r.get(n))
        return false;
    sNumElements = n;
    return true;
}

bool CNativeFormat::Page::writePageHeader(std::ostream &out)
{
    if (!Write(out))
        return false;
    Writer w(out);
    // The count goes out as the caller left it; nothing here compares it with the objects that are
    // written after the header.
    w.put(sNumElements);
    return w.done();
}

bool CNativeFormat::Page::readPageTail(std::istream &in)
{
    // Works on the PageTail part only, so the class header and sNumElements, read earlier by
    // readPageHeader, stay as they are.
    return readRecord<PageTail>(in, *this, pageTailFields, sClientAppVersion);
}

bool CNativeFormat::Page::writePageTail(std::ostream &out)
{
    const bool ok = writeRecord<PageTail>(out, *this, pageTailFields, sClientAppVersion);
    // Both times are cleared after the write, whether it succeeded or not, so a second write of
    // the same page stores a creation time of 0 unless it is set again.
    if (sClientAppVersion >= 512)
        iCreationTime = iStartTime = 0;
    return ok;
}

void CNativeFormat::Page::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Page";
    qDebug().noquote() << QStringLiteral("        sNumElements: %1").arg(sNumElements);
    qDebug().noquote() << QStringLiteral("        iId: %1").arg(iId);
    qDebug().noquote() << QStringLiteral("        iWidth: %1").arg(iWidth);
    qDebug().noquote() << QStringLiteral("        iHeight: %1").arg(iHeight);
    for (const LayerEntry &e : layers)
        qDebug().noquote()
            << QStringLiteral("    Layer\n        layerID: %1 (0x%2)").arg(e.layerID).arg(e.layerID, 0, 16);
    for (const GroupEntry &g : groups)
        qDebug().noquote()
            << QStringLiteral("    Group\n        groupID: %1 (0x%2)").arg(g.groupID).arg(g.groupID, 0, 16);
    qDebug().noquote() << "    Page End";
}

// --------------------------------------------------------- object records

void CNativeFormat::DrawObject::reset()
{
    static_cast<ObjectFields &>(*this) = ObjectFields();
    iAngle = 0;
}

// Reads the common fields alone. The five concrete records go through RecordOf::Read, which
// continues with their own table.
bool CNativeFormat::DrawObject::Read(std::istream &in)
{
    return readRecord<DrawObject>(in, *this, objectFields, sClientAppVersion);
}

bool CNativeFormat::DrawObject::Write(std::ostream &out)
{
    Writer w(out);
    return writeFields(w, *this, objectFields, sClientAppVersion) && w.done();
}

// Replaces the whole concrete record, Self, with a new one and keeps only the version, which
// belongs to the file and not to the object.
template <class Self> void CNativeFormat::RecordOf<Self>::reset()
{
    Self fresh;
    fresh.sClientAppVersion = sClientAppVersion;
    static_cast<Self &>(*this) = std::move(fresh);
}

template <class Self> bool CNativeFormat::RecordOf<Self>::Read(std::istream &in)
{
    Reader r(in);
    // The record is filled aside and moved in at the end, as in readRecord. For a Flash clip that
    // also means an old image remains until the new record is complete.
    Self t;
    t.sClientAppVersion = sClientAppVersion;
    if (!readObject(r, t, sClientAppVersion))
        return false;
    static_cast<Self &>(*this) = std::move(t);
    return true;
}

template <class Self> bool CNativeFormat::RecordOf<Self>::Write(std::ostream &out)
{
    const Self &self = static_cast<const Self &>(*this);
    Writer w(out);
    // Asked before the common fields go out, so that a refusal leaves no half record behind.
    if (const char *why = unwritable(self))
        return w.fail(why);
    return writeFields(w, static_cast<const DrawObject &>(self), objectFields, sClientAppVersion)
        && writeFields(w, self, fieldsOf(self), sClientAppVersion) && w.done();
}

// The bodies of RecordOf are defined in this source file, so code elsewhere can link to them only
// through these instantiations. A new record type needs a line here, a fieldsOf overload and an
// unwritable overload.
template class CNativeFormat::RecordOf<CNativeFormat::Stroke>;
template class CNativeFormat::RecordOf<CNativeFormat::Shape>;
template class CNativeFormat::RecordOf<CNativeFormat::Text>;
template class CNativeFormat::RecordOf<CNativeFormat::Image>;
template class CNativeFormat::RecordOf<CNativeFormat::Flash>;

bool CNativeFormat::Flash::Read(std::istream &in)
{
    if (!RecordOf::Read(in))
        return false;
    // Before 780 the clip has no fields of its own, so there is nothing particular to log.
    if (sClientAppVersion >= 780) {
        qDebug().noquote() << "CNativeFormat::Flash::READ\n";
        Dump();
    }
    return true;
}

bool CNativeFormat::Flash::Write(std::ostream &out)
{
    if (!RecordOf::Write(out))
        return false;
    qDebug().noquote() << "CNativeFormat::Flash::WRITE\n";
    Dump();
    return true;
}

void CNativeFormat::Stroke::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Stroke\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote()
        << QStringLiteral("        sClientAppVersion: 0x%1").arg(sClientAppVersion, 4, 16, QLatin1Char('0'));
    qDebug().noquote() << "    Stroke";
    qDebug().noquote() << QStringLiteral("        iPenWidth: %1").arg(iPenWidth);
    // The count of the last read. It can differ from points.size() in a stroke that was built or
    // changed in memory, because writing does not update it.
    qDebug().noquote() << QStringLiteral("        sNumberOfPts: %1").arg(sNumberOfPts);
}

void CNativeFormat::Shape::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Shape\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote() << "    Shape";
    qDebug().noquote() << QStringLiteral("        isSemiTransparent: %1").arg(yesNo(isSemiTransparent));
    qDebug().noquote() << QStringLiteral("        isSmooth: %1").arg(yesNo(isSmooth));
}

void CNativeFormat::Text::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Text\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote() << "    Text";
    qDebug().noquote() << QStringLiteral("        sNumOfChars: %1").arg(sNumOfChars);
    qDebug().noquote()
        << QStringLiteral("        strFontFaceName: %1").arg(QString::fromLatin1(strFontFaceName.c_str()));
}

void CNativeFormat::Image::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Image\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote() << "    Image";
    qDebug().noquote() << QStringLiteral("        iImageWidth: %1").arg(iImageWidth);
    qDebug().noquote() << QStringLiteral("        iImageHeight: %1").arg(iImageHeight);
    qDebug().noquote() << QStringLiteral("        iTimeStamp: 0x%1").arg(iTimeStamp, 0, 16);
}

void CNativeFormat::Flash::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Flash\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote() << "    Flash";
    qDebug().noquote() << QStringLiteral("        isEmbedded: %1").arg(yesNo(isEmbedded));
    qDebug().noquote()
        << QStringLiteral("        fileNameStr: %1").arg(QString::fromLatin1(fileNameStr.c_str()));
    switch (type) {
    case 0:
        qDebug().noquote() << "        type: Unknown for dummy flash object";
        break;
    case 1:
        qDebug().noquote() << "        type: SWF flash movie file extention";
        break;
    case 2:
        qDebug().noquote() << "        type: FLV flash movie file extention";
        break;
    default:
        qDebug().noquote() << QStringLiteral("        Invalid type number: %1").arg(int(type));
        break;
    }
    if (image)
        image->Dump();
    else
        qDebug().noquote() << "    dummy flash has no image";
}

// -------------------------------------------------------------- record set

CNativeFormat::CNativeFormat(uint16_t version)
    : m_versionType2(new VersionType2), m_boardInfo(new UserMeetingBoardInfo), m_page(new Page),
      m_image(new Image), m_text(new Text), m_stroke(new Stroke), m_shape(new Shape), m_flash(new Flash)
{
    // Reset has to come first: it replaces the VersionType2 record together with its sVersion,
    // which SetVersion then fills in.
    Reset();
    SetVersion(version);
}

CNativeFormat::~CNativeFormat() = default;

// The readers and writers go by the version stored in each record and not by m_version, so all the
// copies must change together. A record left out would be read with the wrong fields.
void CNativeFormat::SetVersion(uint16_t version)
{
    m_version = version;
    m_versionType2->sVersion = version;
    m_boardInfo->version = version;
    m_page->sClientAppVersion = version;
    m_image->sClientAppVersion = version;
    m_text->sClientAppVersion = version;
    m_stroke->sClientAppVersion = version;
    m_shape->sClientAppVersion = version;
    m_flash->sClientAppVersion = version;
}

// Empties the records for reuse. The board, the page and the object records keep their version,
// but VersionType2 goes back to its default, so the version has to be set or read again before
// that header is written.
void CNativeFormat::Reset()
{
    *m_versionType2 = VersionType2();
    const uint16_t boardVersion = m_boardInfo->version;
    *m_boardInfo = UserMeetingBoardInfo();
    m_boardInfo->version = boardVersion;
    m_page->reset();
    m_image->reset();
    m_text->reset();
    m_stroke->reset();
    m_shape->reset();
    m_flash->reset();
}

// Reads up to and including the terminator, which stays in the buffer. The buffer must hold
// maxLength bytes, one of them for the closing NUL. If the stream ends or the space runs out
// first, the result is false and the buffer holds the part read so far, also closed by a NUL.
bool CNativeFormat::ReadXTerminatedString(std::istream &in, char *buffer, const char *terminator,
                                          int maxLength)
{
    const int L = static_cast<int>(std::strlen(terminator));
    int i = 0;
    // The first L - 1 bytes cannot complete the terminator, so they are taken without a
    // comparison. For "\r\n" that is one byte.
    for (; i < L - 1; ++i) {
        const int c = in.get();
        if (!in.good()) {
            buffer[i] = 0;
            return false;
        }
        buffer[i] = static_cast<char>(c);
    }
    while (i < maxLength - 1 && in.good()) {
        const int c = in.get();
        if (!in.good())
            break;
        buffer[i++] = static_cast<char>(c);
        // Compares the last L bytes read. After "ab\r\n" i is 4, and the comparison starts at
        // buffer + 2.
        if (i >= L && std::memcmp(buffer + i - L, terminator, L) == 0) {
            buffer[i] = 0;
            return true;
        }
    }
    buffer[i] = 0;
    return false;
}

// Reads the version, the signature and two text lines, in that order. The members are set only
// when all four are present and the signature fits, so a foreign file leaves the record untouched.
bool CNativeFormat::readVersionType2(std::istream &in)
{
    Reader r(in);
    uint16_t version;
    char signature[18];
    if (!r.get(version) || !r.raw(signature, 18))
        return false;
    if (std::memcmp(signature, Signature, 18) != 0)
        return false;
    // MaxHeaderLine must not exceed this size, as it is the only limit that the line reader is
    // given.
    char line[1024];
    if (!ReadXTerminatedString(in, line, "\r\n", MaxHeaderLine))
        return false;
    // Copied now because the same buffer is used for the second line.
    std::string creator(line);
    if (!ReadXTerminatedString(in, line, "\r\n", MaxHeaderLine))
        return false;
    // Sets the version of this record only. The other records keep theirs until SetVersion is
    // called with the number read here.
    m_versionType2->sVersion = version;
    std::memcpy(m_versionType2->strSignature, signature, 18);
    m_versionType2->strOriginalCreator = creator;
    m_versionType2->strLastModifier = line;
    m_versionType2->lastModifierWasMac = m_versionType2->strLastModifier.find("Mac OSX") != std::string::npos;
    return true;
}

bool CNativeFormat::writeVersionType2(std::ostream &out)
{
    Writer w(out);
    w.put(m_versionType2->sVersion);
    w.raw(m_versionType2->strSignature, 18);
    // Neither line gets a line end here. Lines that were read still carry their "\r\n", and any
    // other text has to bring its own.
    w.bytes(m_versionType2->strOriginalCreator);
    w.bytes(m_versionType2->strLastModifier);
    return w.done();
}

// Fills in the signature and both lines for a file about to be written; sVersion is not touched. A
// null creatorLine is stored as an empty string, and any other should end in "\r\n", since that is
// where the reader separates the two lines.
void CNativeFormat::prepareVersionType2(const char *creatorLine)
{
    std::memcpy(m_versionType2->strSignature, Signature, 18);
    m_versionType2->strOriginalCreator = creatorLine ? creatorLine : "";
    m_versionType2->strLastModifier = "Last Modified By: vellumo.exe (Linux) \r\n";
}

bool CNativeFormat::readBoardInfo(std::istream &in)
{
    Reader r(in);
    UserMeetingBoardInfo b;
    // The board record holds no version in the file, so it is carried over from the current one,
    // both to select the fields and to survive the move below.
    b.version = m_boardInfo->version;
    if (!readFields(r, b, boardFields, b.version))
        return false;
    *m_boardInfo = std::move(b);
    return true;
}

bool CNativeFormat::writeBoardInfo(std::ostream &out)
{
    Writer w(out);
    // The length is stored as a signed 32-bit number. The check stands here, before the first
    // byte, because this writer does not go through writeRecord.
    if (m_boardInfo->strInfo.size() > 0x7fffffff)
        return w.fail("board information too long");
    return writeFields(w, *m_boardInfo, boardFields, m_boardInfo->version) && w.done();
}

void CNativeFormat::DumpVersionType2() const
{
    qDebug().noquote() << "CNativeFormat::VersionType2";
    qDebug().noquote() << QStringLiteral("        sVersion: %1").arg(m_versionType2->sVersion);
    qDebug().noquote()
        << QStringLiteral("        lastModifierWasMac: %1").arg(yesNo(m_versionType2->lastModifierWasMac));
}

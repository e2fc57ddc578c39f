#include "cnativeformat.h"

#include <QDebug>

#include <cstring>
#include <istream>
#include <ostream>

const char CNativeFormat::Signature[19] = "OrvixMeetingFile\r\n";

namespace {

// Counts and sizes read from a file are checked against what is left of it
// before anything is allocated. A stream that cannot tell its size is held
// to this bound instead.
constexpr int64_t UnknownStreamBound = 256 * 1024 * 1024;

int64_t remainingBytes(std::istream &in)
{
    if (!in.good())
        return 0;
    const std::streampos cur = in.tellg();
    if (cur < 0)
        return UnknownStreamBound;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(cur);
    if (end < 0 || !in.good()) {
        in.clear();
        in.seekg(cur);
        return UnknownStreamBound;
    }
    return static_cast<int64_t>(end - cur);
}

// Little-endian field reader. Every field is read into a local first and
// only assigned when all its bytes arrived, so a record that ends early
// never holds bytes from outside the file.
class Reader
{
public:
    explicit Reader(std::istream &in) : m_in(in) {}

    bool ok() const { return m_ok; }
    bool fail()
    {
        m_ok = false;
        return false;
    }

    bool raw(unsigned char *p, size_t n)
    {
        if (!m_ok)
            return false;
        m_in.read(reinterpret_cast<char *>(p), static_cast<std::streamsize>(n));
        if (m_in.gcount() != static_cast<std::streamsize>(n))
            m_ok = false;
        return m_ok;
    }
    template <class T> bool uint(T &v)
    {
        unsigned char b[sizeof(T)];
        if (!raw(b, sizeof(T)))
            return false;
        uint64_t x = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            x |= uint64_t(b[i]) << (8 * i);
        v = static_cast<T>(x);
        return true;
    }
    bool u8(uint8_t &v) { return uint(v); }
    bool u16(uint16_t &v) { return uint(v); }
    bool i8(int8_t &v)
    {
        uint8_t x;
        if (!uint(x))
            return false;
        v = static_cast<int8_t>(x);
        return true;
    }
    bool i16(int16_t &v)
    {
        uint16_t x;
        if (!uint(x))
            return false;
        v = static_cast<int16_t>(x);
        return true;
    }
    bool i32(int32_t &v)
    {
        uint32_t x;
        if (!uint(x))
            return false;
        v = static_cast<int32_t>(x);
        return true;
    }
    bool argb(ARGB &c)
    {
        unsigned char b[4];
        if (!raw(b, 4))
            return false;
        c.red = b[0];
        c.green = b[1];
        c.blue = b[2];
        c.alpha = b[3];
        return true;
    }
    // n bytes into s; a negative count or one beyond the end of the file
    // fails without allocating.
    bool bytes(std::string &s, int64_t n)
    {
        if (!m_ok)
            return false;
        if (n < 0 || n > remainingBytes(m_in))
            return fail();
        std::string tmp(static_cast<size_t>(n), '\0');
        if (n > 0 && !raw(reinterpret_cast<unsigned char *>(&tmp[0]), static_cast<size_t>(n)))
            return false;
        s.swap(tmp);
        return true;
    }
    // Short string: one length byte, or 255 and a u16. The length is signed
    // except for a text record's text.
    bool shortString(int16_t &len, std::string &s)
    {
        uint16_t n;
        if (!shortLength(n))
            return false;
        const int16_t sl = static_cast<int16_t>(n);
        if (sl < 0)
            return fail();
        if (!bytes(s, sl))
            return false;
        len = sl;
        return true;
    }
    bool shortLength(uint16_t &n)
    {
        uint8_t b;
        if (!u8(b))
            return false;
        if (b != 255) {
            n = b;
            return true;
        }
        return u16(n);
    }
    int64_t remaining() { return remainingBytes(m_in); }

private:
    std::istream &m_in;
    bool m_ok = true;
};

class Writer
{
public:
    explicit Writer(std::ostream &out) : m_out(out) {}

    bool ok() const { return m_ok && m_out.good(); }
    bool fail(const std::string &why)
    {
        if (m_ok)
            CNativeFormat::lastError() = why;
        m_ok = false;
        return false;
    }
    void raw(const void *p, size_t n)
    {
        if (m_ok)
            m_out.write(static_cast<const char *>(p), static_cast<std::streamsize>(n));
    }
    template <class T> void uint(T v)
    {
        unsigned char b[sizeof(T)];
        uint64_t x = static_cast<uint64_t>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<unsigned char>(x >> (8 * i));
        raw(b, sizeof(T));
    }
    void u8(uint8_t v) { uint(v); }
    void u16(uint16_t v) { uint(v); }
    void i8(int8_t v) { uint(static_cast<uint8_t>(v)); }
    void i16(int16_t v) { uint(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { uint(static_cast<uint32_t>(v)); }
    void argb(const ARGB &c)
    {
        const unsigned char b[4] = {c.red, c.green, c.blue, c.alpha};
        raw(b, 4);
    }
    void bytes(const std::string &s) { raw(s.data(), s.size()); }
    void shortLength(size_t n)
    {
        if (n <= 254) {
            u8(static_cast<uint8_t>(n));
        } else {
            u8(255);
            u16(static_cast<uint16_t>(n));
        }
    }
    // A signed short string: at most 32767 bytes.
    bool shortString(const std::string &s, const char *what)
    {
        if (s.size() > 32767)
            return fail(std::string(what) + " is longer than 32767 bytes");
        shortLength(s.size());
        bytes(s);
        return m_ok;
    }

private:
    std::ostream &m_out;
    bool m_ok = true;
};

bool fitsI16(int32_t v)
{
    return v >= -32768 && v <= 32767;
}

const char *yesNo(bool v)
{
    return v ? "YES" : "NO";
}

} // namespace

std::string &CNativeFormat::lastError()
{
    static thread_local std::string error;
    return error;
}

// ---------------------------------------------------------------- header

bool CNativeFormat::MFCHeader::readIds(std::istream &in)
{
    Reader r(in);
    uint16_t id, schema, size;
    if (!r.u16(id) || !r.u16(schema) || !r.u16(size))
        return false;
    sNewClassId = id;
    sClassSchema = schema;
    sSizeOfClassName = size;
    return true;
}

bool CNativeFormat::MFCHeader::readName(std::istream &in)
{
    Reader r(in);
    std::string name;
    if (!r.bytes(name, sSizeOfClassName))
        return false;
    // The name is kept as text up to a NUL, as a terminated buffer would be.
    const size_t nul = name.find('\0');
    if (nul != std::string::npos)
        name.resize(nul);
    strClassName = name;
    return true;
}

bool CNativeFormat::MFCHeader::Read(std::istream &in, bool page)
{
    strClassName.clear();
    if (!readIds(in))
        return false;
    if (sSizeOfClassName <= 4)
        return resyncHeader(in, page);
    return readName(in);
}

bool CNativeFormat::MFCHeader::resyncHeader(std::istream &in, bool page)
{
    if (!in.good())
        return false;
    const std::streamoff here = in.tellg();
    qDebug().noquote() << QStringLiteral(
                              "\n**New Header at %1**bad header: classid:%2 schema: %3 name size: %4")
                              .arg(here - 6)
                              .arg(sNewClassId)
                              .arg(sClassSchema)
                              .arg(sSizeOfClassName);
    int back = 0;
    for (;;) {
        int c = in.get();
        if (!in.good())
            return false;
        if (c != 'C')
            continue;
        c = in.get();
        if (!in.good())
            return false;
        if (c != (page ? 'P' : 'W'))
            continue;
        c = in.get();
        if (!in.good())
            return false;
        if (c != (page ? 'a' : 'B'))
            continue;
        if (!page) {
            back = 9;
            break;
        }
        c = in.get();
        if (!in.good())
            return false;
        if (c != 'g')
            continue;
        c = in.get();
        if (!in.good())
            return false;
        if (c != 'e')
            continue;
        back = 11;
        break;
    }
    const std::streamoff pos = static_cast<std::streamoff>(in.tellg()) - back;
    if (pos < 0)
        return false;
    qDebug().noquote() << QStringLiteral(" Header at :%1").arg(pos);
    in.seekg(pos);
    if (!readIds(in))
        return false;
    return readName(in);
}

bool CNativeFormat::MFCHeader::Write(std::ostream &out)
{
    Writer w(out);
    if (strClassName.size() > 65535)
        return w.fail("class name too long");
    w.u16(sNewClassId);
    w.u16(sClassSchema);
    w.u16(static_cast<uint16_t>(strClassName.size()));
    w.bytes(strClassName);
    if (!w.ok())
        return w.fail("the file could not be written");
    return true;
}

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

// ------------------------------------------------------------------ page

CNativeFormat::Page::Page()
{
    setClassName("CPage");
    reset();
}

void CNativeFormat::Page::reset()
{
    sNumElements = 0;
    iId = iCreationTime = iStartTime = iWidth = iHeight = iNotesSize = 0;
    strNotes.clear();
    currentLayerID = 0;
    numLayers = 0;
    layers.clear();
    numGroups = 0;
    groups.clear();
}

bool CNativeFormat::Page::readPageHeader(std::istream &in)
{
    if (!Read(in, true))
        return false;
    Reader r(in);
    uint16_t n;
    if (!r.u16(n))
        return false;
    sNumElements = n;
    return true;
}

bool CNativeFormat::Page::writePageHeader(std::ostream &out)
{
    if (!Write(out))
        return false;
    Writer w(out);
    w.u16(sNumElements);
    return w.ok() || w.fail("the file could not be written");
}

bool CNativeFormat::Page::readPageTail(std::istream &in)
{
    Reader r(in);
    const uint16_t v = sClientAppVersion;
    int32_t id = 0, created = 0, start = 0, width = 0, height = 0, notesSize = 0, layer = 0;
    std::string notes;
    if (!r.i32(id))
        return false;
    if (v >= 512 && !r.i32(created))
        return false;
    if (v >= 515) {
        if (!r.i32(start) || !r.i32(width) || !r.i32(height) || !r.i32(notesSize)
            || !r.bytes(notes, notesSize))
            return false;
    }
    int16_t nLayers = 0, nGroups = 0;
    std::vector<LayerEntry> ls;
    std::vector<GroupEntry> gs;
    if (v >= 771) {
        if (!r.i32(layer) || !r.i16(nLayers))
            return false;
        // An entry takes at least 8 bytes.
        if (nLayers > 0 && int64_t(nLayers) * 8 > r.remaining())
            return r.fail();
        for (int i = 0; i < nLayers; ++i) {
            LayerEntry e;
            int8_t len;
            if (!r.i32(e.layerID) || !r.i8(len))
                return false;
            if (len > 0 && !r.bytes(e.nameStr, len))
                return false;
            uint8_t visible;
            if (!r.u8(e.isLocked) || !r.u8(e.isPrivate) || !r.u8(visible))
                return false;
            e.isVisible = visible ? 1 : 0;
            ls.push_back(std::move(e));
        }
    }
    if (v >= 773) {
        if (!r.i16(nGroups))
            return false;
        // An entry takes at least 9 bytes.
        if (nGroups > 0 && int64_t(nGroups) * 9 > r.remaining())
            return r.fail();
        for (int i = 0; i < nGroups; ++i) {
            GroupEntry g;
            if (!r.i32(g.groupID) || !r.i32(g.parentGroupID)
                || !r.shortString(g.hyperlinkStrLen, g.hyperlinkStr))
                return false;
            gs.push_back(std::move(g));
        }
    }
    iId = id;
    iCreationTime = created;
    iStartTime = start;
    iWidth = width;
    iHeight = height;
    iNotesSize = notesSize;
    strNotes.swap(notes);
    currentLayerID = layer;
    numLayers = nLayers;
    layers.swap(ls);
    numGroups = nGroups;
    groups.swap(gs);
    return true;
}

bool CNativeFormat::Page::writePageTail(std::ostream &out)
{
    Writer w(out);
    const uint16_t v = sClientAppVersion;
    w.i32(iId);
    if (v >= 512) {
        w.i32(iCreationTime);
        iCreationTime = 0;
        iStartTime = 0;
    }
    if (v >= 515) {
        w.i32(0);
        w.i32(iWidth);
        w.i32(iHeight);
        if (strNotes.size() > 0x7fffffff)
            return w.fail("page notes too long");
        w.i32(static_cast<int32_t>(strNotes.size()));
        w.bytes(strNotes);
    }
    if (v >= 771) {
        if (layers.size() > 32767)
            return w.fail("more than 32767 layers");
        w.i32(currentLayerID);
        w.i16(static_cast<int16_t>(layers.size()));
        for (const LayerEntry &e : layers) {
            if (e.nameStr.size() > 127)
                return w.fail("a layer name is longer than 127 bytes");
            w.i32(e.layerID);
            w.i8(static_cast<int8_t>(e.nameStr.size()));
            w.bytes(e.nameStr);
            w.u8(e.isLocked);
            w.u8(e.isPrivate);
            w.u8(e.isVisible);
        }
    }
    if (v >= 773) {
        if (groups.size() > 32767)
            return w.fail("more than 32767 groups");
        w.i16(static_cast<int16_t>(groups.size()));
        for (const GroupEntry &g : groups) {
            w.i32(g.groupID);
            w.i32(g.parentGroupID);
            if (!w.shortString(g.hyperlinkStr, "a group hyperlink"))
                return false;
        }
    }
    return w.ok() || w.fail("the file could not be written");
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

// ----------------------------------------------------------- draw object

void CNativeFormat::DrawObject::resetCommon()
{
    iObjectID = iXPos = iYPos = iLeft = iTop = iRight = iBottom = 0;
    iAngle = iHorizontalSize = iVerticalSize = layerID = groupID = 0;
    isFlippedHorizontal = isLocked = 0;
    croppingRect[0] = croppingRect[1] = croppingRect[2] = croppingRect[3] = 0;
    hyperlinkStrLen = 0;
    hyperlinkStr.clear();
}

void CNativeFormat::DrawObject::reset()
{
    resetCommon();
}

bool CNativeFormat::DrawObject::Read(std::istream &in)
{
    Reader r(in);
    const uint16_t v = sClientAppVersion;
    int32_t f[12] = {};
    if (!r.i32(f[0]) || !r.i32(f[1]) || !r.i32(f[2]) || !r.i32(f[3]) || !r.i32(f[4]) || !r.i32(f[5])
        || !r.i32(f[6]))
        return false;
    if (v >= 770 && (!r.i32(f[7]) || !r.i32(f[8]) || !r.i32(f[9])))
        return false;
    if (v >= 771 && !r.i32(f[10]))
        return false;
    if (v >= 773 && !r.i32(f[11]))
        return false;
    uint8_t flipped = 0, locked = 0;
    int16_t crop[4] = {0, 0, 0, 0};
    if (v >= 780) {
        if (!r.u8(flipped) || !r.u8(locked) || !r.i16(crop[0]) || !r.i16(crop[1]) || !r.i16(crop[2])
            || !r.i16(crop[3]))
            return false;
    }
    iObjectID = f[0];
    iXPos = f[1];
    iYPos = f[2];
    iLeft = f[3];
    iTop = f[4];
    iRight = f[5];
    iBottom = f[6];
    iAngle = f[7];
    iHorizontalSize = f[8];
    iVerticalSize = f[9];
    layerID = f[10];
    groupID = f[11];
    isFlippedHorizontal = flipped;
    isLocked = locked;
    std::memcpy(croppingRect, crop, sizeof crop);
    return true;
}

bool CNativeFormat::DrawObject::Write(std::ostream &out)
{
    Writer w(out);
    const uint16_t v = sClientAppVersion;
    w.i32(iObjectID);
    w.i32(iXPos);
    w.i32(iYPos);
    w.i32(iLeft);
    w.i32(iTop);
    w.i32(iRight);
    w.i32(iBottom);
    if (v >= 770) {
        w.i32(iAngle);
        w.i32(iHorizontalSize);
        w.i32(iVerticalSize);
    }
    if (v >= 771)
        w.i32(layerID);
    if (v >= 773)
        w.i32(groupID);
    if (v >= 780) {
        w.u8(isFlippedHorizontal);
        w.u8(isLocked);
        for (int16_t c : croppingRect)
            w.i16(c);
    }
    return w.ok() || w.fail("the file could not be written");
}

// ---------------------------------------------------------------- stroke

void CNativeFormat::Stroke::reset()
{
    resetCommon();
    offset_Horizontal = offset_Vertical = 0;
    scale_Main = 1000;
    scale_Y = -1000;
    scale_Width = -1000;
    iPenWidth = 0;
    iPenColor = ARGB();
    iXPos2 = iYPos2 = 0;
    iPenNumber = iReserved1 = 0;
    iTimeStamp = 0;
    sNumberOfPts = 0;
    points.clear();
}

bool CNativeFormat::Stroke::Read(std::istream &in)
{
    if (!DrawObject::Read(in))
        return false;
    Reader r(in);
    const uint16_t v = sClientAppVersion;
    int32_t oh = 0, ov = 0, sm = 1000, sy = -1000, sw = -1000;
    int16_t linkLen = 0;
    std::string link;
    if (v >= 773 && (!r.i32(oh) || !r.i32(ov) || !r.i32(sm)))
        return false;
    if (v >= 775 && (!r.i32(sy) || !r.i32(sw)))
        return false;
    if (v >= 774 && !r.shortString(linkLen, link))
        return false;
    int32_t width, x2, y2, stamp;
    ARGB color;
    int16_t penNumber, reserved;
    uint16_t count;
    if (!r.i32(width) || !r.argb(color) || !r.i32(x2) || !r.i32(y2) || !r.i16(penNumber) || !r.i16(reserved)
        || !r.i32(stamp) || !r.u16(count))
        return false;
    const int pointSize = v >= 515 ? 4 : 8;
    if (int64_t(count) * pointSize > r.remaining())
        return r.fail();
    std::vector<Point32> pts;
    pts.reserve(count);
    for (int i = 0; i < count; ++i) {
        Point32 p;
        if (v >= 515) {
            int16_t x, y;
            if (!r.i16(x) || !r.i16(y))
                return false;
            p.x = x;
            p.y = y;
        } else if (!r.i32(p.x) || !r.i32(p.y)) {
            return false;
        }
        pts.push_back(p);
    }
    offset_Horizontal = oh;
    offset_Vertical = ov;
    scale_Main = sm;
    scale_Y = sy;
    scale_Width = sw;
    hyperlinkStrLen = linkLen;
    hyperlinkStr.swap(link);
    iPenWidth = width;
    iPenColor = color;
    iXPos2 = x2;
    iYPos2 = y2;
    iPenNumber = penNumber;
    iReserved1 = reserved;
    iTimeStamp = stamp;
    sNumberOfPts = count;
    points.swap(pts);
    return true;
}

bool CNativeFormat::Stroke::Write(std::ostream &out)
{
    Writer w(out);
    const uint16_t v = sClientAppVersion;
    if (points.size() > 65535)
        return w.fail("a stroke has more than 65535 points");
    if (v >= 515) {
        for (const Point32 &p : points)
            if (!fitsI16(p.x) || !fitsI16(p.y))
                return w.fail("a stroke point lies beyond the 16-bit coordinate range");
    }
    if (!DrawObject::Write(out))
        return false;
    if (v >= 773) {
        w.i32(offset_Horizontal);
        w.i32(offset_Vertical);
        w.i32(scale_Main);
    }
    if (v >= 775) {
        w.i32(scale_Y);
        w.i32(scale_Width);
    }
    if (v >= 774 && !w.shortString(hyperlinkStr, "a stroke hyperlink"))
        return false;
    w.i32(iPenWidth);
    w.argb(iPenColor);
    w.i32(iXPos2);
    w.i32(iYPos2);
    w.i16(iPenNumber);
    w.i16(iReserved1);
    w.i32(iTimeStamp);
    w.u16(static_cast<uint16_t>(points.size()));
    for (const Point32 &p : points) {
        if (v >= 515) {
            w.i16(static_cast<int16_t>(p.x));
            w.i16(static_cast<int16_t>(p.y));
        } else {
            w.i32(p.x);
            w.i32(p.y);
        }
    }
    return w.ok() || w.fail("the file could not be written");
}

void CNativeFormat::Stroke::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Stroke\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote()
        << QStringLiteral("        sClientAppVersion: 0x%1").arg(sClientAppVersion, 4, 16, QLatin1Char('0'));
    qDebug().noquote() << "    Stroke";
    qDebug().noquote() << QStringLiteral("        iPenWidth: %1").arg(iPenWidth);
    qDebug().noquote() << QStringLiteral("        sNumberOfPts: %1").arg(sNumberOfPts);
}

// ----------------------------------------------------------------- shape

void CNativeFormat::Shape::reset()
{
    resetCommon();
}

bool CNativeFormat::Shape::Read(std::istream &in)
{
    if (!DrawObject::Read(in))
        return false;
    Reader r(in);
    uint8_t type, sub, semi, smooth;
    ARGB color;
    int16_t width;
    int32_t sx, sy, ex, ey;
    int16_t linkLen = 0;
    std::string link;
    if (!r.u8(type) || !r.u8(sub) || !r.u8(semi) || !r.u8(smooth) || !r.argb(color) || !r.i16(width)
        || !r.i32(sx) || !r.i32(sy) || !r.i32(ex) || !r.i32(ey))
        return false;
    if (sClientAppVersion >= 777 && !r.shortString(linkLen, link))
        return false;
    bShapeType = type;
    bShapeSubType = sub;
    isSemiTransparent = semi;
    isSmooth = smooth;
    iObjColor = color;
    sLineWidth = width;
    iStartX = sx;
    iStartY = sy;
    iEndX = ex;
    iEndY = ey;
    hyperlinkStrLen = linkLen;
    hyperlinkStr.swap(link);
    return true;
}

bool CNativeFormat::Shape::Write(std::ostream &out)
{
    if (!DrawObject::Write(out))
        return false;
    Writer w(out);
    w.u8(bShapeType);
    w.u8(bShapeSubType);
    w.u8(isSemiTransparent);
    w.u8(isSmooth);
    w.argb(iObjColor);
    w.i16(sLineWidth);
    w.i32(iStartX);
    w.i32(iStartY);
    w.i32(iEndX);
    w.i32(iEndY);
    if (sClientAppVersion >= 777 && !w.shortString(hyperlinkStr, "a shape hyperlink"))
        return false;
    return w.ok() || w.fail("the file could not be written");
}

void CNativeFormat::Shape::Dump() const
{
    qDebug().noquote() << "CNativeFormat::Shape\n    DrawObject";
    qDebug().noquote() << QStringLiteral("        iObjectID: %1").arg(iObjectID);
    qDebug().noquote() << "    Shape";
    qDebug().noquote() << QStringLiteral("        isSemiTransparent: %1").arg(yesNo(isSemiTransparent));
    qDebug().noquote() << QStringLiteral("        isSmooth: %1").arg(yesNo(isSmooth));
}

// ------------------------------------------------------------------ text

void CNativeFormat::Text::reset()
{
    resetCommon();
    color = ARGB();
    sNumOfChars = 0;
    strCharacters.clear();
    iFontHeight = iFontWidth = iFontEscapement = iFontOrientation = iFontWeight = 0;
    cFontItalic = cFontUnderline = cFontStrikeout = cFontCharset = 0;
    cFontOutPrecision = cFontClipPrecision = cFontQuality = cFontPitchAndFamily = 0;
    cSizeOfFontFaceName = 0;
    strFontFaceName.clear();
    iTimeStamp = 0;
    iFillColor = ARGB{1, 1, 1, 1};
    iBorderColor = ARGB{0, 0, 0, 1};
    iTextBoxSize = 0;
    m_scale = 1;
}

bool CNativeFormat::Text::Read(std::istream &in)
{
    if (!DrawObject::Read(in))
        return false;
    Reader r(in);
    const uint16_t v = sClientAppVersion;
    ARGB c;
    uint16_t count;
    std::string text, face;
    int32_t font[5];
    uint8_t fb[8];
    int8_t faceLen;
    if (!r.argb(c) || !r.shortLength(count) || !r.bytes(text, count))
        return false;
    for (int32_t &f : font)
        if (!r.i32(f))
            return false;
    for (uint8_t &b : fb)
        if (!r.u8(b))
            return false;
    if (!r.i8(faceLen))
        return false;
    if (faceLen > 0 && !r.bytes(face, faceLen))
        return false;
    int32_t stamp = 0, boxSize = 0;
    ARGB fill{1, 1, 1, 1}, border{0, 0, 0, 1};
    int16_t linkLen = 0;
    std::string link;
    uint16_t scale = 1;
    if (v >= 515 && !r.i32(stamp))
        return false;
    if (v >= 781 && (!r.argb(fill) || !r.argb(border) || !r.i32(boxSize)))
        return false;
    if (v >= 782 && !r.shortString(linkLen, link))
        return false;
    if (v >= 785 && !r.u16(scale))
        return false;
    color = c;
    sNumOfChars = count;
    strCharacters.swap(text);
    iFontHeight = font[0];
    iFontWidth = font[1];
    iFontEscapement = font[2];
    iFontOrientation = font[3];
    iFontWeight = font[4];
    cFontItalic = fb[0];
    cFontUnderline = fb[1];
    cFontStrikeout = fb[2];
    cFontCharset = fb[3];
    cFontOutPrecision = fb[4];
    cFontClipPrecision = fb[5];
    cFontQuality = fb[6];
    cFontPitchAndFamily = fb[7];
    cSizeOfFontFaceName = faceLen > 0 ? faceLen : 0;
    strFontFaceName.swap(face);
    iTimeStamp = stamp;
    iFillColor = fill;
    iBorderColor = border;
    iTextBoxSize = boxSize;
    hyperlinkStrLen = linkLen;
    hyperlinkStr.swap(link);
    m_scale = scale;
    return true;
}

bool CNativeFormat::Text::Write(std::ostream &out)
{
    Writer w(out);
    const uint16_t v = sClientAppVersion;
    if (strCharacters.size() > 65535)
        return w.fail("a text box holds more than 65535 bytes of text");
    if (strFontFaceName.size() > 127)
        return w.fail("a font name is longer than 127 bytes");
    if (!DrawObject::Write(out))
        return false;
    w.argb(color);
    w.shortLength(strCharacters.size());
    w.bytes(strCharacters);
    w.i32(iFontHeight);
    w.i32(iFontWidth);
    w.i32(iFontEscapement);
    w.i32(iFontOrientation);
    w.i32(iFontWeight);
    for (uint8_t b : {cFontItalic, cFontUnderline, cFontStrikeout, cFontCharset, cFontOutPrecision,
                      cFontClipPrecision, cFontQuality, cFontPitchAndFamily})
        w.u8(b);
    w.i8(static_cast<int8_t>(strFontFaceName.size()));
    w.bytes(strFontFaceName);
    if (v >= 515)
        w.i32(iTimeStamp);
    if (v >= 781) {
        w.argb(iFillColor);
        w.argb(iBorderColor);
        w.i32(iTextBoxSize);
    }
    if (v >= 782 && !w.shortString(hyperlinkStr, "a text hyperlink"))
        return false;
    if (v >= 785)
        w.u16(m_scale);
    return w.ok() || w.fail("the file could not be written");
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

// ----------------------------------------------------------------- image

void CNativeFormat::Image::reset()
{
    resetCommon();
    iImageWidth = iImageHeight = iKeepAspectRatio = 0;
    iBitmapImageSize = 0;
    bufBitmapImage.clear();
    iMetafileImageSize = 0;
    sMetafileCompressionType = 0;
    bufMetafile.clear();
    iTimeStamp = 0;
    m_resampled = 0;
    m_imageTransparency = 100;
    m_scaleType = m_hasColor = m_hasGrid = m_colorType = 0;
    m_solidColor = m_colorGradient = m_colorGradient2 = m_gridColor = ARGB();
    m_gridType = 0;
    m_gridLinesWidth = 0;
    m_gridTransparency = 0;
    m_useTransparencyColor = 0;
    m_transparencyColor_Size = 0;
    transparencyColors.clear();
    m_transparencyAll = 100;
}

bool CNativeFormat::Image::Read(std::istream &in)
{
    if (!DrawObject::Read(in))
        return false;
    Reader r(in);
    const uint16_t v = sClientAppVersion;
    Image t; // the fields land here first: a short record fills nothing
    if (!r.i32(t.iImageWidth) || !r.i32(t.iImageHeight))
        return false;
    if (t.iImageWidth > 10000)
        t.iImageWidth = 0;
    if (t.iImageHeight > 10000)
        t.iImageHeight = 0;
    if (!r.i32(t.iKeepAspectRatio) || !r.i32(t.iBitmapImageSize)
        || !r.bytes(t.bufBitmapImage, t.iBitmapImageSize) || !r.i32(t.iMetafileImageSize))
        return false;
    if (t.iMetafileImageSize != 0) {
        if (t.iMetafileImageSize < 2)
            return r.fail();
        if (!r.u16(t.sMetafileCompressionType) || !r.bytes(t.bufMetafile, int64_t(t.iMetafileImageSize) - 2))
            return false;
    }
    if (v >= 515 && !r.i32(t.iTimeStamp))
        return false;
    if (v >= 771) {
        if (!r.u8(t.m_resampled) || !r.u8(t.m_imageTransparency) || !r.u8(t.m_scaleType)
            || !r.u8(t.m_hasColor) || !r.u8(t.m_hasGrid) || !r.u8(t.m_colorType) || !r.argb(t.m_solidColor)
            || !r.argb(t.m_colorGradient) || !r.argb(t.m_colorGradient2) || !r.u8(t.m_gridType)
            || !r.argb(t.m_gridColor) || !r.i16(t.m_gridLinesWidth) || !r.u8(t.m_gridTransparency))
            return false;
    }
    if (v >= 772 && !r.shortString(t.hyperlinkStrLen, t.hyperlinkStr))
        return false;
    if (v >= 780) {
        if (!r.u8(t.m_useTransparencyColor) || !r.i16(t.m_transparencyColor_Size))
            return false;
        if (t.m_transparencyColor_Size > 0) {
            if (int64_t(t.m_transparencyColor_Size) * 4 > r.remaining())
                return r.fail();
            for (int i = 0; i < t.m_transparencyColor_Size; ++i) {
                unsigned char b[4];
                if (!r.raw(b, 4))
                    return false;
                // Stored in the other byte order.
                t.transparencyColors.push_back(uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16
                                               | uint32_t(b[0]) << 24);
            }
        } else {
            t.m_transparencyColor_Size = 0;
        }
        if (!r.u8(t.m_transparencyAll))
            return false;
    }
    iImageWidth = t.iImageWidth;
    iImageHeight = t.iImageHeight;
    iKeepAspectRatio = t.iKeepAspectRatio;
    iBitmapImageSize = t.iBitmapImageSize;
    bufBitmapImage.swap(t.bufBitmapImage);
    iMetafileImageSize = t.iMetafileImageSize;
    sMetafileCompressionType = t.sMetafileCompressionType;
    bufMetafile.swap(t.bufMetafile);
    iTimeStamp = t.iTimeStamp;
    m_resampled = t.m_resampled;
    m_imageTransparency = t.m_imageTransparency;
    m_scaleType = t.m_scaleType;
    m_hasColor = t.m_hasColor;
    m_hasGrid = t.m_hasGrid;
    m_colorType = t.m_colorType;
    m_solidColor = t.m_solidColor;
    m_colorGradient = t.m_colorGradient;
    m_colorGradient2 = t.m_colorGradient2;
    m_gridType = t.m_gridType;
    m_gridColor = t.m_gridColor;
    m_gridLinesWidth = t.m_gridLinesWidth;
    m_gridTransparency = t.m_gridTransparency;
    hyperlinkStrLen = t.hyperlinkStrLen;
    hyperlinkStr.swap(t.hyperlinkStr);
    m_useTransparencyColor = t.m_useTransparencyColor;
    m_transparencyColor_Size = t.m_transparencyColor_Size;
    transparencyColors.swap(t.transparencyColors);
    m_transparencyAll = t.m_transparencyAll;
    return true;
}

bool CNativeFormat::Image::Write(std::ostream &out)
{
    Writer w(out);
    const uint16_t v = sClientAppVersion;
    if (bufBitmapImage.size() > 0x7fffffff || bufMetafile.size() > 0x7ffffffd)
        return w.fail("an image is larger than 2 GiB");
    if (transparencyColors.size() > 32767)
        return w.fail("an image has more than 32767 transparency colours");
    if (!DrawObject::Write(out))
        return false;
    w.i32(iImageWidth);
    w.i32(iImageHeight);
    w.i32(iKeepAspectRatio);
    w.i32(static_cast<int32_t>(bufBitmapImage.size()));
    w.bytes(bufBitmapImage);
    // 0 when there is no metafile, else 2 (the compression type) + its bytes.
    if (bufMetafile.empty()) {
        w.i32(0);
    } else {
        w.i32(static_cast<int32_t>(bufMetafile.size() + 2));
        w.u16(sMetafileCompressionType);
        w.bytes(bufMetafile);
    }
    if (v >= 515)
        w.i32(iTimeStamp);
    if (v >= 771) {
        w.u8(m_resampled);
        w.u8(m_imageTransparency);
        w.u8(m_scaleType);
        w.u8(m_hasColor);
        w.u8(m_hasGrid);
        w.u8(m_colorType);
        w.argb(m_solidColor);
        w.argb(m_colorGradient);
        w.argb(m_colorGradient2);
        w.u8(m_gridType);
        w.argb(m_gridColor);
        w.i16(m_gridLinesWidth);
        w.u8(m_gridTransparency);
    }
    if (v >= 772 && !w.shortString(hyperlinkStr, "an image hyperlink"))
        return false;
    if (v >= 780) {
        w.u8(m_useTransparencyColor);
        w.i16(static_cast<int16_t>(transparencyColors.size()));
        for (uint32_t c : transparencyColors) {
            const unsigned char b[4] = {static_cast<unsigned char>(c >> 24),
                                        static_cast<unsigned char>(c >> 16),
                                        static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
            w.raw(b, 4);
        }
        w.u8(m_transparencyAll);
    }
    return w.ok() || w.fail("the file could not be written");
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

// ----------------------------------------------------------------- flash

namespace {
bool namesAMovie(const std::string &name)
{
    for (const char *ext : {".swf", ".flv", ".SWF", ".FLV"})
        if (name.find(ext) != std::string::npos)
            return true;
    return false;
}
} // namespace

CNativeFormat::Flash::~Flash()
{
    delete image;
}

void CNativeFormat::Flash::reset()
{
    resetCommon();
    iTimeStamp = 0;
    isEmbedded = isDummyFlash = hasImage = 0;
    fileNameLen = 0;
    fileNameStr.clear();
    type = 0;
    iDataLength = 0;
    movieData.clear();
    delete image;
    image = nullptr;
    iFlashEndSigNum = 0;
    flashEndSig.clear();
}

bool CNativeFormat::Flash::Read(std::istream &in)
{
    if (!DrawObject::Read(in))
        return false;
    const uint16_t v = sClientAppVersion;
    if (v < 780)
        return true;
    Reader r(in);
    int32_t stamp;
    int16_t linkLen = 0;
    std::string link;
    uint8_t embedded, dummy = 0, withImage = 0;
    if (!r.i32(stamp) || !r.shortString(linkLen, link) || !r.u8(embedded))
        return false;
    if (v >= 783 && (!r.u8(dummy) || !r.u8(withImage)))
        return false;
    const std::streampos beforeName = in.tellg();
    int16_t nameLen = 0;
    std::string name;
    if (!r.shortString(nameLen, name))
        return false;
    if (!name.empty() && !namesAMovie(name)) {
        // Not a movie: the caller reads its next header from the name on.
        in.seekg(beforeName);
        return false;
    }
    uint8_t movieType;
    int32_t length;
    std::string movie;
    if (!r.u8(movieType) || !r.i32(length) || !r.bytes(movie, length))
        return false;
    Image *img = nullptr;
    if (v >= 783 && withImage) {
        img = new Image;
        img->sClientAppVersion = v;
        if (!img->Read(in)) {
            delete img;
            return false;
        }
    }
    int8_t sigLen = 0;
    std::string sig;
    if (v >= 783) {
        if (!r.i8(sigLen) || (sigLen > 0 && !r.bytes(sig, sigLen))) {
            delete img;
            return false;
        }
    }
    iTimeStamp = stamp;
    hyperlinkStrLen = linkLen;
    hyperlinkStr.swap(link);
    isEmbedded = embedded;
    isDummyFlash = dummy;
    hasImage = withImage;
    fileNameLen = nameLen;
    fileNameStr.swap(name);
    type = movieType;
    iDataLength = length;
    movieData.swap(movie);
    delete image;
    image = img;
    iFlashEndSigNum = sigLen > 0 ? sigLen : 0;
    flashEndSig.swap(sig);
    qDebug().noquote() << "CNativeFormat::Flash::READ\n";
    Dump();
    return true;
}

bool CNativeFormat::Flash::Write(std::ostream &out)
{
    Writer w(out);
    const uint16_t v = sClientAppVersion;
    // A record the reader would refuse must never be written.
    if (!fileNameStr.empty() && !namesAMovie(fileNameStr))
        return w.fail("a Flash clip's name does not end in .swf or .flv");
    if (movieData.size() > 0x7fffffff)
        return w.fail("a Flash movie is larger than 2 GiB");
    if (!DrawObject::Write(out))
        return false;
    if (v >= 780) {
        w.i32(iTimeStamp);
        if (!w.shortString(hyperlinkStr, "a Flash hyperlink"))
            return false;
        w.u8(isEmbedded);
        if (v >= 783) {
            w.u8(isDummyFlash);
            w.u8(hasImage && image ? 1 : 0);
        }
        if (!w.shortString(fileNameStr, "a Flash file name"))
            return false;
        w.u8(type);
        w.i32(static_cast<int32_t>(movieData.size()));
        w.bytes(movieData);
        if (v >= 783) {
            if (hasImage && image) {
                image->sClientAppVersion = v;
                if (!image->Write(out))
                    return false;
            }
            static const char endSig[] = "\x06"
                                         "FlashE";
            w.raw(endSig, 7);
        }
    }
    if (!w.ok())
        return w.fail("the file could not be written");
    qDebug().noquote() << "CNativeFormat::Flash::WRITE\n";
    Dump();
    return true;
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
    Reset();
    SetVersion(version);
}

CNativeFormat::~CNativeFormat()
{
    delete m_versionType2;
    delete m_boardInfo;
    delete m_page;
    delete m_image;
    delete m_text;
    delete m_stroke;
    delete m_shape;
    delete m_flash;
}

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

void CNativeFormat::Reset()
{
    m_versionType2->sVersion = 0;
    std::memset(m_versionType2->strSignature, 0, sizeof m_versionType2->strSignature);
    m_versionType2->strOriginalCreator.clear();
    m_versionType2->strLastModifier.clear();
    m_versionType2->lastModifierWasMac = false;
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

bool CNativeFormat::ReadXTerminatedString(std::istream &in, char *buffer, const char *terminator,
                                          int maxLength)
{
    const int L = static_cast<int>(std::strlen(terminator));
    int i = 0;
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
        if (i >= L && std::memcmp(buffer + i - L, terminator, L) == 0) {
            buffer[i] = 0;
            return true;
        }
    }
    buffer[i] = 0;
    return false;
}

bool CNativeFormat::readVersionType2(std::istream &in)
{
    Reader r(in);
    uint16_t version;
    char signature[18];
    if (!r.u16(version) || !r.raw(reinterpret_cast<unsigned char *>(signature), 18))
        return false;
    if (std::memcmp(signature, Signature, 18) != 0)
        return false;
    char line[1024];
    if (!ReadXTerminatedString(in, line, "\r\n", MaxHeaderLine))
        return false;
    std::string creator(line);
    if (!ReadXTerminatedString(in, line, "\r\n", MaxHeaderLine))
        return false;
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
    w.u16(m_versionType2->sVersion);
    w.raw(m_versionType2->strSignature, 18);
    w.bytes(m_versionType2->strOriginalCreator);
    w.bytes(m_versionType2->strLastModifier);
    return w.ok() || w.fail("the file could not be written");
}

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
    b.version = m_boardInfo->version;
    if (!r.u16(b.sReserved1) || !r.i32(b.iBoardWidth) || !r.i32(b.iBoardHeight) || !r.u16(b.sReserved2)
        || !r.i32(b.iReserved3) || !r.i32(b.iReserved4))
        return false;
    if (b.version >= 515 && (!r.i32(b.iInfoSize) || !r.bytes(b.strInfo, b.iInfoSize)))
        return false;
    if (!r.u16(b.sNumPages))
        return false;
    if (b.version >= 771 && !r.u16(b.sHasMasterPage))
        return false;
    *m_boardInfo = b;
    return true;
}

bool CNativeFormat::writeBoardInfo(std::ostream &out)
{
    Writer w(out);
    const UserMeetingBoardInfo &b = *m_boardInfo;
    if (b.strInfo.size() > 0x7fffffff)
        return w.fail("board information too long");
    w.u16(b.sReserved1);
    w.i32(b.iBoardWidth);
    w.i32(b.iBoardHeight);
    w.u16(b.sReserved2);
    w.i32(b.iReserved3);
    w.i32(b.iReserved4);
    if (b.version >= 515) {
        w.i32(static_cast<int32_t>(b.strInfo.size()));
        w.bytes(b.strInfo);
    }
    w.u16(b.sNumPages);
    if (b.version >= 771)
        w.u16(b.sHasMasterPage);
    return w.ok() || w.fail("the file could not be written");
}

void CNativeFormat::DumpVersionType2() const
{
    qDebug().noquote() << "CNativeFormat::VersionType2";
    qDebug().noquote() << QStringLiteral("        sVersion: %1").arg(m_versionType2->sVersion);
    qDebug().noquote()
        << QStringLiteral("        lastModifierWasMac: %1").arg(yesNo(m_versionType2->lastModifierWasMac));
}

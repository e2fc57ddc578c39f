#pragma once
// Builds the bytes of native documents field by field, little-endian, the
// way the format's field tables lay them out. Independent of the writer.
#include <cstdint>
#include <initializer_list>
#include <string>

struct Rgba
{
    int r = 0, g = 0, b = 0, a = 0;
};

struct Bytes
{
    std::string s;
    Bytes &u8(int v)
    {
        s.push_back(static_cast<char>(v & 0xff));
        return *this;
    }
    Bytes &u16(int v) { return u8(v).u8(v >> 8); }
    Bytes &i16(int v) { return u16(v & 0xffff); }
    Bytes &i32(int64_t v)
    {
        const uint32_t x = static_cast<uint32_t>(v);
        return u8(x).u8(x >> 8).u8(x >> 16).u8(x >> 24);
    }
    Bytes &raw(const std::string &t)
    {
        s += t;
        return *this;
    }
    Bytes &argb(int r, int g, int b, int a) { return u8(r).u8(g).u8(b).u8(a); }
    Bytes &argb(Rgba c) { return argb(c.r, c.g, c.b, c.a); }
    Bytes &shortStr(const std::string &t)
    {
        if (t.size() <= 254)
            u8(static_cast<int>(t.size()));
        else
            u8(255).u16(static_cast<int>(t.size()));
        return raw(t);
    }
    // A record header: class id 65535, schema 0, the name with its length.
    Bytes &header(const std::string &name)
    {
        return u16(0xffff).u16(0).u16(static_cast<int>(name.size())).raw(name);
    }
    // The common fields at version 785 (58 bytes).
    Bytes &common785(int id, int x, int y, int l, int t, int r, int b, int angle = 0, int hs = 0, int vs = 0,
                     int layer = 0, int group = 0, int flipped = 0, int locked = 0, int cl = 0, int ct = 0,
                     int cr = 0, int cb = 0)
    {
        i32(id).i32(x).i32(y).i32(l).i32(t).i32(r).i32(b).i32(angle).i32(hs).i32(vs).i32(layer).i32(group);
        return u8(flipped).u8(locked).i16(cl).i16(ct).i16(cr).i16(cb);
    }
    // A stroke's own fields at 785 after the common ones: no offsets, scales
    // 1000, -1000, -1000, no hyperlink, then its pen and points.
    Bytes &stroke785(int penWidth, Rgba colour, int penNumber, std::initializer_list<int> xy, int x2 = 0,
                     int y2 = 0)
    {
        i32(0).i32(0).i32(1000).i32(-1000).i32(-1000).u8(0);
        return strokePen(penWidth, colour, penNumber, xy, 785, x2, y2);
    }
    // A stroke's pen and points, laid out alike at every version: width,
    // colour, second position, pen number, reserved word and time stamp 0, the
    // count, then the x, y pairs (16-bit from 515 on, 32-bit before).
    Bytes &strokePen(int penWidth, Rgba colour, int penNumber, std::initializer_list<int> xy,
                     int version = 785, int x2 = 0, int y2 = 0)
    {
        i32(penWidth).argb(colour).i32(x2).i32(y2).i16(penNumber).i16(0).i32(0);
        u16(static_cast<int>(xy.size() / 2));
        for (int v : xy)
            version >= 515 ? i16(v) : i32(v);
        return *this;
    }
    // A shape's own fields before its hyperlink (777 on): kind and sub-kind,
    // the semi-transparent and smooth flags, colour, line width, start, end.
    Bytes &shape(int type, int subType, int semiTransparent, int smooth, Rgba colour, int lineWidth,
                 int startX, int startY, int endX, int endY)
    {
        u8(type).u8(subType).u8(semiTransparent).u8(smooth).argb(colour).i16(lineWidth);
        return i32(startX).i32(startY).i32(endX).i32(endY);
    }
    // An image record's picture fields from 515 on: its size, aspect kept, the
    // picture's bytes, no metafile, no time stamp.
    Bytes &imagePicture(int width, int height, const std::string &picture)
    {
        i32(width).i32(height).i32(1).i32(static_cast<int64_t>(picture.size())).raw(picture);
        return i32(0).i32(0);
    }
    // An image record's display fields from 771 on: not resampled, opaque,
    // no colour or grid; the solid colour and the grid lines' width and
    // transparency as given, every other colour 0.
    Bytes &imageDisplay(Rgba solid = {}, int gridLinesWidth = 0, int gridTransparency = 0)
    {
        u8(0).u8(100).u8(0).u8(0).u8(0).u8(0);
        argb(solid).argb(0, 0, 0, 0).argb(0, 0, 0, 0).u8(0).argb(0, 0, 0, 0);
        return i16(gridLinesWidth).u8(gridTransparency);
    }
    // An image record's transparency colours from 780 on, each in its
    // stored byte order, then the whole picture's transparency.
    Bytes &imageKeying(int useColour, std::initializer_list<Rgba> colours, int transparencyAll = 100)
    {
        u8(useColour).i16(static_cast<int>(colours.size()));
        for (Rgba c : colours)
            argb(c);
        return u8(transparencyAll);
    }
    // An image record's own fields at 785 for a plain picture: solid white,
    // grid lines 10 wide at 100, no hyperlink, no transparency colours.
    Bytes &plainImage785(int width, int height, const std::string &picture)
    {
        imagePicture(width, height, picture).imageDisplay({255, 255, 255, 0}, 10, 100).shortStr("");
        return imageKeying(0, {});
    }
    Bytes &fileHeader(int version, const std::string &creator, const std::string &modifier)
    {
        return u16(version).raw(std::string("OrvixMeetingFile\r\n", 18)).raw(creator).raw(modifier);
    }
    // Board information as written at 771 and later with an empty text.
    Bytes &board(int width, int height, int pages, int master = 0, int version = 785)
    {
        u16(0).i32(width).i32(height).u16(0).i32(0).i32(0);
        if (version >= 515)
            i32(0);
        u16(pages);
        if (version >= 771)
            u16(master);
        return *this;
    }
    // A page tail with no notes, layers or groups, at the given version.
    Bytes &tail(int id, int width, int height, int version = 785)
    {
        i32(id);
        if (version >= 512)
            i32(0);
        if (version >= 515)
            i32(0).i32(width).i32(height).i32(0);
        if (version >= 771)
            i32(0).i16(0);
        if (version >= 773)
            i16(0);
        return *this;
    }
};

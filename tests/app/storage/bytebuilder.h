#pragma once
// Builds the bytes of native documents field by field, little-endian, the
// way the format's field tables lay them out. Independent of the writer.
#include <cstdint>
#include <string>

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
    // An image record's own fields at 785: the picture's size, aspect kept,
    // the picture without metafile or time stamp, and the display fields of
    // a plain picture (opaque, solid white, grid lines 10 wide at 100, no
    // transparency colours).
    Bytes &plainImage785(int width, int height, const std::string &picture)
    {
        i32(width).i32(height).i32(1).i32(static_cast<int64_t>(picture.size())).raw(picture);
        i32(0).i32(0).u8(0).u8(100).u8(0).u8(0).u8(0).u8(0);
        argb(255, 255, 255, 0).argb(0, 0, 0, 0).argb(0, 0, 0, 0).u8(0).argb(0, 0, 0, 0);
        return i16(10).u8(100).u8(0).u8(0).i16(0).u8(100);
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

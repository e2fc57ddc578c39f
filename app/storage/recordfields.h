#pragma once
// The byte level of native records, private to the record layer: a
// little-endian reader and writer, and the field tables that describe each
// record once (field, codec, first version that holds it). One reader and
// one writer walk a table; every record class is read and written that way.

#include "storage/cnativeformat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

namespace nativerecord {

// Counts and sizes read from a file are checked against what is left of it
// before anything is allocated. A stream that cannot tell its size is held
// to this bound instead.
constexpr int64_t UnknownStreamBound = 256 * 1024 * 1024;

int64_t remainingBytes(std::istream &in);

// Little-endian field reader. A failed field leaves the reader failed, and
// every later field fails too.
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
    std::istream &stream() { return m_in; }

    // As istream::read, straight from the stream's buffer: a record has
    // dozens of small fields, and a sentry for each costs more than the
    // copy. The stream's state ends as read would leave it.
    bool raw(void *p, size_t n)
    {
        if (!m_ok)
            return false;
        if (!m_in.good()) {
            m_in.setstate(std::ios::failbit);
            return fail();
        }
        const auto want = static_cast<std::streamsize>(n);
        if (m_in.rdbuf()->sgetn(static_cast<char *>(p), want) != want) {
            m_in.setstate(std::ios::eofbit | std::ios::failbit);
            return fail();
        }
        return true;
    }
    template <class T, std::enable_if_t<std::is_integral<T>::value, int> = 0> bool get(T &v)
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
    bool get(ARGB &c)
    {
        unsigned char b[4];
        if (!raw(b, 4))
            return false;
        c = ARGB{b[0], b[1], b[2], b[3]};
        return true;
    }
    template <class T, size_t N> bool get(T (&a)[N])
    {
        for (T &v : a)
            if (!get(v))
                return false;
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
        if (n > 0 && !raw(&tmp[0], static_cast<size_t>(n)))
            return false;
        s.swap(tmp);
        return true;
    }
    // Short string: one length byte, or 255 and a u16.
    bool shortLength(uint16_t &n)
    {
        uint8_t b;
        if (!get(b))
            return false;
        if (b != 255) {
            n = b;
            return true;
        }
        return get(n);
    }
    // The length of a short string is signed except for a text record's text.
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
    // Ends a record: true, or false with the reason when the stream failed.
    bool done() { return ok() || fail("the file could not be written"); }
    std::ostream &stream() { return m_out; }

    void raw(const void *p, size_t n)
    {
        if (m_ok)
            m_out.write(static_cast<const char *>(p), static_cast<std::streamsize>(n));
    }
    template <class T, std::enable_if_t<std::is_integral<T>::value, int> = 0> void put(T v)
    {
        unsigned char b[sizeof(T)];
        const uint64_t x = static_cast<uint64_t>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<unsigned char>(x >> (8 * i));
        raw(b, sizeof(T));
    }
    void put(const ARGB &c)
    {
        const unsigned char b[4] = {c.red, c.green, c.blue, c.alpha};
        raw(b, 4);
    }
    template <class T, size_t N> void put(const T (&a)[N])
    {
        for (const T &v : a)
            put(v);
    }
    void bytes(const std::string &s) { raw(s.data(), s.size()); }
    void shortLength(size_t n)
    {
        if (n <= 254) {
            put(static_cast<uint8_t>(n));
        } else {
            put(uint8_t(255));
            put(static_cast<uint16_t>(n));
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

// One stored field of a record R: the first version that holds it, how it
// is read and written, and the words an error about it uses.
template <class R> struct Field
{
    uint16_t since;
    bool (*read)(Reader &, R &);
    bool (*write)(Writer &, const R &, const char *what);
    const char *what;
};

// The fields present at version v, in file order, into o. Stops at the
// first field that fails.
template <class R, size_t N> using Table = std::array<Field<R>, N>;

template <class R, size_t N> bool readFields(Reader &r, R &o, const Table<R, N> &table, uint16_t v)
{
    for (const Field<R> &f : table)
        if (v >= f.since && !f.read(r, o))
            return false;
    return true;
}

template <class R, size_t N> bool writeFields(Writer &w, const R &o, const Table<R, N> &table, uint16_t v)
{
    for (const Field<R> &f : table)
        if (v >= f.since && !f.write(w, o, f.what))
            return false;
    return true;
}

// ------------------------------------------------------------------ codecs

// A table is written as runs of fields: a run is one field, or numbers of
// one version gate.
template <class R> constexpr Table<R, 1> asRun(const Field<R> &f)
{
    return {{f}};
}
template <class R, size_t N> constexpr const Table<R, N> &asRun(const Table<R, N> &run)
{
    return run;
}
template <class R, size_t Total, size_t N>
constexpr void append(Table<R, Total> &out, size_t &at, const Table<R, N> &run)
{
    for (size_t i = 0; i < N; ++i)
        out[at++] = run[i];
}
template <class R, size_t... N> constexpr Table<R, (N + ...)> join(const Table<R, N> &...runs)
{
    Table<R, (N + ...)> out{};
    size_t at = 0;
    (append(out, at, runs), ...);
    return out;
}
template <class R, class... Runs> constexpr auto table(const Runs &...runs)
{
    return join<R>(asRun<R>(runs)...);
}

template <class R, auto M> bool readPlain(Reader &r, R &o)
{
    return r.get(o.*M);
}
template <class R, auto M> bool writePlain(Writer &w, const R &o, const char *)
{
    w.put(o.*M);
    return true;
}

// Numbers and colours stored as they are held, from version since on.
template <class R, auto... M> constexpr Table<R, sizeof...(M)> plain(uint16_t since = 0)
{
    return {{Field<R>{since, &readPlain<R, M>, &writePlain<R, M>, nullptr}...}};
}

// An i32 byte count, then the bytes; the count is kept in S.
template <class R, auto S, auto M> constexpr Field<R> sized(uint16_t since = 0)
{
    return {since, [](Reader &r, R &o) { return r.get(o.*S) && r.bytes(o.*M, o.*S); },
            [](Writer &w, const R &o, const char *) {
                w.put(static_cast<int32_t>((o.*M).size()));
                w.bytes(o.*M);
                return true;
            },
            nullptr};
}

// A signed short string with its length in L.
template <class R, auto L, auto M> constexpr Field<R> shortText(uint16_t since, const char *what)
{
    return {since, [](Reader &r, R &o) { return r.shortString(o.*L, o.*M); },
            [](Writer &w, const R &o, const char *why) { return w.shortString(o.*M, why); }, what};
}

// An i8 length, then that many bytes when it is positive; the length is
// kept in L (negative ones as 0) unless L is nullptr.
template <class R, auto L, auto M> constexpr Field<R> byteText(uint16_t since = 0, const char *what = nullptr)
{
    return {since,
            [](Reader &r, R &o) {
                int8_t len;
                if (!r.get(len) || (len > 0 && !r.bytes(o.*M, len)))
                    return false;
                if constexpr (!std::is_same<decltype(L), std::nullptr_t>::value)
                    o.*L = len > 0 ? len : 0;
                return true;
            },
            [](Writer &w, const R &o, const char *why) {
                if ((o.*M).size() > 127)
                    return w.fail(why);
                w.put(static_cast<int8_t>((o.*M).size()));
                w.bytes(o.*M);
                return true;
            },
            what};
}

// An i16 count, then that many entries of table T. An entry takes at least
// MinBytes, which bounds the count before anything is allocated; the count
// as read is kept in C.
template <class R, auto C, auto M, const auto &T, int MinBytes>
constexpr Field<R> list(uint16_t since, const char *what)
{
    return {since,
            [](Reader &r, R &o) {
                if (!r.get(o.*C))
                    return false;
                if (o.*C > 0 && int64_t(o.*C) * MinBytes > r.remaining())
                    return r.fail();
                for (int i = 0; i < o.*C; ++i) {
                    (o.*M).emplace_back();
                    if (!readFields(r, (o.*M).back(), T, 0))
                        return false;
                }
                return true;
            },
            [](Writer &w, const R &o, const char *why) {
                if ((o.*M).size() > 32767)
                    return w.fail(why);
                w.put(static_cast<int16_t>((o.*M).size()));
                for (const auto &e : o.*M)
                    if (!writeFields(w, e, T, 0))
                        return false;
                return true;
            },
            what};
}

// A field of its own kind: the two functions given.
template <class R>
constexpr Field<R> custom(uint16_t since, bool (*read)(Reader &, R &),
                          bool (*write)(Writer &, const R &, const char *), const char *what = nullptr)
{
    return {since, read, write, what};
}

} // namespace nativerecord

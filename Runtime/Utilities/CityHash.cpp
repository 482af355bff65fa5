/*
 * Hashes a byte range to 64 bits, choosing a routine by length: up to 16, 32 or 64 bytes, or a
 * chunk loop for longer input. The short routines read from both ends of the range and let the
 * reads overlap, so no byte is missed and none outside is touched. Nearly every path ends in
 * HashLen16, which also mixes in the seeds.
 */
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/LittleEndianLoad.h"

#include <cstring>
#include <utility>

namespace
{
    // These constants are part of the result: changing one changes the hashes, including any
    // already stored.
    constexpr uint64_t k0 = 0xc3a5c85c97cb3127ull;
    constexpr uint64_t k1 = 0xb492b66fbe98f273ull;
    constexpr uint64_t k2 = 0x9ae16a3b2f90404full;
    constexpr uint64_t kMul = 0x9ddfea08eb382d69ull;

    typedef std::pair<uint64_t, uint64_t> Pair;

    inline uint64_t Rotate(uint64_t v, int shift)
    {
        // A shift of 0 is handled apart because shifting a 64-bit value by 64 is undefined.
        return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
    }

    inline uint64_t ShiftMix(uint64_t v)
    {
        return v ^ (v >> 47);
    }

    inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
    {
        uint64_t a = (u ^ v) * mul;
        a ^= (a >> 47);
        uint64_t b = (v ^ a) * mul;
        b ^= (b >> 47);
        b *= mul;
        return b;
    }

    inline uint64_t HashLen16(uint64_t u, uint64_t v)
    {
        return HashLen16(u, v, kMul);
    }

    uint64_t HashLen0to16(const unsigned char* s, size_t len)
    {
        if (len >= 8)
        {
            // k2 is odd and len * 2 is even, so the multiplier stays odd and multiplying by it
            // loses no information, while different lengths mix differently.
            uint64_t mul = k2 + len * 2;
            uint64_t a = LoadLittleEndian64(s) + k2;
            // For 8 bytes both loads read the same ones; for 11 they cover bytes 0 to 7 and 3 to
            // 10.
            uint64_t b = LoadLittleEndian64(s + len - 8);
            uint64_t c = Rotate(b, 37) * mul + a;
            uint64_t d = (Rotate(a, 25) + b) * mul;
            return HashLen16(c, d, mul);
        }
        if (len >= 4)
        {
            uint64_t mul = k2 + len * 2;
            uint64_t a = LoadLittleEndian32(s);
            return HashLen16(len + (a << 3), LoadLittleEndian32(s + len - 4), mul);
        }
        if (len > 0)
        {
            // One byte is used three times; two bytes give s[0], s[1], s[1]; three are each used
            // once.
            uint8_t a = s[0];
            uint8_t b = s[len >> 1];
            uint8_t c = s[len - 1];
            uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
            uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
            return ShiftMix(y * k2 ^ z * k0) * k2;
        }
        // Empty input is not read at all, so the pointer may be null here.
        return k2;
    }

    // Needs at least 16 bytes. At 17 the tail loads start at 1 and 9, overlapping the two head
    // loads.
    uint64_t HashLen17to32(const unsigned char* s, size_t len)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = LoadLittleEndian64(s) * k1;
        uint64_t b = LoadLittleEndian64(s + 8);
        uint64_t c = LoadLittleEndian64(s + len - 8) * mul;
        uint64_t d = LoadLittleEndian64(s + len - 16) * k2;
        return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
    }

    inline Pair WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
    {
        a += w;
        b = Rotate(b + a + z, 21);
        uint64_t c = a;
        a += x;
        a += y;
        b += Rotate(a, 44);
        return Pair(a + z, b + c);
    }

    inline Pair WeakHashLen32WithSeeds(const unsigned char* s, uint64_t a, uint64_t b)
    {
        return WeakHashLen32WithSeeds(LoadLittleEndian64(s), LoadLittleEndian64(s + 8), LoadLittleEndian64(s + 16),
                                      LoadLittleEndian64(s + 24), a, b);
    }

    // Covers the first and the last 32 bytes, which overlap below 64.
    uint64_t HashLen33to64(const unsigned char* s, size_t len)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = LoadLittleEndian64(s) * k2;
        uint64_t b = LoadLittleEndian64(s + 8);
        uint64_t c = LoadLittleEndian64(s + len - 24);
        uint64_t d = LoadLittleEndian64(s + len - 32);
        uint64_t e = LoadLittleEndian64(s + 16) * k2;
        uint64_t f = LoadLittleEndian64(s + 24) * 9;
        uint64_t g = LoadLittleEndian64(s + len - 8);
        uint64_t h = LoadLittleEndian64(s + len - 16) * mul;
        uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
        uint64_t v = ((a + g) ^ d) + f + 1;
        // Multiplication mixes the high bits best; the byte swap moves them low, so the next
        // multiply spreads them again.
        uint64_t w = __builtin_bswap64((u + v) * mul) + h;
        uint64_t x = Rotate(e + f, 42) + c;
        uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
        uint64_t z = e + f + c;
        a = __builtin_bswap64((x + z) * mul + y) + b;
        b = ShiftMix((z + a) * mul + d + h) * mul;
        return b + x;
    }
} // namespace

uint64_t CityHash128To64(uint64_t low, uint64_t high)
{
    return HashLen16(low, high);
}

uint64_t CityHash64(const void* data, size_t len)
{
    const unsigned char* s = static_cast<const unsigned char*>(data);
    if (len <= 32)
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    if (len <= 64)
        return HashLen33to64(s, len);

    // Over 64 bytes: hash the end first, then walk 64-byte chunks keeping 56 bytes of state.
    uint64_t x = LoadLittleEndian64(s + len - 40);
    uint64_t y = LoadLittleEndian64(s + len - 16) + LoadLittleEndian64(s + len - 56);
    uint64_t z = HashLen16(LoadLittleEndian64(s + len - 48) + len, LoadLittleEndian64(s + len - 24));
    Pair v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    Pair w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + LoadLittleEndian64(s);

    // Subtracting 1 first makes an exact multiple of 64 drop its last chunk, already hashed from
    // the end: 128 gives one chunk, 129 gives two. The result is at least 64, so the loop's
    // countdown meets 0 exactly.
    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        x = Rotate(x + y + v.first + LoadLittleEndian64(s + 8), 37) * k1;
        y = Rotate(y + v.second + LoadLittleEndian64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + LoadLittleEndian64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        // v must be replaced before w, as it takes the old w.first, and the swap must wait until
        // both have used x and z.
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + LoadLittleEndian64(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1)
{
    return HashLen16(CityHash64(data, length) - seed0, seed1);
}

uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed)
{
    // Empty data hashes to k2, which seed0 cancels, leaving the mix of (0, seed).
    return CityHash64WithSeeds(data, length, k2, seed);
}

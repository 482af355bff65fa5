/*
 * Copies, converts, scales, flips and clears pixel images held in memory. The entry points at the
 * end build the shared tables once; BlitPixels then picks a path: a plain row copy for equal
 * formats without a resize, RemapPixels for a format change, ScalePixels for integer scaling, and
 * BlitFloatPixels when either side is floating point. These paths describe rows with a ScanlineJob
 * and hand them to a PixelConverter or a scaling kernel. The tables must be built before a
 * descriptor or kernel is looked up, so a new entry point has to call InitBlitterTables first.
 */
#include "Runtime/GfxDevice/Formats/Blitter.h"

#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/Formats/ImagePixels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

// The format tables are the whole contract between the entry points and the kernels: a
// kernel converts whole rows of one format pair; a pair without a kernel goes through the
// hub format (ARGB32, or RGBAFloat between two floating-point formats) in two stages.
// Integer channels travel as 8-bit values (narrowing keeps the top bits, widening repeats
// them), which gives the same pixels whether a pair converts directly or through the hub;
// the pairs whose direct rule differs (R16 and ARGBFloat, the shared-exponent format) have
// kernels of their own.

namespace
{
    // Tells how the channel records of a descriptor are to be read: as bit fields of an integer,
    // or as component numbers of floats or halves. The shared-exponent format carries kKindNone
    // although IsBlitterFloatFormat accepts it, so the kind alone doesn't tell whether a format is
    // floating point.
    enum PixelKind : uint8_t
    {
        kKindNone = 0,
        kKindInteger = 1,
        kKindFloat = 2,
        kKindHalf = 4,
    };

    using ChannelDesc = BlitterChannelDescriptor;

    // A, R, G, B, in that order.
    enum
    {
        // These values index the channel arrays of descriptors, Pixel8 and PixelF alike, so the
        // order can't change in one place only.
        kA = 0,
        kR = 1,
        kG = 2,
        kB = 3,
    };

    using PixelFormatDesc = BlitterFormatDescriptor;

    // Must equal the number of entries in kIndexOrder; it also sizes the descriptor table and both
    // sides of the kernel matrix.
    constexpr int kFormatCount = 24;
    // The position here plus one is the format's table index, so ARGB32 gets 1 and RGB9e5Float
    // gets 24. Index 0 stays free to mean an unknown format.
    const TextureFormat kIndexOrder[kFormatCount] = {
        kTexFormatARGB32,   kTexFormatL8,       kTexFormatAlpha8,   kTexFormatRGB565,      kTexFormatRGB24,
        kTexFormatARGB1555, kTexFormatBGRA4444, kTexFormatBGR24,    kTexFormatABGR32,      kTexFormatRGBA4444,
        kTexFormatBGRA32,   kTexFormatRGBA32,   kTexFormatR8,       kTexFormatRG16,        kTexFormatR16,
        kTexFormatRFloat,   kTexFormatRGFloat,  kTexFormatRGBFloat, kTexFormatRGBAFloat,   kTexFormatARGBFloat,
        kTexFormatRHalf,    kTexFormatRGHalf,   kTexFormatRGBAHalf, kTexFormatRGB9e5Float,
    };

    // Direct kernels, by source: the destinations converted without the hub.
    struct DirectPairs
    {
        // Destinations that a row leaves out are zero-initialised and equal kTexFormatNone, which
        // the counting and flattening code below skips.
        TextureFormat source;
        TextureFormat destinations[24];
    };
    // Two rules keep the hub route complete. Each other format has a kernel to ARGB32 and ARGB32
    // has one to each other format; the floating-point formats are linked with RGBAFloat in the
    // same way. A format added without its hub pairs would make PixelConverter invalid for the
    // pairs that need that route. No format is listed as its own destination, so callers have to
    // handle equal formats themselves.
    constexpr DirectPairs kDirectPairs[] = {
        {kTexFormatARGB32,
         {kTexFormatL8,       kTexFormatAlpha8,   kTexFormatRGB565,     kTexFormatRGB24,     kTexFormatARGB1555,
          kTexFormatBGRA4444, kTexFormatBGR24,    kTexFormatABGR32,     kTexFormatRGBA4444,  kTexFormatBGRA32,
          kTexFormatRGBA32,   kTexFormatR8,       kTexFormatRG16,       kTexFormatR16,       kTexFormatRFloat,
          kTexFormatRGFloat,  kTexFormatRGBFloat, kTexFormatRGBAFloat,  kTexFormatARGBFloat, kTexFormatRHalf,
          kTexFormatRGHalf,   kTexFormatRGBAHalf, kTexFormatRGB9e5Float}},
        {kTexFormatL8, {kTexFormatARGB32, kTexFormatRGB565, kTexFormatRGB24, kTexFormatBGRA4444}},
        {kTexFormatAlpha8, {kTexFormatARGB32}},
        {kTexFormatRGB565, {kTexFormatARGB32, kTexFormatL8, kTexFormatRGB24, kTexFormatBGRA4444, kTexFormatBGR24}},
        {kTexFormatRGB24, {kTexFormatARGB32, kTexFormatL8, kTexFormatRGB565, kTexFormatBGRA4444}},
        {kTexFormatARGB1555, {kTexFormatARGB32, kTexFormatRGBA32}},
        {kTexFormatBGRA4444, {kTexFormatARGB32, kTexFormatL8, kTexFormatRGB565, kTexFormatRGB24, kTexFormatABGR32}},
        {kTexFormatBGR24, {kTexFormatARGB32}},
        {kTexFormatABGR32, {kTexFormatARGB32}},
        {kTexFormatRGBA4444, {kTexFormatARGB32, kTexFormatABGR32}},
        {kTexFormatBGRA32, {kTexFormatARGB32, kTexFormatABGR32, kTexFormatRGBA32}},
        {kTexFormatRGBA32, {kTexFormatARGB32, kTexFormatARGB1555, kTexFormatABGR32}},
        {kTexFormatR8, {kTexFormatARGB32, kTexFormatRFloat}},
        {kTexFormatRG16, {kTexFormatARGB32, kTexFormatRGFloat}},
        {kTexFormatR16, {kTexFormatARGB32, kTexFormatARGBFloat}},
        {kTexFormatRFloat,
         {kTexFormatARGB32, kTexFormatR8, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
          kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf}},
        {kTexFormatRGFloat,
         {kTexFormatARGB32, kTexFormatRFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat, kTexFormatARGBFloat,
          kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf}},
        {kTexFormatRGBFloat,
         {kTexFormatARGB32, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBAFloat, kTexFormatARGBFloat,
          kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf}},
        {kTexFormatRGBAFloat,
         {kTexFormatARGB32, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatARGBFloat,
          kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf, kTexFormatRGB9e5Float}},
        {kTexFormatARGBFloat,
         {kTexFormatARGB32, kTexFormatR16, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
          kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf}},
        {kTexFormatRHalf,
         {kTexFormatARGB32, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
          kTexFormatARGBFloat, kTexFormatRGHalf, kTexFormatRGBAHalf}},
        {kTexFormatRGHalf,
         {kTexFormatARGB32, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
          kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGBAHalf}},
        {kTexFormatRGBAHalf,
         {kTexFormatARGB32, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBFloat, kTexFormatRGBAFloat,
          kTexFormatARGBFloat, kTexFormatRHalf, kTexFormatRGHalf}},
        {kTexFormatRGB9e5Float, {kTexFormatARGB32, kTexFormatRGBAFloat}},
    };

    // One row of work, passed to conversion and scaling kernels alike. Conversions use dst, src0,
    // the two pixel sizes and count; the scaling fields stay zero for them. Rows are addressed
    // through plain pointers, so a bottom-up image needs nothing special here.
    struct ScanlineJob
    {
        uint8_t* dst = nullptr;
        const uint8_t* src0 = nullptr;
        // The row below src0, read by the bilinear kernel only.
        const uint8_t* src1 = nullptr;
        uint8_t dstBytes = 0;
        uint8_t srcBytes = 0;
        uint64_t count = 0;
        // The scaling kernels clamp their source column to srcWidth - 1; count is the number of
        // pixels to produce.
        uint64_t srcWidth = 0;
        // xStart and xStep are 16.16 fixed-point source positions: 0x18000 means pixel 1 and a
        // half.
        uint32_t xStart = 0;
        uint32_t xStep = 0;
        // The fraction of the 16.16 row position, 0 to 65535: the share of src1 in the blend.
        uint32_t yWeight = 0;
    };

    typedef void (*ConversionKernel)(const ScanlineJob& job);

    // A direct pair's kernels: the scalar one (none: no direct pair) and an optional vector
    // one run on blocks of `blockWidth` pixels that keep `guard` bytes from the row's end.
    struct ConversionKernelCell
    {
        ConversionKernel scalar = nullptr;
        ConversionKernel vector = nullptr;
        uint8_t blockWidth = 0;
        uint8_t guard = 0;
    };

    // Filled once by BuildTables and only read afterwards, which is what lets conversions on
    // several threads share it without a lock.
    struct BlitterTables
    {
        // One more record than there are formats, because table indices start at 1.
        PixelFormatDesc desc[kFormatCount + 1]; // [0]: the record of everything unknown
        PixelFormatDesc yuy2;
        uint8_t index[75] = {}; // values 0..71, then 1000..1002 at 72..74
        // Each byte value's share of the brightness as a red, green or blue channel, truncated to
        // a byte.
        uint8_t luminance[256][3];
        ConversionKernelCell cells[kFormatCount][kFormatCount] = {}; // [source index - 1][destination index - 1]
    };

    BlitterTables g_Tables;
    std::once_flag g_TablesOnce;
    std::atomic<bool> g_TablesReady{false};

    // Squeezes the format numbers into the 75 slots of the index table: 0 to 71 keep their value
    // and 1000 to 1002 move down to 72 to 74, so 1001 gives 73. Other values, negative ones
    // included, give -1, and the caller must test for it before indexing.
    int IndexSlot(TextureFormat format)
    {
        const int f = int(format);
        if (f >= 0 && f < 72)
            return f;
        if (f >= 1000 && f <= 1002)
            return 72 + (f - 1000);
        return -1;
    }

    constexpr ChannelDesc Channel(int bits, int shift)
    {
        ChannelDesc c;
        c.bits = uint8_t(bits);
        c.shift = uint8_t(shift);
        // Computed in 64 bits so that a field of 32 bits wouldn't shift out of range. Five bits at
        // shift 11 give 0x1F << 11 = 0xF800. An absent channel gets mask 0, which is the test for
        // absence used throughout.
        c.mask = bits == 0 ? 0u : uint32_t(((uint64_t(1) << bits) - 1) << shift);
        return c;
    }

    // Integer layouts: bits and shifts of A, R, G, B (0 bits: absent).
    constexpr PixelFormatDesc IntegerDesc(int bytes, int aBits, int aShift, int rBits, int rShift, int gBits,
                                          int gShift, int bBits, int bShift)
    {
        PixelFormatDesc d;
        d.kind = kKindInteger;
        d.bytes = uint8_t(bytes);
        d.channel[kA] = Channel(aBits, aShift);
        d.channel[kR] = Channel(rBits, rShift);
        d.channel[kG] = Channel(gBits, gShift);
        d.channel[kB] = Channel(bBits, bShift);
        return d;
    }

    // Float and half layouts: each present channel by its component index (-1: absent).
    constexpr PixelFormatDesc ComponentDesc(uint8_t kind, int bytes, int a, int r, int g, int b)
    {
        PixelFormatDesc d;
        d.kind = kind;
        d.bytes = uint8_t(bytes);
        const int order[4] = {a, r, g, b};
        // A present component gets a one-bit field, so its mask is nonzero and passes the same
        // presence test as an integer channel, while its shift holds the component number. Blue of
        // ARGBFloat is component 3: shift 3, mask 8. The mask isn't a bit mask over the pixel
        // here.
        for (int c = 0; c < 4; ++c)
            if (order[c] >= 0)
                d.channel[c] = Channel(1, order[c]);
        return d;
    }

    // Shifts count from the low bit of the word that LoadUnsigned builds, whose lowest byte is the
    // first byte in memory. ARGB32 therefore has alpha at shift 0 (byte 0) and blue at shift 24
    // (byte 3), while the packed 16-bit formats have their first letter in the top bits. Being
    // constexpr, it serves the run-time table and the compile-time StaticFormat, so both see the
    // same layout.
    constexpr PixelFormatDesc DescFor(TextureFormat format)
    {
        switch (format)
        {
        case kTexFormatARGB32:
            return IntegerDesc(4, 8, 0, 8, 8, 8, 16, 8, 24);
        // L8 is described as an alpha field because a descriptor has no luminance channel. Code
        // that needs its brightness meaning tests for the format before it looks at the fields.
        case kTexFormatL8:
        case kTexFormatAlpha8:
            return IntegerDesc(1, 8, 0, 0, 0, 0, 0, 0, 0);
        case kTexFormatR8:
            return IntegerDesc(1, 0, 0, 8, 0, 0, 0, 0, 0);
        case kTexFormatRG16:
            return IntegerDesc(2, 0, 0, 8, 0, 8, 8, 0, 0);
        case kTexFormatR16:
            return IntegerDesc(2, 0, 0, 16, 0, 0, 0, 0, 0);
        case kTexFormatRGB565:
            return IntegerDesc(2, 0, 0, 5, 11, 6, 5, 5, 0);
        case kTexFormatARGB1555:
            return IntegerDesc(2, 1, 15, 5, 10, 5, 5, 5, 0);
        case kTexFormatRGBA4444:
            return IntegerDesc(2, 4, 0, 4, 12, 4, 8, 4, 4);
        case kTexFormatBGRA4444:
            return IntegerDesc(2, 4, 12, 4, 8, 4, 4, 4, 0);
        case kTexFormatRGB24:
            return IntegerDesc(3, 0, 0, 8, 0, 8, 8, 8, 16);
        case kTexFormatBGR24:
            return IntegerDesc(3, 0, 0, 8, 16, 8, 8, 8, 0);
        case kTexFormatRGBA32:
            return IntegerDesc(4, 8, 24, 8, 0, 8, 8, 8, 16);
        case kTexFormatABGR32:
            return IntegerDesc(4, 8, 0, 8, 24, 8, 16, 8, 8);
        case kTexFormatBGRA32:
            return IntegerDesc(4, 8, 24, 8, 16, 8, 8, 8, 0);
        case kTexFormatRHalf:
            return ComponentDesc(kKindHalf, 2, -1, 0, -1, -1);
        case kTexFormatRGHalf:
            return ComponentDesc(kKindHalf, 4, -1, 0, 1, -1);
        case kTexFormatRGBAHalf:
            return ComponentDesc(kKindHalf, 8, 3, 0, 1, 2);
        case kTexFormatRFloat:
            return ComponentDesc(kKindFloat, 4, -1, 0, -1, -1);
        case kTexFormatRGFloat:
            return ComponentDesc(kKindFloat, 8, -1, 0, 1, -1);
        case kTexFormatRGBFloat:
            return ComponentDesc(kKindFloat, 12, -1, 0, 1, 2);
        case kTexFormatRGBAFloat:
            return ComponentDesc(kKindFloat, 16, 3, 0, 1, 2);
        case kTexFormatARGBFloat:
            return ComponentDesc(kKindFloat, 16, 0, 1, 2, 3);
        case kTexFormatRGB9e5Float:
        {
            // The three 9-bit mantissas are recorded, but the exponent that scales them has no
            // channel. Clearing the kind marks that the fields can't be used alone; pixels of this
            // format go through PackRGB9E5 and UnpackRGB9E5.
            PixelFormatDesc d = IntegerDesc(4, 0, 0, 9, 0, 9, 9, 9, 18);
            d.kind = kKindNone;
            return d;
        }
        default:
            return IntegerDesc(1, 8, 0, 0, 0, 0, 0, 0, 0);
        }
    }

    void FillConversionMatrix(BlitterTables& t);

    // The order matters: the index table has to be complete before FillConversionMatrix runs,
    // since that step finds its cells through it.
    void BuildTables()
    {
        BlitterTables& t = g_Tables;
        t.desc[0] = DescFor(kTexFormatAlpha8);
        for (int i = 0; i < kFormatCount; ++i)
        {
            t.desc[i + 1] = DescFor(kIndexOrder[i]);
            t.index[IndexSlot(kIndexOrder[i])] = uint8_t(i + 1);
        }
        t.yuy2.bytes = 2;
        for (int v = 0; v < 256; ++v)
        {
            // The shares are truncated one by one, not after adding. White gives 76 + 149 + 29 =
            // 254, so the sum of three shares can't overflow a byte, and white converted to L8 is
            // 254.
            t.luminance[v][0] = uint8_t(float(v) * 0.299f);
            t.luminance[v][1] = uint8_t(float(v) * 0.587f);
            t.luminance[v][2] = uint8_t(float(v) * 0.114f);
        }
        FillConversionMatrix(t);
    }

    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // finished tables and skips call_once. Threads that arrive during the build wait in call_once
    // until it is done.
    void InitBlitterTables()
    {
        if (g_TablesReady.load(std::memory_order_acquire))
            return;
        std::call_once(g_TablesOnce,
                       []
                       {
                           BuildTables();
                           g_TablesReady.store(true, std::memory_order_release);
                       });
    }

    // Gives 1 to 24 for a format in kIndexOrder and 0 for the rest, whether the number has no slot
    // or its slot was left at zero. Code that indexes the kernel matrix must rule out 0 first,
    // because it subtracts 1.
    int FormatIndex(TextureFormat format)
    {
        const int slot = IndexSlot(format);
        return slot < 0 ? 0 : g_Tables.index[slot];
    }

    // Never fails: a format without an entry gets record 0, one byte with an 8-bit alpha field.
    // Callers that must refuse unknown formats need FormatIndex. YUY2 has no index either, so it
    // is tested first to get its two bytes per pixel. L8 also gets record 0, whose layout equals
    // its own.
    const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format)
    {
        if (format == kTexFormatYUY2)
            return g_Tables.yuy2;
        if (format == kTexFormatL8)
            return g_Tables.desc[0];
        return g_Tables.desc[FormatIndex(format)];
    }

    // The test that decides between the 8-bit and the float rules. It counts RGB9e5Float as
    // floating point, which the descriptor's kind doesn't.
    constexpr bool IsBlitterFloatFormat(TextureFormat format)
    {
        switch (format)
        {
        case kTexFormatARGBFloat:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGB9e5Float:
        case kTexFormatRGBFloat:
            return true;
        default:
            return false;
        }
    }

    // ---- Pixel rules ----

    uint32_t LoadUnsigned(const uint8_t* p, int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    void StoreUnsigned(uint8_t* p, int bytes, uint32_t v)
    {
        for (int i = 0; i < bytes; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    // The index counts components, not bytes. memcpy is used because a row pointer need not be
    // aligned for float.
    float LoadFloat(const uint8_t* p, int index)
    {
        float f;
        std::memcpy(&f, p + index * 4, 4);
        return f;
    }
    void StoreFloat(uint8_t* p, int index, float f)
    {
        std::memcpy(p + index * 4, &f, 4);
    }
    // Works on the raw bits with the low byte first, so a half can be moved without being
    // converted.
    uint16_t LoadHalfBits(const uint8_t* p, int index)
    {
        return uint16_t(p[index * 2] | (p[index * 2 + 1] << 8));
    }
    void StoreHalfBits(uint8_t* p, int index, uint16_t h)
    {
        p[index * 2] = uint8_t(h);
        p[index * 2 + 1] = uint8_t(h >> 8);
    }

    // Nearest half, ties away from zero; NaN keeps its top mantissa bits and stays quiet.
    uint16_t NarrowToHalf(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // An exponent of all ones with a nonzero mantissa is a NaN. Setting bit 0x100 keeps the
        // half's mantissa nonzero: without it 0x7F800001, whose top mantissa bits are zero, would
        // turn into 0x7C00, which is infinity. With it the result is 0x7D00. Infinity itself has a
        // zero mantissa and goes on to FloatToHalf.
        if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu) != 0)
            return uint16_t(((bits >> 16) & 0x8000u) | 0x7C00u | ((bits & 0x7FFFFFu) >> 13) | 0x100u);
        return FloatToHalf(f);
    }

    // The single-precision value nearest 1/255: 255 scales to exactly 1.
    float ByteScale()
    {
        const uint32_t bits = 0x3B808081u;
        float k;
        std::memcpy(&k, &bits, 4);
        return k;
    }

    uint8_t FloatToByte(float x)
    {
        // Written as a negated comparison so that NaN, which fails it, gives 0 as negative values
        // do. Converting a NaN to int would be undefined.
        if (!(x >= 0.0f))
            return 0;
        // Rounds to nearest after clamping: 0.5 gives 127.5 + 0.5 = 128, and values above 1,
        // infinity included, give 255.
        return uint8_t(int(std::min(x, 1.0f) * 255.0f + 0.5f));
    }

    // Keeps the top bits without rounding: 200 in 5 bits is 200 >> 3 = 25.
    uint32_t Narrow(uint32_t v8, int bits)
    {
        return bits >= 8 ? v8 : v8 >> (8 - bits);
    }
    // Repeats the bits until at least eight are filled, then drops the surplus at the bottom, so
    // full scale stays full scale. The 5-bit value 25 (11001) becomes 1100111001, and without its
    // last two bits 11001110 = 206. A single bit gives 0 or 255. The width must not be 0, or the
    // loop wouldn't end; Decode8 skips absent channels before calling it.
    uint32_t WidenTo8(uint32_t v, int bits)
    {
        if (bits >= 8)
            return v >> (bits - 8);
        uint32_t out = 0;
        int filled = 0;
        while (filled < 8)
        {
            out = (out << bits) | v;
            filled += bits;
        }
        return out >> (filled - 8);
    }

    struct Pixel8
    {
        uint8_t c[4]; // A, R, G, B
    };

    // Floats in A, R, G, B order; `half` keeps the bits of channels read from half values.
    struct PixelF
    {
        float c[4];
        // Valid where fromHalf is set. EncodeFloat then stores these bits unchanged, so copying a
        // half channel to another half format neither rounds it nor alters a NaN.
        uint16_t half[4];
        bool fromHalf[4];
    };

    // The pixel rules below are written once for a format told at run time (the generic
    // loop, the scalers) and for one fixed when a kernel is compiled (one kernel per
    // pair): with a fixed format the layout tests fold away.
    struct RuntimeFormat
    {
        // Looks the descriptor up in the shared tables on use, so the tables have to be built
        // first.
        TextureFormat format;
        const PixelFormatDesc& Desc() const { return GetPixelFormatDesc(format); }
        bool IsFloat() const { return IsBlitterFloatFormat(format); }
    };

    // Has the same members as RuntimeFormat, so the pixel templates accept either. Its descriptor
    // is a compile-time constant and doesn't come from the run-time tables, but an L8 destination
    // still reads the luminance table.
    template <TextureFormat F> struct StaticFormat
    {
        static constexpr TextureFormat format = F;
        static constexpr PixelFormatDesc kDesc = DescFor(F);
        static const PixelFormatDesc& Desc() { return kDesc; }
        static constexpr bool IsFloat() { return IsBlitterFloatFormat(F); }
    };

    // Channels that the format lacks read as 1, colour as well as alpha: an RHalf pixel decodes to
    // red r, green 1, blue 1, alpha 1. Nothing is clamped, so values outside 0 to 1 survive a
    // conversion between float formats.
    template <class Format> PixelF DecodeFloat(const uint8_t* p, Format format)
    {
        PixelF out;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
        {
            out.c[c] = 1.0f;
            out.half[c] = 0x3C00;
            out.fromHalf[c] = false;
        }
        // Has to leave before the descriptor loop, which would take the 9-bit shifts for component
        // numbers. Alpha keeps its 1.
        if (format.format == kTexFormatRGB9e5Float)
        {
            uint32_t word;
            std::memcpy(&word, p, 4);
            UnpackRGB9E5(word, out.c[kR], out.c[kG], out.c[kB]);
            return out;
        }
        const PixelFormatDesc& d = format.Desc();
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
        {
            if (d.channel[c].mask == 0)
                continue;
            const int index = d.channel[c].shift;
            if (d.kind == kKindHalf)
            {
                out.half[c] = LoadHalfBits(p, index);
                out.c[c] = HalfToFloat(out.half[c]);
                out.fromHalf[c] = true;
            }
            else
                out.c[c] = LoadFloat(p, index);
        }
        return out;
    }

    // The mirror of DecodeFloat: channels that the destination lacks are dropped. For half formats
    // the original bits are preferred when the channel came from a half, and NarrowToHalf is used
    // for values computed or read as floats.
    template <class Format> void EncodeFloat(uint8_t* p, Format format, const PixelF& in)
    {
        if (format.format == kTexFormatRGB9e5Float)
        {
            const uint32_t word = PackRGB9E5(in.c[kR], in.c[kG], in.c[kB]);
            std::memcpy(p, &word, 4);
            return;
        }
        const PixelFormatDesc& d = format.Desc();
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
        {
            if (d.channel[c].mask == 0)
                continue;
            const int index = d.channel[c].shift;
            if (d.kind == kKindHalf)
                StoreHalfBits(p, index, in.fromHalf[c] ? in.half[c] : NarrowToHalf(in.c[c]));
            else
                StoreFloat(p, index, in.c[c]);
        }
    }

    // Turns a pixel into four bytes in A, R, G, B order. It is the common form for conversions
    // with an integer side, so float sources are clamped to 0 to 1 here.
    template <class Format> Pixel8 Decode8(const uint8_t* p, Format format)
    {
        Pixel8 out;
        if (format.IsFloat())
        {
            const PixelF f = DecodeFloat(p, format);
            const PixelFormatDesc& d = format.Desc();
            const bool shared = format.format == kTexFormatRGB9e5Float;
#pragma GCC unroll 4
            // An absent channel becomes 255. The shared-exponent format has no alpha field, but
            // DecodeFloat already set its alpha to 1, which gives 255 too.
            for (int c = 0; c < 4; ++c)
                out.c[c] = shared || d.channel[c].mask != 0 ? FloatToByte(f.c[c]) : 255;
            return out;
        }
        const PixelFormatDesc& d = format.Desc();
        const uint32_t v = LoadUnsigned(p, d.bytes);
        // Tested before the channel loop, which would see the descriptor's single field and decode
        // the brightness as alpha over a constant colour.
        if (format.format == kTexFormatL8)
        {
            out.c[kA] = 255;
            out.c[kR] = out.c[kG] = out.c[kB] = uint8_t(v);
            return out;
        }
        // The 16-bit value is spread as grey, from its top byte: 0xAB12 gives 0xAB in the three
        // colour channels. The loop below would fill red alone.
        if (format.format == kTexFormatR16)
        {
            out.c[kA] = 255;
            out.c[kR] = out.c[kG] = out.c[kB] = uint8_t(v >> 8);
            return out;
        }
        // Missing colour: black beside an alpha-only source, white beside red-green ones.
        const uint8_t missingColour = format.format == kTexFormatAlpha8 ? 0 : 255;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
        {
            const ChannelDesc& ch = d.channel[c];
            // R8 shows both defaults: a source byte r decodes to alpha 255, red r, green 255, blue
            // 255. The vector kernels for R8 and RFloat to ARGB32 produce the same constants, so a
            // change here must be made there as well.
            if (ch.mask == 0)
                out.c[c] = c == kA ? 255 : missingColour;
            else
                out.c[c] = uint8_t(WidenTo8((v & ch.mask) >> ch.shift, ch.bits));
        }
        return out;
    }

    // Writes four 8-bit channels into the destination's layout and drops those it lacks. Bits of
    // the pixel that belong to no channel are written as zero.
    template <class Format> void Encode8(uint8_t* p, Format format, const Pixel8& in)
    {
        if (format.IsFloat())
        {
            PixelF f;
            const float k = ByteScale();
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c)
            {
                f.c[c] = float(in.c[c]) * k;
                // Forces EncodeFloat to narrow the new float; the half bits aren't set in this
                // function.
                f.fromHalf[c] = false;
            }
            // This format takes the quotient by 255 instead of the product with ByteScale, because
            // the two can differ in the last bit and the packed result is defined by the division.
            if (format.format == kTexFormatRGB9e5Float)
            {
                f.c[kR] = float(in.c[kR]) / 255.0f;
                f.c[kG] = float(in.c[kG]) / 255.0f;
                f.c[kB] = float(in.c[kB]) / 255.0f;
            }
            EncodeFloat(p, format, f);
            return;
        }
        if (format.format == kTexFormatL8)
        {
            // Adds the three truncated shares. Pure red gives 76, white gives 254, and no sum
            // exceeds that. Alpha has no influence.
            const uint8_t(*lum)[3] = g_Tables.luminance;
            p[0] = uint8_t(lum[in.c[kR]][0] + lum[in.c[kG]][1] + lum[in.c[kB]][2]);
            return;
        }
        const PixelFormatDesc& d = format.Desc();
        uint32_t v = 0;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c)
        {
            const ChannelDesc& ch = d.channel[c];
            if (ch.mask == 0)
                continue;
            // Times 257 repeats the byte in both halves of a 16-bit field: 0xAB becomes 0xABAB,
            // and 255 becomes 65535. Narrower fields keep the top bits.
            const uint32_t value = ch.bits == 16 ? uint32_t(in.c[c]) * 257u : Narrow(in.c[c], ch.bits);
            v |= (value << ch.shift) & ch.mask;
        }
        StoreUnsigned(p, d.bytes, v);
    }

    // One pixel of any supported pair. R16 and ARGBFloat keep 16-bit precision between
    // them; other integer channels travel as 8-bit values.
    template <class Source, class Destination>
    inline void ConvertPixel(const uint8_t* s, uint8_t* d, Source source, Destination destination)
    {
        // These two pairs must be tested before the general cases, since one of the two formats is
        // an integer one and the last branch would cut the value to 8 bits. The rule holds for the
        // direct pair alone: R16 to RFloat goes through ARGB32 and keeps the top byte.
        if (source.format == kTexFormatR16 && destination.format == kTexFormatARGBFloat)
        {
            // The same value goes to all four components, alpha included, so 65535 gives 1 in
            // each.
            const float x = float(LoadUnsigned(s, 2)) / 65535.0f;
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c)
                StoreFloat(d, c, x);
        }
        else if (source.format == kTexFormatARGBFloat && destination.format == kTexFormatR16)
        {
            // The first (alpha) component at 16 bits, truncated, keeping the low 16 bits.
            // Values outside the 32-bit range (and NaN) have no defined truncation.
            const float scaled = LoadFloat(s, 0) * 65535.0f;
            // A value out of range leaves 0. Inside it the low bits are kept, not clamped: 1.0
            // gives 65535, and 2.0 gives 131070, stored as 65534.
            int32_t value = 0;
            if (scaled >= -2147483648.0f && scaled < 2147483648.0f)
                value = int32_t(scaled);
            StoreUnsigned(d, 2, uint32_t(value) & 0xFFFFu);
        }
        else if (source.IsFloat() && destination.IsFloat())
            EncodeFloat(d, destination, DecodeFloat(s, source));
        else
            Encode8(d, destination, Decode8(s, source));
    }

    // The reference loop that the vector kernels have to match. It steps by the pixel sizes in the
    // job, so these must agree with the two formats.
    template <class Source, class Destination>
    inline void ConvertRow(const ScanlineJob& job, Source source, Destination destination)
    {
        const uint8_t* s = job.src0;
        uint8_t* d = job.dst;
        for (uint64_t i = 0; i < job.count; ++i, s += job.srcBytes, d += job.dstBytes)
            ConvertPixel(s, d, source, destination);
    }

    // ---- Kernels ----

    // The scalar kernel of one direct pair.
    template <TextureFormat S, TextureFormat D> void PairKernel(const ScanlineJob& job)
    {
        ConvertRow(job, StaticFormat<S>(), StaticFormat<D>());
    }

    // RGB24 to ARGB32 reads four pixels' 12 bytes as one 8-byte and one 4-byte word
    // instead of byte by byte: the pixels are those of the per-pixel rule.
    template <> void PairKernel<kTexFormatRGB24, kTexFormatARGB32>(const ScanlineJob& job)
    {
        static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");
        const uint8_t* s = job.src0;
        uint8_t* d = job.dst;
        uint64_t i = 0;
        // Reads exactly the 12 bytes of four pixels, so unlike the 16-byte vector load it needs no
        // reserve at the row's end.
        for (; i + 4 <= job.count; i += 4, s += 12, d += 16)
        {
            uint64_t low;
            uint32_t high;
            std::memcpy(&low, s, 8);
            std::memcpy(&high, s + 8, 4);
            // The third pixel straddles the two words: bytes 6 and 7 are the top of low, and byte
            // 8 is the bottom of high.
            const uint32_t rgb[4] = {uint32_t(low & 0xFFFFFFu), uint32_t((low >> 24) & 0xFFFFFFu),
                                     uint32_t(low >> 48) | ((high & 0xFFu) << 16), high >> 8};
            for (int p = 0; p < 4; ++p)
            {
                // The lowest byte is the first in memory, so 0xFF there is the opaque alpha, and
                // red, green and blue follow.
                const uint32_t argb = 0xFFu | (rgb[p] << 8);
                std::memcpy(d + 4 * p, &argb, 4);
            }
        }
        // Hands the last zero to three pixels to the ordinary loop, starting where the four-pixel
        // loop stopped.
        ScanlineJob rest = job;
        rest.src0 = s;
        rest.dst = d;
        rest.count = job.count - i;
        ConvertRow(rest, StaticFormat<kTexFormatRGB24>(), StaticFormat<kTexFormatARGB32>());
    }

    // Vector kernels: whole 16-byte blocks of W pixels, for the cells that have one (the
    // guard of a cell covers the bytes a block reads or writes past its W pixels). Each
    // gives exactly its pair's scalar results.
    typedef uint8_t V16B __attribute__((vector_size(16)));
    typedef uint8_t V4B __attribute__((vector_size(4)));
    typedef int32_t V4I __attribute__((vector_size(16)));
    typedef float V4F __attribute__((vector_size(16)));

    // Reads exactly Bytes bytes and leaves the rest of the vector zero, so a kernel with a 4-byte
    // input doesn't read beyond it.
    template <int Bytes, class V> V LoadBytes(const uint8_t* p)
    {
        V v = {};
        std::memcpy(&v, p, Bytes);
        return v;
    }

    template <int Bytes, class V> void StoreBytes(uint8_t* p, const V& v)
    {
        std::memcpy(p, &v, Bytes);
    }

    // Byte moves: each output byte is an input byte (index < 16) or 255 (index >= 16).
    // Shuffles take constant indices (__builtin_shufflevector), the form g++ and clang (the
    // fuzz build's compiler) both know.
    template <int W, int InBytes, int OutBytes, uint8_t... M> void ShuffleKernel(const ScanlineJob& job)
    {
        static_assert(sizeof...(M) == 16, "one index per output byte");
        const V16B ones = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        const uint8_t* s = job.src0;
        uint8_t* d = job.dst;
        // The pointers move by the true size of W pixels, which can be less than the bytes loaded
        // or stored. For RGB24 a block loads 16 bytes and moves on by 12; the overlap is why such
        // a cell needs a guard.
        const size_t srcStep = size_t(W) * job.srcBytes, dstStep = size_t(W) * job.dstBytes;
        // The count must be a multiple of W, as there is no tail handling here. RunSplitKernel
        // makes sure of it.
        for (uint64_t i = 0; i < job.count; i += W, s += srcStep, d += dstStep)
        {
            const V16B shuffled = __builtin_shufflevector(LoadBytes<InBytes, V16B>(s), ones, M...);
            StoreBytes<OutBytes>(d, shuffled);
        }
    }

    // Four bytes to four floats scaled by 1/255 (in single precision, as the scalar rule).
    inline V4F BytesToFloats(V4B bytes)
    {
        // Uses the same scale constant as Encode8, because the results have to match the scalar
        // rule bit for bit.
        const float k = ByteScale();
        const V4F scale = {k, k, k, k};
        return __builtin_convertvector(__builtin_convertvector(bytes, V4I), V4F) * scale;
    }

    // f8 of four floats: 0 below zero and for NaN, else int(min(x, 1) * 255 + 0.5).
    inline V4I FloatsToBytes(V4F x)
    {
        const V4F zero = {0, 0, 0, 0}, one = {1, 1, 1, 1}, scale = {255, 255, 255, 255},
                  half = {0.5f, 0.5f, 0.5f, 0.5f};
        // The lower clamp has to come first. NaN fails the comparison and becomes 0; with the
        // upper clamp first it would be replaced by 1 and end as 255, unlike FloatToByte.
        x = x >= zero ? x : zero;
        x = x < one ? x : one;
        return __builtin_convertvector(x * scale + half, V4I);
    }

    // The input must already lie in 0 to 255, which FloatsToBytes guarantees.
    inline V4B NarrowBytes(V4I v)
    {
        return __builtin_convertvector(v, V4B);
    }

    // ARGB32 to a float format whose four components take the bytes in `M` order.
    template <uint8_t... M> void BytesToFloatKernel(const ScanlineJob& job)
    {
        static_assert(sizeof...(M) == 16, "one index per byte");
        const uint8_t* s = job.src0;
        uint8_t* d = job.dst;
        // Four pixels per round: 16 bytes in, 64 bytes out. The bytes are put into the
        // destination's component order first, so the scaling needn't know the format.
        for (uint64_t i = 0; i < job.count; i += 4, s += 16, d += 64)
        {
            const V16B bytes = LoadBytes<16, V16B>(s);
            const V16B ordered = __builtin_shufflevector(bytes, bytes, M...);
            for (int p = 0; p < 4; ++p)
            {
                V4B bytes;
                std::memcpy(&bytes, reinterpret_cast<const uint8_t*>(&ordered) + 4 * p, 4);
                StoreBytes<16>(d + 16 * p, BytesToFloats(bytes));
            }
        }
    }

    // One float pixel of `Components` floats (read as a whole 16-byte load) to ARGB32:
    // component i goes to the byte `Target[i]` (A 0, R 1, G 2, B 3); other bytes are 255.
    template <int Components, int Stride, int T0, int T1, int T2, int T3>
    void FloatToBytesKernel(const ScanlineJob& job)
    {
        const uint8_t* s = job.src0;
        uint8_t* d = job.dst;
        const int target[4] = {T0, T1, T2, T3};
        for (uint64_t i = 0; i < job.count; ++i, s += Stride, d += 4)
        {
            const V4B bytes = NarrowBytes(FloatsToBytes(LoadBytes<16, V4F>(s)));
            // Preset to 255 so that components missing from the source, such as alpha of RGBFloat,
            // come out as in the scalar rule.
            uint8_t out[4] = {255, 255, 255, 255};
            // Lanes beyond Components hold floats of the following pixel and are ignored. For
            // RGFloat the load takes 16 bytes for an 8-byte pixel, hence that cell's guard of 8.
            for (int c = 0; c < Components; ++c)
                out[target[c]] = bytes[c];
            std::memcpy(d, out, 4);
        }
    }

    // RFloat to ARGB32: four pixels per block.
    void RFloatToARGB32Kernel(const ScanlineJob& job)
    {
        const V16B ones = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        for (uint64_t i = 0; i < job.count; i += 4)
        {
            V16B r = {};
            // Four floats become four bytes in the low lanes of r; the shuffle then places each
            // one as red and takes 255 for the other three channels.
            const V4B bytes = NarrowBytes(FloatsToBytes(LoadBytes<16, V4F>(job.src0 + 4 * i)));
            std::memcpy(&r, &bytes, 4);
            const V16B argb =
                __builtin_shufflevector(r, ones, 16, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16);
            StoreBytes<16>(job.dst + 4 * i, argb);
        }
    }

    // Sixteen bytes to sixteen floats per block of W pixels (R8 to RFloat, RG16 to RGFloat).
    template <int W> void WidenBytesKernel(const ScanlineJob& job)
    {
        const uint8_t* s = job.src0;
        uint8_t* d = job.dst;
        // A round handles 16 input bytes whatever the format, so W times the source pixel size
        // must be 16: 16 pixels of R8 or 8 of RG16.
        for (uint64_t i = 0; i < job.count; i += W, s += 16, d += 64)
            for (int q = 0; q < 16; q += 4)
            {
                V4B bytes;
                std::memcpy(&bytes, s + q, 4);
                StoreBytes<16>(d + 4 * q, BytesToFloats(bytes));
            }
    }

    // RFloat to R8: sixteen pixels per block.
    void RFloatToR8Kernel(const ScanlineJob& job)
    {
        // The index i counts pixels, which are one byte in the destination and four in the source;
        // 16 pixels read 64 bytes and write 16.
        for (uint64_t i = 0; i < job.count; i += 16)
            for (int q = 0; q < 16; q += 4)
                StoreBytes<4>(job.dst + i + q, NarrowBytes(FloatsToBytes(LoadBytes<16, V4F>(job.src0 + 4 * (i + q)))));
    }

    // A default cell has a null kernel, which sends the pair to its scalar kernel.
    struct VectorCell
    {
        ConversionKernel kernel = nullptr;
        uint8_t blockWidth = 0;
        uint8_t guard = 0;
    };

    // The vector kernel of a pair (none unless specialised below).
    template <TextureFormat S, TextureFormat D> constexpr VectorCell kVectorCell{};

// KERNEL arrives in parentheses when its template arguments contain commas. W is the block width
// in pixels and G the bytes that a block touches past them: ARGB32 to RGB24 stores 16 bytes for 12
// bytes of pixels, so G is 4. Too small a G would read or write beyond the row.
#define KOLVI_VECTOR_CELL(S, D, KERNEL, W, G) template <> constexpr VectorCell kVectorCell<S, D>{&KERNEL, W, G};

    // Reorders between the 4-byte formats (ARGB32 bytes A R G B, ABGR32 A B G R, BGRA32
    // B G R A, RGBA32 R G B A) and to and from the 3-byte ones.
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatAlpha8,
                      (ShuffleKernel<4, 16, 4, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatR8,
                      (ShuffleKernel<4, 16, 4, 1, 5, 9, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatABGR32,
                      (ShuffleKernel<4, 16, 16, 0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatBGRA32,
                      (ShuffleKernel<4, 16, 16, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatRGBA32,
                      (ShuffleKernel<4, 16, 16, 1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatRGB24,
                      (ShuffleKernel<4, 16, 16, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 0, 0, 0, 0>), 4, 4)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatBGR24,
                      (ShuffleKernel<4, 16, 16, 3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, 0, 0, 0, 0>), 4, 4)
    KOLVI_VECTOR_CELL(kTexFormatABGR32, kTexFormatARGB32,
                      (ShuffleKernel<4, 16, 16, 0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatBGRA32, kTexFormatARGB32,
                      (ShuffleKernel<4, 16, 16, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatBGRA32, kTexFormatABGR32,
                      (ShuffleKernel<4, 16, 16, 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatBGRA32, kTexFormatRGBA32,
                      (ShuffleKernel<4, 16, 16, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatRGBA32, kTexFormatARGB32,
                      (ShuffleKernel<4, 16, 16, 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatRGBA32, kTexFormatABGR32,
                      (ShuffleKernel<4, 16, 16, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatRGB24, kTexFormatARGB32,
                      (ShuffleKernel<4, 16, 16, 16, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11>), 4, 4)
    KOLVI_VECTOR_CELL(kTexFormatBGR24, kTexFormatARGB32,
                      (ShuffleKernel<4, 16, 16, 16, 2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11, 10, 9>), 4, 4)
    KOLVI_VECTOR_CELL(kTexFormatL8, kTexFormatARGB32,
                      (ShuffleKernel<4, 4, 16, 16, 0, 0, 0, 16, 1, 1, 1, 16, 2, 2, 2, 16, 3, 3, 3>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatL8, kTexFormatRGB24,
                      (ShuffleKernel<4, 4, 16, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 0>), 4, 4)
    KOLVI_VECTOR_CELL(kTexFormatR8, kTexFormatARGB32,
                      (ShuffleKernel<4, 4, 16, 16, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16>), 4, 0)
    // Bytes and floats.
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatRGBAFloat,
                      (BytesToFloatKernel<1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatARGB32, kTexFormatARGBFloat,
                      (BytesToFloatKernel<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatRGBAFloat, kTexFormatARGB32, (FloatToBytesKernel<4, 16, 1, 2, 3, 0>), 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatRGBFloat, kTexFormatARGB32, (FloatToBytesKernel<3, 12, 1, 2, 3, 0>), 4, 4)
    KOLVI_VECTOR_CELL(kTexFormatRGFloat, kTexFormatARGB32, (FloatToBytesKernel<2, 8, 1, 2, 0, 0>), 4, 8)
    KOLVI_VECTOR_CELL(kTexFormatRFloat, kTexFormatARGB32, RFloatToARGB32Kernel, 4, 0)
    KOLVI_VECTOR_CELL(kTexFormatRG16, kTexFormatRGFloat, WidenBytesKernel<8>, 8, 0)
    KOLVI_VECTOR_CELL(kTexFormatR8, kTexFormatRFloat, WidenBytesKernel<16>, 16, 0)
    KOLVI_VECTOR_CELL(kTexFormatRFloat, kTexFormatR8, RFloatToR8Kernel, 16, 0)
#undef KOLVI_VECTOR_CELL

    // ---- The conversion matrix ----

    struct BlitFormatPair
    {
        TextureFormat source;
        TextureFormat destination;
    };

    // Skips the empty tail of each row. The assertion below pins the total, so adding or removing
    // a pair means changing that number too.
    constexpr size_t CountDirectPairs()
    {
        size_t n = 0;
        for (const DirectPairs& pairs : kDirectPairs)
            for (TextureFormat d : pairs.destinations)
                n += d != kTexFormatNone ? 1 : 0;
        return n;
    }
    constexpr size_t kDirectPairCount = CountDirectPairs();
    static_assert(kDirectPairCount == 129, "129 format pairs convert directly");

    // Turns the table into a flat list whose positions number the pairs. It skips the same entries
    // as CountDirectPairs, so it fills the array exactly.
    constexpr std::array<BlitFormatPair, kDirectPairCount> FlattenDirectPairs()
    {
        std::array<BlitFormatPair, kDirectPairCount> out{};
        size_t n = 0;
        for (const DirectPairs& pairs : kDirectPairs)
            for (TextureFormat d : pairs.destinations)
                if (d != kTexFormatNone)
                    out[n++] = BlitFormatPair{pairs.source, d};
        return out;
    }
    constexpr std::array<BlitFormatPair, kDirectPairCount> kFlatPairs = FlattenDirectPairs();

    // Naming the pair as a compile-time constant instantiates its scalar kernel here, which is why
    // the specialised kernels and vector cells have to be declared further up.
    template <size_t I> constexpr ConversionKernelCell CellAt()
    {
        constexpr BlitFormatPair pair = kFlatPairs[I];
        constexpr VectorCell vector = kVectorCell<pair.source, pair.destination>;
        return ConversionKernelCell{&PairKernel<pair.source, pair.destination>, vector.kernel, vector.blockWidth,
                                    vector.guard};
    }

    template <size_t... I>
    constexpr std::array<ConversionKernelCell, kDirectPairCount> MakeDirectCells(std::index_sequence<I...>)
    {
        // The expansion follows the index order, so cell i belongs to pair i of kFlatPairs;
        // FillConversionMatrix relies on it.
        return {{CellAt<I>()...}};
    }
    constexpr std::array<ConversionKernelCell, kDirectPairCount> kDirectCells =
        MakeDirectCells(std::make_index_sequence<kDirectPairCount>());

    void FillConversionMatrix(BlitterTables& t)
    {
        for (size_t i = 0; i < kDirectPairCount; ++i)
        {
            // The formats of the direct pairs all appear in kIndexOrder, so both indices are at
            // least 1 and the subtraction below stays in range.
            const int s = t.index[IndexSlot(kFlatPairs[i].source)];
            const int d = t.index[IndexSlot(kFlatPairs[i].destination)];
            t.cells[s - 1][d - 1] = kDirectCells[i];
        }
    }

    // The vector kernel on whole blocks that stay clear of the row's end by the cell's
    // guard, the scalar kernel on the rest.
    void RunSplitKernel(const ScanlineJob& job, const ConversionKernelCell& cell)
    {
        const uint64_t n = job.count;
        const uint64_t w = cell.blockWidth;
        // With fewer than two whole blocks the row goes to the scalar kernel entirely.
        if (n / w <= 1)
        {
            cell.scalar(job);
            return;
        }
        uint64_t m = n;
        if (cell.guard > 0)
        {
            // Turns the guard from bytes into pixels, rounded up for either side, and takes the
            // larger. For ARGB32 to RGB24 a guard of 4 is 1 source pixel or 2 destination pixels,
            // so 2. Of 10 pixels 8 are left: two blocks, the last of which stores bytes 12 to 27
            // of a 30-byte row.
            const uint64_t reserve = std::max<uint64_t>((cell.guard + job.srcBytes - 1u) / job.srcBytes,
                                                        (cell.guard + job.dstBytes - 1u) / job.dstBytes);
            m = reserve < m ? m - reserve : 0;
        }
        if (m / w <= 1)
        {
            cell.scalar(job);
            return;
        }
        const uint64_t v = (m / w) * w;
        ScanlineJob blocks = job;
        blocks.count = v;
        cell.vector(blocks);
        ScanlineJob rest = job;
        // The scalar kernel takes over at the first pixel that the blocks didn't produce. It also
        // overwrites the surplus bytes that the last block may have stored there.
        rest.src0 += v * job.srcBytes;
        rest.dst += v * job.dstBytes;
        rest.count = n - v;
        cell.scalar(rest);
    }

    // The direct cell of a pair, or null.
    const ConversionKernelCell* FindConversionKernel(TextureFormat source, TextureFormat destination)
    {
        const int s = FormatIndex(source);
        const int d = FormatIndex(destination);
        // Index 0 is tested first, as it would address the matrix at -1. Equal formats have no
        // cell and return null too.
        if (s == 0 || d == 0 || g_Tables.cells[s - 1][d - 1].scalar == nullptr)
            return nullptr;
        return &g_Tables.cells[s - 1][d - 1];
    }

    // A conversion ready to run on rows: direct, or in two stages through a hub format.
    // `generic` runs the per-pixel reference loop on the same route instead of the kernels.
    class PixelConverter
    {
      public:
        PixelConverter(TextureFormat source, TextureFormat destination, bool generic = false)
            : m_Source(source), m_Destination(destination), m_Generic(generic)
        {
            // A direct kernel wins over the hub, so listing a pair in kDirectPairs changes the
            // route it takes.
            m_First = FindConversionKernel(source, destination);
            if (m_First != nullptr)
                return;
            m_TwoStage = true;
            // Two float formats meet in RGBAFloat, so values above 1 or below 0 survive, as from
            // RGB9e5Float to RHalf. With an integer format on either side the hub is ARGB32 and
            // the value is cut to 8 bits.
            m_Mid = IsBlitterFloatFormat(source) && IsBlitterFloatFormat(destination) ? kTexFormatRGBAFloat
                                                                                      : kTexFormatARGB32;
            m_First = FindConversionKernel(source, m_Mid);
            m_Second = FindConversionKernel(m_Mid, destination);
            m_MidBytes = GetPixelFormatDesc(m_Mid).bytes;
        }

        // Has to be checked before Run, which uses the kernel pointers without a test. It is false
        // for unknown formats and for ARGB32 to itself.
        bool IsValid() const { return m_First != nullptr && (!m_TwoStage || m_Second != nullptr); }

        void Run(const ScanlineJob& job)
        {
            if (!m_TwoStage)
            {
                RunStage(*m_First, job, m_Source, m_Destination);
                return;
            }
            // The buffer grows when a row is longer than those before and is otherwise reused from
            // row to row. It belongs to the converter, so one converter can't run on two threads
            // at once.
            if (m_TempCapacity < job.count)
            {
                m_Temp.reset(new uint8_t[size_t(job.count) * m_MidBytes]);
                m_TempCapacity = job.count;
            }
            ScanlineJob toMid = job;
            toMid.dst = m_Temp.get();
            toMid.dstBytes = uint8_t(m_MidBytes);
            RunStage(*m_First, toMid, m_Source, m_Mid);
            // Starts from the caller's job again, so the destination pointer and pixel size are
            // the original ones; only the source is replaced by the hub row.
            ScanlineJob fromMid = job;
            fromMid.src0 = m_Temp.get();
            fromMid.srcBytes = uint8_t(m_MidBytes);
            RunStage(*m_Second, fromMid, m_Mid, m_Destination);
        }

      private:
        void RunStage(const ConversionKernelCell& cell, const ScanlineJob& job, TextureFormat source,
                      TextureFormat destination) const
        {
            // Takes the same stages as the kernels, so a comparison of both results tests the
            // kernels and not the route.
            if (m_Generic)
                ConvertRow(job, RuntimeFormat{source}, RuntimeFormat{destination});
            else if (cell.vector != nullptr)
                RunSplitKernel(job, cell);
            else
                cell.scalar(job);
        }

        TextureFormat m_Source, m_Destination, m_Mid = kTexFormatNone;
        bool m_Generic = false;
        bool m_TwoStage = false;
        const ConversionKernelCell* m_First = nullptr;
        const ConversionKernelCell* m_Second = nullptr;
        std::unique_ptr<uint8_t[]> m_Temp;
        uint64_t m_TempCapacity = 0;
        uint32_t m_MidBytes = 0;
    };

    void ReportRemapFailure(TextureFormat source, TextureFormat destination)
    {
        ErrorStringFormat("Remapping between formats %d -> %d is not supported", int(source), int(destination));
    }

    bool HasPixels(const ImageReference& image)
    {
        return image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetImageData() != nullptr;
    }

    // The row y of a view, whose row distance may be negative.
    uint8_t* Row(const ImageReference& image, int64_t y)
    {
        // Multiplies in 64 bits, since row number times row size can exceed 32 bits in a large
        // image.
        return image.GetImageData() + y * int64_t(image.GetRowBytes());
    }

    // A view of the same pixels that walks the rows bottom-up.
    ImageReference FlippedView(const ImageReference& source)
    {
        // Starts at the last row and negates the row distance. Three rows of 100 bytes give a view
        // that starts at offset 200 and steps by -100. The image must have a row and a pixel
        // pointer, so callers check HasPixels first.
        return ImageReference(source.GetWidth(), source.GetHeight(), -source.GetRowBytes(), source.GetFormat(),
                              Row(source, source.GetHeight() - 1));
    }

    // Converts the overlap of the two images from their first rows, without scaling; pixels of a
    // larger destination stay as they were. The formats must differ, since a converter has no
    // proper route from a format to itself, and callers copy such images instead.
    bool RemapPixels(const ImageReference& src, const ImageReference& dst)
    {
        // One converter serves the whole image, so a two-stage conversion allocates its hub row
        // once.
        PixelConverter converter(src.GetFormat(), dst.GetFormat());
        if (!converter.IsValid())
        {
            ReportRemapFailure(src.GetFormat(), dst.GetFormat());
            return false;
        }
        const int rows = std::min(src.GetHeight(), dst.GetHeight());
        ScanlineJob job;
        job.dst = dst.GetImageData();
        job.src0 = src.GetImageData();
        job.dstBytes = uint8_t(GetBytesFromTextureFormat(dst.GetFormat()));
        job.srcBytes = uint8_t(GetBytesFromTextureFormat(src.GetFormat()));
        job.count = uint64_t(std::min(src.GetWidth(), dst.GetWidth()));
        job.srcWidth = uint64_t(src.GetWidth());
        for (int y = 0; y < rows; ++y)
        {
            converter.Run(job);
            job.dst += dst.GetRowBytes();
            job.src0 += src.GetRowBytes();
        }
        return true;
    }

    // ---- Scaling ----

    // 16.16 positions stop being exact beyond this side.
    constexpr int kMaxScaledSide = 32768;

    bool ScaleSidesAllowed(const ImageReference& src, const ImageReference& dst)
    {
        // A side is shifted left by 16 into a signed 32-bit number: 32767 << 16 still fits, 32768
        // << 16 does not.
        if (src.GetWidth() < kMaxScaledSide && src.GetHeight() < kMaxScaledSide && dst.GetWidth() < kMaxScaledSide &&
            dst.GetHeight() < kMaxScaledSide)
            return true;
        ErrorString("Scaling images with a side of 32768 pixels or more is not supported");
        return false;
    }

    void AxisNearest(int s, int d, uint32_t& start, uint32_t& step)
    {
        // Samples at the centre of each destination pixel. From 4 to 2 pixels the step is 2.0 and
        // the start 1.0, which picks pixels 1 and 3; from 2 to 4 the positions 0.25, 0.75, 1.25
        // and 1.75 pick 0, 0, 1, 1. The destination side must not be 0.
        step = uint32_t(int32_t(s << 16) / d);
        start = step >> 1;
    }

    void AxisBilinear(int s, int d, uint32_t& start, uint32_t& step)
    {
        if (d < s)
        {
            step = uint32_t(int32_t(s << 16) / d);
            // Shrinking puts samples at pixel centres, half a pixel back because the blend weights
            // count from the left neighbour. From 4 to 2 the positions are 0.5 and 2.5, so pixels
            // 0 and 1, then 2 and 3, are averaged. The step is at least 1.0 here, so the
            // subtraction can't go below zero.
            start = (step >> 1) - 0x8000u;
        }
        else
        {
            // Enlarging, or keeping the size, maps the first pixel to the first and the last to
            // the last: from 2 to 3 the positions are 0, 0.5 and 1. The max avoids a division by
            // zero for a side of 1.
            step = uint32_t((s - 1) << 16) / uint32_t(std::max(d - 1, 1));
            start = 0;
        }
    }

    // Copies whole pixels without decoding them, so source and destination rows must have the same
    // format. The column is clamped to the last source pixel.
    void PointKernel(const ScanlineJob& job)
    {
        const int bytes = job.srcBytes;
        uint32_t x = job.xStart;
        for (uint64_t i = 0; i < job.count; ++i, x += job.xStep)
        {
            const uint64_t k = std::min<uint64_t>(x >> 16, job.srcWidth - 1);
            std::memcpy(job.dst + i * uint64_t(bytes), job.src0 + k * uint64_t(bytes), size_t(bytes));
        }
    }

    // The bit fields a bilinear row kernel interpolates, with its weight precision.
    struct BilinearLayout
    {
        int fieldCount = 0;
        uint8_t shift[4] = {};
        uint8_t bits[4] = {};
        int precision = 0;
    };

    bool GetBilinearLayout(TextureFormat format, BilinearLayout& layout)
    {
        // Describes count equal fields side by side from bit 0. The channel names don't matter for
        // blending, so formats that differ in channel order share a layout.
        auto fields = [&](int count, int bits, int precision)
        {
            layout.fieldCount = count;
            for (int i = 0; i < count; ++i)
            {
                layout.shift[i] = uint8_t(i * bits);
                layout.bits[i] = uint8_t(bits);
            }
            layout.precision = precision;
            return true;
        };
        switch (format)
        {
        case kTexFormatARGB32:
        case kTexFormatABGR32:
        case kTexFormatBGRA32:
        case kTexFormatRGBA32:
            return fields(4, 8, 8);
        case kTexFormatAlpha8:
        case kTexFormatL8:
        case kTexFormatR8:
            return fields(1, 8, 8);
        case kTexFormatRGB24:
        case kTexFormatBGR24:
            return fields(3, 8, 8);
        // Unequal fields are written out by hand. Weights have 5 bits here, so a blend moves in
        // steps of 1/32.
        case kTexFormatRGB565:
            layout.fieldCount = 3;
            layout.shift[0] = 0, layout.bits[0] = 5;
            layout.shift[1] = 5, layout.bits[1] = 6;
            layout.shift[2] = 11, layout.bits[2] = 5;
            layout.precision = 5;
            return true;
        case kTexFormatBGRA4444:
        case kTexFormatRGBA4444:
            return fields(4, 4, 4);
        case kTexFormatRG16:
            return fields(2, 8, 16);
        case kTexFormatR16:
            return fields(1, 16, 16);
        // Formats without a layout, ARGB1555 among them, return false and are scaled through
        // ARGB32 by ScalePixels.
        default:
            return false;
        }
    }

    void BilinearKernel(const ScanlineJob& job, const BilinearLayout& layout)
    {
        const int bytes = job.srcBytes;
        const int p = layout.precision;
        const uint64_t one = uint64_t(1) << p;
        // Cuts the 16-bit fraction to the layout's precision: half a pixel, 0x8000, becomes 128 of
        // 256 for 8 bits, or 8 of 16 for 4 bits.
        const uint64_t wy = job.yWeight >> (16 - p);
        uint32_t x = job.xStart;
        for (uint64_t i = 0; i < job.count; ++i, x += job.xStep)
        {
            const uint64_t k = std::min<uint64_t>(x >> 16, job.srcWidth - 1);
            // At the right edge the last pixel is blended with itself, so no column beyond the row
            // is read.
            const uint64_t kr = k + 1 < job.srcWidth ? k + 1 : k;
            const uint64_t wx = (x & 0xFFFFu) >> (16 - p);
            const uint32_t l0 = LoadUnsigned(job.src0 + k * uint64_t(bytes), bytes);
            const uint32_t r0 = LoadUnsigned(job.src0 + kr * uint64_t(bytes), bytes);
            const uint32_t l1 = LoadUnsigned(job.src1 + k * uint64_t(bytes), bytes);
            const uint32_t r1 = LoadUnsigned(job.src1 + kr * uint64_t(bytes), bytes);
            uint32_t out = 0;
            for (int f = 0; f < layout.fieldCount; ++f)
            {
                const uint32_t mask = uint32_t((uint64_t(1) << layout.bits[f]) - 1);
                const int s = layout.shift[f];
                // The weights add up to one, so equal inputs come out unchanged and a result stays
                // within its field. The shift truncates: 10 and 11 at half weight give 10.
                auto lerp = [&](uint64_t a, uint64_t b, uint64_t w) { return (a * (one - w) + b * w) >> p; };
                // Blends along the row first, in the upper and lower row, then between the two.
                // Truncation happens at both stages, so swapping them could change pixels.
                const uint64_t top = lerp((l0 >> s) & mask, (r0 >> s) & mask, wx);
                const uint64_t bottom = lerp((l1 >> s) & mask, (r1 >> s) & mask, wx);
                out |= uint32_t(lerp(top, bottom, wy) & mask) << s;
            }
            StoreUnsigned(job.dst + i * uint64_t(bytes), bytes, out);
        }
    }

    // For bilinear scaling between two formats, the first entry that matches either side becomes
    // the working format. RGB565 to RGBA32 is scaled as RGBA32, so it is widened before it is
    // blended. If neither is listed, ARGB32 is used.
    const TextureFormat kBilinearPreference[] = {
        kTexFormatARGB32, kTexFormatABGR32,   kTexFormatBGRA32,   kTexFormatRGBA32, kTexFormatRGB24, kTexFormatBGR24,
        kTexFormatRGB565, kTexFormatBGRA4444, kTexFormatRGBA4444, kTexFormatAlpha8, kTexFormatRG16,  kTexFormatL8};

    // Scales integer formats in one working format, converting source rows on the way in and
    // finished rows on the way out where the formats differ. Float formats don't come here, as
    // BlitPixels sends them to BlitFloatPixels.
    bool ScalePixels(const ImageReference& src, const ImageReference& dst, int mode)
    {
        if (!ScaleSidesAllowed(src, dst))
            return false;
        const TextureFormat sf = src.GetFormat();
        const TextureFormat df = dst.GetFormat();
        // Equal formats need no conversion. Point scaling converts on the side with fewer columns:
        // when the width shrinks it works in the source format and converts the result, otherwise
        // it converts the source first.
        TextureFormat working = kTexFormatNone;
        if (sf == df)
            working = sf;
        else if (mode == kBlitPointScale)
            working = src.GetWidth() > dst.GetWidth() ? sf : df;
        else
            for (TextureFormat candidate : kBilinearPreference)
                if (candidate == sf || candidate == df)
                {
                    working = candidate;
                    break;
                }
        BilinearLayout layout;
        const int workingBytes = working != kTexFormatNone ? GetPixelFormatDesc(working).bytes : 0;
        // Point scaling can copy any indexed format of up to four bytes, while bilinear needs a
        // field layout. A format with index 0 fails here, falls back to ARGB32 and is then refused
        // by the converter check.
        const bool hasKernel = mode == kBlitPointScale ? (working != kTexFormatNone && FormatIndex(working) != 0 &&
                                                          workingBytes >= 1 && workingBytes <= 4)
                                                       : GetBilinearLayout(working, layout);
        if (!hasKernel)
        {
            // Can apply even when both images share a format: ARGB1555 scaled bilinearly is
            // converted to ARGB32, blended and converted back.
            working = kTexFormatARGB32;
            GetBilinearLayout(working, layout);
        }
        const size_t bytes = GetPixelFormatDesc(working).bytes;

        // Both conversions must exist before any destination pixel is written.
        std::unique_ptr<PixelConverter> input, output;
        if (working != sf)
            input.reset(new PixelConverter(sf, working));
        if (working != df)
            output.reset(new PixelConverter(working, df));
        if ((input && !input->IsValid()) || (output && !output->IsValid()))
        {
            ReportRemapFailure(input && !input->IsValid() ? sf : working, input && !input->IsValid() ? working : df);
            return false;
        }

        // Buffers have one common width, so it must fit a source row for the input side and a
        // destination row for the output side.
        const size_t width = size_t(std::max(input ? src.GetWidth() : 0, output ? dst.GetWidth() : 0));
        // Bilinear scaling holds two converted source rows, point scaling one, and the output side
        // adds one. With all three, A, B and the output row lie one after another in a single
        // block.
        const int bufferCount = (input ? (mode == kBlitBilinearScale ? 2 : 1) : 0) + (output ? 1 : 0);
        std::unique_ptr<uint8_t[]> buffers;
        if (bufferCount > 0)
            buffers.reset(new uint8_t[bytes * width * size_t(bufferCount)]);
        uint8_t* bufferA = input ? buffers.get() : nullptr;
        uint8_t* bufferB = input && mode == kBlitBilinearScale ? buffers.get() + bytes * width : nullptr;
        uint8_t* outBuffer = output ? buffers.get() + bytes * width * size_t(bufferCount - 1) : nullptr;

        uint32_t xStart, xStep, yStart, yStep;
        if (mode == kBlitPointScale)
        {
            AxisNearest(src.GetWidth(), dst.GetWidth(), xStart, xStep);
            AxisNearest(src.GetHeight(), dst.GetHeight(), yStart, yStep);
        }
        else
        {
            AxisBilinear(src.GetWidth(), dst.GetWidth(), xStart, xStep);
            AxisBilinear(src.GetHeight(), dst.GetHeight(), yStart, yStep);
        }

        ScanlineJob convert;
        convert.count = uint64_t(src.GetWidth());
        convert.srcWidth = uint64_t(src.GetWidth());
        convert.srcBytes = uint8_t(GetBytesFromTextureFormat(sf));
        convert.dstBytes = uint8_t(bytes);
        auto convertRow = [&](int row, uint8_t* into)
        {
            convert.src0 = Row(src, row);
            convert.dst = into;
            input->Run(convert);
        };

        // The source rows now held in buffers A and B, -1 for none. They let rows be reused when
        // several destination rows sample the same place.
        int64_t tagA = -1, tagB = -1;
        const int srcHeight = src.GetHeight();
        uint32_t y = yStart;
        for (int j = 0; j < dst.GetHeight(); ++j, y += yStep)
        {
            // On the last source row both names mean the same row, so the blend there has no
            // effect and nothing below the image is read.
            const int hi = std::min(int(y >> 16), srcHeight - 1);
            const int lo = hi + 1 < srcHeight ? hi + 1 : hi;
            const uint8_t* row0 = Row(src, hi);
            const uint8_t* row1 = Row(src, lo);
            if (input)
            {
                if (hi == tagA)
                    row0 = bufferA;
                else if (hi == tagB)
                {
                    // The lower row of the previous step has become the upper one, so the buffers
                    // trade places instead of converting it again. Going from rows 0 and 1 to rows
                    // 1 and 2 converts row 2 alone. In point mode tagB stays -1, so the null
                    // buffer B can't be swapped in.
                    std::swap(bufferA, bufferB);
                    // After the swap B holds what A held; without this its tag would name the
                    // wrong row.
                    tagB = tagA;
                    row0 = bufferA;
                }
                else
                {
                    convertRow(hi, bufferA);
                    row0 = bufferA;
                }
                if (mode == kBlitBilinearScale)
                {
                    if (lo == hi)
                        row1 = bufferA;
                    else
                    {
                        if (lo != tagB)
                        {
                            convertRow(lo, bufferB);
                            tagB = lo;
                        }
                        row1 = bufferB;
                    }
                }
                // Set after the three cases above, since they compare against the old tag.
                tagA = hi;
            }
            ScanlineJob job;
            // Without an output conversion the kernel writes straight into the destination row.
            job.dst = output ? outBuffer : Row(dst, j);
            job.src0 = row0;
            job.src1 = row1;
            job.dstBytes = job.srcBytes = uint8_t(bytes);
            job.count = uint64_t(dst.GetWidth());
            job.srcWidth = uint64_t(src.GetWidth());
            job.xStart = xStart;
            job.xStep = xStep;
            job.yWeight = y & 0xFFFFu;
            if (mode == kBlitPointScale)
                PointKernel(job);
            else
                BilinearKernel(job, layout);
            if (output)
            {
                ScanlineJob out;
                // From here on both widths are the destination's, because the row has already been
                // scaled.
                out.src0 = outBuffer;
                out.dst = Row(dst, j);
                out.srcBytes = uint8_t(bytes);
                out.dstBytes = uint8_t(GetBytesFromTextureFormat(df));
                out.count = uint64_t(dst.GetWidth());
                out.srcWidth = uint64_t(dst.GetWidth());
                output->Run(out);
            }
        }
        return true;
    }

    // The float version of the bilinear scaler: it decodes four neighbours per pixel, blends them
    // as floats and encodes the result, without clamping to 0 to 1. Both images must have the same
    // format; BlitFloatPixels arranges that with a temporary image.
    bool ScalePixelsBilinearFloat(const ImageReference& src, const ImageReference& dst)
    {
        if (src.GetFormat() != dst.GetFormat())
        {
            ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
            return false;
        }
        if (!ScaleSidesAllowed(src, dst))
            return false;
        const TextureFormat format = src.GetFormat();
        const size_t bytes = GetPixelFormatDesc(format).bytes;
        uint32_t xStart, xStep, yStart, yStep;
        AxisBilinear(src.GetWidth(), dst.GetWidth(), xStart, xStep);
        AxisBilinear(src.GetHeight(), dst.GetHeight(), yStart, yStep);
        const uint64_t srcWidth = uint64_t(src.GetWidth());
        uint32_t y = yStart;
        for (int j = 0; j < dst.GetHeight(); ++j, y += yStep)
        {
            const int hi = std::min(int(y >> 16), src.GetHeight() - 1);
            const int lo = hi + 1 < src.GetHeight() ? hi + 1 : hi;
            const uint8_t* row0 = Row(src, hi);
            const uint8_t* row1 = Row(src, lo);
            // Keeps the full 16-bit fraction as the weight: 0x8000 gives 0.5.
            const float fy = float(y & 0xFFFFu) * (1.0f / 65536.0f);
            uint8_t* out = Row(dst, j);
            uint32_t x = xStart;
            for (int i = 0; i < dst.GetWidth(); ++i, x += xStep, out += bytes)
            {
                const uint64_t k = std::min<uint64_t>(x >> 16, srcWidth - 1);
                const uint64_t kr = k + 1 < srcWidth ? k + 1 : k;
                const float fx = float(x & 0xFFFFu) * (1.0f / 65536.0f);
                const PixelF l0 = DecodeFloat(row0 + k * bytes, RuntimeFormat{format});
                const PixelF r0 = DecodeFloat(row0 + kr * bytes, RuntimeFormat{format});
                const PixelF l1 = DecodeFloat(row1 + k * bytes, RuntimeFormat{format});
                const PixelF r1 = DecodeFloat(row1 + kr * bytes, RuntimeFormat{format});
                // The copy supplies the layout only; the loop replaces all four channels. Channels
                // that the format lacks decode as 1, and EncodeFloat drops them again.
                PixelF result = l0;
                for (int c = 0; c < 4; ++c)
                {
                    const float top = (1.0f - fx) * l0.c[c] + fx * r0.c[c];
                    const float bottom = (1.0f - fx) * l1.c[c] + fx * r1.c[c];
                    result.c[c] = (1.0f - fy) * top + fy * bottom;
                    // Without this a half format would store the old bits of the upper left pixel
                    // instead of the blended value.
                    result.fromHalf[c] = false;
                }
                EncodeFloat(out, RuntimeFormat{format}, result);
            }
        }
        return true;
    }

    // Handles blits with a float format on at least one side. A resize is blended in floating
    // point, with the bilinear rule for both scale modes, and the format change happens on
    // whichever side keeps the blend in floats.
    bool BlitFloatPixels(const ImageReference& src, const ImageReference& dst, int mode)
    {
        const bool resize = (src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight()) &&
                            (mode == kBlitPointScale || mode == kBlitBilinearScale);
        const bool srcFloat = IsBlitterFloatFormat(src.GetFormat());
        const bool dstFloat = IsBlitterFloatFormat(dst.GetFormat());
        if (!resize)
            return RemapPixels(src, dst);
        if (srcFloat && dstFloat)
            return ScalePixelsBilinearFloat(src, dst);
        // Tested before the temporary image is made, so an oversized request is refused without
        // allocating one.
        if (!ScaleSidesAllowed(src, dst))
            return false;
        if (srcFloat)
        {
            // The source is float: scale in its own format first, then convert the result to
            // integers.
            Image temporary(dst.GetWidth(), dst.GetHeight(), src.GetFormat());
            return HasPixels(temporary) && ScalePixelsBilinearFloat(src, temporary) && RemapPixels(temporary, dst);
        }
        // The destination is float: convert at the source size, then scale in the destination's
        // format. HasPixels also covers a temporary image that got no memory.
        Image temporary(src.GetWidth(), src.GetHeight(), dst.GetFormat());
        return HasPixels(temporary) && RemapPixels(src, temporary) && ScalePixelsBilinearFloat(temporary, dst);
    }

    bool BlitPixels(const ImageReference& src, const ImageReference& dst, int mode)
    {
        InitBlitterTables();
        if (!HasPixels(src) || !HasPixels(dst))
            return false;
        // Other modes treat unequal sizes as a copy of the overlap, without a message.
        const bool resize = (src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight()) &&
                            (mode == kBlitPointScale || mode == kBlitBilinearScale);
        // Handled before a converter is considered, because equal formats have no kernel. It also
        // lets YUY2 be copied, at two bytes per pixel, although it can't be converted.
        if (!resize && src.GetFormat() == dst.GetFormat())
        {
            const int rows = std::min(src.GetHeight(), dst.GetHeight());
            const size_t rowBytes =
                size_t(std::min(src.GetWidth(), dst.GetWidth())) * GetPixelFormatDesc(src.GetFormat()).bytes;
            for (int y = 0; y < rows; ++y)
                std::memcpy(Row(dst, y), Row(src, y), rowBytes);
            return true;
        }
        // Has to precede the integer paths: ScalePixels has no layout for floats and would take
        // them through 8 bits.
        if (IsBlitterFloatFormat(src.GetFormat()) || IsBlitterFloatFormat(dst.GetFormat()))
            return BlitFloatPixels(src, dst, mode);
        if (resize)
            return ScalePixels(src, dst, mode);
        return RemapPixels(src, dst);
    }

    bool BlitPixelsAt(const ImageReference& src, const ImageReference& dst, int x, int y)
    {
        InitBlitterTables();
        if (!HasPixels(src) || !HasPixels(dst))
            return false;
        // Clips the placed source against the destination, in 64 bits so that offset plus width
        // can't overflow. With x = -3, a source 10 wide and a destination 5 wide, left is 0 and
        // the width is min(5, 7) = 5.
        const int64_t left = std::max<int64_t>(0, x);
        const int64_t top = std::max<int64_t>(0, y);
        const int64_t width =
            std::max<int64_t>(0, std::min<int64_t>(dst.GetWidth(), int64_t(x) + src.GetWidth()) - left);
        const int64_t height =
            std::max<int64_t>(0, std::min<int64_t>(dst.GetHeight(), int64_t(y) + src.GetHeight()) - top);
        // No overlap counts as failure, like an empty image.
        if (width == 0 || height == 0)
            return false;
        const int64_t dstBytes = GetPixelFormatDesc(dst.GetFormat()).bytes;
        const int64_t srcBytes = GetPixelFormatDesc(src.GetFormat()).bytes;
        // Both views share the pixels of their images and keep the full row distance, so the copy
        // writes straight into the destination.
        ImageReference dstView(int(width), int(height), dst.GetRowBytes(), dst.GetFormat(),
                               Row(dst, top) + left * dstBytes);
        // Skips the clipped part of the source: with x = -3 it starts 3 pixels in. A flipped
        // source works too, since Row accepts a negative row distance.
        ImageReference srcView(int(width), int(height), src.GetRowBytes(), src.GetFormat(),
                               Row(src, top - y) + (left - x) * srcBytes);
        return BlitPixels(srcView, dstView, kBlitCopy);
    }

    template <class Unit> void SwapRows(uint8_t* a, uint8_t* b, size_t count)
    {
        Unit* pa = reinterpret_cast<Unit*>(a);
        Unit* pb = reinterpret_cast<Unit*>(b);
        for (size_t i = 0; i < count; ++i)
            std::swap(pa[i], pb[i]);
    }

    // A 3-byte unit without padding, so SwapRows can step through 24-bit pixels.
    struct Bytes3
    {
        uint8_t b[3];
    };
} // namespace

bool BlitterBlit(const ImageReference& source, ImageReference& destination, int mode)
{
    return BlitPixels(source, destination, mode);
}

bool BlitterBlitFlipped(const ImageReference& source, ImageReference& destination, int mode)
{
    // Needed before the view is made, as FlippedView computes the address of the last row.
    if (!HasPixels(source))
        return false;
    return BlitPixels(FlippedView(source), destination, mode);
}

bool BlitterBlitOffset(const ImageReference& source, ImageReference& destination, int x, int y)
{
    return BlitPixelsAt(source, destination, x, y);
}

bool BlitterBlitOffsetFlipped(const ImageReference& source, ImageReference& destination, int x, int y)
{
    if (!HasPixels(source))
        return false;
    return BlitPixelsAt(FlippedView(source), destination, x, y);
}

void BlitterFlipY(ImageReference& image)
{
    InitBlitterTables();
    if (image.GetWidth() == 0 || image.GetHeight() < 2 || image.GetImageData() == nullptr)
        return;
    const PixelFormatDesc& desc = GetPixelFormatDesc(image.GetFormat());
    const size_t width = size_t(image.GetWidth());
    uint8_t* top = image.GetImageData();
    uint8_t* bottom = Row(image, image.GetHeight() - 1);
    // A row distance of zero puts both ends on the same row, and there is nothing to swap.
    if (top == bottom)
        return;
    void (*swap)(uint8_t*, uint8_t*, size_t) = nullptr;
    size_t count = width;
    // Float and half rows are swapped by component, so the count is in components: a 10-pixel
    // RGBAHalf row is 10 * 8 / 2 = 40 units. RGB9e5Float has neither kind and is swapped as 4-byte
    // pixels.
    if (desc.kind == kKindHalf)
        swap = &SwapRows<uint16_t>, count = width * desc.bytes / 2;
    else if (desc.kind == kKindFloat)
        swap = &SwapRows<uint32_t>, count = width * desc.bytes / 4;
    else if (desc.bytes == 1)
        swap = &SwapRows<uint8_t>;
    else if (desc.bytes == 2)
        swap = &SwapRows<uint16_t>;
    else if (desc.bytes == 3)
        swap = &SwapRows<Bytes3>;
    else if (desc.bytes == 4)
        swap = &SwapRows<uint32_t>;
    else
        return;
    const int64_t step = image.GetRowBytes();
    // Walks from both ends to the middle; with an odd height the middle row stays in place, so 5
    // rows need 2 swaps.
    for (int y = 0; y < image.GetHeight() / 2; ++y, top += step, bottom -= step)
        swap(top, bottom, count);
}

void BlitterClear(ImageReference& image, const ColorRGBA32& color, int mask)
{
    InitBlitterTables();
    // A float image is refused whatever its size, an empty one too.
    if (IsBlitterFloatFormat(image.GetFormat()))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    if (!HasPixels(image))
        return;
    const PixelFormatDesc& desc = GetPixelFormatDesc(image.GetFormat());
    // Bit 1 of the mask selects the colour fields and bit 2 the alpha field. A format without the
    // selected channels gets 0, and its pixels are then written back unchanged.
    const uint32_t writeMask =
        ((mask & 1) ? desc.channel[kR].mask | desc.channel[kG].mask | desc.channel[kB].mask : 0u) |
        ((mask & 2) ? desc.channel[kA].mask : 0u);
    const uint8_t byteOf[4] = {color.a, color.r, color.g, color.b};
    uint32_t value = 0;
    for (int c = 0; c < 4; ++c)
    {
        const ChannelDesc& ch = desc.channel[c];
        if (ch.mask == 0)
            continue;
        // The colour byte's top bit lands on the field's top bit.
        const uint32_t placed = ch.bits >= 8 ? uint32_t(byteOf[c]) << (ch.shift + ch.bits - 8)
                                             : (uint32_t(byteOf[c]) >> (8 - ch.bits)) << ch.shift;
        value |= placed & ch.mask;
    }
    value &= writeMask;
    const uint32_t keep = ~writeMask;
    const int bytes = desc.bytes;
    if (bytes < 1 || bytes > 4)
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = Row(image, y);
        // Reads the pixel back and keeps the bits outside the write mask, so unselected channels
        // and bits that belong to no channel survive.
        for (int x = 0; x < image.GetWidth(); ++x, p += bytes)
            StoreUnsigned(p, bytes, value | (LoadUnsigned(p, bytes) & keep));
    }
}

// The reference points into the shared tables, which last as long as the program. An unknown
// format gives the one-byte alpha record, not an error.
const BlitterFormatDescriptor& GetBlitterFormatDescriptor(TextureFormat format)
{
    InitBlitterTables();
    return GetPixelFormatDesc(format);
}

bool BlitterConvertRow(TextureFormat source, const void* src, TextureFormat destination, void* dst, size_t count,
                       bool generic)
{
    InitBlitterTables();
    // Checked before the count, so an unknown format fails even for an empty row, while an empty
    // row of known formats succeeds with null pointers.
    if (FormatIndex(source) == 0 || FormatIndex(destination) == 0)
        return false;
    if (count == 0)
        return true;
    if (src == nullptr || dst == nullptr)
        return false;
    // A converter has no direct cell for equal formats, so the bytes are copied here, and
    // `generic` makes no difference.
    if (source == destination)
    {
        std::memcpy(dst, src, count * GetPixelFormatDesc(source).bytes);
        return true;
    }
    // Made anew for this row, so a two-stage pair allocates its hub buffer on each call.
    PixelConverter converter(source, destination, generic);
    if (!converter.IsValid())
        return false;
    ScanlineJob job;
    job.src0 = static_cast<const uint8_t*>(src);
    job.dst = static_cast<uint8_t*>(dst);
    job.srcBytes = uint8_t(GetPixelFormatDesc(source).bytes);
    job.dstBytes = uint8_t(GetPixelFormatDesc(destination).bytes);
    job.count = count;
    job.srcWidth = count;
    converter.Run(job);
    return true;
}

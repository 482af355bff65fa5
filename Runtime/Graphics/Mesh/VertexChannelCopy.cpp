/*
 * Copies selected channels between two interleaved vertex layouts, one channel at a time.
 * CopyChannels works out the address and stride on both sides; equal formats go to CopySameFormat
 * as raw bytes, while other pairs get a function pointer from FindConversion that runs once per
 * component. Normalised bytes become halves through a table built on first use, and integers pass
 * through a 64-bit value. Source and destination must not overlap, since the source is still being
 * read while the destination is written.
 */
#include "Runtime/Graphics/Mesh/VertexChannelCopy.h"

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{
    // Re-laying out vertices shows in a frame capture under its own name.
    const ProfilerMarker& CopyChannelsMarker()
    {
        // A function-local static is constructed on the first call, and the language makes that
        // construction thread-safe.
        static ProfilerMarker marker(kProfilerCategoryRender, "CopyChannels");
        return marker;
    }

    // Clamps to [0, 1] and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. NaN is tested
    // first because converting it to an integer is undefined.
    uint8_t FloatToUNorm8(float x)
    {
        if (std::isnan(x) || x <= 0.0f)
            return 0;
        if (x > 1.0f)
            x = 1.0f;
        return uint8_t(255.0f * x + 0.5f);
    }

    // Maps [-1, 1] to [-127, 127], so -128 is never produced; NaN becomes 0.
    int8_t FloatToSNorm8(float x)
    {
        if (std::isnan(x))
            return 0;
        if (x <= -1.0f)
            x = -1.0f;
        else if (x > 1.0f)
            x = 1.0f;
        float v = 127.0f * x + 0.5f;
        // The cast to int truncates toward zero, which would round negatives the wrong way. For x
        // = -0.25, v is -31.25; moving it down to about -32.25 makes the cast give -32, the
        // nearest step to -31.75.
        if (v < 0.0f)
            v -= 0.99999994f;
        return int8_t(int(v));
    }

    // The half nearest to value (ties to the even half); value is within [-1.01, 1.01].
    uint16_t NearestHalf(double value)
    {
        // The guess comes from a value already rounded to float. Comparing it and its two
        // neighbours in double precision picks the nearest half whichever way FloatToHalf rounds.
        uint16_t guess = FloatToHalf(float(value));
        uint16_t best = guess;
        double bestDistance = std::fabs(double(HalfToFloat(guess)) - value);
        for (int delta : {-1, 1})
        {
            uint16_t candidate = uint16_t(guess + delta);
            // Neighbouring bit patterns are neighbouring values only within one sign and below
            // infinity. From 0, a step down wraps to 0xFFFF, which is a NaN and is skipped here.
            if ((candidate & 0x7FFF) >= 0x7C00 || ((candidate ^ guess) & 0x8000))
                continue;
            double distance = std::fabs(double(HalfToFloat(candidate)) - value);
            // On an exact tie a neighbour wins only if its last bit is 0, which is what
            // ties-to-even asks for.
            if (distance < bestDistance || (distance == bestDistance && (candidate & 1) == 0))
            {
                best = candidate;
                bestDistance = distance;
            }
        }
        return best;
    }

    // One half per byte value, so converting a normalised byte to Float16 is a single lookup, with
    // the search in NearestHalf done once per entry.
    struct ByteToHalfTables
    {
        uint16_t unorm[256];
        uint16_t snorm[256];
        ByteToHalfTables()
        {
            for (int b = 0; b < 256; ++b)
            {
                unorm[b] = NearestHalf(b / 255.0);
                // The index is the raw byte, reread as signed: 0x81 is -127 and gives -1. Byte
                // 0x80 gives -128/127, about -1.008, which is why NearestHalf accepts slightly
                // more than [-1, 1].
                snorm[b] = NearestHalf(int8_t(uint8_t(b)) / 127.0);
            }
        }
    };

    const ByteToHalfTables& GetByteToHalfTables()
    {
        // Built by the first conversion that needs it; threads arriving meanwhile wait for the
        // constructor to finish.
        static const ByteToHalfTables tables;
        return tables;
    }

    // Channel data may start at any byte offset, so values go through memcpy instead of a cast
    // pointer, which would need alignment and break aliasing rules.
    template <class T> T Load(const uint8_t* p)
    {
        T value;
        std::memcpy(&value, p, sizeof(T));
        return value;
    }
    template <class T> void Store(uint8_t* p, T value)
    {
        std::memcpy(p, &value, sizeof(T));
    }

    bool IsIntegerFormat(uint32_t f)
    {
        // Depends on the integer formats being consecutive in the enum, from UInt8 to SInt32.
        return f >= kChannelFormatUInt8 && f <= kChannelFormatSInt32;
    }

    // Widens with the sign the format implies; int64_t holds the full range of both UInt32 and
    // SInt32. The default case is SInt32, so callers must pass an integer format.
    int64_t LoadInteger(uint32_t format, const uint8_t* p)
    {
        switch (format)
        {
        case kChannelFormatUInt8:
            return *p;
        case kChannelFormatSInt8:
            return int8_t(*p);
        case kChannelFormatUInt16:
            return Load<uint16_t>(p);
        case kChannelFormatSInt16:
            return Load<int16_t>(p);
        case kChannelFormatUInt32:
            return Load<uint32_t>(p);
        default:
            return Load<int32_t>(p);
        }
    }

    // Keeps the low bits without clamping: 300 stored as UInt8 becomes 44, and -1 stored as UInt16
    // becomes 65535. Signed and unsigned formats of one size take the same bits, so the size alone
    // decides.
    void StoreInteger(uint32_t format, uint8_t* p, int64_t value)
    {
        switch (GetVertexChannelFormatSize(format))
        {
        case 1:
            *p = uint8_t(value);
            break;
        case 2:
            Store(p, uint16_t(value));
            break;
        default:
            Store(p, uint32_t(value));
            break;
        }
    }

    // Component i of the destination from component i of the source; false for a pair
    // without a conversion.
    using ConvertFunc = void (*)(const uint8_t* src, uint8_t* dst);

    template <uint32_t From, uint32_t To> void ConvertInteger(const uint8_t* src, uint8_t* dst)
    {
        StoreInteger(To, dst, LoadInteger(From, src));
    }

    // Returns a plain function pointer, which the captureless lambdas convert to, so formats are
    // examined once per channel and not per vertex. Null means the pair has no conversion. Equal
    // float or normalised formats also give null, because CopyChannels handles equal formats
    // before asking.
    ConvertFunc FindConversion(uint32_t from, uint32_t to)
    {
        switch (from)
        {
        case kChannelFormatFloat32:
            if (to == kChannelFormatFloat16)
                return [](const uint8_t* s, uint8_t* d) { Store(d, FloatToHalf(Load<float>(s))); };
            if (to == kChannelFormatUNorm8)
                return [](const uint8_t* s, uint8_t* d) { *d = FloatToUNorm8(Load<float>(s)); };
            if (to == kChannelFormatSNorm8)
                return [](const uint8_t* s, uint8_t* d) { *d = uint8_t(FloatToSNorm8(Load<float>(s))); };
            return nullptr;
        case kChannelFormatFloat16:
            if (to == kChannelFormatFloat32)
                return [](const uint8_t* s, uint8_t* d) { Store(d, HalfToFloat(Load<uint16_t>(s))); };
            if (to == kChannelFormatUNorm8)
                return [](const uint8_t* s, uint8_t* d) { *d = FloatToUNorm8(HalfToFloat(Load<uint16_t>(s))); };
            if (to == kChannelFormatSNorm8)
                return [](const uint8_t* s, uint8_t* d)
                { *d = uint8_t(FloatToSNorm8(HalfToFloat(Load<uint16_t>(s)))); };
            return nullptr;
        case kChannelFormatUNorm8:
            if (to == kChannelFormatFloat32)
                return [](const uint8_t* s, uint8_t* d) { Store(d, float(*s) / 255.0f); };
            if (to == kChannelFormatFloat16)
                return [](const uint8_t* s, uint8_t* d) { Store(d, GetByteToHalfTables().unorm[*s]); };
            return nullptr;
        case kChannelFormatSNorm8:
            if (to == kChannelFormatFloat32)
                return [](const uint8_t* s, uint8_t* d) { Store(d, float(int8_t(*s)) * 0.007874016f); };
            if (to == kChannelFormatFloat16)
                return [](const uint8_t* s, uint8_t* d) { Store(d, GetByteToHalfTables().snorm[*s]); };
            return nullptr;
        default:
            break;
        }
        // UNorm16 and SNorm16 sources arrive here as well and are turned away, as is any integer
        // paired with a non-integer.
        if (!IsIntegerFormat(from) || !IsIntegerFormat(to))
            return nullptr;
            // Six by six integer pairs: instantiate each so the loop body has no switch.
#define KOLVI_INT_ROW(F)                                                                                               \
    case F:                                                                                                            \
        switch (to)                                                                                                    \
        {                                                                                                              \
        case kChannelFormatUInt8:                                                                                      \
            return ConvertInteger<F, kChannelFormatUInt8>;                                                             \
        case kChannelFormatSInt8:                                                                                      \
            return ConvertInteger<F, kChannelFormatSInt8>;                                                             \
        case kChannelFormatUInt16:                                                                                     \
            return ConvertInteger<F, kChannelFormatUInt16>;                                                            \
        case kChannelFormatSInt16:                                                                                     \
            return ConvertInteger<F, kChannelFormatSInt16>;                                                            \
        case kChannelFormatUInt32:                                                                                     \
            return ConvertInteger<F, kChannelFormatUInt32>;                                                            \
        default:                                                                                                       \
            return ConvertInteger<F, kChannelFormatSInt32>;                                                            \
        }
        // Both formats have passed IsIntegerFormat, so the inner default of each row stands for
        // SInt32 alone.
        switch (from)
        {
            KOLVI_INT_ROW(kChannelFormatUInt8)
            KOLVI_INT_ROW(kChannelFormatSInt8)
            KOLVI_INT_ROW(kChannelFormatUInt16)
            KOLVI_INT_ROW(kChannelFormatSInt16)
            KOLVI_INT_ROW(kChannelFormatUInt32)
            KOLVI_INT_ROW(kChannelFormatSInt32)
        default:
            return nullptr;
        }
#undef KOLVI_INT_ROW
    }

    // The value 1 in the format (written into component 3 of a widened position).
    void StoreOne(uint32_t format, uint8_t* p)
    {
        switch (format)
        {
        case kChannelFormatFloat32:
            Store(p, 1.0f);
            break;
        case kChannelFormatFloat16:
            // 0x3C00 is 1.0 as a half: sign 0, biased exponent 15, mantissa 0.
            Store(p, uint16_t(0x3C00));
            break;
        case kChannelFormatUNorm8:
            *p = 255;
            break;
        case kChannelFormatSNorm8:
            *p = 127;
            break;
        case kChannelFormatUNorm16:
            Store(p, uint16_t(0xFFFF));
            break;
        case kChannelFormatSNorm16:
            Store(p, uint16_t(0x7FFF));
            break;
        default:
            // Integer formats hold a literal 1, not their largest value as the normalised formats
            // do.
            StoreInteger(format, p, 1);
            break;
        }
    }

    // copyBytes and clearBytes are per vertex. Bytes between one vertex's channel and the next
    // belong to other channels and are left alone, which is why this steps by stride and never
    // copies the run whole.
    void CopySameFormat(uint32_t count, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
                        uint32_t copyBytes, uint32_t clearBytes)
    {
        for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        {
            std::memcpy(dst, src, copyBytes);
            if (clearBytes != 0)
                std::memset(dst + copyBytes, 0, clearBytes);
        }
    }
} // namespace

// Both layouts are described by a stream table and a channel table indexed by shader channel. Only
// channels in channelMask are visited, and a failed channel is logged and skipped without stopping
// the others.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexStream* sourceStreams,
                  const ChannelInfo* sourceChannels, const uint8_t* sourceBytes, const VertexStream* destinationStreams,
                  const ChannelInfo* destinationChannels, uint8_t* destinationBytes)
{
    if (sourceBytes == nullptr || destinationBytes == nullptr)
        return;
    ProfilerMarkerScope scope(CopyChannelsMarker());
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channelMask >> c) & 1))
            continue;
        const ChannelInfo& s = sourceChannels[c];
        const ChannelInfo& d = destinationChannels[c];
        // The mask keeps the index inside the stream table whatever the stored stream number is.
        const VertexStream& ss = sourceStreams[s.stream & (kMaxVertexStreams - 1)];
        const VertexStream& ds = destinationStreams[d.stream & (kMaxVertexStreams - 1)];
        const uint8_t* src = sourceBytes + ss.offset + s.offset;
        uint8_t* dst = destinationBytes + ds.offset + d.offset;
        // Eight bits are enough for a stride: 14 channels of at most four 4-byte components come
        // to 224 bytes.
        uint32_t srcStride = uint8_t(ss.stride);
        uint32_t dstStride = uint8_t(ds.stride);
        // The component count is the low four bits of dimension; the high bits carry something
        // else and must not enter the size arithmetic.
        uint32_t srcDim = s.dimension & 0xF;
        uint32_t dstDim = d.dimension & 0xF;
        uint32_t common = srcDim < dstDim ? srcDim : dstDim;
        uint32_t srcSize = GetVertexChannelFormatSize(s.format);
        uint32_t dstSize = GetVertexChannelFormatSize(d.format);
        // Size 0 is how GetVertexChannelFormatSize reports a format outside its table.
        if (srcSize == 0 || dstSize == 0)
        {
            ErrorStringFormat("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                              int(s.format), int(d.format), int(srcDim), int(dstDim));
            continue;
        }
        if (s.format == d.format)
        {
            CopySameFormat(vertexCount, src, srcStride, dst, dstStride, common * srcSize, (dstDim - common) * dstSize);
            continue;
        }
        ConvertFunc convert = FindConversion(s.format, d.format);
        if (convert == nullptr)
        {
            ErrorStringFormat("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                              int(s.format), int(d.format), int(srcDim), int(dstDim));
            continue;
        }
        for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
        {
            // Components present on both sides are converted; extra source components are dropped.
            // A Float32 x4 to UNorm8 x3 copy reads at steps of 4 bytes and writes at steps of 1,
            // three times per vertex.
            for (uint32_t i = 0; i < common; ++i)
                convert(src + i * srcSize, dst + i * dstSize);
            // Runs only when the destination is wider than the source.
            for (uint32_t i = srcDim; i < dstDim; ++i)
            {
                // A converted position that gains a fourth component gets 1 there, so it still
                // works as a homogeneous point; other added components are 0.
                if (i == 3 && c == kShaderChannelVertex)
                    StoreOne(d.format, dst + i * dstSize);
                else
                    std::memset(dst + i * dstSize, 0, dstSize);
            }
        }
    }
}

#pragma once
// How one device operation's arguments travel in a command stream, generated from the
// operation table (GfxDeviceOperations.h): each operation's layout text names its
// arguments in order and says how each non-scalar one is carried:
//
//   name          the value itself: scalars in a 4-byte item (bools and bytes too),
//                 pointers and 64-bit values in an 8-aligned item, records copied whole
//   name[n]       an array of n elements (n: a literal or an earlier or later integral
//                 argument), copied; a null array arrives as null
//   name{a*b*c}   a byte block of the product's size: inline up to the stream's inline
//                 limit, streamed in 4096-byte chunks beyond it; a null block as null
//   name$         a NUL-terminated string, copied (null stays null)
//   name*         one pointed-to record, copied (null stays null)
//   name&         an out value: the operation is never written generically
//
// Pointers to objects (buffers, programs, surfaces...) travel as pointers: the caller keeps
// the object alive until the render thread has replayed the command. Client stand-ins
// (state objects, render surfaces, compute cells) are turned into the real device's
// objects by GfxTranslate, the same way on the direct path and on replay.
//
// Threading: writers run on the thread that drives the client; readers on the thread that
// replays the stream. The two meet only in the stream (ThreadedStreamBuffer).

#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

class GfxDevice;

enum GfxArgKind : uint8_t
{
    kGfxArgValue,
    kGfxArgArray,
    kGfxArgBytes,
    kGfxArgString,
    kGfxArgRecord,
    kGfxArgOut,
};

// One argument's carriage. Sizes name other arguments by index (-1: a literal factor).
struct GfxArgSpec
{
    GfxArgKind kind = kGfxArgValue;
    int8_t factorArg[3] = {-1, -1, -1};
    uint32_t factorLiteral[3] = {1, 1, 1};
    uint8_t factorCount = 0;
};

struct GfxArgLayout
{
    static constexpr int kMaxArgs = 16;
    GfxArgSpec args[kMaxArgs] = {};
    // Argument names (start and length in the layout text).
    uint16_t nameStart[kMaxArgs] = {};
    uint8_t nameLength[kMaxArgs] = {};
    int count = 0;
    // False when the text does not parse (the table's static checks refuse it).
    bool valid = true;
};

namespace gfxlayout
{
    constexpr bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n';
    }
    constexpr bool IsNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    constexpr bool SameName(const char* text, int aStart, int aLength, int bStart, int bLength)
    {
        if (aLength != bLength)
            return false;
        for (int i = 0; i < aLength; ++i)
            if (text[aStart + i] != text[bStart + i])
                return false;
        return true;
    }

    constexpr GfxArgLayout Parse(const char* text)
    {
        GfxArgLayout layout;
        // Size factors by name, resolved once every name is known.
        int factorStart[GfxArgLayout::kMaxArgs][3] = {};
        int factorLength[GfxArgLayout::kMaxArgs][3] = {};
        int i = 0;
        for (;;)
        {
            while (IsSpace(text[i]))
                ++i;
            if (text[i] == '\0')
                break;
            if (layout.count == GfxArgLayout::kMaxArgs)
            {
                layout.valid = false;
                return layout;
            }
            const int arg = layout.count++;
            const int start = i;
            while (IsNameChar(text[i]))
                ++i;
            if (i == start)
            {
                layout.valid = false;
                return layout;
            }
            layout.nameStart[arg] = uint16_t(start);
            layout.nameLength[arg] = uint8_t(i - start);
            GfxArgSpec& spec = layout.args[arg];
            const char open = text[i];
            if (open == '[' || open == '{')
            {
                spec.kind = open == '[' ? kGfxArgArray : kGfxArgBytes;
                const char close = open == '[' ? ']' : '}';
                ++i;
                for (;;)
                {
                    if (spec.factorCount == 3)
                    {
                        layout.valid = false;
                        return layout;
                    }
                    const int f = spec.factorCount++;
                    const int factor = i;
                    while (IsNameChar(text[i]))
                        ++i;
                    if (i == factor)
                    {
                        layout.valid = false;
                        return layout;
                    }
                    if (text[factor] >= '0' && text[factor] <= '9')
                    {
                        uint32_t value = 0;
                        for (int k = factor; k < i; ++k)
                            value = value * 10 + uint32_t(text[k] - '0');
                        spec.factorLiteral[f] = value;
                    }
                    else
                    {
                        factorStart[arg][f] = factor;
                        factorLength[arg][f] = i - factor;
                    }
                    if (text[i] == '*')
                    {
                        ++i;
                        continue;
                    }
                    if (text[i] != close)
                    {
                        layout.valid = false;
                        return layout;
                    }
                    ++i;
                    break;
                }
            }
            else if (open == '$')
            {
                spec.kind = kGfxArgString;
                ++i;
            }
            else if (open == '*')
            {
                spec.kind = kGfxArgRecord;
                ++i;
            }
            else if (open == '&')
            {
                spec.kind = kGfxArgOut;
                ++i;
            }
            while (IsSpace(text[i]))
                ++i;
            if (text[i] == ',')
                ++i;
            else if (text[i] != '\0')
            {
                layout.valid = false;
                return layout;
            }
        }
        for (int arg = 0; arg < layout.count; ++arg)
            for (int f = 0; f < layout.args[arg].factorCount; ++f)
            {
                if (factorLength[arg][f] == 0)
                    continue;
                int found = -1;
                for (int other = 0; other < layout.count; ++other)
                    if (SameName(text, factorStart[arg][f], factorLength[arg][f], layout.nameStart[other],
                                 layout.nameLength[other]))
                        found = other;
                if (found < 0)
                {
                    layout.valid = false;
                    return layout;
                }
                layout.args[arg].factorArg[f] = int8_t(found);
            }
        return layout;
    }
} // namespace gfxlayout

// ---- Member-function signatures ----
template <class M> struct GfxMemberTraits;
template <class R, class C, class... P> struct GfxMemberTraits<R (C::*)(P...)>
{
    using Return = R;
    using Params = std::tuple<P...>;
    static constexpr size_t kArity = sizeof...(P);
};
template <class R, class C, class... P> struct GfxMemberTraits<R (C::*)(P...) const>
{
    using Return = R;
    using Params = std::tuple<P...>;
    static constexpr size_t kArity = sizeof...(P);
};

// What a parameter is stored as while it is read back: the value without reference and
// top-level const (arrays and blocks keep their pointer type).
template <class P> using GfxStored = std::remove_cv_t<std::remove_reference_t<P>>;

// ---- Client stand-ins ----
// The real device's object behind a client object; everything else passes unchanged.
struct RenderSurfaceBase;
struct RenderSurfaceHandle;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxComputeProgram;
template <class T> inline T&& GfxTranslate(T&& value)
{
    return std::forward<T>(value);
}
RenderSurfaceBase* GfxTranslate(RenderSurfaceBase* surface);
const RenderSurfaceBase* GfxTranslate(const RenderSurfaceBase* surface);
RenderSurfaceHandle GfxTranslate(RenderSurfaceHandle surface);
const DeviceBlendState* GfxTranslate(const DeviceBlendState* state);
const DeviceDepthState* GfxTranslate(const DeviceDepthState* state);
const DeviceStencilState* GfxTranslate(const DeviceStencilState* state);
const DeviceRasterState* GfxTranslate(const DeviceRasterState* state);
GfxComputeProgram* GfxTranslate(GfxComputeProgram* program);

// ---- Writing ----
namespace gfxstream
{
    template <class T> constexpr size_t ItemAlignment()
    {
        return alignof(T) > 4 ? alignof(T) : 4;
    }

    // A size factor's value: the argument's integral value.
    template <class T> uint64_t AsCount(const T& value)
    {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return uint64_t(value);
        else
            return 0;
    }

    inline uint64_t Size(const GfxArgSpec& spec, const uint64_t* counts)
    {
        uint64_t size = 1;
        for (int f = 0; f < spec.factorCount; ++f)
            size *= spec.factorArg[f] >= 0 ? counts[spec.factorArg[f]] : spec.factorLiteral[f];
        return size;
    }

    template <class T> void WriteValue(ThreadedStreamBuffer& stream, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "a value written into the stream must be a plain record");
        if constexpr (sizeof(T) < 4)
        {
            uint32_t word = 0;
            std::memcpy(&word, &value, sizeof(T));
            stream.WriteValueType<uint32_t>(word);
        }
        else
            std::memcpy(stream.GetWriteDataPointer(sizeof(T), ItemAlignment<T>()), &value, sizeof(T));
    }

    template <class T> T ReadValue(ThreadedStreamBuffer& stream)
    {
        T value;
        if constexpr (sizeof(T) < 4)
        {
            const uint32_t word = stream.ReadValueType<uint32_t>();
            std::memcpy(&value, &word, sizeof(T));
        }
        else
            std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), ItemAlignment<T>()), sizeof(T));
        return value;
    }

    // A byte block: its presence and size, then the bytes inline (up to the stream's inline
    // limit) or streamed in chunks.
    void WriteBlock(ThreadedStreamBuffer& stream, const void* data, uint64_t size);
    // A block of `size` bytes filled where it is written: BeginBlock gives the place (in the
    // stream when the block goes inline, else `scratch`), EndBlock streams what was filled in
    // scratch. Read with ReadBlock.
    uint8_t* BeginBlock(ThreadedStreamBuffer& stream, uint64_t size, dynamic_array<uint8_t>& scratch);
    void EndBlock(ThreadedStreamBuffer& stream, uint64_t size, dynamic_array<uint8_t>& scratch);
    // The block's bytes: in place in the stream, or in `scratch` when they came streamed;
    // null for a null block.
    const void* ReadBlock(ThreadedStreamBuffer& stream, dynamic_array<uint8_t>& scratch, uint64_t* outSize = nullptr);
    void WriteString(ThreadedStreamBuffer& stream, const char* text);
    const char* ReadString(ThreadedStreamBuffer& stream);

    // Bytes per counted element of a byte block's pointer type (void* counts bytes). Not
    // `is_void ? 1 : sizeof`: clang evaluates sizeof(void) in the branch not taken.
    template <class Pointer> constexpr size_t BlockElementSize()
    {
        using Element = std::remove_cv_t<std::remove_pointer_t<Pointer>>;
        if constexpr (std::is_void_v<Element>)
            return 1;
        else
            return sizeof(Element);
    }

    template <GfxArgSpec Spec, class P>
    void WriteArg(ThreadedStreamBuffer& stream, const P& value, const uint64_t* counts)
    {
        using T = GfxStored<P>;
        if constexpr (Spec.kind == kGfxArgValue)
            WriteValue<T>(stream, value);
        else if constexpr (Spec.kind == kGfxArgString)
            WriteString(stream, value);
        else if constexpr (Spec.kind == kGfxArgBytes)
        {
            WriteBlock(stream, value, value != nullptr ? Size(Spec, counts) * BlockElementSize<T>() : 0);
        }
        else if constexpr (Spec.kind == kGfxArgArray || Spec.kind == kGfxArgRecord)
        {
            static_assert(std::is_pointer_v<T>, "an array argument must be a pointer");
            using Element = std::remove_cv_t<std::remove_pointer_t<T>>;
            static_assert(std::is_trivially_copyable_v<Element>, "array elements must be plain records");
            const uint32_t count = Spec.kind == kGfxArgRecord ? 1u : uint32_t(Size(Spec, counts));
            // Presence and count: the reader needs no other argument to find the elements.
            const uint32_t header[2] = {value != nullptr ? 1u : 0u, value != nullptr ? count : 0u};
            std::memcpy(stream.GetWriteDataPointer(sizeof(header)), header, sizeof(header));
            if (value != nullptr && count != 0)
                std::memcpy(stream.GetWriteDataPointer(count * sizeof(Element), ItemAlignment<Element>()), value,
                            count * sizeof(Element));
        }
        else
            static_assert(Spec.kind != kGfxArgOut, "an operation with an out argument is never written generically");
    }

    // Where an empty array that was not null points.
    extern const uint64_t kEmptyArray[2];

    template <GfxArgSpec Spec, class P>
    GfxStored<P> ReadArg(ThreadedStreamBuffer& stream, dynamic_array<uint8_t>& scratch)
    {
        using T = GfxStored<P>;
        if constexpr (Spec.kind == kGfxArgValue)
            return ReadValue<T>(stream);
        else if constexpr (Spec.kind == kGfxArgString)
            return ReadString(stream);
        else if constexpr (Spec.kind == kGfxArgBytes)
            return static_cast<T>(const_cast<void*>(ReadBlock(stream, scratch)));
        else
        {
            using Element = std::remove_cv_t<std::remove_pointer_t<T>>;
            uint32_t header[2];
            std::memcpy(header, stream.GetReadDataPointer(sizeof(header)), sizeof(header));
            if (header[0] == 0)
                return nullptr;
            if (header[1] == 0)
                return reinterpret_cast<T>(const_cast<uint64_t*>(kEmptyArray));
            return static_cast<T>(
                const_cast<void*>(stream.GetReadDataPointer(header[1] * sizeof(Element), ItemAlignment<Element>())));
        }
    }

    // Every argument of an operation, in order, by its layout.
    template <const GfxArgLayout& Layout, class Params, class... A, size_t... I>
    void WriteArgs(ThreadedStreamBuffer& stream, std::index_sequence<I...>, const A&... args)
    {
        // An operation without arguments writes none and never reads the counts.
        [[maybe_unused]] uint64_t counts[sizeof...(A) + 1] = {AsCount(args)...};
        (WriteArg<Layout.args[I], std::tuple_element_t<I, Params>>(stream, args, counts), ...);
    }

    template <const GfxArgLayout& Layout, class Params, size_t... I>
    auto ReadArgs(ThreadedStreamBuffer& stream, dynamic_array<uint8_t>& scratch, std::index_sequence<I...>)
    {
        // Braced initialisation reads the arguments in order.
        return std::tuple<GfxStored<std::tuple_element_t<I, Params>>...>{
            ReadArg<Layout.args[I], std::tuple_element_t<I, Params>>(stream, scratch)...};
    }
} // namespace gfxstream

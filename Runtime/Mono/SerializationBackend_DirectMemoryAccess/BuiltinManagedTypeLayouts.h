/*
 * Describes builtin values to a transfer object, one named child at a time, so that a single
 * template body serves reading, writing and type description. In the struct layouts the members
 * follow the value's memory, while the order of the Transfer calls sets the stream order; the two
 * differ only for the matrix. Where a version is set, it is set before the first child. The curve
 * and gradient functions work on native objects instead of proxies and finish with a repair step
 * when the transfer is reading. Names, order, versions and alignment are all part of the stored
 * form, so changing one affects existing data.
 */
#pragma once
// The persisted layouts of the builtin value types of managed fields: type names, versions,
// children and their order, as every engine transfer back end sees them. Each layout is a
// proxy laid out exactly like the managed value (and the engine's native value), with a
// Transfer function in the engine's usual form, so the binary reader and writer, the
// type-tree generator and the type-tree-checked reader all run the same description.
// Executors reinterpret a field's memory as its proxy.
//
// The native animation curve and gradient are transferred by TransferAnimationCurve and
// TransferGradient (versions 2); the keyframe record is "Keyframe" version 3.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

namespace BuiltinLayouts
{
    // Marks the vector children of AABB and BoundsInt. The codecs give the same flag to vectors
    // that are fields themselves.
    constexpr TransferMetaFlags kVectorFlags = kTransferUsingFlowMappingStyle;

// The string is the stored type name, which InlineCodec::TypeName returns. It need not match the
// struct's name: Int2 is stored as "int2_storage".
#define KOLVI_LAYOUT_TYPE(name)                                                                                        \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return name;                                                                                                   \
    }

    // Its codec counts as plain bytes, so the binary writer copies the 8 bytes directly without
    // calling Transfer. The member order and the call order must therefore stay the same, here and
    // in the other plain layouts.
    struct Vector2f
    {
        KOLVI_LAYOUT_TYPE("Vector2f")
        float x, y;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
        }
    };
    // Three floats with no padding, 12 bytes. AABB embeds it twice, so a change here also changes
    // that layout.
    struct Vector3f
    {
        KOLVI_LAYOUT_TYPE("Vector3f")
        float x, y, z;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
        }
    };
    struct Vector4f
    {
        KOLVI_LAYOUT_TYPE("Vector4f")
        float x, y, z, w;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
            t.Transfer(w, "w");
        }
    };
    // Has the same members as Vector4f but its own type name, which keeps the two apart in a type
    // description.
    struct Quaternionf
    {
        KOLVI_LAYOUT_TYPE("Quaternionf")
        float x, y, z, w;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
            t.Transfer(w, "w");
        }
    };
    struct Int2
    {
        KOLVI_LAYOUT_TYPE("int2_storage")
        int32_t x, y;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
        }
    };
    // The integer counterpart of Vector3f, also 12 bytes, and the child type of BoundsInt.
    struct Int3
    {
        KOLVI_LAYOUT_TYPE("int3_storage")
        int32_t x, y, z;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(z, "z");
        }
    };
    // Shares its type name with ColorRGBA32. They differ in version and children: this one sets no
    // version and has four floats. Gradient keys are also transferred through it.
    struct ColorRGBAf
    {
        KOLVI_LAYOUT_TYPE("ColorRGBA")
        float r, g, b, a;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(r, "r");
            t.Transfer(g, "g");
            t.Transfer(b, "b");
            t.Transfer(a, "a");
        }
    };
    // All channels sit in one 32-bit word stored as a single child, so a value takes 4 bytes where
    // ColorRGBAf takes 16.
    struct ColorRGBA32
    {
        KOLVI_LAYOUT_TYPE("ColorRGBA")
        uint32_t rgba;
        template <class T> void Transfer(T& t)
        {
            // The version separates this form from the four-float layout of the same type name.
            t.SetVersion(2);
            t.Transfer(rgba, "rgba");
        }
    };
    // Two Vector3f children, 24 bytes in memory and in the stream.
    struct AABB
    {
        KOLVI_LAYOUT_TYPE("AABB")
        Vector3f m_Center, m_Extent;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(m_Center, "m_Center", kVectorFlags);
            t.Transfer(m_Extent, "m_Extent", kVectorFlags);
        }
    };
    // Same shape as AABB with integers: position first, then size, 24 bytes.
    struct BoundsInt
    {
        KOLVI_LAYOUT_TYPE("BoundsInt")
        Int3 m_Position, m_Size;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(m_Position, "m_Position", kVectorFlags);
            t.Transfer(m_Size, "m_Size", kVectorFlags);
        }
    };
    struct Rectf
    {
        KOLVI_LAYOUT_TYPE("Rectf")
        float x, y, width, height;
        template <class T> void Transfer(T& t)
        {
            // RectInt has the same child names but sets no version, so the two layouts are not
            // interchangeable.
            t.SetVersion(2);
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(width, "width");
            t.Transfer(height, "height");
        }
    };
    struct RectInt
    {
        KOLVI_LAYOUT_TYPE("RectInt")
        int32_t x, y, width, height;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(x, "x");
            t.Transfer(y, "y");
            t.Transfer(width, "width");
            t.Transfer(height, "height");
        }
    };
    // Stored column by column; named and streamed row by row (e<row><column>).
    struct Matrix4x4f
    {
        KOLVI_LAYOUT_TYPE("Matrix4x4f")
        float m[16];
        template <class T> void Transfer(T& t)
        {
            static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
            // The member index goes by column and the name index by row. Row 0, column 1 is m[4],
            // named "e01" and streamed second; row 1, column 0 is m[1], named "e10" and streamed
            // fifth. This is why the matrix codec is not marked as plain bytes.
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    t.Transfer(m[column * 4 + row], kNames[row * 4 + column]);
        }
    };
    // A single 32-bit word, used for layer mask fields.
    struct BitField
    {
        KOLVI_LAYOUT_TYPE("BitField")
        uint32_t m_Bits;
        template <class T> void Transfer(T& t)
        {
            t.SetVersion(2);
            t.Transfer(m_Bits, "m_Bits", TransferMetaFlags(0x400001));
        }
    };
    // Transferred as its identifier, not as text.
    struct PropertyName
    {
        // The type name says string although the only child is a 32-bit integer; there is no
        // length and no text.
        KOLVI_LAYOUT_TYPE("string")
        int32_t id;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(id, "id");
            // The id is four bytes, so from an aligned start this adds no padding. The codec also
            // asks for alignment, which keeps the direct byte path in step with this one.
            t.Align();
        }
    };
    struct SphericalHarmonicsL2
    {
        KOLVI_LAYOUT_TYPE("SphericalHarmonicsL2")
        float sh[27];
        template <class T> void Transfer(T& t)
        {
            // One-digit indices are padded with a space, "sh[ 9]" but "sh[10]". The space is part
            // of the stored child name and must be kept.
            static const char* const kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                                   "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                                   "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                                   "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
            for (int i = 0; i < 27; ++i)
                t.Transfer(sh[i], kNames[i]);
        }
    };
    // RectOffsetCodec casts the native RectOffset to this struct, so the members must be in the
    // native order.
    struct RectOffsetLayout
    {
        KOLVI_LAYOUT_TYPE("RectOffset")
        int32_t m_Left, m_Right, m_Top, m_Bottom;
        template <class T> void Transfer(T& t)
        {
            t.Transfer(m_Left, "m_Left");
            t.Transfer(m_Right, "m_Right");
            t.Transfer(m_Top, "m_Top");
            t.Transfer(m_Bottom, "m_Bottom");
        }
    };
#undef KOLVI_LAYOUT_TYPE

    // Executors read field memory through these types and copy sizeof bytes for the plain ones, so
    // an extra member or padding would shift the data. The sizes follow from the members: 16 x 4 =
    // 64, 27 x 4 = 108 and 6 x 4 = 24.
    static_assert(sizeof(Matrix4x4f) == 64 && sizeof(SphericalHarmonicsL2) == 108 && sizeof(AABB) == 24 &&
                      sizeof(BoundsInt) == 24 && sizeof(ColorRGBA32) == 4,
                  "layouts equal the managed values");
    // Checks the size only. Two members swapped on either side would still compile, so their order
    // must be kept equal by hand.
    static_assert(sizeof(RectOffsetLayout) == sizeof(::RectOffset), "the native offsets are four ints");
} // namespace BuiltinLayouts

// The keyframe record of a curve (version 3).
template <> struct SerializeTraits<KeyframeTpl<float>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    // A key is a compound value with named children, not a single basic one.
    static constexpr bool IsBasicType() { return false; }
    template <class TransferFunction> static void Transfer(KeyframeTpl<float>& key, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
        // The mode sits between the slopes and the weights in the stream, and this order must be
        // kept.
        transfer.Transfer(key.weightedMode, "weightedMode");
        transfer.Transfer(key.inWeight, "inWeight");
        transfer.Transfer(key.outWeight, "outWeight");
    }
};

// "AnimationCurve" version 2: "m_Curve" (vector of "Keyframe"), align, then the wrap modes
// and the rotation order. A reader leaves the curve's caches empty.
template <class TransferFunction> void TransferAnimationCurve(AnimationCurve& curve, TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(curve.m_Curve, "m_Curve", kHideInEditorMask);
    // Brings the stream back to a 4-byte boundary after the variable-length key array, before the
    // fixed children.
    transfer.Align();
    transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
    transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
    transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kHideInEditorMask);
    // Cached results belong to the keys held before the read, so they must be dropped once new
    // keys are in. Writing changes nothing and leaves the cache alone.
    if (transfer.IsReading())
        curve.InvalidateCache();
}

// "Gradient" version 2: eight colour keys, eight colour and eight alpha times (16-bit),
// the mode and the two key counts (8-bit), then align. Counts read above eight are
// limited to the eight slots.
template <class TransferFunction> void TransferGradient(Gradient& gradient, TransferFunction& transfer)
{
    static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                               "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3",
                                               "atime4", "atime5", "atime6", "atime7"};
    // Guards the cast in the loop below, which treats each key as a ColorRGBAf. A key of another
    // size would make the transfer cover the wrong bytes.
    static_assert(sizeof(gradient.m_Keys[0]) == sizeof(BuiltinLayouts::ColorRGBAf), "colour keys are four floats");
    transfer.SetVersion(2);
    // All eight slots are transferred whatever the key counts say, so the record has a fixed size.
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(reinterpret_cast<BuiltinLayouts::ColorRGBAf&>(gradient.m_Keys[i]), kKeys[i],
                          kHideInEditorMask);
    // All colour times come before all alpha times; they are not interleaved.
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(gradient.m_ColorTimes[i], kColorTimes[i], kHideInEditorMask);
    for (int i = 0; i < 8; ++i)
        transfer.Transfer(gradient.m_AlphaTimes[i], kAlphaTimes[i], kHideInEditorMask);
    transfer.Transfer(gradient.m_Mode, "m_Mode", kHideInEditorMask);
    transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
    transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
    // From an aligned start the record is 128 bytes of keys, 32 of times and 3 single bytes, 163
    // in all, so one byte of padding makes it 164.
    transfer.Align();
    if (transfer.IsReading())
    {
        // Stored counts are input and may exceed the arrays. A count of 12 becomes 8 here, so code
        // that uses it as a loop limit stays within the slots.
        if (gradient.m_NumColorKeys > Gradient::kMaxNumKeys)
            gradient.m_NumColorKeys = Gradient::kMaxNumKeys;
        if (gradient.m_NumAlphaKeys > Gradient::kMaxNumKeys)
            gradient.m_NumAlphaKeys = Gradient::kMaxNumKeys;
    }
}

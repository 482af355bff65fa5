/*
 * Lists the members of each value type as calls on a transfer object, so that one list serves both
 * directions: a writer takes the value from the reference it is given, a reader stores into it.
 * The overloads of Transfer are chosen by the value's type, and each member goes back to the back
 * end's own Transfer, which may come here again for a nested type. The names and their order
 * decide the text, so changing either changes what is written and what is found on reading.
 */
#pragma once
// The members of the small engine value types as the text back ends name them, once for
// every back end that reads or writes them by name: `transfer.Transfer(component, name)` for
// each component, in the stored order.
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Public/JSONFieldNames.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BoundsInt.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/VectorInt.h"

namespace JSONValueFields
{
    // Works for types whose operator[] gives the components in x, y, z, w order. count must not
    // exceed four, the size of the name table; with 2 the members are "x" and "y".
    template <class T, class V> void Components(T& transfer, V& value, int count)
    {
        static const char* const kNames[4] = {"x", "y", "z", "w"};
        for (int i = 0; i < count; ++i)
            transfer.Transfer(value[i], kNames[i]);
    }

    template <class T> void Transfer(T& t, Vector2f& v)
    {
        Components(t, v, 2);
    }
    template <class T> void Transfer(T& t, Vector3f& v)
    {
        // Lists the members one by one, with the same names and order that Components would give
        // for a count of three.
        t.Transfer(v.x, "x");
        t.Transfer(v.y, "y");
        t.Transfer(v.z, "z");
    }
    template <class T> void Transfer(T& t, Vector4f& v)
    {
        Components(t, v, 4);
    }
    template <class T> void Transfer(T& t, Quaternionf& v)
    {
        Components(t, v, 4);
    }
    template <class T> void Transfer(T& t, Vector2Int& v)
    {
        Components(t, v, 2);
    }
    template <class T> void Transfer(T& t, Vector3Int& v)
    {
        Components(t, v, 3);
    }
    template <class T, class R> void Transfer(T& t, RectT<R>& v)
    {
        // Position comes first, then size, for float and integer rectangles alike. A version
        // member, where a type has one, is the back end's to write before this call.
        t.Transfer(v.x, "x");
        t.Transfer(v.y, "y");
        t.Transfer(v.width, "width");
        t.Transfer(v.height, "height");
    }
    template <class T> void Transfer(T& t, AABB& v)
    {
        // The box is kept as centre and extent, not as two corners. Each is passed on as a value
        // of its own, so it gets its own level in the text.
        t.Transfer(v.m_Center, "m_Center");
        t.Transfer(v.m_Extent, "m_Extent");
    }
    template <class T> void Transfer(T& t, BoundsInt& v)
    {
        t.Transfer(v.m_Position, "m_Position");
        t.Transfer(v.m_Size, "m_Size");
    }
    // "eRC" is the element in row R and column C.
    template <class T> void Transfer(T& t, Matrix4x4f& v)
    {
        // The storage runs column by column but the names run row by row, so the two indices
        // differ: row 1, column 2 is m_Data[9] with the name kMatrix[6], "e12". Swapping them
        // would transpose the matrix.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                t.Transfer(v.m_Data[column * 4 + row], JSONFieldNames::kMatrix[row * 4 + column]);
    }
    template <class T> void Transfer(T& t, ColorRGBAf& v)
    {
        // The channel names are indexed like the colour itself, so both must keep the same channel
        // order.
        for (int c = 0; c < 4; ++c)
            t.Transfer(v[c], JSONFieldNames::kColorChannels[c]);
    }
    template <class T> void Transfer(T& t, Keyframe& v)
    {
        // The tangent weights follow the mode that goes with them; all seven members are
        // transferred whatever the mode is.
        t.Transfer(v.time, "time");
        t.Transfer(v.value, "value");
        t.Transfer(v.inSlope, "inSlope");
        t.Transfer(v.outSlope, "outSlope");
        t.Transfer(v.weightedMode, "weightedMode");
        t.Transfer(v.inWeight, "inWeight");
        t.Transfer(v.outWeight, "outWeight");
    }
    template <class T> void Transfer(T& t, RectOffset& v)
    {
        t.Transfer(v.m_Left, "m_Left");
        t.Transfer(v.m_Right, "m_Right");
        t.Transfer(v.m_Top, "m_Top");
        t.Transfer(v.m_Bottom, "m_Bottom");
    }
    template <class T> void Transfer(T& t, SphericalHarmonicsL2& v)
    {
        // Each coefficient is a separate named member, not an array element, so kHarmonics needs a
        // name for every index below kCoefficientCount.
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            t.Transfer(v.sh[i], JSONFieldNames::kHarmonics[i]);
    }

    // A gradient's key times, mode and key counts as the readers take them after its keys: the
    // counts stay within the eight key slots (a larger count would make every user of the
    // gradient read past them) and at two keys at least.
    template <class T> void ReadGradientTimesAndCounts(T& t, Gradient& value)
    {
        // All eight slots are read, whatever the counts say, because the counts come later in the
        // order.
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
            t.Transfer(value.m_ColorTimes[i], JSONFieldNames::kGradientColorTimes[i]);
        for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
            t.Transfer(value.m_AlphaTimes[i], JSONFieldNames::kGradientAlphaTimes[i]);
        t.Transfer(value.m_Mode, "m_Mode");
        t.Transfer(value.m_NumColorKeys, "m_NumColorKeys");
        t.Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys");
        // The upper limit is applied before validation: a count of 12 from the text becomes 8, so
        // the calls below start from a count that fits the slots.
        if (value.m_NumColorKeys > Gradient::kMaxNumKeys)
            value.m_NumColorKeys = Gradient::kMaxNumKeys;
        if (value.m_NumAlphaKeys > Gradient::kMaxNumKeys)
            value.m_NumAlphaKeys = Gradient::kMaxNumKeys;
        value.ValidateColorKeys();
        value.ValidateAlphaKeys();
    }

    // A style's members in the stored order; `font` transfers the font reference as the back
    // end names references (font(instanceID, name)).
    template <class T, class FontReference> void StyleMembers(T& t, GUIStyle& value, FontReference font)
    {
        t.Transfer(value.m_Name, "m_Name");
        t.Transfer(value.m_Normal, "m_Normal");
        t.Transfer(value.m_Hover, "m_Hover");
        t.Transfer(value.m_Active, "m_Active");
        t.Transfer(value.m_Focused, "m_Focused");
        t.Transfer(value.m_OnNormal, "m_OnNormal");
        t.Transfer(value.m_OnHover, "m_OnHover");
        t.Transfer(value.m_OnActive, "m_OnActive");
        t.Transfer(value.m_OnFocused, "m_OnFocused");
        t.Transfer(value.m_Border, "m_Border");
        t.Transfer(value.m_Margin, "m_Margin");
        t.Transfer(value.m_Padding, "m_Padding");
        t.Transfer(value.m_Overflow, "m_Overflow");
        // The font is held as an instance ID. Passed to t.Transfer like the other members it would
        // come out as a bare integer, so the back end supplies the call that wraps it.
        font(value.m_Font, "m_Font");
        t.Transfer(value.m_FontSize, "m_FontSize");
        t.Transfer(value.m_FontStyle, "m_FontStyle");
        t.Transfer(value.m_Alignment, "m_Alignment");
        t.Transfer(value.m_WordWrap, "m_WordWrap");
        t.Transfer(value.m_RichText, "m_RichText");
        t.Transfer(value.m_TextClipping, "m_TextClipping");
        t.Transfer(value.m_ImagePosition, "m_ImagePosition");
        t.Transfer(value.m_ContentOffset, "m_ContentOffset");
        t.Transfer(value.m_FixedWidth, "m_FixedWidth");
        t.Transfer(value.m_FixedHeight, "m_FixedHeight");
        t.Transfer(value.m_StretchWidth, "m_StretchWidth");
        t.Transfer(value.m_StretchHeight, "m_StretchHeight");
    }
} // namespace JSONValueFields

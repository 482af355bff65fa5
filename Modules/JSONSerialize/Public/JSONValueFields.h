#pragma once
// The members of the small engine value types as the text back ends name them, once for
// every back end that reads or writes them by name: `transfer.Transfer(component, name)` for
// each component, in the stored order.
#include "Modules/JSONSerialize/Public/JSONFieldNames.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/BoundsInt.h"
#include "Runtime/Math/Color.h"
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
        t.Transfer(v.x, "x");
        t.Transfer(v.y, "y");
        t.Transfer(v.width, "width");
        t.Transfer(v.height, "height");
    }
    template <class T> void Transfer(T& t, AABB& v)
    {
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
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                t.Transfer(v.m_Data[column * 4 + row], JSONFieldNames::kMatrix[row * 4 + column]);
    }
    template <class T> void Transfer(T& t, ColorRGBAf& v)
    {
        for (int c = 0; c < 4; ++c)
            t.Transfer(v[c], JSONFieldNames::kColorChannels[c]);
    }
    template <class T> void Transfer(T& t, Keyframe& v)
    {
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
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            t.Transfer(v.sh[i], JSONFieldNames::kHarmonics[i]);
    }
} // namespace JSONValueFields

#pragma once
// Integer box: its minimum corner and its size. Serialized as "m_Position"
// and "m_Size".

#include "Runtime/Math/VectorInt.h"

struct BoundsInt
{
    Vector3Int m_Position;
    Vector3Int m_Size;

    BoundsInt() = default;
    BoundsInt(const Vector3Int& position, const Vector3Int& size) : m_Position(position), m_Size(size) {}

    bool operator==(const BoundsInt& o) const { return m_Position == o.m_Position && m_Size == o.m_Size; }
    bool operator!=(const BoundsInt& o) const { return !(*this == o); }
};

#pragma once
// Integer vectors (x, y) and (x, y, z) of 32-bit ints.

#include <cstdint>

struct Vector2Int
{
    int32_t x, y;

    Vector2Int() : x(0), y(0) {}
    Vector2Int(int32_t inX, int32_t inY) : x(inX), y(inY) {}

    int32_t& operator[](int i) { return (&x)[i]; }
    const int32_t& operator[](int i) const { return (&x)[i]; }
    bool operator==(const Vector2Int& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2Int& v) const { return !(*this == v); }
    Vector2Int operator+(const Vector2Int& v) const { return Vector2Int(x + v.x, y + v.y); }
    Vector2Int operator-(const Vector2Int& v) const { return Vector2Int(x - v.x, y - v.y); }
};

struct Vector3Int
{
    int32_t x, y, z;

    Vector3Int() : x(0), y(0), z(0) {}
    Vector3Int(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}

    int32_t& operator[](int i) { return (&x)[i]; }
    const int32_t& operator[](int i) const { return (&x)[i]; }
    bool operator==(const Vector3Int& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3Int& v) const { return !(*this == v); }
    Vector3Int operator+(const Vector3Int& v) const { return Vector3Int(x + v.x, y + v.y, z + v.z); }
    Vector3Int operator-(const Vector3Int& v) const { return Vector3Int(x - v.x, y - v.y, z - v.z); }
};

typedef Vector2Int Vector2i;
typedef Vector3Int Vector3i;

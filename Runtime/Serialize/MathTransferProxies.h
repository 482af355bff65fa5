/*
 * Each proxy wraps a reference to a live math value and supplies what a transfer needs: a type
 * string, the answer that no object references are inside, and a Transfer that visits the fields.
 * Transfer is a template over the back end, so one body serves reading and writing, and a read
 * lands directly in the wrapped value. The field names, their order and the type strings make up
 * the stored form, so changing one changes the data format. The type strings are spelled as in the
 * common-string buffer.
 */
#pragma once
// Stored forms of the math value types components keep, read and written in place
// through a reference to the member: "ColorRGBA" {r, g, b, a}, "Vector2f", "Vector3f",
// "Vector4f", "Quaternionf" {x, y, z, w}, "Rectf" {x, y, width, height},
// "Matrix4x4f" {e00 .. e33} and "BitField" {m_Bits}. Header-only; no state.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"

#include <cstdint>

namespace MathTransfer
{
    struct Color
    {
        // The proxy owns nothing: the referenced value has to outlive it. The same holds for the
        // other proxies here.
        ColorRGBAf& c;
        static const char* GetTypeString() { return "ColorRGBA"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(c.r, "r");
            transfer.Transfer(c.g, "g");
            transfer.Transfer(c.b, "b");
            transfer.Transfer(c.a, "a");
        }
    };

    struct Vector2
    {
        Vector2f& v;
        static const char* GetTypeString() { return "Vector2f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };

    struct Vector3
    {
        Vector3f& v;
        static const char* GetTypeString() { return "Vector3f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
        }
    };

    struct Vector4
    {
        Vector4f& v;
        static const char* GetTypeString() { return "Vector4f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
            transfer.Transfer(v.w, "w");
        }
    };

    struct Quaternion
    {
        Quaternionf& q;
        static const char* GetTypeString() { return "Quaternionf"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(q.x, "x");
            transfer.Transfer(q.y, "y");
            transfer.Transfer(q.z, "z");
            transfer.Transfer(q.w, "w");
        }
    };

    struct Rect
    {
        Rectf& r;
        static const char* GetTypeString() { return "Rectf"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version is declared ahead of the first field. Unlike BitField below, nothing
            // here converts values stored under an earlier version.
            transfer.SetVersion(2);
            transfer.Transfer(r.x, "x");
            transfer.Transfer(r.y, "y");
            transfer.Transfer(r.width, "width");
            transfer.Transfer(r.height, "height");
        }
    };

    struct Matrix
    {
        Matrix4x4f& m;
        static const char* GetTypeString() { return "Matrix4x4f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Indexed by r * 4 + c, so the names run row by row: row 2, column 1 is entry 9,
            // "e21".
            static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
            // The row is the outer loop, which fixes the stored order as e00, e01, e02, e03, e10
            // and so on. Elements are reached through Get(r, c), so this order does not depend on
            // how the matrix lies in memory.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    transfer.Transfer(m.Get(r, c), kNames[r * 4 + c]);
        }
    };

    // A layer mask. Version 1 kept 16 layers, its bit 5 standing for every layer above 15
    // too; the stored bits carry the meta flags every stored layer mask has.
    struct BitField
    {
        uint32_t& bits;
        static const char* GetTypeString() { return "BitField"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(bits, "m_Bits", TransferMetaFlags(kHideInEditorMask | (1u << 22)));
            // Has to follow the transfer, because it tests the value just read. Only version 1
            // data met by a safe binary read is widened: 0x21 has bit 5 set and becomes
            // 0xFFFF0021, while 0x01 stays as it is. Under version 2 a stored 0x20 remains 0x20.
            if (transfer.IsSafeBinaryRead() && transfer.StoredVersionEquals(1) && (bits & 0x20u) != 0)
                bits |= 0xFFFF0000u;
        }
    };
} // namespace MathTransfer

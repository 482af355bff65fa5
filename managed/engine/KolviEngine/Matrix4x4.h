#pragma once
// KolviEngine.Matrix4x4: sixteen floats stored column by column (m00, m10, m20, m30,
// m01, ...; mRC is row R, column C), passed by value with the layout of the engine's
// 4x4 matrix. Points are column vectors (p' = M p); column 3 holds an affine matrix's
// translation. Products, columns and point transforms are computed here; TRS, inverse
// and lossy scale are internal calls. Any thread.

#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector4.h"

namespace KolviEngine
{
    struct Matrix4x4
    {
        XK_STRUCT(Matrix4x4)
        float m00 = 0, m10 = 0, m20 = 0, m30 = 0;
        float m01 = 0, m11 = 0, m21 = 0, m31 = 0;
        float m02 = 0, m12 = 0, m22 = 0, m32 = 0;
        float m03 = 0, m13 = 0, m23 = 0, m33 = 0;

        static Matrix4x4 get_identity();

        // Element (row, column).
        float Get(int32_t row, int32_t column) const { return reinterpret_cast<const float*>(this)[row + column * 4]; }
        // Column 0..3; anything else raises IndexOutOfRangeException.
        Vector4 GetColumn(int32_t index) const;
        // Projective: divides by the transformed w (no test for 0).
        Vector3 MultiplyPoint(Vector3 point) const;
        // Affine: row 3 ignored.
        Vector3 MultiplyPoint3x4(Vector3 point) const;

        static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
        // The zero matrix for a singular matrix.
        static Matrix4x4 Inverse(Matrix4x4 m);
        Matrix4x4 get_inverse() const { return Inverse(*this); }
        // Column lengths of the 3x3 part; x negated for a negative determinant.
        Vector3 get_lossyScale() const;

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Matrix4x4 other) const;
        int32_t GetHashCode() const;
        // Row by row.
        Ref<System::String> ToString() const;
    };

    // lhs x rhs: rhs applies first.
    Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs);
} // namespace KolviEngine

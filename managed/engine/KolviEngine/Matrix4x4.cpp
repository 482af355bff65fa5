/*
 * Registers the matrix type with the runtime, then does products, column reads and point
 * transforms in plain float arithmetic, while composing, inverting and scale extraction pass
 * pointers to the engine through XK_CALL. The code rests on one storage rule, element (row,
 * column) at float index row + column * 4: GetColumn and the product both use it, and comparing
 * and hashing are built on GetColumn. Nothing here changes an existing matrix, since results are
 * built in a local and returned by value.
 */
#include "KolviEngine/Matrix4x4.h"

#include "KolviEngine/ValueTypeSupport.h"
#include "KolviEngine/KolviString.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Matrix4x4, "KolviEngine.CoreModule.dll", "KolviEngine", "Matrix4x4", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m00, xk::FA_Public)
    XK_FIELD(m10, xk::FA_Public)
    XK_FIELD(m20, xk::FA_Public)
    XK_FIELD(m30, xk::FA_Public)
    XK_FIELD(m01, xk::FA_Public)
    XK_FIELD(m11, xk::FA_Public)
    XK_FIELD(m21, xk::FA_Public)
    XK_FIELD(m31, xk::FA_Public)
    XK_FIELD(m02, xk::FA_Public)
    XK_FIELD(m12, xk::FA_Public)
    XK_FIELD(m22, xk::FA_Public)
    XK_FIELD(m32, xk::FA_Public)
    XK_FIELD(m03, xk::FA_Public)
    XK_FIELD(m13, xk::FA_Public)
    XK_FIELD(m23, xk::FA_Public)
    XK_FIELD(m33, xk::FA_Public)
    XK_METHOD(get_identity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetColumn, xk::MA_Public)
    XK_METHOD(MultiplyPoint, xk::MA_Public)
    XK_METHOD(MultiplyPoint3x4, xk::MA_Public)
    XK_METHOD(TRS, xk::MA_Public)
    XK_METHOD(Inverse, xk::MA_Public)
    XK_METHOD(get_inverse, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lossyScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Matrix4x4), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetLossyScale_Injected, "KolviEngine.Matrix4x4::GetLossyScale_Injected(KolviEngine.Matrix4x4&,KolviEngine.Vector3&)",
                     void(KolviEngine::Matrix4x4*, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(TRS_Injected, "KolviEngine.Matrix4x4::TRS_Injected(KolviEngine.Vector3&,KolviEngine.Quaternion&,KolviEngine.Vector3&,KolviEngine.Matrix4x4&)",
                     void(KolviEngine::Vector3*, KolviEngine::Quaternion*, KolviEngine::Vector3*, KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(Inverse_Injected, "KolviEngine.Matrix4x4::Inverse_Injected(KolviEngine.Matrix4x4&,KolviEngine.Matrix4x4&)",
                     void(KolviEngine::Matrix4x4*, KolviEngine::Matrix4x4*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    Matrix4x4 Matrix4x4::get_identity()
    {
        // The field initialisers zero all sixteen floats, so only the diagonal is left to set.
        Matrix4x4 m;
        m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
        return m;
    }

    Vector4 Matrix4x4::GetColumn(int32_t index) const
    {
        // Get does no range check of its own: index 4 would read floats 16 to 19, past the end of
        // the struct.
        if (index < 0 || index > 3)
            xk::ThrowIndexOutOfRange();
        return Vector4(Get(0, index), Get(1, index), Get(2, index), Get(3, index));
    }

    Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const
    {
        // For a matrix with bottom row 0, 0, 0, 1, w is 1 and the result matches MultiplyPoint3x4.
        // With w = 2 each component is halved; with w = 0 the float divisions give infinities or
        // NaN, not an exception.
        const float w = m30 * p.x + m31 * p.y + m32 * p.z + m33;
        return Vector3((m00 * p.x + m01 * p.y + m02 * p.z + m03) / w, (m10 * p.x + m11 * p.y + m12 * p.z + m13) / w,
                       (m20 * p.x + m21 * p.y + m22 * p.z + m23) / w);
    }

    Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const
    {
        return Vector3(m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
                       m20 * p.x + m21 * p.y + m22 * p.z + m23);
    }

    Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s)
    {
        Matrix4x4 result;
        // The parameters are by-value copies, so the engine gets the addresses of locals and the
        // caller's values stay untouched.
        XK_CALL(TRS_Injected)(&pos, &q, &s, &result);
        return result;
    }

    Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
    {
        Matrix4x4 result;
        XK_CALL(Inverse_Injected)(&m, &result);
        return result;
    }

    Vector3 Matrix4x4::get_lossyScale() const
    {
        // The method is const but the internal call takes a non-const pointer, so a copy is
        // passed.
        Matrix4x4 self = *this;
        Vector3 result;
        XK_CALL(GetLossyScale_Injected)(&self, &result);
        return result;
    }

    bool Matrix4x4::Equals(Ref<System::Object> other) const
    {
        // The type test comes first, so that Unbox runs only on a boxed Matrix4x4; another type
        // compares unequal.
        return xk::Is<Matrix4x4>(other) && Equals(xk::Unbox<Matrix4x4>(other));
    }

    bool Matrix4x4::Equals(Matrix4x4 other) const
    {
        // Stops at the first column that differs; Vector4's Equals decides what counts as equal.
        for (int32_t c = 0; c < 4; ++c)
            if (!GetColumn(c).Equals(other.GetColumn(c)))
                return false;
        return true;
    }

    int32_t Matrix4x4::GetHashCode() const
    {
        // Hashes the same four columns that Equals compares. Keep the two in step, since equal
        // matrices must give equal hashes.
        int32_t h[4];
        for (int32_t c = 0; c < 4; ++c)
            h[c] = GetColumn(c).GetHashCode();
        return detail::CombineHash4(h[0], h[1], h[2], h[3]);
    }

    Ref<System::String> Matrix4x4::ToString() const
    {
        // The arguments go in row order, so placeholder {1} is m01, although m10 is the second
        // float in memory.
        return KolviString::Format(u"{0}\t{1}\t{2}\t{3}\n{4}\t{5}\t{6}\t{7}\n{8}\t{9}\t{10}\t{11}\n"
                                   u"{12}\t{13}\t{14}\t{15}\n"_s,
                                   m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
    }

    Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs)
    {
        Matrix4x4 result;
        // Filled by the same index rule as Get: row 1, column 3 lands in out[13], which is m13.
        float* out = reinterpret_cast<float*>(&result);
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 4; ++column)
                out[row + column * 4] = lhs.Get(row, 0) * rhs.Get(0, column) + lhs.Get(row, 1) * rhs.Get(1, column) +
                                        lhs.Get(row, 2) * rhs.Get(2, column) + lhs.Get(row, 3) * rhs.Get(3, column);
        return result;
    }
} // namespace KolviEngine

#pragma once
// 4x4 float matrix, column-major: element (row r, column c) is
// m_Data[r + c * 4]; points are column vectors (p' = M * p), so the
// translation sits in m_Data[12..14]. Products read as out = lhs x rhs: rhs
// applies first.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>

struct Quaternionf;
class Matrix3x3f;

enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    // Flag bit: the matrix mirrors (an odd number of negative scale axes).
    kOddNegativeScaleTransform = 4
};

class Matrix4x4f
{
  public:
    float m_Data[16];

    Matrix4x4f() { SetIdentity(); }
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& p)
    {
        m_Data[12] = p.x;
        m_Data[13] = p.y;
        m_Data[14] = p.z;
    }
    Vector4f GetColumn(int c) const { return Vector4f(Get(0, c), Get(1, c), Get(2, c), Get(3, c)); }
    Vector4f GetRow(int r) const { return Vector4f(Get(r, 0), Get(r, 1), Get(r, 2), Get(r, 3)); }
    void SetColumn(int c, const Vector4f& v)
    {
        Get(0, c) = v.x;
        Get(1, c) = v.y;
        Get(2, c) = v.z;
        Get(3, c) = v.w;
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetScale(const Vector3f& scale);
    // Multiplies the first three columns by scale.x, scale.y, scale.z.
    Matrix4x4f& Scale(const Vector3f& scale);
    // Identity with the translation.
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    // this = this x Translate(translation).
    Matrix4x4f& Translate(const Vector3f& translation);
    // Translation x rotation (the quaternion's matrix, not normalised).
    Matrix4x4f& SetTR(const Vector3f& translation, const Quaternionf& rotation);
    // Translation x rotation x scale.
    Matrix4x4f& SetTRS(const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale);
    // Inverse of SetTR for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& translation, const Quaternionf& rotation);
    // Upper 3x3 rows are the three vectors, no translation.
    Matrix4x4f& SetRows3(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // Orthographic projection onto clip z in [-1, 1].
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Perspective projection from the vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    // Perspective projection from the cotangent of half the field of view
    // (both axes).
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Off-centre perspective projection from the near-plane rectangle.
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix4x4f& Transpose();
    // this = this x rhs (safe when rhs is this).
    Matrix4x4f& operator*=(const Matrix4x4f& rhs);
    Matrix4x4f& Multiply(const Matrix4x4f& rhs) { return *this *= rhs; }
    void Copy(const Matrix4x4f& other) { *this = other; }

    float GetDeterminant() const;
    float GetDeterminant3x3() const;

    // Affine transform of a point (row 3 ignored).
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const;
    // Full projective transform with the division by w; false (out = the
    // undivided x, y, z) when w is 0.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    // Column lengths of the upper 3x3; the x length is negated when the 3x3
    // determinant is negative (mirrored matrix).
    Vector3f GetLossyScale() const;

    // General inverse: Gauss-Jordan with partial pivoting. A zero pivot gives
    // out = all zeros and false. in and out may be the same matrix.
    static bool Invert_Full(const Matrix4x4f& in, Matrix4x4f& out);
    // Inverse of an affine matrix (3x3 cofactors, then the translation); a
    // squared 3x3 determinant below 1e-25 gives out = all zeros and false.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);
    // Affine inverse in double precision for matrices with tiny determinants;
    // false (out = zeros) only for an exactly singular 3x3 part.
    static bool Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out);
    // out = a x b for affine matrices (row 3 taken as 0, 0, 0, 1).
    static void MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
    static Matrix4x4f FromMatrix3x3(const Matrix3x3f& m);

    static const Matrix4x4f identity;
};

// out = lhs x rhs; out may alias lhs or rhs.
void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
Matrix4x4f operator*(const Matrix4x4f& lhs, const Matrix4x4f& rhs);
// out[i] = base x a[i] x b[i] for count entries.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count);

// True when all 16 elements differ by at most tolerance.
bool CompareApproximately4x4(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 0.00001f);
// From the squared column lengths of the upper 3x3: no scale when all are 1
// within tolerance, uniform when equal to each other within it, else
// non-uniform.
TransformType ComputeScaleType(const Matrix4x4f& m, float tolerance = 0.00001f);
// The scale type of the matrix with kOddNegativeScaleTransform added when it mirrors (a
// negative 3x3 determinant): the bits a draw sets on the device, which flips faces by them.
int ComputeTransformType(const Matrix4x4f& m, float tolerance = 0.00001f);
// Each point p becomes the first three components of m x (p, 1). Strides are
// in bytes; source and destination may be the same array.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* src, size_t srcStride, Vector3f* dst, size_t dstStride,
                        size_t count);

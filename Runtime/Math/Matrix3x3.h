#pragma once
// 3x3 float matrix, column-major: element (row r, column c) is m_Data[r + c * 3].
// Used for rotations and for the linear part of affine transforms.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
  public:
    float m_Data[9];

    Matrix3x3f() { SetIdentity(); }
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(Get(0, c), Get(1, c), Get(2, c)); }
    void SetColumn(int c, const Vector3f& v)
    {
        Get(0, c) = v.x;
        Get(1, c) = v.y;
        Get(2, c) = v.z;
    }
    Vector3f GetRow(int r) const { return Vector3f(Get(r, 0), Get(r, 1), Get(r, 2)); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetScale(const Vector3f& scale);
    // Multiplies column 0 by scale.x, column 1 by scale.y, column 2 by scale.z.
    Matrix3x3f& Scale(const Vector3f& scale);
    // Rotation of angle radians about the unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // Matrix whose columns are the three vectors.
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Matrix whose rows are the three vectors.
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);

    Matrix3x3f& Transpose();
    float GetDeterminant() const;
    // In place; false (matrix set to zero) when the determinant is 0.
    bool Invert();
    // Inverts in place, then transposes (the normal matrix of a transform);
    // false (matrix set to zero) for a singular matrix.
    bool InvertTranspose();

    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
    Matrix3x3f& operator*=(float s);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }

    // The upper-left 3x3 block of a 4x4 matrix.
    static Matrix3x3f FromMatrix4x4(const Matrix4x4f& m);

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

Matrix3x3f operator*(const Matrix3x3f& lhs, const Matrix3x3f& rhs);
bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance = 0.00001f);

// The 3x3 matrix of the shortest rotation taking the unit vector from onto the
// unit vector to: identity when from . to > 0.999999, a half turn about an
// axis perpendicular to from when from . to < -0.999999.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out);
Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to);

// Columns x, y, z with z = forward / |forward| and x = normalised up x z;
// false (out untouched) when |forward| < 1e-5, |up x z| < 1e-5, or the
// resulting y is not of unit length within 1e-6.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);

// Re-orthonormalises the columns of a rotation matrix (Gram-Schmidt, x first).
void OrthoNormalize(Matrix3x3f& m);

// Moore-Penrose pseudo-inverse of a 3x3 matrix given and returned as three
// column vectors (the inverse for an invertible matrix); singular values
// below 1e-6 in magnitude are dropped.
void PseudoInverse3x3(const Vector3f inColumns[3], Vector3f outColumns[3]);

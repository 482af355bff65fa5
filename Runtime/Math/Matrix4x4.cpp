/*
 * Composes, projects, inverts and applies 4x4 transforms. The Set methods here leave nothing of
 * the previous contents, while Scale and Translate multiply onto the right of what is there.
 * General products run through MultiplyMatrices4x4, which buffers its result so that operands and
 * output can overlap. Of the three inverses, one handles any invertible matrix and the two affine
 * ones ignore the input's bottom row; each reports failure with false and a zero matrix. The
 * closing functions classify scale and transform strided point arrays.
 */
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <cstring>

namespace
{
    // Initialised from constants, so it is ready before any static constructor runs, including the
    // one for Matrix4x4f::identity below.
    const float kMatrix4x4Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

const Matrix4x4f Matrix4x4f::identity = Matrix4x4f(kMatrix4x4Identity);

// Takes the values in storage order, column by column, so a translation belongs in data[12..14].
Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix4x4f Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    return Matrix4x4f(m);
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    std::memcpy(m_Data, kMatrix4x4Identity, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetIdentity();
    m_Data[0] = scale.x;
    m_Data[5] = scale.y;
    m_Data[10] = scale.z;
    return *this;
}

// Row 3 is scaled as well, which makes this a true product with a scale matrix even when this is a
// projection.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int r = 0; r < 4; ++r)
    {
        Get(r, 0) *= scale.x;
        Get(r, 1) *= scale.y;
        Get(r, 2) *= scale.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

// Only column 3 changes, by the first three columns weighted with t, so the offset is measured in
// the matrix's own axes. After SetScale of 2 on each axis, Translate(1, 0, 0) moves the position
// by 2 along x.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    WriteQuaternionRotation(q, *this);
    // The bottom row, translation and corner are filled in here to complete an affine matrix
    // around the rotation.
    m_Data[3] = m_Data[7] = m_Data[11] = 0.0f;
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    SetTR(t, q);
    // Scaling columns after the rotation is in place makes the scale apply first to a point.
    // Limiting r to 3 is enough because row 3 of these columns is already zero.
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) *= s.x;
        Get(r, 1) *= s.y;
        Get(r, 2) *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    // The inverse of T x R is R^T x T(-t). Starting with a zero translation matters, as the
    // transpose would otherwise move it into the bottom row.
    SetTR(Vector3f::zero, q);
    Transpose();
    // MultiplyVector3 reads only the upper 3x3, now R^T, so the new position is -(R^T t).
    SetPosition(-MultiplyVector3(t));
    return *this;
}

// When the rows are orthonormal axes, the result maps a vector to its coordinates along them.
Matrix4x4f& Matrix4x4f::SetRows3(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = row0[c];
        Get(1, c) = row1[c];
        Get(2, c) = row2[c];
    }
    return *this;
}

// from and to must be of unit length, as FromToRotationMatrix reads their dot product as a cosine.
Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotationMatrix(from, to, m);
    *this = Matrix4x4f(m);
    return *this;
}

// Opposite planes must differ, or a division by zero results. The view looks down -z: with zNear =
// 1 and zFar = 11, z = -1 gives 0.2 - 1.2 = -1 and z = -11 gives 2.2 - 1.2 = 1.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float dx = right - left, dy = top - bottom, dz = zFar - zNear;
    Get(0, 0) = 2.0f / dx;
    Get(1, 1) = 2.0f / dy;
    Get(2, 2) = -2.0f / dz;
    Get(0, 3) = -(left + right) / dx;
    Get(1, 3) = -(top + bottom) / dy;
    Get(2, 3) = -(zFar + zNear) / dz;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    float cotangent = 1.0f / std::tan(Deg2Rad(fovYDegrees) * 0.5f);
    // This call clears the matrix and sets both axes alike, so the x scale has to be corrected
    // after it. At 90 degrees and aspect 2 the cotangent is 1 and the x scale becomes 0.5.
    SetPerspectiveCotan(cotangent, zNear, zFar);
    Get(0, 0) = cotangent / aspect;
    return *this;
}

// The -1 in the bottom row makes w = -z, which gives the perspective division. With zNear = 1 and
// zFar = 3 the depth terms are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float dx = right - left, dy = top - bottom, dz = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / dx;
    // The column 2 terms shift an off-centre window and vanish when it is symmetric. With left =
    // 0, right = 2 and zNear = 1, the near-plane point x = 2 maps to 2 - 1 = 1 and x = 0 to -1.
    Get(0, 2) = (right + left) / dx;
    Get(1, 1) = 2.0f * zNear / dy;
    Get(1, 2) = (top + bottom) / dy;
    Get(2, 2) = -(zFar + zNear) / dz;
    Get(2, 3) = -2.0f * zFar * zNear / dz;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Visits only the pairs above the diagonal; covering the full square would swap each pair
    // twice and undo the work.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    MultiplyMatrices4x4(*this, rhs, *this);
    return *this;
}

float Matrix4x4f::GetDeterminant3x3() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1)) -
           Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0)) +
           Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

float Matrix4x4f::GetDeterminant() const
{
    // Laplace expansion by 2x2 minors of the first two and last two rows.
    float s0 = Get(0, 0) * Get(1, 1) - Get(1, 0) * Get(0, 1);
    float s1 = Get(0, 0) * Get(1, 2) - Get(1, 0) * Get(0, 2);
    float s2 = Get(0, 0) * Get(1, 3) - Get(1, 0) * Get(0, 3);
    float s3 = Get(0, 1) * Get(1, 2) - Get(1, 1) * Get(0, 2);
    float s4 = Get(0, 1) * Get(1, 3) - Get(1, 1) * Get(0, 3);
    float s5 = Get(0, 2) * Get(1, 3) - Get(1, 2) * Get(0, 3);
    float c5 = Get(2, 2) * Get(3, 3) - Get(3, 2) * Get(2, 3);
    float c4 = Get(2, 1) * Get(3, 3) - Get(3, 1) * Get(2, 3);
    float c3 = Get(2, 1) * Get(3, 2) - Get(3, 1) * Get(2, 2);
    float c2 = Get(2, 0) * Get(3, 3) - Get(3, 0) * Get(2, 3);
    float c1 = Get(2, 0) * Get(3, 2) - Get(3, 0) * Get(2, 2);
    float c0 = Get(2, 0) * Get(3, 1) - Get(3, 0) * Get(2, 1);
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

Vector4f Matrix4x4f::MultiplyVector4(const Vector4f& v) const
{
    Vector4f r;
    for (int i = 0; i < 4; ++i)
        r[i] = Get(i, 0) * v.x + Get(i, 1) * v.y + Get(i, 2) * v.z + Get(i, 3) * v.w;
    return r;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    // Both r and w are computed before out is written, so v and out may be the same vector.
    Vector3f r = MultiplyPoint3(v);
    float w = Get(3, 0) * v.x + Get(3, 1) * v.y + Get(3, 2) * v.z + Get(3, 3);
    if (w == 0.0f)
    {
        out = r;
        return false;
    }
    out = r / w;
    return true;
}

Vector3f Matrix4x4f::GetLossyScale() const
{
    Vector3f s(Magnitude(GetAxisX()), Magnitude(GetAxisY()), Magnitude(GetAxisZ()));
    // Column lengths lose all signs, and the determinant reveals only whether an odd number were
    // negative. A scale of (1, -2, 1) is therefore reported as (-1, 2, 1), and two negative axes
    // come back as positive.
    if (GetDeterminant3x3() < 0.0f)
        s.x = -s.x;
    return s;
}

bool Matrix4x4f::Invert_Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan on [in | I] with partial pivoting, row-major work copy.
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = in.Get(r, c);
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    for (int col = 0; col < 4; ++col)
    {
        // Taking the largest remaining element as pivot limits rounding error and copes with a
        // zero on the diagonal as long as the column has another nonzero entry.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (Abs(a[r][col]) > Abs(a[pivot][col]))
                pivot = r;
        if (a[pivot][col] == 0.0f)
        {
            out.SetZero();
            return false;
        }
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
            {
                float t = a[col][c];
                a[col][c] = a[pivot][c];
                a[pivot][c] = t;
            }
        float inv = 1.0f / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r)
        {
            if (r == col)
                continue;
            // f must be saved first, because the loop below overwrites a[r][col] in its first
            // effective step.
            float f = a[r][col];
            if (f == 0.0f)
                continue;
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    // The left half is now the identity and the right half the inverse. in was copied at the
    // start, so writing out last is what allows the two to be the same matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = a[r][c + 4];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    Matrix3x3f m(in);
    float det = m.GetDeterminant();
    // Limits |det| to about 3.2e-13 or more; the negated form also rejects NaN. A uniform scale of
    // 1e-5 has det = 1e-15 and is refused here, while Invert_General3D accepts it.
    if (!(det * det >= 1e-25f))
    {
        out.SetZero();
        return false;
    }
    m.Invert();
    // The inverse maps p to M^-1 p - M^-1 t. in's position is read before out is assigned, so they
    // may be the same matrix.
    Vector3f t = -m.MultiplyVector3(in.GetPosition());
    out = Matrix4x4f(m);
    out.SetPosition(t);
    return true;
}

bool Matrix4x4f::Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out)
{
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = in.Get(r, c);
    // Transposed cofactors, as in Matrix3x3f::Invert, but in double so that small products keep
    // their precision.
    double cof[3][3];
    cof[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    cof[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    cof[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    cof[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    cof[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    cof[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    cof[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    cof[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    cof[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    double det = a[0][0] * cof[0][0] + a[0][1] * cof[1][0] + a[0][2] * cof[2][0];
    if (det == 0.0 || !std::isfinite(det))
    {
        out.SetZero();
        return false;
    }
    double inv = 1.0 / det;
    double t[3] = {in.Get(0, 3), in.Get(1, 3), in.Get(2, 3)};
    // Starts as identity, which supplies the bottom row 0, 0, 0, 1. Building into a local also
    // lets in and out be the same matrix.
    Matrix4x4f result;
    for (int r = 0; r < 3; ++r)
    {
        double tr = 0.0;
        for (int c = 0; c < 3; ++c)
        {
            double v = cof[r][c] * inv;
            result.Get(r, c) = (float)v;
            // Accumulates -(M^-1 t) from the double values, before they are rounded to float.
            tr -= v * t[c];
        }
        result.Get(r, 3) = (float)tr;
    }
    out = result;
    return true;
}

void Matrix4x4f::MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f r;
    // b's bottom row counts as 0, 0, 0, 1, so a's translation enters only column 3. The result is
    // built in r, so out may be a or b.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c) +
                            (c == 3 ? a.Get(row, 3) : 0.0f);
    r.m_Data[3] = r.m_Data[7] = r.m_Data[11] = 0.0f;
    r.m_Data[15] = 1.0f;
    out = r;
}

void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[row + c * 4] = lhs.Get(row, 0) * rhs.Get(0, c) + lhs.Get(row, 1) * rhs.Get(1, c) +
                             lhs.Get(row, 2) * rhs.Get(2, c) + lhs.Get(row, 3) * rhs.Get(3, c);
    std::memcpy(out.m_Data, r, sizeof(r));
}

Matrix4x4f operator*(const Matrix4x4f& lhs, const Matrix4x4f& rhs)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(lhs, rhs, out);
    return out;
}

// out may be the same array as a or b, since entry i is read before it is overwritten. base is
// read again on each pass and so must not be an element of out.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        Matrix4x4f t;
        MultiplyMatrices4x4(base, a[i], t);
        MultiplyMatrices4x4(t, b[i], out[i]);
    }
}

bool CompareApproximately4x4(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(Abs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    return true;
}

TransformType ComputeScaleType(const Matrix4x4f& m, float tolerance)
{
    float sx = SqrMagnitude(m.GetAxisX());
    float sy = SqrMagnitude(m.GetAxisY());
    float sz = SqrMagnitude(m.GetAxisZ());
    // The tolerance applies to squared lengths: a scale of 1.001 squares to about 1.002 and is no
    // longer unscaled at the default 0.00001.
    if (Abs(sx - 1.0f) <= tolerance && Abs(sy - 1.0f) <= tolerance && Abs(sz - 1.0f) <= tolerance)
        return kNoScaleTransform;
    if (Abs(sx - sy) <= tolerance && Abs(sx - sz) <= tolerance)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

int ComputeTransformType(const Matrix4x4f& m, float tolerance)
{
    // The scale types use values 0 to 2 and the mirror flag is 4, so the OR keeps both. A scale of
    // (-2, 2, 2) gives 1 | 4 = 5.
    return int(ComputeScaleType(m, tolerance)) | (m.GetDeterminant3x3() < 0.0f ? kOddNegativeScaleTransform : 0);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* src, size_t srcStride, Vector3f* dst, size_t dstStride,
                        size_t count)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    unsigned char* d = reinterpret_cast<unsigned char*>(dst);
    for (size_t i = 0; i < count; ++i)
    {
        Vector3f p;
        // Copying through memcpy allows strides that leave points unaligned, and holding the point
        // in p lets it be written back to the same place.
        std::memcpy(&p, s + i * srcStride, sizeof(p));
        p = m.MultiplyPoint3(p);
        std::memcpy(d + i * dstStride, &p, sizeof(p));
    }
}

/*
 * Builds, multiplies, inverts and repairs 3x3 matrices used as rotations and linear transforms.
 * The formulas address elements as row and column through Get, while whole-matrix loops run over
 * the raw storage. Setters and in-place operators return the matrix for chaining; the two
 * inversions instead return a success flag and leave zeros on failure. The free functions turn
 * directions into rotations or restore a drifted one. The pseudo-inverse stands apart, working on
 * double arrays and accepting singular input.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>

const Matrix3x3f Matrix3x3f::identity = Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1);
const Matrix3x3f Matrix3x3f::zero = Matrix3x3f(0, 0, 0, 0, 0, 0, 0, 0, 0);

// Arguments come in reading order, row by row, but land column by column: m01 goes to m_Data[3],
// not m_Data[1].
Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
{
    Get(0, 0) = m00;
    Get(0, 1) = m01;
    Get(0, 2) = m02;
    Get(1, 0) = m10;
    Get(1, 1) = m11;
    Get(1, 2) = m12;
    Get(2, 0) = m20;
    Get(2, 1) = m21;
    Get(2, 2) = m22;
}

// Keeps only the linear part; translation and the bottom row are dropped.
Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    return Matrix3x3f(m);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m_Data, kIdentity, sizeof(m_Data));
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& scale)
{
    SetZero();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    return *this;
}

// Equals this x diag(scale), so a transformed vector is scaled first and then goes through the old
// matrix.
Matrix3x3f& Matrix3x3f::Scale(const Vector3f& scale)
{
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) *= scale.x;
        Get(r, 1) *= scale.y;
        Get(r, 2) *= scale.z;
    }
    return *this;
}

// Rodrigues' formula: c * I + t * uu^T + s * [u]x. A quarter turn about z has s = 1, c = 0, t = 1,
// giving element (0, 1) = -1 and (1, 0) = 1, so +x turns to +y. An axis that is not of unit length
// gives a matrix that is not a rotation.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    float s = std::sin(angle);
    float c = std::cos(angle);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = t * x * x + c;
    Get(0, 1) = t * x * y - s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 0) = t * x * y + s * z;
    Get(1, 1) = t * y * y + c;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 0) = t * x * z - s * y;
    Get(2, 1) = t * y * z + s * x;
    Get(2, 2) = t * z * z + c;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

// For orthonormal vectors this is the inverse of SetBasis: it takes a world vector to its
// coordinates along x, y and z.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetBasis(x, y, z);
    return Transpose();
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    // The comma operator runs left to right, so t still holds the old upper element when the lower
    // one is assigned.
    t = Get(0, 1), Get(0, 1) = Get(1, 0), Get(1, 0) = t;
    t = Get(0, 2), Get(0, 2) = Get(2, 0), Get(2, 0) = t;
    t = Get(1, 2), Get(1, 2) = Get(2, 1), Get(2, 1) = t;
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1)) -
           Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0)) +
           Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

bool Matrix3x3f::Invert()
{
    // cof receives the cofactors already transposed. It has to be a separate matrix because later
    // entries still read the original elements.
    Matrix3x3f cof;
    cof.Get(0, 0) = Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1);
    cof.Get(0, 1) = Get(0, 2) * Get(2, 1) - Get(0, 1) * Get(2, 2);
    cof.Get(0, 2) = Get(0, 1) * Get(1, 2) - Get(0, 2) * Get(1, 1);
    cof.Get(1, 0) = Get(1, 2) * Get(2, 0) - Get(1, 0) * Get(2, 2);
    cof.Get(1, 1) = Get(0, 0) * Get(2, 2) - Get(0, 2) * Get(2, 0);
    cof.Get(1, 2) = Get(0, 2) * Get(1, 0) - Get(0, 0) * Get(1, 2);
    cof.Get(2, 0) = Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0);
    cof.Get(2, 1) = Get(0, 1) * Get(2, 0) - Get(0, 0) * Get(2, 1);
    cof.Get(2, 2) = Get(0, 0) * Get(1, 1) - Get(0, 1) * Get(1, 0);
    // Expands along row 0, reusing the first column of cof. For diag(2, 4, 5), cof(0, 0) is 20,
    // det is 40 and the inverse starts with 20 / 40 = 0.5.
    float det = Get(0, 0) * cof.Get(0, 0) + Get(0, 1) * cof.Get(1, 0) + Get(0, 2) * cof.Get(2, 0);
    // Only an exact zero or a non-finite determinant is refused; a tiny one passes and yields very
    // large elements.
    if (det == 0.0f || !IsFinite(det))
    {
        SetZero();
        return false;
    }
    float inv = 1.0f / det;
    for (int i = 0; i < 9; ++i)
        m_Data[i] = cof.m_Data[i] * inv;
    return true;
}

bool Matrix3x3f::InvertTranspose()
{
    // After a failed inversion the matrix is all zeros, which the transpose leaves unchanged.
    bool ok = Invert();
    Transpose();
    return ok;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    *this = *this * rhs;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& v : m_Data)
        v *= s;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& lhs, const Matrix3x3f& rhs)
{
    Matrix3x3f out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) =
                lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
    return out;
}

bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    // The negated <= makes a NaN difference count as unequal, which a plain > test would let
    // through.
    for (int i = 0; i < 9; ++i)
        if (!(Abs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    return true;
}

void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    float e = Dot(from, to);
    // Below about 0.0014 radians the rotation is snapped to identity.
    if (e > 0.999999f)
    {
        out.SetIdentity();
        return;
    }
    // Near-opposite vectors would drive 1 + e to zero in the division below, and their cross
    // product no longer gives a usable axis.
    if (e < -0.999999f)
    {
        // Half turn about an axis perpendicular to from: R = 2uu^T - I.
        Vector3f u = OrthoNormalVector(from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = 2.0f * u[r] * u[c] - (r == c ? 1.0f : 0.0f);
        return;
    }
    // R = e * I + [v]x + h * vv^T, where v is the axis scaled by the sine and e is the cosine, so
    // no trigonometry is needed. From +x to +y: e = 0, v = (0, 0, 1), h = 1, giving the quarter
    // turn about z.
    Vector3f v = Cross(from, to);
    float h = 1.0f / (1.0f + e);
    float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    out.Get(0, 0) = e + hvx * v.x;
    out.Get(0, 1) = hvxy - v.z;
    out.Get(0, 2) = hvxz + v.y;
    out.Get(1, 0) = hvxy + v.z;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(1, 2) = hvyz - v.x;
    out.Get(2, 0) = hvxz - v.y;
    out.Get(2, 1) = hvyz + v.x;
    out.Get(2, 2) = e + hvz * v.z;
}

Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotationMatrix(from, to, m);
    return m;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    float forwardLength = Magnitude(forward);
    // Written as a negated >= so that a NaN length is rejected too.
    if (!(forwardLength >= 0.00001f))
        return false;
    Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    // Fails when up is zero or parallel to forward, where no sideways axis is defined. up need not
    // be of unit length, since x is normalised afterwards.
    if (!(xLength >= 0.00001f))
        return false;
    x /= xLength;
    Vector3f y = Cross(z, x);
    if (!(Abs(SqrMagnitude(y) - 1.0f) <= 0.000001f))
        return false;
    out->SetBasis(x, y, z);
    return true;
}

// The third column is never read: z is rebuilt as x cross y, so a mirrored input comes out as a
// proper rotation.
void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f x = NormalizeSafe(m.GetColumn(0), Vector3f::xAxis);
    Vector3f y = m.GetColumn(1);
    y = NormalizeSafe(y - x * Dot(x, y), OrthoNormalVector(x));
    Vector3f z = Cross(x, y);
    m.SetBasis(x, y, z);
}

void PseudoInverse3x3(const Vector3f inColumns[3], Vector3f outColumns[3])
{
    // Singular value decomposition through the eigenvectors of A^T A (cyclic
    // Jacobi in double precision): pinv(A) = sum over kept i of
    // v_i (A v_i)^T / sigma_i^2.
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = inColumns[c][r];
    // s = A^T A is symmetric; its eigenvalues are the squared singular values of A.
    double s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 32; ++sweep)
    {
        // Stops once the off-diagonal part has vanished; the sweep count bounds the work if that
        // limit is not reached.
        double off = s[0][1] * s[0][1] + s[0][2] * s[0][2] + s[1][2] * s[1][2];
        if (off < 1e-30)
            break;
        for (int p = 0; p < 2; ++p)
        {
            for (int q = p + 1; q < 3; ++q)
            {
                if (std::fabs(s[p][q]) < 1e-300)
                    continue;
                // t is the tangent of the rotation that zeroes s[p][q], taken as the smaller root
                // so the angle stays within 45 degrees. With both diagonal entries 2 and s[p][q] =
                // 1, theta = 0 and t = 1, and the diagonal becomes 1 and 3.
                double theta = (s[q][q] - s[p][p]) / (2.0 * s[p][q]);
                double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0);
                double sn = t * c;
                // Columns first, then rows on the updated values: together they form J^T s J,
                // which keeps s symmetric.
                for (int k = 0; k < 3; ++k)
                {
                    double skp = s[k][p], skq = s[k][q];
                    s[k][p] = c * skp - sn * skq;
                    s[k][q] = sn * skp + c * skq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    double spk = s[p][k], sqk = s[q][k];
                    s[p][k] = c * spk - sn * sqk;
                    s[q][k] = sn * spk + c * sqk;
                }
                // Accumulates the rotations, so column i of v ends as the eigenvector for s[i][i].
                for (int k = 0; k < 3; ++k)
                {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - sn * vkq;
                    v[k][q] = sn * vkp + c * vkq;
                }
            }
        }
    }
    double out[3][3] = {};
    for (int i = 0; i < 3; ++i)
    {
        double lambda = s[i][i];
        // Rounding can leave a zero eigenvalue slightly negative, hence the guard before the root.
        double sigma = lambda > 0.0 ? std::sqrt(lambda) : 0.0;
        // Skipping this direction avoids dividing by a vanishing lambda. For diag(2, 0, 0) only
        // the first term remains: 1/4 * 1 * 2 = 0.5. A zero matrix gives zeros.
        if (sigma < 1e-6)
            continue;
        double av[3];
        for (int r = 0; r < 3; ++r)
            av[r] = a[r][0] * v[0][i] + a[r][1] * v[1][i] + a[r][2] * v[2][i];
        double k = 1.0 / lambda;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[r][c] += k * v[r][i] * av[c];
    }
    // Output is written only after all input has been read, so both arrays may be the same.
    for (int c = 0; c < 3; ++c)
        outColumns[c] = Vector3f((float)out[0][c], (float)out[1][c], (float)out[2][c]);
}

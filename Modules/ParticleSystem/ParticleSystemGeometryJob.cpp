/*
 * Turns a snapshot of particles into vertex and index data: billboards, stretched quads,
 * horizontal and vertical quads, baked copies of meshes, or one record per mesh instance.
 * ComputeParticleDrawNeeds decides which attributes SnapshotParticlesForDraw copies, SortParticles
 * gives the draw order, and a generator walks that order and writes the bytes. The writers and
 * BuildVertexLayout must agree byte for byte: position, normal, tangent, colour, then the record
 * streams in list order, with sizes taken from kStreamBytes. Quads have a general path and two
 * faster ones that must yield the same vertices, so a change to one belongs in all three. Nothing
 * is kept between calls; camera, matrices, flags and scale arrive in ParticleSystemGeometryParams.
 */
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/UVModule.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Compared with squared lengths, so a vector shorter than about 1e-15 counts as having no
    // direction. The tests are phrased so that a NaN length also lands on the degenerate side.
    constexpr float kParticleDegenerate = 1e-30f;

    // Bytes of each stream number (0 for End).
    constexpr uint8_t kStreamBytes[kMaxParticleVertexStreams + 1] = {
        12, 12, 16, 4, 8, 8,  8,  8, 4, 4,  12, 4, 4, 8,  12, 4, 12, 4,  12, 12, 4,  4, 4, 4,
        8,  12, 16, 4, 8, 12, 16, 4, 8, 12, 16, 4, 8, 12, 16, 4, 8,  12, 4,  8,  12, 4, 0};

    // Relies on position, normal, tangent and colour having the lowest stream numbers. These four
    // have fixed places at the front of a vertex; every other stream belongs to the record behind
    // them.
    bool IsPerVertexStream(uint32_t stream)
    {
        return stream <= uint32_t(ParticleSystemVertexStream::Color);
    }

    // The comparison is false for NaN as well as for tiny lengths, so both give the fallback. The
    // fallback is returned as it is, which lets callers pass zero to make a quad or a normal
    // vanish instead of taking a made-up direction.
    Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback)
    {
        const float sq = SqrMagnitude(v);
        return sq > kParticleDegenerate ? v / std::sqrt(sq) : fallback;
    }

    // The corner signs of corners 0-3.
    constexpr float kCornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    constexpr float kCornerY[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    // The corners run top left, top right, bottom right, bottom left, and the UVs follow the
    // signs: corner 0 at (-1, 1) has UV (0, 1), corner 2 at (1, -1) has (1, 0). The index pattern
    // and the flip swaps depend on this order.
    constexpr float kCornerU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    constexpr float kCornerV[4] = {1.0f, 1.0f, 0.0f, 0.0f};

    // Quad axes in vertex space with the system's scale already multiplied in, so they are neither
    // unit length nor necessarily perpendicular. axis0 carries the width, axis1 the height and
    // axis2 the pivot's depth.
    struct QuadFrame
    {
        Vector3f axis0, axis1, axis2;
    };

    // What one particle's four vertices are built from.
    struct ParticleQuad
    {
        // Same order as the corner tables, whatever the render mode: WriteParticleQuadIndices
        // joins 0, 1, 2 and 0, 2, 3.
        Vector3f corners[4];
        Vector3f center;
        // The offsets normals are bent from.
        Vector3f normalA, normalB;
        // UV set of each corner after the random flip.
        int uvIndex[4] = {0, 1, 2, 3};
        // Becomes the tangent's w. An unflipped quad keeps -1, a single mirror makes it +1, and
        // two mirrors, which amount to a half turn, bring it back to -1.
        float tangentSign = -1.0f;
    };

    Vector3f Scaled(const Vector3f& v, float s)
    {
        return Vector3f(v.x * s, v.y * s, v.z * s);
    }

    // The axes of the alignments that do not build them per particle, scaled by `scale`.
    QuadFrame FixedFrame(const ParticleSystemGeometryParams& params, ParticleRenderAlignment alignment)
    {
        QuadFrame frame;
        // A copy, because the local alignment below may replace it with (1, 1, 1).
        Vector3f scale = params.scale;
        switch (alignment)
        {
        case ParticleRenderAlignment::World:
            frame = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
            break;
        case ParticleRenderAlignment::Local:
            // With this flag the particle matrix's own axes are the frame and already hold the
            // scale, so scale is reset to 1 to keep it from being applied twice. Without it the
            // frame is the system's bare rotation and the scale is still to come.
            if ((params.flags & kParticleGeometryLocalScaled) != 0)
            {
                frame = {params.particleToVertex.GetAxisX(), params.particleToVertex.GetAxisY(),
                         params.particleToVertex.GetAxisZ()};
                scale = Vector3f(1, 1, 1);
            }
            else
            {
                Matrix3x3f rotation;
                QuaternionToMatrix(params.systemRotation, rotation);
                frame = {rotation.GetColumn(0), rotation.GetColumn(1), rotation.GetColumn(2)};
            }
            break;
        // View lands here, and so do Facing and Velocity. BuildQuad replaces the frame for those
        // two per particle, except for Facing in a shadow pass, which really does draw with the
        // camera's axes.
        default:
            frame = {params.cameraRight, params.cameraUp, params.cameraForward};
            break;
        }
        // The scale multiplies the x, y and z components of each axis, not the axis as a whole.
        // With scale (2, 1, 1) an axis (1, 0, 0) doubles while an axis (0, 1, 0) stays as it is,
        // so a turned quad is stretched along the vertex-space axes. The per-particle frames of
        // BuildQuad instead scale each axis by one factor.
        frame.axis0 = Vector3f(frame.axis0.x * scale.x, frame.axis0.y * scale.y, frame.axis0.z * scale.z);
        frame.axis1 = Vector3f(frame.axis1.x * scale.x, frame.axis1.y * scale.y, frame.axis1.z * scale.z);
        frame.axis2 = Vector3f(frame.axis2.x * scale.x, frame.axis2.y * scale.y, frame.axis2.z * scale.z);
        return frame;
    }

    // Ry(-ry) · Rx(-rx) · Rz(-rz), by columns.
    void RotationColumns(const Vector3f& r, Vector3f columns[3])
    {
        // The angles are negated, so a positive angle turns a quad the opposite way to a mesh in
        // BuildMeshParticleTransform. For r = (0, 0, 90 degrees) columns[0] is (0, -1, 0), which
        // gives x = -axis1, just as the flat branch of PlaneCorners does.
        const float cx = std::cos(r.x), sx = std::sin(r.x);
        const float cy = std::cos(r.y), sy = std::sin(r.y);
        const float cz = std::cos(r.z), sz = std::sin(r.z);
        // Rz(-z) = [[cz, sz, 0], [-sz, cz, 0], [0, 0, 1]]; Rx(-x) = [[1, 0, 0], [0, cx, sx],
        // [0, -sx, cx]]; Ry(-y) = [[cy, 0, -sy], [0, 1, 0], [sy, 0, cy]].
        const float m[3][3] = {{cy * cz - sy * sx * sz, cy * sz + sy * sx * cz, -sy * cx},
                               {-cx * sz, cx * cz, sx},
                               {sy * cz + cy * sx * sz, sy * sz - cy * sx * cz, cy * cx}};
        for (int c = 0; c < 3; ++c)
            columns[c] = Vector3f(m[0][c], m[1][c], m[2][c]);
    }

    struct QuadSizes
    {
        // Half the width and half the height after the sprite's shape and the size limits; both
        // are 0 for a particle at the end of its life.
        float hx, hy;
        // Pivot offsets along the quad's axes.
        float px, py, pz;
    };

    // The entry of sprite frame `frame` (a frame number, floored), held to the table.
    const SpriteFrame& SpriteFrameAt(const ParticleSystemGeometryParams& params, float frame)
    {
        // Needs at least one sprite frame: a count of 0 would wrap to the largest index.
        // HasSpriteFrames is the check that callers make first.
        const uint32_t last = params.spriteFrameCount - 1;
        const float f = std::floor(frame);
        // The limit is applied while the value is still a float, since converting an out-of-range
        // float to an integer is undefined. Negative and NaN frames take entry 0. With 4 sprites,
        // frame 7.3 floors to 7 and is held to entry 3.
        return params.spriteFrames[f > 0.0f ? uint32_t(std::min(f, float(last))) : 0u];
    }

    bool HasSpriteFrames(const ParticleSystemGeometryParams& params)
    {
        return (params.flags & kParticleGeometrySpriteFrames) != 0 && params.spriteFrameCount != 0;
    }

    // The sprite frame a particle shows (sprite-list sheets), null otherwise.
    const SpriteFrame* SpriteFrameOf(const ParticleSystemGeometryParams& params, const ParticleDrawInput& particle)
    {
        // sheetPosition is a fraction of the whole sheet, so 0.5 on a sheet of 8 frames shows
        // frame 4.
        return HasSpriteFrames(params) ? &SpriteFrameAt(params, particle.sheetPosition * params.sheetFrameCount)
                                       : nullptr;
    }

    // Works out the half extents and pivot offsets for both the general and the fixed-plane path.
    // One factor is applied to width and height, so the size limits keep the quad's proportions.
    // EmitPlainBillboardsOf repeats this arithmetic for quads without a pivot or sprite and must
    // change with it.
    [[gnu::always_inline]] inline QuadSizes ClampedSizes(const ParticleSystemGeometryParams& params,
                                                         const ParticleSystemRendererSettings& settings,
                                                         const ParticleDrawInput& particle, float sizeY, float depth)
    {
        float sizeX = particle.size.x;
        // The renderer's pivot is measured in the particle's own size, so these are taken before
        // the sprite scales it. The size limits below do not touch the pivot offsets either.
        const float pivotSizeX = sizeX, pivotSizeY = sizeY;
        // A sprite frame scales the quad to the sprite's shape and moves it by the sprite's
        // pivot, with the scaled sizes.
        float spritePivotX = 0.0f, spritePivotY = 0.0f;
        if (const SpriteFrame* sprite = SpriteFrameOf(params, particle))
        {
            sizeX *= sprite->sizeScale.x;
            sizeY *= sprite->sizeScale.y;
            spritePivotX = sizeX * sprite->pivotOffset.x;
            spritePivotY = sizeY * sprite->pivotOffset.y;
        }
        // Both limits are linear in the view depth: a size per unit of depth plus a constant. They
        // bound the quad's larger side as a full length, not a half one.
        const float lo = depth * params.minSizePerDepth + params.minSizeConstant;
        const float hi = depth * params.maxSizePerDepth + params.maxSizeConstant;
        // The floor keeps the division by m defined. A particle of size 0 still comes out as 0,
        // because its own size is multiplied by the factor.
        const float m = std::max(std::max(sizeX, sizeY), 0.000001f);
        // A negative lower limit makes the half size 0 and the quad vanishes; with a positive
        // minSizePerDepth and no constant that happens to centres at negative depth. The minimum
        // comes before the maximum, so the maximum wins where they conflict.
        const float a = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
        // A negative upper limit means no limit. Example for a 2 by 1 quad with lo = 0 and hi = 1:
        // m = 2, a = 1, b = 0.5, f = 0.25, so the half extents are 0.5 and 0.25 and the larger
        // side is exactly 1.
        const float b = hi >= 0.0f ? std::min(a, hi * 0.5f) : a;
        const float f = b / m;
        QuadSizes sizes;
        // A finished particle keeps its four vertices and loses its area. The vertex count
        // therefore still matches the order array and the index ranges.
        const bool dead = particle.agePercent >= 100.0f;
        sizes.hx = dead ? 0.0f : sizeX * f;
        sizes.hy = dead ? 0.0f : sizeY * f;
        sizes.px = settings.pivot.x * pivotSizeX + spritePivotX;
        sizes.py = settings.pivot.y * pivotSizeY + spritePivotY;
        // A quad has no depth size of its own here, so the pivot's z is measured in the width.
        sizes.pz = settings.pivot.z * pivotSizeX;
        return sizes;
    }

    // Places the corners at the centre plus the turned axes times pivot and half extents. The
    // pivot is added inside the brackets, so the quad turns about the particle's position and not
    // about its own middle.
    void PlaneCorners(const QuadFrame& frame, const Vector3f& rotation, bool rotation3D, const QuadSizes& s,
                      ParticleQuad& quad)
    {
        Vector3f x, y, z;
        if (rotation3D)
        {
            // Each column says how much of axis0, axis1 and axis2 goes into a turned axis, so the
            // rotation happens inside the frame before vertex space is involved.
            Vector3f m[3];
            RotationColumns(rotation, m);
            x = frame.axis0 * m[0].x + frame.axis1 * m[0].y + frame.axis2 * m[0].z;
            y = frame.axis0 * m[1].x + frame.axis1 * m[1].y + frame.axis2 * m[1].z;
            z = frame.axis0 * m[2].x + frame.axis1 * m[2].y + frame.axis2 * m[2].z;
        }
        else if (rotation.z == 0.0f)
        {
            // Most quads do not turn: their axes are the frame's, without the two transcendental
            // calls that would dominate the quad's cost.
            x = frame.axis0;
            y = frame.axis1;
            z = frame.axis2;
        }
        else
        {
            const float c = std::cos(rotation.z), sn = std::sin(rotation.z);
            x = frame.axis0 * c - frame.axis1 * sn;
            y = frame.axis0 * sn + frame.axis1 * c;
            z = frame.axis2;
        }
        for (int k = 0; k < 4; ++k)
            quad.corners[k] =
                quad.center + x * (s.px + kCornerX[k] * s.hx) + y * (s.py + kCornerY[k] * s.hy) + z * s.pz;
        // Taken from the particle's position and not the quad's middle, so a pivot also shifts the
        // directions that normals are bent towards. Corners 2 and 3 reuse these two with the sign
        // reversed.
        quad.normalA = quad.corners[0] - quad.center;
        quad.normalB = quad.corners[1] - quad.center;
    }

    // The rows of the inverse of the matrix with these columns, from cofactors; for a flat one
    // (its determinant at unit mean column length within 1e-6 of 0) the rows of its
    // pseudo-inverse, so that what lies in the plane it keeps survives; zero for a collapsed one.
    void InverseRows(const Vector3f columns[3], Vector3f rows[3])
    {
        // Set first, so that the early return for a collapsed or NaN matrix leaves zeros.
        rows[0] = rows[1] = rows[2] = Vector3f::zero;
        const float mean =
            (SqrMagnitude(columns[0]) + SqrMagnitude(columns[1]) + SqrMagnitude(columns[2])) * (1.0f / 3.0f);
        if (!(mean >= kParticleDegenerate))
            return;
        // Scaled to unit mean length, so that the singularity test does not depend on size.
        const float k = 1.0f / std::sqrt(mean);
        const Vector3f w = columns[0] * k, s = columns[1] * k, u = columns[2] * k;
        const float det = Dot(w, Cross(s, u));
        if (std::fabs(det) > 1e-6f)
        {
            // w, s and u are the columns times k, so their inverse is the wanted one divided by k;
            // the extra k here puts that right. For columns of length 2 along the axes, k = 0.5
            // and det = 1, and rows[0] becomes (0.5, 0, 0).
            const float f = k / det;
            rows[0] = Cross(s, u) * f;
            rows[1] = Cross(u, w) * f;
            rows[2] = Cross(w, s) * f;
            return;
        }
        const Vector3f in[3] = {w, s, u};
        Vector3f pseudo[3];
        PseudoInverse3x3(in, pseudo);
        // The pseudo-inverse arrives by columns, so component r of each column makes row r, and k
        // undoes the scaling as in the regular case.
        for (int r = 0; r < 3; ++r)
            rows[r] = Vector3f(pseudo[0][r], pseudo[1][r], pseudo[2][r]) * k;
    }

    // Drops the translation, which must not act on directions.
    Matrix3x3f UpperOf(const Matrix4x4f& m)
    {
        Matrix3x3f out;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) = m.Get(r, c);
        return out;
    }

    // The stretched construction, in view coordinates. Velocities go through the view matrix;
    // points through toCamera, the rows of the inverse of the matrix whose columns are the
    // camera's axes, so that the head goes back along the same axes to where the particle is
    // even when the view matrix carries a scale (or a skew).
    void StretchedCorners(const ParticleSystemGeometryParams& params, const ParticleSystemRendererSettings& settings,
                          const Vector3f toCamera[3], const ParticleDrawInput& particle, float sizeY,
                          const QuadSizes& s, ParticleQuad& quad)
    {
        // Builds the quad as a streak from a head at the particle to a tail behind it, as seen
        // from the camera. h and t are camera-space points and w is the half width between them;
        // all three go back to vertex space at the end.
        const Vector3f& rs = params.cameraRight;
        const Vector3f& us = params.cameraUp;
        const Vector3f& fs = params.cameraForward;
        const Vector3f offset = quad.center - params.cameraPosition;
        const Vector3f head(Dot(toCamera[0], offset), Dot(toCamera[1], offset), Dot(toCamera[2], offset));
        // Motion is measured relative to the camera, as far as cameraVelocityScale asks, so a
        // camera moving along with the particles can shorten or reverse the streaks.
        const Vector3f velocity = params.worldToCamera.MultiplyVector3(params.particleToVertex.MultiplyVector3(
                                      particle.velocity * particle.speedModifier)) -
                                  params.cameraVelocity * (settings.cameraVelocityScale * params.scale.x);
        const float speedSq = SqrMagnitude(velocity);
        // Zero for a particle without relative motion. Head and tail then coincide, their cross
        // product is 0 and so is the width, and the quad has no area.
        const float r = speedSq > kParticleDegenerate ? 1.0f / std::sqrt(speedSq) : 0.0f;
        // Multiplied by the velocity, this gives a length of speed * velocityScale + lengthScale *
        // scale.x * sizeY. At speed 3 with velocityScale 0.1, lengthScale 2, sizeY 0.5 and scale
        // 1, stretch is 0.1 + 1/3 and the tail lies 1.3 behind the head.
        const float stretch = settings.velocityScale + settings.lengthScale * params.scale.x * sizeY * r;
        Vector3f h = head;
        // velocity * r is a unit vector, so pivot.y slides the streak along its motion by
        // multiples of twice the height. The tail is derived from the moved head and follows
        // along.
        h = h + velocity * (2.0f * settings.pivot.y * params.scale.y * sizeY * r);
        Vector3f t = h - velocity * stretch;
        // The normal of the plane through the camera, the head and the tail. Its x and y part is
        // perpendicular to the streak as it appears on screen, which makes it the width direction.
        // A streak pointing straight at the camera has no such direction and gets width 0.
        const Vector3f n = Cross(h, t);
        const float nn = n.x * n.x + n.y * n.y;
        Vector3f w = nn > kParticleDegenerate ? Vector3f(-n.x, -n.y, 0.0f) / std::sqrt(nn) : Vector3f::zero;
        w = w * s.hx;
        // w already has the length hx here, so pivot.x counts in full widths after the size
        // limits. Head and tail move together to keep the streak straight.
        h = h + w * (2.0f * settings.pivot.x * params.scale.x);
        t = t + w * (2.0f * settings.pivot.x * params.scale.x);
        // Back in vertex space along the camera's axes scaled component by component by the
        // system's scale, as the horizontal quads are.
        const Vector3f scaledRight(rs.x * params.scale.x, rs.y * params.scale.y, rs.z * params.scale.z);
        const Vector3f scaledUp(us.x * params.scale.x, us.y * params.scale.y, us.z * params.scale.z);
        const Vector3f scaledForward(fs.x * params.scale.x, fs.y * params.scale.y, fs.z * params.scale.z);
        const auto scaledFromView = [&](const Vector3f& d)
        { return scaledRight * d.x + scaledUp * d.y + scaledForward * d.z; };
        const Vector3f width = scaledFromView(w);
        // The head is the particle's centre scaled about the camera like the tail, in the fast
        // case too: a pivot crossing the full case's threshold then moves no quad.
        const Vector3f headPoint = scaledFromView(h) + params.cameraPosition;
        const Vector3f tailPoint = scaledFromView(t) + params.cameraPosition;
        // Corners 0 and 3 sit at the head and 1 and 2 at the tail, so u runs from head to tail and
        // v across the width.
        quad.corners[0] = headPoint + width;
        quad.corners[1] = tailPoint + width;
        quad.corners[2] = tailPoint - width;
        quad.corners[3] = headPoint - width;
        // Corner offsets would be dominated by the streak's length, so normals bend from the width
        // and the head-to-tail direction instead.
        quad.normalA = width;
        quad.normalB = tailPoint - headPoint;
    }

    // Builds the quad from its two half diagonals in view coordinates and carries them to vertex
    // space along the scaled camera axes. Horizontal and vertical modes differ in the axes passed
    // in and in how the pivot turns.
    void HorizontalCorners(const ParticleSystemGeometryParams& params, const Vector3f& axisX, const Vector3f& axisY,
                           bool vertical, float rz, const QuadSizes& s, ParticleQuad& quad)
    {
        const Vector3f rs(params.cameraRight.x * params.scale.x, params.cameraRight.y * params.scale.y,
                          params.cameraRight.z * params.scale.z);
        const Vector3f us(params.cameraUp.x * params.scale.x, params.cameraUp.y * params.scale.y,
                          params.cameraUp.z * params.scale.z);
        const Vector3f fs(params.cameraForward.x * params.scale.x, params.cameraForward.y * params.scale.y,
                          params.cameraForward.z * params.scale.z);
        const auto fromView = [&](const Vector3f& d) { return rs * d.x + us * d.y + fs * d.z; };
        // The added angle is an eighth of a turn, which points d1 at a corner. With rz = 0 and
        // half extents of 1, d1 is (0.7071, 0.7071) and d2 is (-0.7071, 0.7071) along the two
        // axes, so the corners lie at distance 1 from the middle.
        const float a = rz + 0.78539816f;
        const float ca = std::cos(a), sa = std::sin(a);
        const Vector3f d1 = fromView(axisX * (ca * s.hx) + axisY * (sa * s.hy));
        const Vector3f d2 = fromView(axisY * (ca * s.hy) - axisX * (sa * s.hx));
        const float cr = std::cos(rz), sr = std::sin(rz);
        // The pivot turns with the quad. In vertical mode rz mixes px and py and leaves pz alone;
        // in horizontal mode px stays and rz mixes py and pz.
        const Vector3f pivot = vertical ? fromView(Vector3f(cr * s.px + sr * s.py, cr * s.py - sr * s.px, s.pz))
                                        : fromView(Vector3f(s.px, cr * s.pz - sr * s.py, sr * s.pz + cr * s.py));
        const Vector3f c = quad.center + pivot;
        // d1, d2, -d1, -d2 go round the quad in the common corner order, since opposite corners of
        // a parallelogram are mirror images about its middle.
        quad.corners[0] = c + d1;
        quad.corners[1] = c + d2;
        quad.corners[2] = c - d1;
        quad.corners[3] = c - d2;
        quad.normalA = quad.corners[0] - quad.center;
        quad.normalB = quad.corners[1] - quad.center;
    }

    // The quad axes of the horizontal and vertical modes, in view coordinates.
    void HorizontalAxes(const ParticleSystemGeometryParams& params, ParticleRenderMode mode, Vector3f& axisX,
                        Vector3f& axisY)
    {
        if (mode == ParticleRenderMode::VerticalBillboard)
        {
            axisY = Vector3f(0, 1, 0);
            // The camera's third axis, view z in world space (only its direction counts).
            const Vector3f m = params.cameraForward;
            // Seen from straight above or below the cross product is 0, and the zero fallback
            // gives vertical quads no width instead of an arbitrary one.
            axisX = NormalizeOr(Cross(Vector3f(0, 1, 0), m), Vector3f::zero);
        }
        else
        {
            // Both axes lie in the world's ground plane, so the quad stays flat whatever the
            // camera does.
            axisX = Vector3f(-1, 0, 0);
            axisY = Vector3f(0, 0, 1);
        }
        // HorizontalCorners multiplies by the camera's axes again, so the world axes must first be
        // expressed in view coordinates.
        const Matrix3x3f view = UpperOf(params.worldToCamera);
        axisX = view.MultiplyVector3(axisX);
        axisY = view.MultiplyVector3(axisY);
    }

    // Mirrors the texture and leaves the corners where they are. The draws depend on the
    // particle's seed alone, so a particle keeps its flip from frame to frame. Each flip value is
    // a probability: 0 never flips, because the comparison is strict and the draw is not negative.
    void ApplyRandomFlip(const Vector3f& flip, uint32_t seed, ParticleQuad& quad)
    {
        const float r1 = RandomFromSeed(seed + 693089735u);
        const float r2 = RandomFromSeed(seed + 13945730u);
        const bool flipX = flip.x > r1;
        const bool flipY = flip.y > r2;
        if (flipX)
        {
            // Exchanges left and right corners, then the block below exchanges top and bottom.
            // Flipping both ways turns {0, 1, 2, 3} into {2, 3, 0, 1}, a half turn.
            std::swap(quad.uvIndex[0], quad.uvIndex[1]);
            std::swap(quad.uvIndex[2], quad.uvIndex[3]);
        }
        if (flipY)
        {
            std::swap(quad.uvIndex[0], quad.uvIndex[3]);
            std::swap(quad.uvIndex[1], quad.uvIndex[2]);
        }
        quad.tangentSign = flipX != flipY ? 1.0f : -1.0f;
    }

    // Everything per job that does not depend on the particle.
    struct QuadJobConstants
    {
        QuadFrame frame;
        // Stays 0 where the camera's roll is allowed to show or the alignment does not follow the
        // camera.
        float roll = 0.0f;
        Vector3f axisX, axisY;
        // From vertex space to the stretched quads' camera coordinates.
        Vector3f toCamera[3];
    };

    // Gathers the parts of quad building shared by all particles, so that the roll angle and the
    // matrix inverse are computed once per job.
    QuadJobConstants MakeQuadJobConstants(const ParticleSystemGeometryParams& params,
                                          const ParticleSystemRendererSettings& settings)
    {
        QuadJobConstants constants;
        ParticleRenderAlignment alignment = settings.renderAlignment;
        // The same override stands in BuildQuad, UsesFixedPlaneFrame and
        // BuildMeshParticleTransform. They must agree, or a quad would be built with a frame made
        // for another alignment.
        if ((params.flags & kParticleGeometryAlignToDirection) != 0)
            alignment = ParticleRenderAlignment::Local;
        constants.frame = FixedFrame(params, alignment);
        // The roll is added to each quad's rotation, and as quads turn by the negative of their
        // angle, this cancels the camera's roll. For a camera rolled by 30 degrees the right and
        // up axes turn back to an upright pair.
        if (!settings.allowRoll &&
            (alignment == ParticleRenderAlignment::View || alignment == ParticleRenderAlignment::Facing))
            constants.roll = ComputeCameraRollAngle(params.cameraRotation);
        HorizontalAxes(params, settings.renderMode, constants.axisX, constants.axisY);
        const Vector3f cameraAxes[3] = {params.cameraRight, params.cameraUp, params.cameraForward};
        InverseRows(cameraAxes, constants.toCamera);
        return constants;
    }

    // The general path for one quad. The centre comes first, then the shadow offset, then the
    // depth, since the size limits read the depth of the moved centre. The render mode picks one
    // of three corner constructions, and the flip comes last.
    void BuildQuad(const ParticleSystemGeometryParams& params, const ParticleSystemRendererSettings& settings,
                   const QuadJobConstants& constants, const ParticleQuadSource& source,
                   const ParticleDrawInput& particle, ParticleQuad& quad)
    {
        // Without separate axes only x is a valid size, and it serves for the height too.
        const float sizeY = source.separateAxes ? particle.size.y : particle.size.x;
        quad.center = params.particleToVertex.MultiplyPoint3(particle.position);
        // Moves the quad along the camera's third axis by an amount that grows with the particle's
        // size, before the size limits see the depth.
        if ((params.flags & kParticleGeometryShadowPass) != 0)
            quad.center = quad.center + params.cameraForward * (settings.shadowBias * particle.size.x);
        const float depth = params.viewPlane.x * quad.center.x + params.viewPlane.y * quad.center.y +
                            params.viewPlane.z * quad.center.z + params.viewPlane.w;
        const QuadSizes sizes = ClampedSizes(params, settings, particle, sizeY, depth);
        ParticleRenderAlignment alignment = settings.renderAlignment;
        if ((params.flags & kParticleGeometryAlignToDirection) != 0)
            alignment = ParticleRenderAlignment::Local;
        switch (settings.renderMode)
        {
        case ParticleRenderMode::Stretch:
            StretchedCorners(params, settings, constants.toCamera, particle, sizeY, sizes, quad);
            break;
        case ParticleRenderMode::HorizontalBillboard:
        case ParticleRenderMode::VerticalBillboard:
            HorizontalCorners(params, constants.axisX, constants.axisY,
                              settings.renderMode == ParticleRenderMode::VerticalBillboard, particle.rotation.z, sizes,
                              quad);
            break;
        default:
        {
            QuadFrame frame = constants.frame;
            const bool shadow = (params.flags & kParticleGeometryShadowPass) != 0;
            // Facing quads look at the camera's position, so each needs its own axes. In a shadow
            // pass they keep the job's frame and share one plane.
            if (alignment == ParticleRenderAlignment::Facing && !shadow)
            {
                const Vector3f f = NormalizeOr(quad.center - params.cameraPosition, Vector3f(0, 0, 1));
                // Right comes from the camera's up and the direction to the particle; where the
                // two are parallel the cross product is 0 and x stands in. Up is then the cross
                // product of the other two, so it needs no normalising in the regular case.
                const Vector3f r = NormalizeOr(Cross(params.cameraUp, f), Vector3f(1, 0, 0));
                const Vector3f u = Cross(f, r);
                frame = {Scaled(r, params.scale.x), Scaled(u, params.scale.y), Scaled(f, params.scale.z)};
            }
            else if (alignment == ParticleRenderAlignment::Velocity)
            {
                // The direction is normalised in the particle's own space before the matrix is
                // applied, so the perpendicular built from it below has a sensible length. A
                // particle at rest is treated as moving along z.
                const Vector3f v = NormalizeOr(particle.velocity * particle.speedModifier, Vector3f(0, 0, 1));
                const Vector3f f = NormalizeOr(params.particleToVertex.MultiplyVector3(v), Vector3f(0, 0, 1));
                // (-v.y, v.x, 0) is perpendicular to the motion and lies in the x/y plane. It is 0
                // for motion along z, and the fallback then supplies x.
                const Vector3f r =
                    NormalizeOr(params.particleToVertex.MultiplyVector3(Vector3f(-v.y, v.x, 0.0f)), Vector3f(1, 0, 0));
                const Vector3f u = Cross(f, r);
                frame = {Scaled(r, params.scale.x), Scaled(u, params.scale.y), Scaled(f, params.scale.z)};
            }
            // Without 3D rotation the x and y angles are not used, so they are replaced by 0 here.
            Vector3f rotation = source.rotation3D ? particle.rotation : Vector3f(0, 0, particle.rotation.z);
            rotation.z += constants.roll;
            PlaneCorners(frame, rotation, source.rotation3D, sizes, quad);
            break;
        }
        }
        if ((params.flags & kParticleGeometryFlip) != 0)
            ApplyRandomFlip(settings.flip, particle.randomSeed, quad);
    }

    // Whether every quad of the job takes BuildQuad's plane construction with the job's
    // fixed frame: billboards aligned to the view, the world or the system, unturned in 3D.
    bool UsesFixedPlaneFrame(const ParticleSystemGeometryParams& params, const ParticleSystemRendererSettings& settings,
                             const ParticleQuadSource& source)
    {
        // Velocity builds its axes per particle and is excluded, and so is Facing outside a shadow
        // pass. A wrong yes here would silently draw quads with the job's frame, so a new
        // alignment or mode needs a decision in this function.
        if (settings.renderMode != ParticleRenderMode::Billboard || source.rotation3D)
            return false;
        ParticleRenderAlignment alignment = settings.renderAlignment;
        if ((params.flags & kParticleGeometryAlignToDirection) != 0)
            alignment = ParticleRenderAlignment::Local;
        const bool shadow = (params.flags & kParticleGeometryShadowPass) != 0;
        return alignment == ParticleRenderAlignment::View || alignment == ParticleRenderAlignment::World ||
               alignment == ParticleRenderAlignment::Local || (alignment == ParticleRenderAlignment::Facing && shadow);
    }

    // BuildQuad for the jobs UsesFixedPlaneFrame accepts, small enough to stay in the
    // generator's loop: the same operations in the same order, so the same vertices.
    [[gnu::always_inline]] inline void BuildFixedPlaneQuad(const ParticleSystemGeometryParams& params,
                                                           const ParticleSystemRendererSettings& settings,
                                                           const QuadJobConstants& constants,
                                                           const ParticleDrawInput& particle, bool separateAxes,
                                                           ParticleQuad& quad)
    {
        // Must stay in step with BuildQuad, ClampedSizes and PlaneCorners. Even a reordered sum
        // can change the last bits, and the two paths would no longer give equal vertices.
        const float sizeY = separateAxes ? particle.size.y : particle.size.x;
        quad.center = params.particleToVertex.MultiplyPoint3(particle.position);
        if ((params.flags & kParticleGeometryShadowPass) != 0)
            quad.center = quad.center + params.cameraForward * (settings.shadowBias * particle.size.x);
        const float depth = params.viewPlane.x * quad.center.x + params.viewPlane.y * quad.center.y +
                            params.viewPlane.z * quad.center.z + params.viewPlane.w;
        const QuadSizes s = ClampedSizes(params, settings, particle, sizeY, depth);
        // PlaneCorners without its 3D branch, the corners kept in registers.
        const QuadFrame& frame = constants.frame;
        const float rz = particle.rotation.z + constants.roll;
        Vector3f x = frame.axis0, y = frame.axis1;
        // The roll is part of the angle, so a particle without rotation still turns when the
        // camera is rolled. For an angle of 0 the sine and cosine are skipped.
        if (rz != 0.0f)
        {
            const float c = std::cos(rz), sn = std::sin(rz);
            x = frame.axis0 * c - frame.axis1 * sn;
            y = frame.axis0 * sn + frame.axis1 * c;
        }
        const Vector3f& z = frame.axis2;
        const Vector3f center = quad.center;
        Vector3f corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = center + x * (s.px + kCornerX[k] * s.hx) + y * (s.py + kCornerY[k] * s.hy) + z * s.pz;
        for (int k = 0; k < 4; ++k)
            quad.corners[k] = corners[k];
        quad.normalA = corners[0] - center;
        quad.normalB = corners[1] - center;
        if ((params.flags & kParticleGeometryFlip) != 0)
            ApplyRandomFlip(settings.flip, particle.randomSeed, quad);
    }

    // The cursor advances by exactly the bytes written and there is no bounds check: the caller's
    // buffer must hold every vertex at the layout's stride. The copy is bytewise, so the cursor
    // may have any alignment.
    void Store(uint8_t*& out, const void* data, size_t bytes)
    {
        std::memcpy(out, data, bytes);
        out += bytes;
    }

    // The corner UVs of the first two texture-coordinate sets, after the random flip, and
    // the sheet frame (0 without a sheet).
    struct SheetCoordinates
    {
        // Indexed by set, corner and u or v. It has no initial value, so ComputeSheetUVs must run
        // before anything reads it.
        float uv[2][4][2];
        float frame = 0.0f;
    };

    // Fills all sixteen UV values. Set 0 shows the current frame and set 1 the next one, and the
    // fraction of sheet.frame tells a shader how far to blend between them. A set whose channel
    // bit is clear keeps the whole texture.
    void ComputeSheetUVs(const ParticleSystemGeometryParams& params, const ParticleDrawInput& particle,
                         const ParticleQuad& quad, SheetCoordinates& sheet)
    {
        const bool animated = (params.flags & kParticleGeometrySheet) != 0;
        // The flags word packs three things besides its single bits: the tile count in x at the
        // bottom, the tile count in y above it, and from kParticleGeometryUVChannelShift up one
        // bit per UV set that the sheet animates.
        const int32_t tilesX = int32_t(params.flags & kParticleGeometryTilesXMask);
        const int32_t tilesY = int32_t((params.flags >> kParticleGeometryTilesYShift) & kParticleGeometryTilesYMask);
        const uint32_t channels = params.flags >> kParticleGeometryUVChannelShift;
        sheet.frame = animated ? particle.sheetPosition * params.sheetFrameCount : 0.0f;
        const bool sprites = HasSpriteFrames(params);
        for (int set = 0; set < 2; ++set)
            for (int corner = 0; corner < 4; ++corner)
            {
                // The lookup goes through uvIndex, so the random flip applies to plain, grid and
                // sprite UVs alike. The flip must therefore be decided before this runs.
                const int uv = quad.uvIndex[corner];
                float* out = sheet.uv[set][corner];
                if (animated && sprites && (channels & (1u << set)) != 0)
                {
                    // The frame's sprite rectangle; the second set blends towards the next
                    // frame, which after the last is the first again.
                    float index = std::floor(sheet.frame) + float(set);
                    // With 4 sprites and sheet.frame = 3.6, set 0 shows frame 3 and set 1 asks for
                    // 4, which becomes 0. The grid branch does no such wrap: its next tile may lie
                    // past the sheet.
                    if (set == 1 && index >= float(params.spriteFrameCount))
                        index = 0.0f;
                    const SpriteFrame& frame = SpriteFrameAt(params, index);
                    out[0] = kCornerU[uv] != 0.0f ? frame.uvMax.x : frame.uvMin.x;
                    out[1] = kCornerV[uv] != 0.0f ? frame.uvMax.y : frame.uvMin.y;
                }
                else if (animated && (channels & (1u << set)) != 0)
                    ComputeSheetCornerUV(std::floor(sheet.frame) + float(set), tilesX, tilesY, uv, out[0], out[1]);
                else
                {
                    out[0] = kCornerU[uv];
                    out[1] = kCornerV[uv];
                }
            }
    }

    // The streams of a custom list written after position, normal, tangent and colour, in
    // list order: worked out once per job rather than walked for every vertex.
    struct RecordStreamList
    {
        // Only the first count entries hold values.
        uint8_t streams[kMaxParticleVertexStreams];
        int count = 0;
        bool needsVelocity = false;
        // The list is UV0 alone, the common textured particle.
        bool uv0Only = false;
    };

    // Depends on BuildVertexLayout having dropped unknown numbers and filled the tail with End, so
    // that every number kept can index kStreamBytes.
    RecordStreamList MakeRecordStreamList(const ParticleVertexLayout& layout)
    {
        RecordStreamList list;
        for (int i = 0; i < kMaxParticleVertexStreams; ++i)
        {
            const uint32_t stream = layout.streams[i];
            if (stream == uint32_t(ParticleSystemVertexStream::End))
                break;
            if (IsPerVertexStream(stream))
                continue;
            // A stream listed twice is kept twice. BuildVertexLayout counts the bytes of both, so
            // dropping one here would shift everything behind it.
            list.streams[list.count++] = uint8_t(stream);
            if (stream == uint32_t(ParticleSystemVertexStream::Velocity) ||
                stream == uint32_t(ParticleSystemVertexStream::Speed))
                list.needsVelocity = true;
        }
        // Such a record is the 8 bytes of UV0 and nothing else, which lets the quad writers skip
        // the record machinery.
        list.uv0Only = list.count == 1 && list.streams[0] == uint8_t(ParticleSystemVertexStream::UV0);
        return list;
    }

    // Stores of the four stream sizes, each a fixed-size copy the compiler writes inline.
    void StoreStream(uint8_t*& out, const float* v, uint32_t bytes)
    {
        // v must have room for four floats, as the last case copies all 16 bytes. The sizes of
        // kStreamBytes for real streams are 4, 8, 12 and 16, so nothing else should reach that
        // case.
        switch (bytes)
        {
        case 4:
            std::memcpy(out, v, 4);
            break;
        case 8:
            std::memcpy(out, v, 8);
            break;
        case 12:
            std::memcpy(out, v, 12);
            break;
        default:
            std::memcpy(out, v, 16);
            break;
        }
        out += bytes;
    }

    // What a stream record holds besides the particle's own values: the generator's centre
    // and vertex-space velocity, the sheet frame, and the vertex's texture coordinates,
    // number and mesh.
    struct StreamRecordInputs
    {
        // The defaults matter: whatever a generator leaves out is written as 0. Centre and
        // velocity are expected in vertex space, and the corner index and mesh slot are floats
        // because every record stream is.
        Vector3f center = Vector3f::zero;
        Vector3f velocity = Vector3f::zero;
        float sheetFrame = 0.0f;
        // (u, v) of texture-coordinate sets 0-3 at this vertex; null reads (0, 0).
        const float* uv[4] = {nullptr, nullptr, nullptr, nullptr};
        float cornerIndex = 0.0f;
        float meshSlot = 0.0f;
    };

    // The stream record part of a vertex (custom streams), written in list order.
    void WriteParticleStreamRecords(const RecordStreamList& list, const ParticleQuadSource& source,
                                    const ParticleDrawInput& particle, const StreamRecordInputs& inputs, uint8_t*& out)
    {
        // Writes one record at the cursor and moves it past. Each stream fills up to four floats
        // in v and stores as many as its size says, so a stream that matches no case still writes
        // zeros and the ones behind it keep their offsets.
        for (int i = 0; i < list.count; ++i)
        {
            const uint32_t stream = list.streams[i];
            float v[4] = {0, 0, 0, 0};
            const uint32_t bytes = kStreamBytes[stream];
            const int components = int(bytes / 4);
            switch (ParticleSystemVertexStream(stream))
            {
            case ParticleSystemVertexStream::UV0:
            case ParticleSystemVertexStream::UV1:
            case ParticleSystemVertexStream::UV2:
            case ParticleSystemVertexStream::UV3:
                // Without coordinates the stream stays (0, 0). Mesh particles use this: the value
                // is a placeholder that WriteMeshParticleVertices patches for each vertex.
                if (const float* uv = inputs.uv[stream - uint32_t(ParticleSystemVertexStream::UV0)])
                {
                    v[0] = uv[0];
                    v[1] = uv[1];
                }
                break;
            case ParticleSystemVertexStream::SheetBlend:
                // The fraction between the current and the next frame: 3.6 gives 0.6.
                v[0] = inputs.sheetFrame - std::trunc(inputs.sheetFrame);
                break;
            case ParticleSystemVertexStream::SheetFrame:
                v[0] = inputs.sheetFrame;
                break;
            case ParticleSystemVertexStream::Center:
                v[0] = inputs.center.x;
                v[1] = inputs.center.y;
                v[2] = inputs.center.z;
                break;
            case ParticleSystemVertexStream::CornerIndex:
                v[0] = inputs.cornerIndex;
                break;
            case ParticleSystemVertexStream::MeshSlot:
                v[0] = inputs.meshSlot;
                break;
            // Cases that differ only in length share their code. All three values are set, and
            // Size1 stores 4 bytes, Size2 8 and Size3 12.
            case ParticleSystemVertexStream::Size1:
            case ParticleSystemVertexStream::Size2:
            case ParticleSystemVertexStream::Size3:
                v[0] = particle.size.x;
                v[1] = source.separateAxes ? particle.size.y : particle.size.x;
                v[2] = source.separateAxes ? particle.size.z : particle.size.x;
                break;
            case ParticleSystemVertexStream::Rotation1:
                v[0] = particle.rotation.z;
                break;
            case ParticleSystemVertexStream::Rotation3:
                // The x and y angles mean something only under 3D rotation; otherwise they are
                // written as 0 and z alone is passed on.
                v[0] = source.rotation3D ? particle.rotation.x : 0.0f;
                v[1] = source.rotation3D ? particle.rotation.y : 0.0f;
                v[2] = particle.rotation.z;
                break;
            case ParticleSystemVertexStream::Spin1:
                v[0] = particle.spin.z;
                break;
            case ParticleSystemVertexStream::Spin3:
                v[0] = source.rotation3D ? particle.spin.x : 0.0f;
                v[1] = source.rotation3D ? particle.spin.y : 0.0f;
                v[2] = particle.spin.z;
                break;
            case ParticleSystemVertexStream::Velocity:
                v[0] = inputs.velocity.x;
                v[1] = inputs.velocity.y;
                v[2] = inputs.velocity.z;
                break;
            case ParticleSystemVertexStream::Speed:
                v[0] = Magnitude(inputs.velocity);
                break;
            case ParticleSystemVertexStream::AgeFraction:
                // The age is kept in percent, so 25 becomes 0.25.
                v[0] = particle.agePercent * 0.01f;
                break;
            case ParticleSystemVertexStream::InverseStartLifetime:
                v[0] = particle.invStartLifetime;
                break;
            case ParticleSystemVertexStream::NoiseTotal1:
            case ParticleSystemVertexStream::NoiseTotal2:
            case ParticleSystemVertexStream::NoiseTotal3:
                v[0] = particle.noiseSum.x;
                v[1] = particle.noiseSum.y;
                v[2] = particle.noiseSum.z;
                break;
            case ParticleSystemVertexStream::NoiseKick1:
            case ParticleSystemVertexStream::NoiseKick2:
            case ParticleSystemVertexStream::NoiseKick3:
                v[0] = particle.noiseImpulse.x;
                v[1] = particle.noiseImpulse.y;
                v[2] = particle.noiseImpulse.z;
                break;
            case ParticleSystemVertexStream::CustomA1:
            case ParticleSystemVertexStream::CustomA2:
            case ParticleSystemVertexStream::CustomA3:
            case ParticleSystemVertexStream::CustomA4:
                // Reads as many consecutive floats as the stream is wide, starting at x, so it
                // relies on the vector's four members lying next to each other.
                std::memcpy(v, &particle.customA.x, size_t(components) * 4);
                break;
            case ParticleSystemVertexStream::CustomB1:
            case ParticleSystemVertexStream::CustomB2:
            case ParticleSystemVertexStream::CustomB3:
            case ParticleSystemVertexStream::CustomB4:
                std::memcpy(v, &particle.customB.x, size_t(components) * 4);
                break;
            default:
                if (stream >= uint32_t(ParticleSystemVertexStream::FixedRandom1) &&
                    stream <= uint32_t(ParticleSystemVertexStream::AgeRandom4))
                {
                    // Fixed random values depend on the seed alone and last the particle's whole
                    // life. The others add the age times 100000, so they change as it ages: at
                    // 12.5 percent the base moves by 1250000.
                    const bool byAge = stream >= uint32_t(ParticleSystemVertexStream::AgeRandom1);
                    const uint32_t base =
                        particle.randomSeed + 1068538453u + (byAge ? uint32_t(particle.agePercent * 100000.0f) : 0u);
                    // Components use neighbouring seeds, so the one-component stream equals the
                    // first component of the wider ones.
                    for (int c = 0; c < components; ++c)
                        v[c] = RandomFromSeed(base + uint32_t(c));
                }
                break;
            }
            StoreStream(out, v, bytes);
        }
    }

    // What a job's vertices carry besides the position.
    struct QuadVertexFormat
    {
        // The defaults describe the fixed vertex without custom streams: position, normal, colour
        // and UV0.
        bool custom = false;
        bool hasNormal = true, hasTangent = false, hasColor = true;
        RecordStreamList records;
    };

    // The four vertices of one quad: position, then (as the format asks) normal bent by the
    // job's normal bend, tangent, colour, and UV0 or the custom stream record.
    [[gnu::always_inline]] inline void
    EmitParticleQuadVertices(const QuadVertexFormat& format, const ParticleSystemGeometryParams& params,
                             const ParticleQuadSource& source, const ParticleDrawInput& particle,
                             const ParticleQuad& quad, const SheetCoordinates& sheet, uint8_t*& out)
    {
        Vector3f normals[4];
        if (format.hasNormal)
        {
            // Blends between a flat and a rounded look. At 0 all four corners share the normal of
            // the plane; at 1 they point outwards along a, b, -a and -b. The results in between
            // are not normalised.
            const float bend = params.normalBend;
            const Vector3f a = NormalizeOr(quad.normalA, Vector3f(1, 0, 0));
            const Vector3f b = NormalizeOr(quad.normalB, Vector3f(0, 1, 0));
            // For an upright quad, a is about (-0.71, 0.71, 0) and b about (0.71, 0.71, 0), and
            // their cross product is (0, 0, -1) in the quad's axes.
            const Vector3f k = Cross(a, b) * (1.0f - bend);
            normals[0] = k + a * bend;
            normals[1] = k + b * bend;
            normals[2] = k - a * bend;
            normals[3] = k - b * bend;
        }
        Vector3f tangent = Vector3f::zero;
        if (format.hasTangent)
        {
            // The edge from corner 0 to corner 1 as the flip left the UVs.
            const bool swapped = quad.uvIndex[0] == 1 || quad.uvIndex[0] == 2;
            const Vector3f edge = swapped ? quad.corners[0] - quad.corners[1] : quad.corners[1] - quad.corners[0];
            tangent = NormalizeOr(edge, Vector3f::zero);
        }
        // Multiplied out only when a listed stream reads it, since it costs a matrix product per
        // particle.
        const Vector3f vertexVelocity =
            format.records.needsVelocity
                ? params.particleToVertex.MultiplyVector3(particle.velocity * particle.speedModifier)
                : Vector3f::zero;
        for (int corner = 0; corner < 4; ++corner)
        {
            // The order of these stores is the order in which BuildVertexLayout assigns offsets.
            // Changing one without the other makes every later attribute be read from the wrong
            // place.
            Store(out, &quad.corners[corner], 12);
            if (format.hasNormal)
                Store(out, &normals[corner], 12);
            if (format.hasTangent)
            {
                const float t[4] = {tangent.x, tangent.y, tangent.z, quad.tangentSign};
                Store(out, t, 16);
            }
            if (format.hasColor)
                Store(out, &particle.color, 4);
            // The fixed vertex and a list of UV0 alone end in the same 8 bytes, so both take the
            // short way.
            if (!format.custom || format.records.uv0Only)
                Store(out, sheet.uv[0][corner], 8);
            else
            {
                // A quad's UV2 and UV3 and its mesh slot are 0.
                StreamRecordInputs inputs;
                inputs.center = quad.center;
                inputs.velocity = vertexVelocity;
                inputs.sheetFrame = sheet.frame;
                inputs.uv[0] = sheet.uv[0][corner];
                inputs.uv[1] = sheet.uv[1][corner];
                inputs.cornerIndex = float(corner);
                WriteParticleStreamRecords(format.records, source, particle, inputs, out);
            }
        }
    }
} // namespace

// End and any larger number count as 0 bytes, which also keeps an unknown number from reading
// outside the table.
uint32_t GetParticleVertexStreamBytes(uint32_t stream)
{
    return stream < uint32_t(ParticleSystemVertexStream::End) ? kStreamBytes[stream] : 0u;
}

// Turns a stored stream list into offsets and strides. The list ends at End or after
// kMaxParticleVertexStreams entries, and null counts as empty. Numbers above End are reported
// through unknown, when given, and take no space in the vertex.
ParticleVertexLayout BuildVertexLayout(const uint8_t* list, bool useCustomStreams, std::vector<uint32_t>* unknown)
{
    ParticleVertexLayout layout;
    // An offset of -1 marks a stream the vertex does not hold. The streams are filled with End so
    // that later walks over the list stop by themselves.
    std::fill(std::begin(layout.offsets), std::end(layout.offsets), int16_t(-1));
    std::fill(std::begin(layout.streams), std::end(layout.streams), uint8_t(ParticleSystemVertexStream::End));
    int kept = 0;
    for (int i = 0; i < kMaxParticleVertexStreams && list != nullptr; ++i)
    {
        const uint32_t stream = list[i];
        if (stream == uint32_t(ParticleSystemVertexStream::End))
            break;
        if (stream > uint32_t(ParticleSystemVertexStream::End))
        {
            if (unknown != nullptr)
                unknown->push_back(stream);
            continue;
        }
        // kept never runs ahead of i, so the array cannot overflow, and skipped entries leave no
        // gaps.
        layout.streams[kept++] = uint8_t(stream);
    }
    if (!useCustomStreams)
    {
        // Position, normal, colour and UV0: the fixed vertex.
        layout.offsets[int(ParticleSystemVertexStream::Position)] = 0;
        layout.offsets[int(ParticleSystemVertexStream::Normal)] = 12;
        layout.offsets[int(ParticleSystemVertexStream::Color)] = 24;
        layout.offsets[int(ParticleSystemVertexStream::UV0)] = 28;
        layout.vertexStride = uint16_t(kDefaultParticleVertexStride);
        layout.recordStride = 0;
        layout.uvStreamCount = 1;
        for (int i = 0; i < kept; ++i)
        {
            // The noise flags are taken from the list even though this vertex does not write the
            // streams.
            layout.noiseTotal = layout.noiseTotal || (layout.streams[i] >= 39 && layout.streams[i] <= 41);
            layout.noiseKick = layout.noiseKick || (layout.streams[i] >= 42 && layout.streams[i] <= 44);
        }
        return layout;
    }
    // Position always comes first; normal, tangent and colour follow when listed, then the
    // record streams in list order.
    uint32_t offset = 12;
    // Set whether or not the list names position: a custom vertex starts with its 12 bytes in any
    // case.
    layout.offsets[0] = 0;
    // The outer loop runs over stream numbers, so the list's order does not matter for these
    // three, and the break counts a repeated one once. The list colour, UV0, normal gives position
    // at 0, normal at 12, colour at 24, UV0 at 28 and a stride of 36.
    for (uint32_t fixed = 1; fixed <= uint32_t(ParticleSystemVertexStream::Color); ++fixed)
        for (int i = 0; i < kept; ++i)
            if (layout.streams[i] == fixed)
            {
                layout.offsets[fixed] = int16_t(offset);
                offset += kStreamBytes[fixed];
                break;
            }
    const uint32_t recordStart = offset;
    for (int i = 0; i < kept; ++i)
    {
        const uint32_t stream = layout.streams[i];
        if (IsPerVertexStream(stream))
            continue;
        // A repeated record stream is found at its first place, but each entry takes its bytes,
        // because the writers emit it each time. UV0 listed twice sits at offset 12 in a vertex of
        // 28 bytes.
        if (layout.offsets[stream] < 0)
            layout.offsets[stream] = int16_t(offset);
        offset += kStreamBytes[stream];
        if (stream >= uint32_t(ParticleSystemVertexStream::UV0) && stream <= uint32_t(ParticleSystemVertexStream::UV3))
            ++layout.uvStreamCount;
        layout.noiseTotal = layout.noiseTotal || (stream >= 39 && stream <= 41);
        layout.noiseKick = layout.noiseKick || (stream >= 42 && stream <= 44);
    }
    layout.recordStride = uint16_t(offset - recordStart);
    layout.vertexStride = uint16_t(offset);
    return layout;
}

// The layout of a mesh vertex without custom streams, matched by the plain branch of
// WriteMeshParticleVertices. Position and colour are part of it in all cases; normals, tangents
// and UV sets are optional.
ParticleVertexLayout BuildMeshVertexLayout(bool normals, bool tangents, uint32_t uvSets)
{
    ParticleVertexLayout layout;
    std::fill(std::begin(layout.offsets), std::end(layout.offsets), int16_t(-1));
    std::fill(std::begin(layout.streams), std::end(layout.streams), uint8_t(ParticleSystemVertexStream::End));
    uvSets = std::min<uint32_t>(uvSets, 4);
    int kept = 0;
    uint32_t offset = 0;
    const auto add = [&](ParticleSystemVertexStream stream, uint32_t bytes)
    {
        layout.streams[kept++] = uint8_t(stream);
        layout.offsets[int(stream)] = int16_t(offset);
        offset += bytes;
    };
    add(ParticleSystemVertexStream::Position, 12);
    if (normals)
        add(ParticleSystemVertexStream::Normal, 12);
    if (tangents)
        add(ParticleSystemVertexStream::Tangent, 16);
    add(ParticleSystemVertexStream::Color, 4);
    // Set 1 takes 16 bytes, its UV followed by the sheet's blend and frame. With normals, no
    // tangents and two sets the offsets are 0, 12, 24, 28 and 36, and the stride is 52.
    for (uint32_t k = 0; k < uvSets; ++k)
        add(ParticleSystemVertexStream(uint32_t(ParticleSystemVertexStream::UV0) + k), k == 1 ? 16u : 8u);
    layout.vertexStride = uint16_t(offset);
    layout.recordStride = 0;
    layout.uvStreamCount = uint16_t(uvSets);
    return layout;
}

// The first output of a xorshift generator whose four words are expanded from the seed, computed
// without stored state. The same seed gives the same value in every frame and on every thread;
// unsigned overflow wraps and is part of the recipe.
float RandomFromSeed(uint32_t seed)
{
    const uint32_t x = seed;
    const uint32_t y = 1812433253u * x + 1u;
    const uint32_t z = 1812433253u * y + 1u;
    const uint32_t w = 1812433253u * z + 1u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t out = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Keeps 23 bits and divides by their largest value, so both 0 and 1 can come out. A test
    // against a probability of 1 can thus still fail for that one value.
    return float(out & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

// Inverts the view matrix so that a scale or skew in it is undone exactly. A collapsed matrix, a
// NaN, or a failed general inverse gives the all-zero matrix, which leaves the camera with zero
// axes at the origin.
Matrix4x4f InverseParticleCameraMatrix(const Matrix4x4f& worldToCamera)
{
    Matrix4x4f out;
    out.SetZero();
    Matrix3x3f m(worldToCamera);
    float squares = 0.0f;
    for (int i = 0; i < 9; ++i)
        squares += m[i] * m[i];
    const float mean = squares * (1.0f / 3.0f);
    if (!(mean >= kParticleDegenerate))
        return out;
    // Scaled to unit mean row length so that the determinant test does not depend on the view's
    // scale. A view scaled by 2 gives r = 0.5, the unit matrix is inverted, and the final
    // multiplication by r yields 0.5 on the diagonal.
    const float r = 1.0f / std::sqrt(mean);
    m *= r;
    Matrix3x3f inverse = m;
    if (std::fabs(m.GetDeterminant()) > 0.000001f)
        inverse.Invert();
    else
    {
        Matrix4x4f general;
        if (!Matrix4x4f::Invert_General3D(Matrix4x4f::FromMatrix3x3(m), general))
            return out;
        inverse = Matrix3x3f(general);
    }
    // The normalised axes' inverse, times r again: the inverse of the view's own axes.
    inverse *= r;
    out = Matrix4x4f::FromMatrix3x3(inverse);
    // The inverse of a rotation followed by a translation t moves by minus the inverse applied to
    // t, and that is the camera's position. An unrotated view with translation (0, 0, -10) puts
    // the camera at (0, 0, 10).
    out.SetPosition(-inverse.MultiplyVector3(worldToCamera.GetPosition()));
    return out;
}

// Sets the five values that must describe the same camera: the view matrix and the axes and
// position derived from it. The camera's rotation, velocity, view plane and size limits are
// separate fields that this leaves alone.
void SetParticleGeometryCamera(const Matrix4x4f& worldToCamera, ParticleSystemGeometryParams& params)
{
    params.worldToCamera = worldToCamera;
    const Matrix4x4f cameraToVertex = InverseParticleCameraMatrix(worldToCamera);
    params.cameraRight = cameraToVertex.GetAxisX();
    params.cameraUp = cameraToVertex.GetAxisY();
    params.cameraForward = cameraToVertex.GetAxisZ();
    params.cameraPosition = cameraToVertex.GetPosition();
}

// The angle by which the camera is turned about its own viewing direction. It compares the
// camera's up with the up of an unrolled camera looking the same way. A camera looking along z and
// rolled by 30 degrees gives about 0.5236.
float ComputeCameraRollAngle(const Quaternionf& cameraRotation)
{
    const Vector3f f = RotateVectorByQuat(cameraRotation, Vector3f(0, 0, 1));
    const Vector3f u = RotateVectorByQuat(cameraRotation, Vector3f(0, 1, 0));
    // The shortest arc from +z to f; looking exactly along -z it has no axis, and the
    // billboards are taken as unrolled rather than turned by an undefined angle.
    const Vector3f axis = Cross(Vector3f(0, 0, 1), f);
    // Built from the cross product and 1 plus the cosine, unnormalised, which avoids computing the
    // arc's angle. Looking along +z it is (0, 0, 0, 2), the identity once normalised.
    Quaternionf q(axis.x, axis.y, axis.z, f.z + Magnitude(f));
    const float qn = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(qn > 1e-6f))
        return 0.0f;
    q = Quaternionf(q.x / qn, q.y / qn, q.z / qn, q.w / qn);
    const Vector3f u0 = RotateVectorByQuat(q, Vector3f(0, 1, 0));
    // Rounding can push the dot product of two unit vectors just past 1, for which acos returns
    // NaN.
    const float c = std::min(std::max(Dot(u, u0), -1.0f), 1.0f);
    float angle = std::acos(c);
    // acos gives no sign, so the side is read from whether the turn from u to u0 goes with or
    // against the viewing direction.
    if (Dot(f, Cross(u, u0)) > 0.0f)
        angle = -angle;
    return std::isfinite(angle) ? angle : 0.0f;
}

namespace
{
    // The bit pattern of a non-negative float grows with its value. With the sign bit set it is
    // larger than all of those and grows with the magnitude, so negative keys sort the other way
    // round.
    uint32_t SortKeyBits(float key)
    {
        uint32_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        return bits;
    }
} // namespace

// Fills order with the particles' indices from first drawn to last drawn. Particles with equal
// keys come out in no fixed order, since std::sort is not stable.
void SortParticles(const ParticleSystemGeometryParams& params, ParticleSortMode mode, const ParticleQuadSource& source,
                   std::vector<uint32_t>& order)
{
    const size_t count = source.count;
    order.resize(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = uint32_t(i);
    if (mode != ParticleSortMode::None && count > 1)
    {
        std::vector<uint32_t> keys(count);
        const bool orthographic = (params.flags & kParticleGeometryOrthographic) != 0;
        for (size_t i = 0; i < count; ++i)
        {
            const ParticleDrawInput p = source.Particle(i);
            float key;
            if (mode == ParticleSortMode::Distance)
            {
                // The keys are minus the squared distance and the sort is descending by bits, so
                // the farthest comes first. Distances 2 and 5 give -4 and -25, whose patterns
                // 0xC0800000 and 0xC1C80000 put the farther particle in front of the list.
                const Vector3f c = params.particleToVertex.MultiplyPoint3(p.position);
                if (orthographic)
                {
                    // Minus the view depth: farther particles have larger magnitudes.
                    const float depth = params.viewPlane.x * c.x + params.viewPlane.y * c.y + params.viewPlane.z * c.z +
                                        params.viewPlane.w;
                    // A particle at or behind the plane would get a key of 0 or above, whose bits
                    // compare differently. Holding it just below 0 keeps all keys negative and
                    // places such particles last, as the nearest.
                    key = std::min(-depth, -0.000001f);
                }
                else
                    key = -SqrMagnitude(c - params.cameraPosition);
            }
            else
            {
                // The life left in seconds; one that lives for ever has all of it, and one
                // past its end none (0 over 0 would be NaN).
                const float remaining = std::max(100.0f - p.agePercent, 0.0f);
                // The remaining part is in percent, so the key is a hundred times the seconds
                // left: half of a 5 second life gives 50 / 0.2 = 250. Since all keys share the
                // factor, the order is the same.
                key = p.invStartLifetime > 0.0f ? remaining / p.invStartLifetime
                      : remaining > 0.0f        ? std::numeric_limits<float>::infinity()
                                                : 0.0f;
                // Written so that NaN fails the test too and becomes 0.
                if (!(key >= 0.0f))
                    key = 0.0f;
            }
            keys[i] = SortKeyBits(key);
        }
        // Keys compare as unsigned integers of their bit patterns: non-negative keys by
        // value, the negative distance keys by magnitude.
        if (mode == ParticleSortMode::YoungestInFront)
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        else
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
    }
    // Pads the list to a multiple of four by repeating the last particle, so 5 entries become 8.
    // The mesh generators cut the list back to the particle count; the quad generator writes the
    // repeats as well, so its buffer must have room for them.
    const size_t padded = (count + 3) & ~size_t(3);
    if (count > 0)
        order.resize(padded, order[count - 1]);
}

// Runs one particle through the general path and the job setup as well, so it suits single queries
// better than loops. index must be below the particle count.
void ComputeParticleQuadCorners(const ParticleSystemGeometryParams& params,
                                const ParticleSystemRendererSettings& settings, const ParticleQuadSource& source,
                                size_t index, Vector3f corners[4])
{
    const QuadJobConstants constants = MakeQuadJobConstants(params, settings);
    ParticleQuad quad;
    BuildQuad(params, settings, constants, source, source.Particle(index), quad);
    for (int k = 0; k < 4; ++k)
        corners[k] = quad.corners[k];
}

namespace
{
    // Jobs whose quads all take the fixed plane with the same corner UVs, without a pivot,
    // a shadow offset, normals or tangents: only the position, then the colour and UV0 as
    // the format asks.
    bool TakesPlainBillboards(const ParticleSystemGeometryParams& params,
                              const ParticleSystemRendererSettings& settings, const QuadVertexFormat& format,
                              bool fixedPlane, bool constantUVs)
    {
        // Each condition stands for something the plain loop does not compute. An empty custom
        // list passes because it writes the position, and the colour if listed, and no record.
        return fixedPlane && constantUVs && (params.flags & kParticleGeometryShadowPass) == 0 &&
               settings.pivot.x == 0.0f && settings.pivot.y == 0.0f && settings.pivot.z == 0.0f && !format.hasNormal &&
               !format.hasTangent && (!format.custom || format.records.uv0Only || format.records.count == 0);
    }

    // BuildFixedPlaneQuad and EmitParticleQuadVertices for the jobs TakesPlainBillboards
    // accepts, read straight from the snapshot's arrays: the same operations in the same
    // order (the size clamp's quotient is 0.5 exactly when the clamp leaves the size, and the
    // zero pivot terms are left out), so the same vertices. One loop per vertex format.
    template <bool WriteColor, bool WriteUV>
    void EmitPlainBillboardsOf(const ParticleSystemGeometryParams& params, const QuadJobConstants& constants,
                               const ParticleQuadSource& source, const uint32_t* order, size_t orderCount,
                               const SheetCoordinates& sheet, uint8_t* out)
    {
        // Expects the array form of the source and at least one particle; GenerateParticleQuads
        // checks both before it gets here. With none, last would wrap round.
        const ParticleDrawArrays& a = *source.arrays;
        // An exact comparison of the bytes. Anything that merely comes close to the identity takes
        // the multiplication, which costs time and changes no result.
        const bool identity =
            std::memcmp(params.particleToVertex.m_Data, Matrix4x4f::identity.m_Data, sizeof(float) * 16) == 0;
        // An empty sizeY array means the snapshot had no separate sizes, and the width is used for
        // the height.
        const bool ownSizeY = source.separateAxes && !a.sizeY.empty();
        // Everything the loop reads besides the particles, and where the particles lie, in
        // locals: the vertex stores go through byte pointers, which could otherwise alias
        // them and make every particle load them again.
        const QuadFrame frame = constants.frame;
        const Vector4f plane = params.viewPlane;
        const Matrix4x4f toVertex = params.particleToVertex;
        const float minPerDepth = params.minSizePerDepth, minConstant = params.minSizeConstant;
        const float maxPerDepth = params.maxSizePerDepth, maxConstant = params.maxSizeConstant;
        const float roll = constants.roll;
        float uv[4][2];
        std::memcpy(uv, sheet.uv[0], sizeof uv);
        const float* const px = a.positionX.data();
        const float* const py = a.positionY.data();
        const float* const pz = a.positionZ.data();
        const float* const sx = a.sizeX.data();
        const float* const sy = ownSizeY ? a.sizeY.data() : nullptr;
        const float* const age = a.agePercent.data();
        const float* const rotation = a.rotationZ.data();
        const uint32_t* const colors = a.color.data();
        const size_t last = source.count - 1;
        for (size_t n = 0; n < orderCount; ++n)
        {
            // Without an order the particles go in snapshot order, and positions past the end
            // repeat the last one, as the padded list of SortParticles does.
            const size_t i = order != nullptr ? order[n] : std::min(n, last);
            const Vector3f position(px[i], py[i], pz[i]);
            const Vector3f center = identity ? position : toVertex.MultiplyPoint3(position);
            const float sizeX = sx[i];
            const float sizeY = sy != nullptr ? sy[i] : sizeX;
            const float depth = plane.x * center.x + plane.y * center.y + plane.z * center.z + plane.w;
            const float lo = depth * minPerDepth + minConstant;
            const float hi = depth * maxPerDepth + maxConstant;
            // The same limits as ClampedSizes: minimum before maximum, no area for a negative
            // minimum, no cap for a negative maximum. Sprites are left out because constant UVs
            // imply that no sheet is active.
            const float m = std::max(std::max(sizeX, sizeY), 0.000001f);
            const float half = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
            const float b = hi >= 0.0f ? std::min(half, hi * 0.5f) : half;
            const float f = b == m * 0.5f ? 0.5f : b / m;
            const bool dead = age[i] >= 100.0f;
            const float hx = dead ? 0.0f : sizeX * f;
            const float hy = dead ? 0.0f : sizeY * f;
            const float rz = rotation[i] + roll;
            Vector3f x = frame.axis0, y = frame.axis1;
            if (rz != 0.0f)
            {
                const float c = std::cos(rz), sn = std::sin(rz);
                x = frame.axis0 * c - frame.axis1 * sn;
                y = frame.axis0 * sn + frame.axis1 * c;
            }
            const uint32_t color = colors[i];
            // Unrolled, each coordinate stored from its register: a copy of the whole corner
            // would go through the stack.
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                // Without a pivot the corner is the centre plus or minus the two half axes.
                const Vector3f corner = center + x * (kCornerX[k] * hx) + y * (kCornerY[k] * hy);
                std::memcpy(out, &corner.x, 4);
                std::memcpy(out + 4, &corner.y, 4);
                std::memcpy(out + 8, &corner.z, 4);
                out += 12;
                // Decided at compile time, so the loop has no format tests and the cursor moves by
                // 12, 16, 20 or 24 bytes per vertex.
                if constexpr (WriteColor)
                {
                    std::memcpy(out, &color, 4);
                    out += 4;
                }
                if constexpr (WriteUV)
                {
                    std::memcpy(out, uv[k], 8);
                    out += 8;
                }
            }
        }
    }

    // Kept out of GenerateParticleQuads, so that the general loop's code does not crowd the
    // registers of this one.
    [[gnu::noinline]] void EmitPlainBillboards(const ParticleSystemGeometryParams& params,
                                               const QuadJobConstants& constants, const QuadVertexFormat& format,
                                               const ParticleQuadSource& source, const uint32_t* order,
                                               size_t orderCount, const SheetCoordinates& sheet, uint8_t* out)
    {
        // The same test that the general writer uses for UV0. The four combinations of colour and
        // UV each get their own loop.
        const bool uv = !format.custom || format.records.uv0Only;
        if (format.hasColor && uv)
            EmitPlainBillboardsOf<true, true>(params, constants, source, order, orderCount, sheet, out);
        else if (format.hasColor)
            EmitPlainBillboardsOf<true, false>(params, constants, source, order, orderCount, sheet, out);
        else if (uv)
            EmitPlainBillboardsOf<false, true>(params, constants, source, order, orderCount, sheet, out);
        else
            EmitPlainBillboardsOf<false, false>(params, constants, source, order, orderCount, sheet, out);
    }
} // namespace

// Writes four vertices for each entry of order, so the buffer needs orderCount * 4 * vertexStride
// bytes. layout must come from BuildVertexLayout with the same custom-stream setting as settings,
// because the format below is read from both.
void GenerateParticleQuads(const ParticleSystemGeometryParams& params, const ParticleSystemRendererSettings& settings,
                           const ParticleVertexLayout& layout, const ParticleQuadSource& source, const uint32_t* order,
                           size_t orderCount, uint8_t* vertices)
{
    if (source.count == 0 || vertices == nullptr)
        return;
    const QuadJobConstants constants = MakeQuadJobConstants(params, settings);
    QuadVertexFormat format;
    // Without custom streams the format is fixed whatever the stored list says, and tangents are
    // then left out.
    format.custom = settings.useCustomVertexStreams;
    format.hasNormal = !format.custom || layout.Has(ParticleSystemVertexStream::Normal);
    format.hasTangent = format.custom && layout.Has(ParticleSystemVertexStream::Tangent);
    format.hasColor = !format.custom || layout.Has(ParticleSystemVertexStream::Color);
    format.records = MakeRecordStreamList(layout);
    const bool fixedPlane = UsesFixedPlaneFrame(params, settings, source);
    // Without a sheet or a flip every quad has the same corner UVs.
    const bool constantUVs = (params.flags & (kParticleGeometrySheet | kParticleGeometryFlip)) == 0;
    SheetCoordinates constantSheet;
    if (constantUVs)
    {
        // A quad with its default corner numbering stands for all of them: with no sheet and no
        // flip, no UV depends on the particle, so particle 0 will do.
        ParticleQuad identity;
        ComputeSheetUVs(params, source.Particle(0), identity, constantSheet);
    }
    uint8_t* out = vertices;
    if (source.arrays != nullptr && TakesPlainBillboards(params, settings, format, fixedPlane, constantUVs))
    {
        EmitPlainBillboards(params, constants, format, source, order, orderCount, constantSheet, out);
        return;
    }
    // One loop for each kind of source, so that reading a particle inlines.
    const auto emit = [&](auto read)
    {
        for (size_t n = 0; n < orderCount; ++n)
        {
            // order, when given, must hold valid particle indices, as it is used unchecked.
            // Without one, n is held to the last particle.
            const uint32_t index = order != nullptr ? order[n] : uint32_t(std::min(n, source.count - 1));
            const ParticleDrawInput particle = read(index);
            ParticleQuad quad;
            if (fixedPlane)
                BuildFixedPlaneQuad(params, settings, constants, particle, source.separateAxes, quad);
            else
                BuildQuad(params, settings, constants, source, particle, quad);
            // Corner UVs of the first two sets: the sheet's frame and the next one where the
            // sheet animates the set, the whole texture otherwise.
            SheetCoordinates particleSheet;
            // particleSheet stays unset when the UVs are constant; the choice in the call below
            // then passes the shared one.
            if (!constantUVs)
                ComputeSheetUVs(params, particle, quad, particleSheet);
            EmitParticleQuadVertices(format, params, source, particle, quad,
                                     constantUVs ? constantSheet : particleSheet, out);
        }
    };
    if (source.arrays != nullptr)
        emit([&source](size_t i) { return source.arrays->Get(i); });
    else
        emit([&source](size_t i) { return source.particles[i]; });
}

// Two triangles per quad, 0, 1, 2 and 0, 2, 3 from its first vertex, so quad 2 gives 8, 9, 10, 8,
// 10, 11. The 16-bit base holds for 16384 quads and wraps beyond, which is why larger draws are
// split by AppendParticleQuadRanges.
void WriteParticleQuadIndices(uint16_t* indices, uint32_t quadCount)
{
    for (uint32_t k = 0; k < quadCount; ++k)
    {
        const uint16_t base = uint16_t(k * 4);
        uint16_t* q = indices + size_t(k) * 6;
        q[0] = base;
        q[1] = uint16_t(base + 1);
        q[2] = uint16_t(base + 2);
        q[3] = base;
        q[4] = uint16_t(base + 2);
        q[5] = uint16_t(base + 3);
    }
}

// Splits a draw into ranges that each fit the shared quad indices. All ranges read the same
// indices from indexByteOffset and differ in baseVertex, so one index buffer serves any number of
// particles.
void AppendParticleQuadRanges(uint32_t particleCount, uint32_t vertexByteOffset, uint32_t stride,
                              uint32_t indexByteOffset, std::vector<DrawBuffersRange>& ranges)
{
    if (stride == 0)
        return;
    // Rounds up to the first whole vertex at or after the offset. Offset 100 with stride 36 gives
    // vertex 3, at byte 108, so the vertices must have been written from that rounded place.
    uint32_t baseVertex = (vertexByteOffset + stride - 1) / stride;
    for (uint32_t done = 0; done < particleCount;)
    {
        const uint32_t quads = std::min(particleCount - done, kMaxParticleQuadsPerDraw);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = indexByteOffset;
        range.indexCount = quads * 6;
        range.baseVertex = int32_t(baseVertex);
        range.firstVertex = 0;
        range.vertexCount = quads * 4;
        range.instanceCount = 0;
        ranges.push_back(range);
        baseVertex += quads * 4;
        done += quads;
    }
}

// Says which optional arrays a draw will read, and SnapshotParticlesForDraw copies those alone. A
// stream or mode that starts to read another attribute needs its bit set here, or it will find the
// array empty.
uint32_t ComputeParticleDrawNeeds(const ParticleSystemRendererSettings& settings,
                                  const ParticleSystemGeometryParams& params, const ParticleVertexLayout& layout)
{
    const bool mesh = settings.renderMode == ParticleRenderMode::Mesh;
    const bool streams = settings.useCustomVertexStreams;
    // Checks a whole range of stream numbers, so the streams between first and last must stay
    // adjacent in the enum.
    const auto listed = [&](ParticleSystemVertexStream first, ParticleSystemVertexStream last)
    {
        for (int s = int(first); s <= int(last); ++s)
            if (layout.Has(ParticleSystemVertexStream(s)))
                return true;
        return false;
    };
    uint32_t needs = 0;
    // Streaks and velocity-aligned quads read the motion for their shape, the streams to pass it
    // on.
    if (settings.renderMode == ParticleRenderMode::Stretch ||
        settings.renderAlignment == ParticleRenderAlignment::Velocity ||
        (params.flags & kParticleGeometryAlignToDirection) != 0 ||
        (streams && listed(ParticleSystemVertexStream::Velocity, ParticleSystemVertexStream::Speed)))
        needs |= kParticleDrawVelocity;
    if (streams && listed(ParticleSystemVertexStream::Spin1, ParticleSystemVertexStream::Spin3))
        needs |= kParticleDrawSpin;
    // A mesh particle needs its spin axis, its mesh number, and its seed for picking a mesh when
    // the number is unset.
    if (mesh)
        needs |= kParticleDrawAxisOfRotation | kParticleDrawMeshIndex | kParticleDrawRandomSeed;
    if ((params.flags & kParticleGeometryFlip) != 0 ||
        (streams && listed(ParticleSystemVertexStream::FixedRandom1, ParticleSystemVertexStream::AgeRandom4)))
        needs |= kParticleDrawRandomSeed;
    // Both age sorts divide by the inverse lifetime to compare the life that is left.
    if (settings.sortMode == ParticleSortMode::OldestInFront ||
        settings.sortMode == ParticleSortMode::YoungestInFront ||
        (streams && layout.Has(ParticleSystemVertexStream::InverseStartLifetime)))
        needs |= kParticleDrawInverseLifetime;
    if (streams && listed(ParticleSystemVertexStream::NoiseTotal1, ParticleSystemVertexStream::NoiseKick3))
        needs |= kParticleDrawNoise;
    if (streams && listed(ParticleSystemVertexStream::CustomA1, ParticleSystemVertexStream::CustomB4))
        needs |= kParticleDrawCustomData;
    return needs;
}

// Copies the attributes a draw reads out of the particle store, so the generators work on their
// own arrays. What is absent from the store or not needed ends up as an empty array.
void SnapshotParticlesForDraw(const ParticleSystemParticles& particles, uint32_t needs, ParticleDrawArrays& out)
{
    const size_t count = particles.array_size();
    out.count = count;
    // An unwanted array is cleared and not just skipped, since out may be reused from an earlier
    // draw and an array that still has content would be read as present.
    const auto take = [count](auto& to, const auto& from, bool wanted)
    {
        if (wanted)
            to.assign(from.begin(), from.begin() + count);
        else
            to.clear();
    };
    take(out.positionX, particles.positionX, true);
    take(out.positionY, particles.positionY, true);
    take(out.positionZ, particles.positionZ, true);
    take(out.rotationX, particles.rotationX, particles.uses3DRotation);
    take(out.rotationY, particles.rotationY, particles.uses3DRotation);
    take(out.rotationZ, particles.rotationZ, true);
    // Without a module that changes sizes over time, the store keeps only the start sizes up to
    // date, and these are drawn.
    const bool current = particles.usesCurrentSize;
    take(out.sizeX, current ? particles.sizeX : particles.startSizeX, true);
    take(out.sizeY, current ? particles.sizeY : particles.startSizeY, particles.uses3DSize);
    take(out.sizeZ, current ? particles.sizeZ : particles.startSizeZ, particles.uses3DSize);
    take(out.color, particles.color, true);
    take(out.agePercent, particles.agePercent, true);
    take(out.randomSeed, particles.randomSeed, (needs & kParticleDrawRandomSeed) != 0);
    take(out.invStartLifetime, particles.invStartLifetime, (needs & kParticleDrawInverseLifetime) != 0);
    // Wanting an attribute is not enough: the store must also maintain it, otherwise its array may
    // not cover the particles.
    const bool spin = (needs & kParticleDrawSpin) != 0 && particles.usesAngularVelocity;
    take(out.spinZ, particles.angularVelocityZ, spin);
    take(out.spinX, particles.angularVelocityX, spin && particles.uses3DRotation);
    take(out.spinY, particles.angularVelocityY, spin && particles.uses3DRotation);
    const bool axis = (needs & kParticleDrawAxisOfRotation) != 0 && particles.usesAxisOfRotation;
    take(out.axisX, particles.axisOfRotationX, axis);
    take(out.axisY, particles.axisOfRotationY, axis);
    take(out.axisZ, particles.axisOfRotationZ, axis);
    take(out.meshIndex, particles.meshIndex, (needs & kParticleDrawMeshIndex) != 0 && particles.usesMeshIndex);
    const bool noiseSum = (needs & kParticleDrawNoise) != 0 && particles.usesNoiseSum;
    take(out.noiseSumX, particles.noiseSum[0], noiseSum);
    take(out.noiseSumY, particles.noiseSum[1], noiseSum);
    take(out.noiseSumZ, particles.noiseSum[2], noiseSum);
    const bool noiseImpulse = (needs & kParticleDrawNoise) != 0 && particles.usesNoiseImpulse;
    take(out.noiseImpulseX, particles.noiseImpulse[0], noiseImpulse);
    take(out.noiseImpulseY, particles.noiseImpulse[1], noiseImpulse);
    take(out.noiseImpulseZ, particles.noiseImpulse[2], noiseImpulse);
    const bool custom = (needs & kParticleDrawCustomData) != 0;
    for (int c = 0; c < 4; ++c)
    {
        take(out.customA[c], particles.customData1[c], custom && particles.usesCustomData1);
        take(out.customB[c], particles.customData2[c], custom && particles.usesCustomData2);
    }
    // The particle store read here supplies no sheet positions, so the array is emptied and does
    // not keep values from an earlier use.
    out.sheetPosition.clear();
    // This branch returns, so anything added to the snapshot that does not depend on velocity has
    // to go above it.
    if ((needs & kParticleDrawVelocity) == 0)
    {
        out.velocityX.clear();
        out.velocityY.clear();
        out.velocityZ.clear();
        out.speedModifier.clear();
        return;
    }
    // velocity + animated velocity, with the speed factor beside it.
    out.velocityX.resize(count);
    out.velocityY.resize(count);
    out.velocityZ.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The sum is stored without the speed factor. Quads and baked mesh copies multiply by
        // speedModifier when they build, while mesh instances use the plain sum.
        out.velocityX[i] = particles.velocityX[i] + particles.animatedVelocityX[i];
        out.velocityY[i] = particles.velocityY[i] + particles.animatedVelocityY[i];
        out.velocityZ[i] = particles.velocityZ[i] + particles.animatedVelocityZ[i];
    }
    take(out.speedModifier, particles.speedModifier, particles.usesSpeedModifier);
}

namespace
{
    // One vertex channel component by its stored format, never reinterpreted.
    float ReadChannelComponent(const uint8_t* p, uint32_t format, int component)
    {
        // Values are copied out bytewise because vertex data need not be aligned for their type.
        switch (format)
        {
        case kChannelFormatFloat32:
        {
            float f;
            std::memcpy(&f, p + component * 4, 4);
            return f;
        }
        case kChannelFormatFloat16:
        {
            uint16_t h;
            std::memcpy(&h, p + component * 2, 2);
            return HalfToFloat(h);
        }
        case kChannelFormatUNorm8:
            return p[component] / 255.0f;
        case kChannelFormatSNorm8:
            // -128 would give slightly less than -1 and is held there; the 16-bit case does the
            // same for -32768.
            return std::max(int8_t(p[component]) / 127.0f, -1.0f);
        case kChannelFormatUInt8:
            return float(p[component]);
        case kChannelFormatSInt8:
            return float(int8_t(p[component]));
        default:
            break;
        }
        // The 8-bit formats and the half float have returned above, so among the formats numbered
        // up to SInt16 only 16-bit ones remain. This depends on the order of the format numbers.
        if (format <= kChannelFormatSInt16)
        {
            uint16_t u;
            std::memcpy(&u, p + component * 2, 2);
            switch (format)
            {
            case kChannelFormatUNorm16:
                return u / 65535.0f;
            case kChannelFormatSNorm16:
                return std::max(int16_t(u) / 32767.0f, -1.0f);
            case kChannelFormatUInt16:
                return float(u);
            default:
                return float(int16_t(u));
            }
        }
        uint32_t u;
        std::memcpy(&u, p + component * 4, 4);
        return format == kChannelFormatUInt32 ? float(u) : float(int32_t(u));
    }

    // Reads wanted components whatever the channel holds and fills missing ones with 0, so a
    // two-component position gets z = 0. The channel must exist; callers ask HasChannel first.
    void ReadChannel(const VertexData& vertexData, int channel, uint32_t vertex, float* out, int wanted)
    {
        const ChannelInfo& info = vertexData.GetChannel(channel);
        const uint8_t* p =
            vertexData.GetChannelDataPtr(channel) + size_t(vertex) * vertexData.GetChannelStride(channel);
        for (int c = 0; c < wanted; ++c)
            out[c] = c < info.dimension ? ReadChannelComponent(p, info.format, c) : 0.0f;
    }

    // Held to 0 to 1 and rounded to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    uint8_t ToByte(float f)
    {
        return uint8_t(std::min(std::max(f, 0.0f), 1.0f) * 255.0f + 0.5f);
    }

    // The rotation matrix of (x, y, z, w) by columns.
    void QuaternionColumns(const Quaternionf& q, Vector3f columns[3])
    {
        // Assumes a unit quaternion; another length would put a scale into the columns.
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        columns[0] = Vector3f(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
        columns[1] = Vector3f(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
        columns[2] = Vector3f(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    }

    // The product applies b first and then a, so the order of the arguments matters.
    Quaternionf Multiply(const Quaternionf& a, const Quaternionf& b)
    {
        return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    }
} // namespace

// out gets two floats per vertex in every case; a set that is out of range or missing leaves them
// all 0.
void ReadParticleMeshUVSet(const VertexData& vertexData, int set, std::vector<float>& out)
{
    const uint32_t vertexCount = vertexData.GetVertexCount();
    out.assign(size_t(vertexCount) * 2, 0.0f);
    const int channel = kShaderChannelTexCoord0 + set;
    // The output is already sized and zeroed here, so callers can index it without asking whether
    // the set exists.
    if (set < 0 || channel > kShaderChannelTexCoord7 || !vertexData.HasChannel(channel))
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
        ReadChannel(vertexData, channel, v, out.data() + size_t(v) * 2, 2);
}

// Unpacks a mesh's vertices from whatever formats it stores into the plain arrays that the
// generators read. A mesh without vertices or positions is refused before out is touched.
bool ConvertParticleMeshVertices(const SharedMeshData& data, ParticleMeshGeometry& out)
{
    const VertexData& vertexData = data.vertexData;
    const uint32_t vertexCount = vertexData.GetVertexCount();
    if (vertexCount == 0 || !vertexData.HasChannel(kShaderChannelVertex))
        return false;
    out.positions.resize(vertexCount);
    // Missing channels get neutral values: zero normals, white, and UV (0, 0). The writer can then
    // treat every mesh alike.
    out.normals.assign(vertexCount, Vector3f::zero);
    out.colors.assign(vertexCount, 0xFFFFFFFFu);
    out.uvs.assign(size_t(vertexCount) * 2, 0.0f);
    const bool normals = vertexData.HasChannel(kShaderChannelNormal);
    const bool colors = vertexData.HasChannel(kShaderChannelColor);
    const bool uvs = vertexData.HasChannel(kShaderChannelTexCoord0);
    const bool tangents = vertexData.HasChannel(kShaderChannelTangent);
    bool moreUVs[3];
    for (int k = 0; k < 3; ++k)
    {
        moreUVs[k] = vertexData.HasChannel(kShaderChannelTexCoord0 + 1 + k);
        // Sets 1 to 3 and the tangents are left empty when the mesh lacks them, unlike set 0.
        // MeshUV tells from the emptiness that it must fall back to a lower set.
        out.moreUVs[k].assign(moreUVs[k] ? size_t(vertexCount) * 2 : 0, 0.0f);
    }
    out.tangents.assign(tangents ? vertexCount : 0, Vector4f(0, 0, 0, 0));
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        if (tangents)
        {
            float t[4];
            ReadChannel(vertexData, kShaderChannelTangent, v, t, 4);
            out.tangents[v] = Vector4f(t[0], t[1], t[2], t[3]);
        }
        for (int k = 0; k < 3; ++k)
            if (moreUVs[k])
            {
                float uv[2];
                ReadChannel(vertexData, kShaderChannelTexCoord0 + 1 + k, v, uv, 2);
                out.moreUVs[k][size_t(v) * 2] = uv[0];
                out.moreUVs[k][size_t(v) * 2 + 1] = uv[1];
            }
        float f[4];
        ReadChannel(vertexData, kShaderChannelVertex, v, f, 3);
        out.positions[v] = Vector3f(f[0], f[1], f[2]);
        if (normals)
        {
            ReadChannel(vertexData, kShaderChannelNormal, v, f, 3);
            out.normals[v] = Vector3f(f[0], f[1], f[2]);
        }
        if (colors)
        {
            const ChannelInfo& info = vertexData.GetChannel(kShaderChannelColor);
            const uint8_t* p = vertexData.GetChannelDataPtr(kShaderChannelColor) +
                               size_t(v) * vertexData.GetChannelStride(kShaderChannelColor);
            // Four normalised bytes are already the packed colour and are copied unchanged, with
            // no rounding through floats.
            if (info.format == kChannelFormatUNorm8 && info.dimension == 4)
                std::memcpy(&out.colors[v], p, 4);
            else
            {
                ReadChannel(vertexData, kShaderChannelColor, v, f, 4);
                // ReadChannel would leave a missing alpha at 0, making the mesh transparent, so it
                // becomes opaque instead.
                if (info.dimension < 4)
                    f[3] = 1.0f;
                out.colors[v] = uint32_t(ToByte(f[0])) | uint32_t(ToByte(f[1])) << 8 | uint32_t(ToByte(f[2])) << 16 |
                                uint32_t(ToByte(f[3])) << 24;
            }
        }
        if (uvs)
        {
            ReadChannel(vertexData, kShaderChannelTexCoord0, v, f, 2);
            out.uvs[size_t(v) * 2] = f[0];
            out.uvs[size_t(v) * 2 + 1] = f[1];
        }
    }
    return true;
}

// Takes the first sub-mesh and turns its indices into a plain triangle list. It fails for an index
// range outside the buffer, unusable vertices, or when no triangle is left.
bool ConvertParticleMesh(const SharedMeshData& data, ParticleMeshGeometry& out)
{
    if (data.subMeshes.empty())
        return false;
    const SubMesh& sub = data.subMeshes[0];
    const uint32_t indexSize = data.GetIndexSize();
    // The sum is done in size_t, so large stored values do not wrap in 32 bits and slip past the
    // check. The vertices are converted only once the range is known to fit.
    if (size_t(sub.firstByte) + size_t(sub.indexCount) * indexSize > data.indexBuffer.size() ||
        !ConvertParticleMeshVertices(data, out))
        return false;
    const uint32_t vertexCount = data.vertexData.GetVertexCount();
    // The triangle list of the sub-mesh; an index past the vertices, or a count that is not
    // whole triangles, leaves degenerate triangles rather than unwritten slots.
    out.indices.clear();
    out.index32 = indexSize == 4;
    const uint8_t* bytes = data.indexBuffer.data() + sub.firstByte;
    for (uint32_t i = 0; i < sub.indexCount; ++i)
    {
        uint32_t index;
        if (indexSize == 4)
            std::memcpy(&index, bytes + size_t(i) * 4, 4);
        else
        {
            uint16_t small;
            std::memcpy(&small, bytes + size_t(i) * 2, 2);
            index = small;
        }
        // Indices are stored relative to the sub-mesh's base vertex and become absolute here,
        // before the range check below.
        index += sub.baseVertex;
        out.indices.push_back(index < vertexCount ? index : 0u);
    }
    if (sub.topology == kPrimitiveTriangleStrip)
    {
        // A strip is drawn as its triangles: each window of three, the first two swapped at
        // odd places so that every triangle keeps the strip's winding, none for a window that
        // repeats an index. The list is the renderer's own, so it takes 32-bit indices.
        std::vector<uint32_t> strip;
        strip.swap(out.indices);
        for (size_t j = 0; j + 2 < strip.size(); ++j)
        {
            const uint32_t a = strip[j], b = strip[j + 1], c = strip[j + 2];
            if (a == b || b == c || a == c)
                continue;
            // The strip 0, 1, 2, 3 gives the triangles 0, 1, 2 and 2, 1, 3. Which pair is swapped
            // depends on the place in the strip, so skipped windows still count.
            const uint32_t triangle[3] = {j % 2 == 0 ? a : b, j % 2 == 0 ? b : a, c};
            out.indices.insert(out.indices.end(), triangle, triangle + 3);
        }
        out.index32 = true;
    }
    else if (sub.topology != kPrimitiveTriangles)
        out.indices.clear();
    const size_t whole = out.indices.size() / 3 * 3;
    if (whole != out.indices.size())
    {
        // The incomplete last triangle is made to repeat its first index. Seven indices become
        // nine, the last three all equal to the seventh, which draws nothing.
        const uint32_t first = out.indices[whole];
        out.indices.resize(whole + 3, first);
        for (size_t i = whole; i < whole + 3; ++i)
            out.indices[i] = first;
    }
    return !out.indices.empty();
}

// A mesh number other than -1 is held to the available meshes; -1 means unassigned, and the seed
// then picks one that stays the same for the particle's life. With no meshes the random branch
// returns the raw value, which is not an index.
uint32_t GetParticleMeshIndex(uint32_t meshCount, const ParticleDrawInput& particle)
{
    if (particle.meshIndex != -1)
        return meshCount == 0 ? 0u
                              : uint32_t(std::min<int64_t>(std::max(particle.meshIndex, 0), int64_t(meshCount) - 1));
    // The same generator as RandomFromSeed with its expansion folded into one step: the addend
    // 1900727103 is a * a + a + 1 for a = 1812433253, modulo 2 to the 32. All 32 bits are kept for
    // the remainder below.
    const uint32_t x = particle.randomSeed - 1135456673u;
    const uint32_t w = 1790253981u * x + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = t ^ (t >> 8) ^ w ^ (w >> 19);
    return meshCount == 0 ? r : r % meshCount;
}

// Builds the matrix columns that carry a mesh point to vertex space, from the inside out: size and
// flip, the particle's rotation, the system's scale, then the alignment's axes. The instance and
// the baked path both use it, so they place meshes alike.
MeshParticleTransform BuildMeshParticleTransform(const ParticleSystemGeometryParams& params,
                                                 const ParticleSystemRendererSettings& settings,
                                                 const ParticleQuadSource& source, const ParticleDrawInput& particle)
{
    MeshParticleTransform transform;
    const Vector3f position = params.particleToVertex.MultiplyPoint3(particle.position);
    Vector3f s = source.separateAxes ? particle.size : Vector3f(particle.size.x, particle.size.x, particle.size.x);
    // m_Flip mirrors a mesh axis with its probability, drawn from the particle's seed alone so
    // the same particles stay mirrored every frame.
    if (settings.flip.x != 0.0f || settings.flip.y != 0.0f || settings.flip.z != 0.0f)
    {
        uint32_t x = particle.randomSeed - 296801343u;
        uint32_t y = 1812433253u * x + 1u;
        uint32_t z = 1812433253u * y + 1u;
        uint32_t w = 1812433253u * z + 1u;
        const float flip[3] = {settings.flip.x, settings.flip.y, settings.flip.z};
        // One generator step per axis, taken even where the probability is 0. Changing the flip of
        // one axis therefore does not change the draws of the others.
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t t = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ t ^ (t >> 8);
            const float r = float(w & 0x7FFFFFu) * (1.0f / 8388607.0f);
            if (flip[k] > r)
                s[k] = -s[k];
        }
    }
    // Comes after the flip and sets all axes to 0, so a finished particle's copy shrinks to a
    // point while its vertices stay counted.
    if (particle.agePercent >= 100.0f)
        s = Vector3f::zero;
    ParticleRenderAlignment alignment = settings.renderAlignment;
    if ((params.flags & kParticleGeometryAlignToDirection) != 0)
        alignment = ParticleRenderAlignment::Local;
    // A shadow caster's meshes face the light's view as a whole, like its quads; a stored
    // alignment this build does not know draws as View.
    if ((alignment == ParticleRenderAlignment::Facing && (params.flags & kParticleGeometryShadowPass) != 0) ||
        int32_t(alignment) < int32_t(ParticleRenderAlignment::View) ||
        int32_t(alignment) > int32_t(ParticleRenderAlignment::Velocity))
        alignment = ParticleRenderAlignment::View;
    const float roll = !settings.allowRoll && (alignment == ParticleRenderAlignment::View ||
                                               alignment == ParticleRenderAlignment::Facing)
                           ? ComputeCameraRollAngle(params.cameraRotation)
                           : 0.0f;
    Quaternionf q;
    if (source.rotation3D)
    {
        // The roll is subtracted here and added for quads, because quads turn by the negative of
        // their angle and meshes by the angle itself.
        Vector3f a(particle.rotation.x, particle.rotation.y, particle.rotation.z - roll);
        if ((params.flags & kParticleGeometryAlignToDirection) != 0)
            a = a * -1.0f;
        const float sx = std::sin(a.x * 0.5f), cx = std::cos(a.x * 0.5f);
        const float sy = std::sin(a.y * 0.5f), cy = std::cos(a.y * 0.5f);
        const float sz = std::sin(a.z * 0.5f), cz = std::cos(a.z * 0.5f);
        // The rotation about z is applied first, then x, then y.
        q = Quaternionf(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
                        cy * cx * cz + sy * sx * sz);
    }
    else
    {
        // Flat rotation turns the mesh about the particle's own axis, or about y when it has none.
        const Vector3f axis = NormalizeOr(particle.axisOfRotation, Vector3f(0, 1, 0));
        const float half = particle.rotation.z * 0.5f;
        const Quaternionf qa(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
        const Quaternionf qr(0, 0, std::sin(-roll * 0.5f), std::cos(-roll * 0.5f));
        // The roll correction acts first, about the mesh's z, and the particle's turn follows.
        q = Multiply(qa, qr);
    }
    Vector3f r[3];
    QuaternionColumns(q, r);
    Vector3f a[3];
    Vector3f scale = params.scale;
    switch (alignment)
    {
    case ParticleRenderAlignment::Local:
        // Where the particle matrix already carries the hierarchy's scale, its axes are the
        // alignment, skew and all, and the scale is not applied twice.
        if ((params.flags & kParticleGeometryLocalScaled) != 0)
        {
            a[0] = params.particleToVertex.GetAxisX();
            a[1] = params.particleToVertex.GetAxisY();
            a[2] = params.particleToVertex.GetAxisZ();
            scale = Vector3f(1, 1, 1);
        }
        else
            QuaternionColumns(params.systemRotation, a);
        break;
    case ParticleRenderAlignment::World:
        a[0] = Vector3f(1, 0, 0);
        a[1] = Vector3f(0, 1, 0);
        a[2] = Vector3f(0, 0, 1);
        break;
    case ParticleRenderAlignment::Facing:
    {
        const Vector3f f = NormalizeOr(position - params.cameraPosition, Vector3f(0, 0, 1));
        const Vector3f right = NormalizeOr(Cross(params.cameraUp, f), Vector3f(1, 0, 0));
        a[0] = right;
        a[1] = Cross(f, right);
        a[2] = f;
        break;
    }
    case ParticleRenderAlignment::Velocity:
    {
        // Only the direction counts, so the speed factor is left out. Right comes from the world's
        // up; for vertical motion that cross product is 0 and x takes its place.
        const Vector3f f = NormalizeOr(params.particleToVertex.MultiplyVector3(particle.velocity), Vector3f(0, 0, 1));
        const Vector3f right = NormalizeOr(Cross(Vector3f(0, 1, 0), f), Vector3f(1, 0, 0));
        a[0] = right;
        a[1] = Cross(f, right);
        a[2] = f;
        break;
    }
    default:
        // The camera's axes, its forward the way it looks (view z points back).
        a[0] = params.cameraRight;
        a[1] = params.cameraUp;
        a[2] = -params.cameraForward;
        break;
    }
    const auto aligned = [&](const Vector3f& c)
    {
        // The scale acts on the rotated axis in the alignment's frame, before the frame is
        // applied, so a turned mesh is stretched along the system's directions and not its own.
        const Vector3f scaled(c.x * scale.x, c.y * scale.y, c.z * scale.z);
        return a[0] * scaled.x + a[1] * scaled.y + a[2] * scaled.z;
    };
    // Alignment and rotation without size, and without scale unless the alignment's own axes carry
    // one. The velocity streams are turned by it.
    for (int c = 0; c < 3; ++c)
        transform.rotation[c] = a[0] * r[c].x + a[1] * r[c].y + a[2] * r[c].z;
    transform.axisX = aligned(r[0]) * s.x;
    transform.axisY = aligned(r[1]) * s.y;
    transform.axisZ = aligned(r[2]) * s.z;
    const Vector3f box = settings.pivotBoxMax - settings.pivotBoxMin;
    // The pivot counts in sizes of the pivot box: pivot.x = 0.5 with a box 2 wide moves the mesh
    // by one of its units along axisX. The columns include size and scale, so the shift grows with
    // the particle. The z part has the opposite sign.
    transform.translation = position + transform.axisX * (settings.pivot.x * box.x) +
                            transform.axisY * (settings.pivot.y * box.y) - transform.axisZ * (settings.pivot.z * box.z);
    return transform;
}

// Counts the vertices and indices to reserve for baked mesh copies and chooses the index width. It
// picks the mesh per particle as GenerateMeshParticles does, so the totals fit when every particle
// is drawn.
MeshParticleCounts CountMeshParticleGeometry(const std::vector<ParticleMeshGeometry>& meshes,
                                             const ParticleQuadSource& source, bool deviceHasIndex32)
{
    MeshParticleCounts counts;
    if (meshes.empty())
        return counts;
    // A mesh stored with 32-bit indices keeps them; where the device takes them, so does a
    // system whose copies could pass what 16 bits address.
    for (const ParticleMeshGeometry& mesh : meshes)
    {
        // A mesh that has 32-bit indices forces the wide format even on a device without it;
        // drawable below then turns false.
        if (counts.indexFormat == ParticleIndexFormat::UInt16 && mesh.index32)
            counts.indexFormat = ParticleIndexFormat::UInt32;
        // Assumes the worst case that every particle uses this mesh. The product is formed in 64
        // bits so that it cannot wrap.
        if (deviceHasIndex32 && uint64_t(mesh.positions.size()) * source.count >= 65536u)
            counts.indexFormat = ParticleIndexFormat::UInt32;
    }
    counts.vertexLimit = deviceHasIndex32 ? 4294967295u : 65535u;
    size_t i = 0;
    for (; i < source.count; ++i)
    {
        const ParticleMeshGeometry& mesh = meshes[GetParticleMeshIndex(uint32_t(meshes.size()), source.Particle(i))];
        // Stops at the first particle that would reach the limit, even if a later one with a
        // smaller mesh would fit. With 16-bit indices and a mesh of 1000 vertices 65 copies fit,
        // as the 66th would pass 65535.
        if (uint64_t(counts.vertices) + mesh.positions.size() >= counts.vertexLimit)
            break;
        counts.vertices += uint32_t(mesh.positions.size());
        counts.indices += mesh.indices.size();
    }
    counts.drawn = i;
    counts.cut = i < source.count && counts.vertices > 0;
    // An estimate of what would have been needed, based on the first mesh. It is at least one more
    // than the limit, so it always reads as too many.
    counts.requestedVertices =
        std::max<uint64_t>(uint64_t(source.count) * meshes[0].positions.size(), uint64_t(counts.vertexLimit) + 1);
    counts.drawable = counts.indexFormat == ParticleIndexFormat::UInt16 || deviceHasIndex32;
    return counts;
}

namespace
{
    // The texture coordinates of set k at vertex j: the set itself, else the nearest lower set
    // the mesh has (set 0 reads (0, 0) where the mesh has none).
    const float* MeshUV(const ParticleMeshGeometry& mesh, int k, uint32_t j)
    {
        // A mesh with sets 0 and 1 answers requests for sets 2 and 3 with set 1. Set k is stored
        // at moreUVs[k - 1], since set 0 has its own array.
        for (int set = k; set >= 1; --set)
            if (!mesh.moreUVs[set - 1].empty())
                return &mesh.moreUVs[set - 1][size_t(j) * 2];
        return &mesh.uvs[size_t(j) * 2];
    }

    // How the texture sheet moves one texture-coordinate set of one particle's mesh into a
    // frame: a grid tile (offset + uv / tiles) or a sprite's rectangle (min + size · uv).
    struct MeshSheetMap
    {
        bool applies = false;
        bool sprite = false;
        float offsetU = 0.0f, offsetV = 0.0f;
        // Grid: the tiles in x and y; sprite: the rectangle's width and height.
        float u = 1.0f, v = 1.0f;

        // Moves one coordinate from the whole texture into the frame. in and out may be different
        // arrays or the same one, as each component is read before it is written.
        void Apply(const float* in, float* out) const
        {
            if (!applies)
            {
                out[0] = in[0];
                out[1] = in[1];
            }
            else if (sprite)
            {
                out[0] = offsetU + u * in[0];
                out[1] = offsetV + v * in[1];
            }
            else
            {
                out[0] = offsetU + in[0] / u;
                out[1] = offsetV + in[1] / v;
            }
        }
    };

    // Set k of a particle at sheet frame `frame` (sheet position × frame count): set 0 shows
    // the frame, every later set the next one (for blending); a sprite list holds that to its
    // last sprite, a grid lets it run past the sheet.
    MeshSheetMap MakeMeshSheetMap(const ParticleSystemGeometryParams& params, float frame, int k)
    {
        // Starts as the identity, and that is what comes back when there is no sheet or it does
        // not animate this set.
        MeshSheetMap map;
        const uint32_t channels = params.flags >> kParticleGeometryUVChannelShift;
        if ((params.flags & kParticleGeometrySheet) == 0 || (channels & (1u << k)) == 0)
            return map;
        map.applies = true;
        float tile = std::trunc(frame) + (k >= 1 ? 1.0f : 0.0f);
        if (HasSpriteFrames(params))
        {
            // With 4 sprites and frame 3.6, set 1 asks for tile 4 and gets 3, the last one. Quads
            // differ here: in ComputeSheetUVs the next frame after the last is the first.
            tile = std::min(tile, std::trunc(params.sheetFrameCount) - 1.0f);
            const SpriteFrame& sprite = SpriteFrameAt(params, tile);
            map.sprite = true;
            map.offsetU = sprite.uvMin.x;
            map.offsetV = sprite.uvMin.y;
            map.u = sprite.uvMax.x - sprite.uvMin.x;
            map.v = sprite.uvMax.y - sprite.uvMin.y;
            return map;
        }
        // A tile count of 0 is read as 1, which keeps the divisions below defined.
        const float tilesX = float(std::max<uint32_t>(params.flags & kParticleGeometryTilesXMask, 1));
        const float tilesY =
            float(std::max<uint32_t>((params.flags >> kParticleGeometryTilesYShift) & kParticleGeometryTilesYMask, 1));
        // Tiles count from the top row. On a 4 by 2 sheet tile 5 is row 1, column 1: offsetU is
        // 0.25 and offsetV is 0.5 - 0.5 = 0, so UV (1, 1) lands on (0.5, 0.5).
        const float row = std::floor(tile / tilesX);
        const float column = tile - row * tilesX;
        map.offsetU = column / tilesX;
        map.offsetV = (1.0f - 1.0f / tilesY) - row / tilesY;
        map.u = tilesX;
        map.v = tilesY;
        return map;
    }

    // A stream of a mesh particle's record that differs from vertex to vertex: a UV set or
    // CornerIndex, at its byte offset in the record (an entry listed twice is patched twice).
    struct MeshRecordPatch
    {
        uint32_t offset;
        uint8_t stream;
    };

    // The offsets count from the start of the record and add up the same sizes that
    // WriteParticleStreamRecords writes, in the same order.
    std::vector<MeshRecordPatch> MakeMeshRecordPatches(const RecordStreamList& list)
    {
        std::vector<MeshRecordPatch> patches;
        uint32_t offset = 0;
        for (int i = 0; i < list.count; ++i)
        {
            const uint32_t stream = list.streams[i];
            if ((stream >= uint32_t(ParticleSystemVertexStream::UV0) &&
                 stream <= uint32_t(ParticleSystemVertexStream::UV3)) ||
                stream == uint32_t(ParticleSystemVertexStream::CornerIndex))
                patches.push_back(MeshRecordPatch{offset, uint8_t(stream)});
            offset += kStreamBytes[stream];
        }
        return patches;
    }
} // namespace

namespace
{
    // The streams an instance record carries: the mesh gives the UV sets as it gives the
    // position, normal, tangent and colour.
    RecordStreamList MakeInstanceRecordStreamList(const ParticleVertexLayout& layout)
    {
        const RecordStreamList all = MakeRecordStreamList(layout);
        RecordStreamList list;
        for (int i = 0; i < all.count; ++i)
        {
            const uint32_t stream = all.streams[i];
            // CornerIndex is not removed, but one record serves the whole instance, so it carries
            // the default 0.
            if (stream >= uint32_t(ParticleSystemVertexStream::UV0) &&
                stream <= uint32_t(ParticleSystemVertexStream::UV3))
                continue;
            list.streams[list.count++] = uint8_t(stream);
        }
        list.needsVelocity = all.needsVelocity;
        return list;
    }

    // Repeated entries count each time, as they are written each time.
    uint32_t RecordBytes(const RecordStreamList& list)
    {
        uint32_t bytes = 0;
        for (int i = 0; i < list.count; ++i)
            bytes += kStreamBytes[list.streams[i]];
        return bytes;
    }
} // namespace

uint32_t GetMeshInstanceStreamRecordStride(const ParticleSystemRendererSettings& settings,
                                           const ParticleVertexLayout& layout)
{
    // Uses the same list that GenerateMeshParticleInstances writes from, so the stride and the
    // records cannot drift apart.
    return settings.useCustomVertexStreams ? RecordBytes(MakeInstanceRecordStreamList(layout)) : 0u;
}

void GenerateMeshParticleInstances(const ParticleSystemGeometryParams& params,
                                   const ParticleSystemRendererSettings& settings, uint32_t meshCount,
                                   const ParticleQuadSource& source, const uint32_t* order, size_t orderCount,
                                   std::vector<MeshParticleInstance> perMesh[4])
{
    // Works on a copy of the settings with custom streams switched off and passes no record
    // arrays, so this form yields the instances alone.
    ParticleSystemRendererSettings plain = settings;
    plain.useCustomVertexStreams = false;
    GenerateMeshParticleInstances(params, plain, BuildVertexLayout(nullptr, false), meshCount, source, order,
                                  orderCount, perMesh, nullptr);
}

void GenerateMeshParticleInstances(const ParticleSystemGeometryParams& params,
                                   const ParticleSystemRendererSettings& settings, const ParticleVertexLayout& layout,
                                   uint32_t meshCount, const ParticleQuadSource& source, const uint32_t* order,
                                   size_t orderCount, std::vector<MeshParticleInstance> perMesh[4],
                                   std::vector<uint8_t> streamRecords[4])
{
    // perMesh and streamRecords have four entries, so further meshes are not drawn from. The
    // particles are spread over the meshes that remain.
    meshCount = std::min<uint32_t>(meshCount, 4);
    for (uint32_t m = 0; m < meshCount; ++m)
    {
        // Cleared before the early return, so old instances are not drawn again when there are no
        // particles. Entries from meshCount up are left untouched.
        perMesh[m].clear();
        if (streamRecords != nullptr)
            streamRecords[m].clear();
    }
    if (meshCount == 0)
        return;
    RecordStreamList list;
    if (settings.useCustomVertexStreams && streamRecords != nullptr)
        list = MakeInstanceRecordStreamList(layout);
    const uint32_t recordBytes = RecordBytes(list);
    // The upper bound drops the repeats that SortParticles appends as padding; otherwise the last
    // particle would be drawn several times.
    for (size_t n = 0; n < std::min(orderCount, source.count); ++n)
    {
        const ParticleDrawInput particle = source.Particle(order != nullptr ? order[n] : n);
        const MeshParticleTransform t = BuildMeshParticleTransform(params, settings, source, particle);
        MeshParticleInstance r;
        const Vector3f columns[4] = {t.axisX, t.axisY, t.axisZ, t.translation};
        for (int c = 0; c < 4; ++c)
        {
            // The transform has its axes as columns and the instance stores three rows of four,
            // with the translation in the last place of each.
            r.rows[0][c] = columns[c].x;
            r.rows[1][c] = columns[c].y;
            r.rows[2][c] = columns[c].z;
        }
        // The sheet's frame as GenerateMeshParticles maps the mesh's first UV set into it: a
        // grid tile or a sprite's rectangle, as a scale and an offset.
        const MeshSheetMap map = MakeMeshSheetMap(params, particle.sheetPosition * params.sheetFrameCount, 0);
        r.uvScaleOffset[0] = r.uvScaleOffset[1] = 1.0f;
        r.uvScaleOffset[2] = r.uvScaleOffset[3] = 0.0f;
        if (map.applies)
        {
            // A grid map divides by its tile count and a sprite map multiplies by its size, while
            // the instance stores a factor in both cases: 4 tiles give 0.25.
            r.uvScaleOffset[0] = map.sprite ? map.u : 1.0f / map.u;
            r.uvScaleOffset[1] = map.sprite ? map.v : 1.0f / map.v;
            r.uvScaleOffset[2] = map.offsetU;
            r.uvScaleOffset[3] = map.offsetV;
        }
        r.color = particle.color;
        const uint32_t mesh = GetParticleMeshIndex(meshCount, particle);
        // Instance and record are appended to the same mesh's arrays in the same step, so entry n
        // of one belongs to entry n of the other.
        perMesh[mesh].push_back(r);
        if (recordBytes == 0)
            continue;
        StreamRecordInputs inputs;
        inputs.center = t.translation;
        if (list.needsVelocity)
            inputs.velocity = t.rotation[0] * particle.velocity.x + t.rotation[1] * particle.velocity.y +
                              t.rotation[2] * particle.velocity.z;
        inputs.sheetFrame =
            (params.flags & kParticleGeometrySheet) != 0 ? particle.sheetPosition * params.sheetFrameCount : 0.0f;
        inputs.meshSlot = float(mesh);
        std::vector<uint8_t>& bytes = streamRecords[mesh];
        // Growing the vector can move its storage, so the write position is computed after the
        // resize.
        bytes.resize(bytes.size() + recordBytes);
        uint8_t* at = bytes.data() + bytes.size() - recordBytes;
        WriteParticleStreamRecords(list, source, particle, inputs, at);
    }
}

namespace
{
    // What mesh normals are multiplied by: the inverse transpose of a particle's linear part,
    // or for a flat transform (a size of 0 on one axis) the transpose of its pseudo-inverse,
    // so that normals in the plane the particle keeps survive; zero for a collapsed one.
    struct MeshNormalMatrix
    {
        Vector3f columns[3];

        Vector3f Apply(const Vector3f& n) const { return columns[0] * n.x + columns[1] * n.y + columns[2] * n.z; }
    };

    MeshNormalMatrix MakeMeshNormalMatrix(const MeshParticleTransform& t)
    {
        // The inverse's rows are its transpose's columns.
        MeshNormalMatrix n;
        // The rows go straight into the columns without a transpose. For a mesh stretched to twice
        // its width the x column is (0.5, 0, 0), so the normal direction (1, 1, 0) becomes (0.5,
        // 1, 0) and stays perpendicular to the stretched surface.
        const Vector3f axes[3] = {t.axisX, t.axisY, t.axisZ};
        InverseRows(axes, n.columns);
        return n;
    }
} // namespace

namespace
{
    // What every mesh particle vertex of one job carries besides its position.
    struct MeshVertexFormat
    {
        bool custom = false;
        bool hasNormal = true, hasTangent = false, hasColor = true;
        // Without custom streams: the UV sets written, set 1 with the sheet's blend and frame.
        uint32_t uvSets = 1;
        // With custom streams: the record's per-vertex streams.
        std::vector<MeshRecordPatch> patches;
    };

    // One particle's copy of its mesh: positions by its transform, normals and tangents by
    // its normal matrix, the mesh's colours times the particle's, texture coordinates into
    // its sheet frames; with custom streams its stream record after each vertex, the UV
    // streams and CornerIndex patched for the vertex. Leaves `out` past the last vertex.
    void WriteMeshParticleVertices(const MeshVertexFormat& format, const ParticleMeshGeometry& mesh,
                                   const MeshParticleTransform& t, uint32_t particleColor, const MeshSheetMap sheet[4],
                                   float frame, const std::vector<uint8_t>& record, uint8_t*& out)
    {
        // Follows UV set 1 in the plain vertex: the fraction towards the next frame, then the
        // frame itself. Both are 0 where the sheet does not animate set 1.
        const float blend[2] = {sheet[1].applies ? frame - std::trunc(frame) : 0.0f, sheet[1].applies ? frame : 0.0f};
        const MeshNormalMatrix normalMatrix = MakeMeshNormalMatrix(t);
        const uint8_t pc[4] = {uint8_t(particleColor), uint8_t(particleColor >> 8), uint8_t(particleColor >> 16),
                               uint8_t(particleColor >> 24)};
        const uint32_t meshVertices = uint32_t(mesh.positions.size());
        for (uint32_t v = 0; v < meshVertices; ++v)
        {
            const Vector3f& p = mesh.positions[v];
            const Vector3f position = t.axisX * p.x + t.axisY * p.y + t.axisZ * p.z + t.translation;
            Store(out, &position, 12);
            if (format.hasNormal)
            {
                // The matrix brings in a length from the size and scale, so the result is
                // normalised. A normal that it reduces to 0 stays 0.
                const Vector3f normal = NormalizeOr(normalMatrix.Apply(mesh.normals[v]), Vector3f::zero);
                Store(out, &normal, 12);
            }
            if (format.hasTangent)
            {
                // Tangents turn with the normal matrix; their sign is the mesh's.
                const Vector4f source4 = mesh.tangents.empty() ? Vector4f(0, 0, 0, 0) : mesh.tangents[v];
                const Vector3f direction =
                    NormalizeOr(normalMatrix.Apply(Vector3f(source4.x, source4.y, source4.z)), Vector3f::zero);
                const float tangent[4] = {direction.x, direction.y, direction.z, source4.w};
                Store(out, tangent, 16);
            }
            if (format.hasColor)
            {
                uint8_t color[4];
                std::memcpy(color, &mesh.colors[v], 4);
                // Adding 1 makes a full mesh colour neutral: 255 gives (256 * p) >> 8 = p exactly,
                // and 0 still gives 0 for any p.
                for (int c = 0; c < 4; ++c)
                    color[c] = uint8_t(((uint32_t(color[c]) + 1) * pc[c]) >> 8);
                Store(out, color, 4);
            }
            if (!format.custom)
            {
                for (uint32_t k = 0; k < format.uvSets; ++k)
                {
                    float uv[2];
                    sheet[k].Apply(MeshUV(mesh, int(k), v), uv);
                    Store(out, uv, 8);
                    // Must be written whenever set 1 is, because BuildMeshVertexLayout gives that
                    // set 16 bytes.
                    if (k == 1)
                        Store(out, blend, 8);
                }
                continue;
            }
            // The record is the same for all vertices of a copy, so it is copied whole and the few
            // values that differ are overwritten after it.
            if (!record.empty())
                std::memcpy(out, record.data(), record.size());
            for (const MeshRecordPatch& patch : format.patches)
            {
                if (patch.stream == uint8_t(ParticleSystemVertexStream::CornerIndex))
                {
                    const float number = float(v);
                    std::memcpy(out + patch.offset, &number, 4);
                    continue;
                }
                const int k = int(patch.stream) - int(ParticleSystemVertexStream::UV0);
                float uv[2];
                sheet[k].Apply(MeshUV(mesh, k, v), uv);
                std::memcpy(out + patch.offset, uv, 8);
            }
            // Moves past the record only after the patches, whose offsets count from its start.
            out += record.size();
        }
    }
} // namespace

uint32_t GenerateMeshParticles(const ParticleSystemGeometryParams& params,
                               const ParticleSystemRendererSettings& settings,
                               const std::vector<ParticleMeshGeometry>& meshes, const ParticleQuadSource& source,
                               const uint32_t* order, size_t orderCount, uint32_t vertexLimit, uint32_t indexLimit,
                               uint8_t* vertices, uint16_t* indices)
{
    return GenerateMeshParticles(params, settings, meshes, source, order, orderCount, vertexLimit, indexLimit, vertices,
                                 indices, ParticleIndexFormat::UInt16);
}

uint32_t GenerateMeshParticles(const ParticleSystemGeometryParams& params,
                               const ParticleSystemRendererSettings& settings,
                               const std::vector<ParticleMeshGeometry>& meshes, const ParticleQuadSource& source,
                               const uint32_t* order, size_t orderCount, uint32_t vertexLimit, uint32_t indexLimit,
                               uint8_t* vertices, void* indexBytes, ParticleIndexFormat format)
{
    // The plain form: custom streams are off and the vertex is the fixed one that
    // BuildVertexLayout gives without them.
    ParticleSystemRendererSettings plain = settings;
    plain.useCustomVertexStreams = false;
    return GenerateMeshParticles(params, plain, BuildVertexLayout(nullptr, false), meshes, source, order, orderCount,
                                 vertexLimit, indexLimit, vertices, indexBytes, format);
}

uint32_t GenerateMeshParticles(const ParticleSystemGeometryParams& params,
                               const ParticleSystemRendererSettings& settings, const ParticleVertexLayout& layout,
                               const std::vector<ParticleMeshGeometry>& meshes, const ParticleQuadSource& source,
                               const uint32_t* order, size_t orderCount, uint32_t vertexLimit, uint32_t indexLimit,
                               uint8_t* vertices, void* indexBytes, ParticleIndexFormat format)
{
    // Two views of one buffer, of which the index format selects the one that is written. The
    // narrow one cuts values to 16 bits, so the caller must keep vertexLimit within their reach.
    uint16_t* const indices16 = static_cast<uint16_t*>(indexBytes);
    uint32_t* const indices32 = static_cast<uint32_t*>(indexBytes);
    const bool wide = format == ParticleIndexFormat::UInt32;
    const auto writeIndex = [&](uint32_t slot, uint32_t value)
    {
        if (wide)
            indices32[slot] = value;
        else
            indices16[slot] = uint16_t(value);
    };
    // What each vertex carries: the default vertex, or the renderer's custom streams.
    MeshVertexFormat vertexFormat;
    vertexFormat.custom = settings.useCustomVertexStreams;
    // Read from the layout with or without custom streams, so the vertices always fill the stride
    // that the zeroing at the end counts in.
    vertexFormat.hasNormal = layout.Has(ParticleSystemVertexStream::Normal);
    vertexFormat.hasTangent = layout.Has(ParticleSystemVertexStream::Tangent);
    vertexFormat.hasColor = layout.Has(ParticleSystemVertexStream::Color);
    vertexFormat.uvSets = std::min<uint32_t>(layout.uvStreamCount, 4);
    const uint32_t stride = layout.vertexStride;
    RecordStreamList list;
    // One particle's stream record, written once and copied into each of its vertices.
    std::vector<uint8_t> record;
    if (vertexFormat.custom)
    {
        list = MakeRecordStreamList(layout);
        vertexFormat.patches = MakeMeshRecordPatches(list);
        // recordStride adds up the same streams as list, so the record has exactly the room that
        // WriteParticleStreamRecords fills.
        record.assign(layout.recordStride, 0);
    }
    const bool sheetFrames = (params.flags & kParticleGeometrySheet) != 0;
    uint32_t vertexCount = 0, indexCount = 0;
    uint8_t* out = vertices;
    for (size_t n = 0; n < std::min(orderCount, source.count) && !meshes.empty(); ++n)
    {
        const ParticleDrawInput particle = source.Particle(order != nullptr ? order[n] : n);
        const uint32_t meshIndex = GetParticleMeshIndex(uint32_t(meshes.size()), particle);
        const ParticleMeshGeometry& mesh = meshes[meshIndex];
        // The limits are checked for the whole mesh before anything is written, so no copy is cut
        // in the middle. The first that does not fit ends the job, and later particles are not
        // tried.
        const uint32_t meshVertices = uint32_t(mesh.positions.size());
        // The draw order may differ from the order the space was counted in: what does not
        // fit the reserved space is left out.
        if (uint64_t(vertexCount) + meshVertices > vertexLimit ||
            uint64_t(indexCount) + mesh.indices.size() > indexLimit)
            break;
        const MeshParticleTransform t = BuildMeshParticleTransform(params, settings, source, particle);
        // The texture sheet maps the mesh's UV sets into the particle's frame.
        const float frame = sheetFrames ? particle.sheetPosition * params.sheetFrameCount : 0.0f;
        MeshSheetMap sheet[4];
        for (int k = 0; k < 4; ++k)
            sheet[k] = MakeMeshSheetMap(params, frame, k);
        if (vertexFormat.custom)
        {
            StreamRecordInputs inputs;
            inputs.center = t.translation;
            // A baked copy's velocity takes the speed factor; an instance's does not.
            if (list.needsVelocity)
            {
                const Vector3f v = particle.velocity * particle.speedModifier;
                inputs.velocity = t.rotation[0] * v.x + t.rotation[1] * v.y + t.rotation[2] * v.z;
            }
            inputs.sheetFrame = frame;
            inputs.meshSlot = float(meshIndex);
            // A cursor that the writer moves along; record keeps its start and is overwritten for
            // the next particle.
            uint8_t* at = record.data();
            WriteParticleStreamRecords(list, source, particle, inputs, at);
        }
        WriteMeshParticleVertices(vertexFormat, mesh, t, particle.color, sheet, frame, record, out);
        // The mesh's indices count from its own first vertex, so the vertices already written are
        // added. vertexCount must grow after this loop and not before it.
        for (uint32_t index : mesh.indices)
            writeIndex(indexCount++, vertexCount + index);
        vertexCount += meshVertices;
    }
    // Reserved slots no particle filled: degenerate triangles on vertex 0 and zeroed
    // vertices, never stale bytes.
    for (uint32_t i = indexCount; i < indexLimit; ++i)
        writeIndex(i, 0);
    // The stride turns the unfilled vertices into bytes, counted from the first one no particle
    // used.
    if (vertexCount < vertexLimit)
        std::memset(vertices + size_t(vertexCount) * stride, 0, size_t(vertexLimit - vertexCount) * stride);
    return vertexCount;
}

// Tiles are numbered from the top left, row by row, while v grows upwards. On a 4 by 2 sheet frame
// 5 is row 1, column 1: left is 0.25 and bottom is 0, so corner 1 gets (0.5, 0.5). Tile counts
// below 1 are read as 1.
void ComputeSheetCornerUV(float frame, int32_t tilesX, int32_t tilesY, int corner, float& u, float& v)
{
    const float tx = float(std::max(tilesX, 1)), ty = float(std::max(tilesY, 1));
    const float row = std::floor(frame / tx);
    const float column = std::floor(frame) - tx * row;
    const float left = column / tx;
    const float bottom = 1.0f - (row + 1.0f) / ty;
    const bool right = corner == 1 || corner == 2;
    const bool top = corner == 0 || corner == 1;
    u = right ? left + 1.0f / tx : left;
    v = top ? bottom + 1.0f / ty : bottom;
}

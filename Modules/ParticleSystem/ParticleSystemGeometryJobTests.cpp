/*
 * Checks the particle geometry builder against corners, vertex words, indices and sort orders
 * worked out by hand. Most tests fill camera parameters (often from SideCamera), renderer settings
 * and a ParticleQuadSource pointing at single records or at a snapshot's arrays, then call one
 * generator and copy the results out of raw bytes at the layout's offsets. The layout has to be
 * built before the byte buffer, because its stride sizes the buffer, and a snapshot has to be
 * taken before a source reads it. Cases sit in tables run by one loop, and kCornerCases serves two
 * tests, so a change to it reaches both. Buffers are often pre-filled with a marker, or made
 * larger than needed, so that skipped or stale output shows.
 */
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/UVModule.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Half.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // The sine and cosine of 45°. A quaternion holds half the angle, so a quarter turn about z is
    // (0, 0, kHalfRoot2, kHalfRoot2). The same number is the x or z part of a unit step along a
    // diagonal.
    constexpr float kHalfRoot2 = 0.70710678f;

    // A camera at (10, 2, 3) looking along -x (right +z, up +y): view z is +x.
    ParticleSystemGeometryParams SideCamera()
    {
        // The camera's matrix, axes, position, rotation and plane are stated separately here and
        // must agree with one another. The scaled-view tests compare a position derived from the
        // matrix with the one written here, so moving the camera means changing the matrix, the
        // position and the plane together.
        ParticleSystemGeometryParams params;
        Matrix4x4f view = Matrix4x4f::identity;
        // Read by rows: view x = z - 3, view y = y - 2, view z = x - 10. The point (1, 2, 12),
        // where most quad tests put their particle, lands at (9, 0, -9), which is 9 to the right
        // and 9 in front. Points in front of the camera therefore have a negative view z.
        const float rows[3][4] = {{0, 0, 1, -3}, {0, 1, 0, -2}, {1, 0, 0, -10}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                view.Get(r, c) = rows[r][c];
        params.worldToCamera = view;
        params.cameraRight = Vector3f(0, 0, 1);
        params.cameraUp = Vector3f(0, 1, 0);
        // This is the view's z axis, which points backwards from the direction of sight (-x).
        // View-aligned meshes are expected to have the opposite sign on their own z axis.
        params.cameraForward = Vector3f(1, 0, 0);
        params.cameraPosition = Vector3f(10, 2, 3);
        // A turn of -90° about y. It takes +z to -x, the direction of sight, and +x to +z, the
        // camera's right.
        params.cameraRotation = Quaternionf(0, -kHalfRoot2, 0, kHalfRoot2);
        // The plane evaluates to 10 - x, the depth in front of the camera: 9 for a particle at x =
        // 1, and 0 at the camera itself.
        params.viewPlane = Vector4f(-1, 0, 0, 10);
        return params;
    }

    // Makes a living particle with the same size on its three axes. Tests that need another age,
    // seed, mesh or sheet position overwrite those fields afterwards; what is not assigned here
    // keeps the value that the empty braces give it.
    ParticleDrawInput Particle(const Vector3f& position, const Vector3f& velocity, float size = 2.0f)
    {
        ParticleDrawInput p{};
        p.position = position;
        p.velocity = velocity;
        p.size = Vector3f(size, size, size);
        // Red is the lowest byte, so this is red 0x30, green 0x20, blue 0x10 and alpha 0xFF. The
        // four bytes differ, which makes a swapped channel visible.
        p.color = 0xFF102030u;
        // Age is a percentage of the lifetime: 10 is well alive, while the tests below treat 100
        // as dead. With an inverse lifetime of 1 the particle lives one second.
        p.agePercent = 10.0f;
        p.invStartLifetime = 1.0f;
        return p;
    }

    // One render mode and alignment with the four corners expected for a particle of size 2 at (1,
    // 2, 12). The corners are compared by position in the array, so a quad with the right outline
    // but another starting corner or winding fails.
    struct CornerCase
    {
        const char* name;
        ParticleRenderMode mode;
        ParticleRenderAlignment alignment;
        Vector3f velocity;
        // For a view-aligned billboard the order is top left, top right, bottom right, bottom left
        // as the camera sees it. The UV test relies on the same order: corner 0 takes (0, 1) and
        // corner 2 takes (1, 0).
        Vector3f corners[4];
    };

    // In the facing case this is the x and z part of a half width of 1 along the diagonal, so the
    // quad is still 2 wide. In the horizontal and vertical cases the corners themselves lie 1 from
    // the centre, which gives sides of about 1.414 for a size of 2.
    const float a = kHalfRoot2;
    // The order of the entries matters: halvedByScale further down names the cases by position, so
    // an entry inserted or moved here needs the same change there. The corners assume SideCamera
    // and a system turned 90° about z. The velocity counts for the velocity-aligned and stretched
    // cases, and the others are given one that leaves their corners alone.
    const CornerCase kCornerCases[] = {
        {"billboard view",
         ParticleRenderMode::Billboard,
         ParticleRenderAlignment::View,
         Vector3f(3, 0, 0),
         {{1, 3, 11}, {1, 3, 13}, {1, 1, 13}, {1, 1, 11}}},
        {"billboard world",
         ParticleRenderMode::Billboard,
         ParticleRenderAlignment::World,
         Vector3f(3, 0, 0),
         {{0, 3, 12}, {2, 3, 12}, {2, 1, 12}, {0, 1, 12}}},
        // The system is turned 90° about z: its x axis is world y.
        {"billboard local",
         ParticleRenderMode::Billboard,
         ParticleRenderAlignment::Local,
         Vector3f(3, 0, 0),
         {{0, 1, 12}, {0, 3, 12}, {2, 3, 12}, {2, 1, 12}}},
        {"billboard facing",
         ParticleRenderMode::Billboard,
         ParticleRenderAlignment::Facing,
         Vector3f(3, 0, 0),
         {{1 - a, 3, 12 - a}, {1 + a, 3, 12 + a}, {1 + a, 1, 12 + a}, {1 - a, 1, 12 - a}}},
        {"billboard velocity",
         ParticleRenderMode::Billboard,
         ParticleRenderAlignment::Velocity,
         Vector3f(3, 0, 0),
         {{1, 1, 13}, {1, 3, 13}, {1, 3, 11}, {1, 1, 11}}},
        // Length scale 2 × size 2 behind the head, width 2 across the view.
        {"stretched",
         ParticleRenderMode::Stretch,
         ParticleRenderAlignment::View,
         Vector3f(0, 0, 3),
         {{1, 1, 12}, {1, 1, 8}, {1, 3, 8}, {1, 3, 12}}},
        {"horizontal",
         ParticleRenderMode::HorizontalBillboard,
         ParticleRenderAlignment::View,
         Vector3f(3, 0, 0),
         {{1 - a, 2, 12 + a}, {1 + a, 2, 12 + a}, {1 + a, 2, 12 - a}, {1 - a, 2, 12 - a}}},
        {"vertical",
         ParticleRenderMode::VerticalBillboard,
         ParticleRenderAlignment::View,
         Vector3f(3, 0, 0),
         {{1, 2 + a, 12 - a}, {1, 2 + a, 12 + a}, {1, 2 - a, 12 + a}, {1, 2 - a, 12 - a}}},
    };

    TEST(ParticleQuadsTest, CornersOfEveryRenderModeAndAlignment)
    {
        for (const CornerCase& c : kCornerCases)
        {
            // Fresh parameters and settings are made for each case, so nothing carries over from
            // the one before. The system's rotation is set for all of them, yet only the local
            // case's corners show it; a mode that picked it up wrongly would move away from its
            // row of the table.
            ParticleSystemGeometryParams params = SideCamera();
            params.systemRotation = Quaternionf(0, 0, kHalfRoot2, kHalfRoot2);
            ParticleSystemRendererSettings settings;
            settings.renderMode = c.mode;
            settings.renderAlignment = c.alignment;
            const ParticleDrawInput particle = Particle(Vector3f(1, 2, 12), c.velocity);
            ParticleQuadSource source;
            // The source holds a bare pointer, so the particle has to outlive the calls that read
            // through the source. This pattern repeats throughout the tests, with the record
            // declared before the source.
            source.particles = &particle;
            source.count = 1;
            Vector3f corners[4];
            // The 0 is the particle's index within the source. The call writes four corners and
            // needs no vertex layout, so the shape of a quad can be tested apart from how its
            // vertices are packed.
            ComputeParticleQuadCorners(params, settings, source, 0, corners);
            for (int k = 0; k < 4; ++k)
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(corners[k][axis], c.corners[k][axis], 1e-5f)
                        << c.name << " corner " << k << " axis " << axis;
        }
    }

    // The stretched particle of these tests: at (1, 2, 12), moving along z at 3.
    const Vector3f kStretchedAt(1, 2, 12);

    // The corners of the stretched particle.
    void StretchedParticleCorners(const ParticleSystemGeometryParams& params, Vector3f (&corners)[4])
    {
        // The length scale and the alignment stay at their defaults. The table's stretched case
        // shows what that gives for size 2: a tail 4 behind the head, from z = 12 back to z = 8.
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Stretch;
        const ParticleDrawInput particle = Particle(kStretchedAt, Vector3f(0, 0, 3));
        ParticleQuadSource source;
        source.particles = &particle;
        source.count = 1;
        ComputeParticleQuadCorners(params, settings, source, 0, corners);
    }

    // The stretched particle's corners against those expected.
    void ExpectStretchedCorners(const ParticleSystemGeometryParams& params, const Vector3f (&expected)[4])
    {
        // Corners 0 and 3 are the head and corners 1 and 2 the tail, in the table as well as in
        // the expectations passed in here. The parameter is a reference to an array of exactly
        // four, so a list of another length does not compile.
        Vector3f corners[4];
        StretchedParticleCorners(params, corners);
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(corners[k][axis], expected[k][axis], 1e-4f) << "corner " << k << " axis " << axis;
    }

    // A stretched quad goes back to vertex space along the camera's axes scaled component by
    // component by the system's scale, as horizontal quads do: a scale of 2 along world x
    // doubles the x of each point's offset from the camera (here its view axis), head and tail
    // alike, and leaves the width across y as it is.
    TEST(ParticleQuadsTest, StretchedQuadsScaleTheWorldComponentsOfTheCameraAxes)
    {
        ParticleSystemGeometryParams params = SideCamera();
        // Compare the unscaled row of the table: the x of all four corners goes from 1 to -8, the
        // tail from z = 8 to z = 4, and the width stays at 2, from y = 1 to y = 3.
        params.scale = Vector3f(2, 1, 1);
        // Head 9 to the right of and 9 in front of the camera, the tail 2 × 2 × 2 / 3 lengths
        // of the velocity behind it: x at 10 - 2 × 9 for both, z at 12 and 4.
        const Vector3f expected[4] = {{-8, 1, 12}, {-8, 1, 4}, {-8, 3, 4}, {-8, 3, 12}};
        ExpectStretchedCorners(params, expected);
    }

    // SideCamera's view matrix with its rows multiplied by these factors (a view carrying a
    // scale), the camera's axes and position taken from its inverse as the renderer does.
    ParticleSystemGeometryParams ScaledSideCamera(const Vector3f& factors)
    {
        ParticleSystemGeometryParams params = SideCamera();
        Matrix4x4f view = params.worldToCamera;
        // The translation column is multiplied along with the rest, and that keeps the camera
        // where it was. With a factor of 2 the third row becomes (2, 0, 0, -20), which is still
        // zero at x = 10. Scaling three columns alone would move the camera.
        for (int c = 0; c < 4; ++c)
        {
            view.Get(0, c) *= factors.x;
            view.Get(1, c) *= factors.y;
            view.Get(2, c) *= factors.z;
        }
        // This has to come after the scaling. It replaces the axes and the position that
        // SideCamera wrote by hand, which would otherwise still describe the unscaled view.
        SetParticleGeometryCamera(view, params);
        return params;
    }

    // The renderer's camera, from the view matrix, for every render mode: unscaled, the axes
    // are the view's rows and each mode draws what CornersOfEveryRenderModeAndAlignment
    // expects. A view scaled by 2 leaves the camera's position and every direction as they
    // were and halves the camera's axes: what is measured along them (view-aligned
    // billboards, a stretched quad's width and its length from the length scale) comes out
    // half as large about the particle, horizontal and vertical quads (whose sides go into
    // view coordinates through the view matrix and back along the axes) keep their size, and
    // the world, local, facing and velocity frames do not involve the axes' length at all.
    TEST(ParticleQuadsTest, EveryRenderModeUnderAnUnscaledAndAScaledView)
    {
        // Runs parallel to kCornerCases: entry 0 is the view-aligned billboard and entry 5 the
        // stretched quad, the two whose corners are measured along the camera's axes.
        const bool halvedByScale[] = {true, false, false, false, false, true, false, false};
        // Compares lengths only. A case added to one table alone stops the build, but two entries
        // swapped in one of them still compile and show up as failing corners.
        static_assert(sizeof(halvedByScale) / sizeof(halvedByScale[0]) ==
                          sizeof(kCornerCases) / sizeof(kCornerCases[0]),
                      "one entry a case");
        // The particle's position and also the fixed point of the scaling below, so a halved quad
        // shrinks about the particle and not about the world's origin.
        const Vector3f center(1, 2, 12);
        for (float viewScale : {1.0f, 2.0f})
        {
            // With a factor of 1 the camera is still derived from the matrix, so the first round
            // compares the derivation with SideCamera's hand-written axes. The second round adds
            // the scale.
            const ParticleSystemGeometryParams camera = ScaledSideCamera(Vector3f(viewScale, viewScale, viewScale));
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(camera.cameraPosition[axis], SideCamera().cameraPosition[axis], 1e-5f) << viewScale;
            for (size_t i = 0; i < sizeof(kCornerCases) / sizeof(kCornerCases[0]); ++i)
            {
                const CornerCase& c = kCornerCases[i];
                // A copy for each case, so that the system rotation set next does not build up on
                // the shared camera.
                ParticleSystemGeometryParams params = camera;
                params.systemRotation = Quaternionf(0, 0, kHalfRoot2, kHalfRoot2);
                ParticleSystemRendererSettings settings;
                settings.renderMode = c.mode;
                settings.renderAlignment = c.alignment;
                const ParticleDrawInput particle = Particle(center, c.velocity);
                ParticleQuadSource source;
                source.particles = &particle;
                source.count = 1;
                Vector3f corners[4];
                ComputeParticleQuadCorners(params, settings, source, 0, corners);
                const float factor = halvedByScale[i] ? 1.0f / viewScale : 1.0f;
                for (int k = 0; k < 4; ++k)
                {
                    // The table's corner is pulled towards the particle by the factor. For the
                    // view billboard at scale 2, corner 0 at (1, 3, 11) has the offset (0, 1, -1),
                    // which halves to give (1, 2.5, 11.5). With a factor of 1 the table's corner
                    // is used as it stands.
                    const Vector3f expected = center + (c.corners[k] - center) * factor;
                    for (int axis = 0; axis < 3; ++axis)
                        EXPECT_NEAR(corners[k][axis], expected[axis], 1e-5f)
                            << c.name << " view scale " << viewScale << " corner " << k << " axis " << axis;
                }
            }
        }
    }

    // A view matrix scaled differently along each axis: the stretched quad still starts at the
    // particle (the head goes into camera coordinates through the inverse of the camera's axes
    // and back along them), its two head corners either side of it.
    TEST(ParticleQuadsTest, StretchedQuadsStartAtTheParticleUnderAScaledViewMatrix)
    {
        Vector3f corners[4];
        // Three different factors, one of them below 1, so an axis divided by another axis's
        // scale, or by one common scale, would move the head off the particle.
        StretchedParticleCorners(ScaledSideCamera(Vector3f(2, 0.5f, 3)), corners);
        // The two head corners lie the same distance on either side of the particle, so their
        // midpoint must be its position. This holds whatever width the uneven scale gives the
        // quad.
        const Vector3f head = (corners[0] + corners[3]) * 0.5f;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(head[axis], kStretchedAt[axis], 1e-4f) << axis;
        // The midpoint test alone would also pass for a quad collapsed onto the particle. These
        // two lines require some width and some length, without fixing either figure.
        EXPECT_GT(Magnitude(corners[0] - corners[3]), 0.1f);
        EXPECT_GT(Magnitude(corners[1] - corners[0]), 0.1f);
    }

    // The camera's axes and position are the columns of the view's inverse: for a rotation the
    // view's rows, for a scaled view shorter by the scale, and the inverse holds for a view
    // so small or so flat that the cofactor form would be unreliable; a view collapsed to a
    // point gives no camera rather than infinities.
    TEST(ParticleQuadsTest, CameraAxesAreTheColumnsOfTheViewsInverse)
    {
        struct Case
        {
            const char* name;
            Vector3f factors;
        };
        // The factors multiply the view's rows. At 1e-4 on all three rows the determinant is about
        // 1e-12, and at 1e-7 on one row it is 1e-7, so a fixed threshold on the determinant would
        // wrongly reject such views.
        const Case cases[] = {
            {"rotation", Vector3f(1, 1, 1)},
            {"scaled", Vector3f(2, 2, 2)},
            {"stretched along one axis", Vector3f(1, 4, 1)},
            {"tiny", Vector3f(1e-4f, 1e-4f, 1e-4f)},
            {"nearly flat", Vector3f(1, 1, 1e-7f)},
        };
        for (const Case& c : cases)
        {
            const ParticleSystemGeometryParams params = ScaledSideCamera(c.factors);
            // The inverse is taken again from the stored view, and the product with that view has
            // to be the identity. This tests the matrix as a whole, while the lines after it test
            // the axes copied into the parameters.
            const Matrix4x4f inverse = InverseParticleCameraMatrix(params.worldToCamera);
            Matrix4x4f product;
            Matrix4x4f::MultiplyAffine(params.worldToCamera, inverse, product);
            // Three rows by four columns is the affine part. Column 3 can't equal r, so the
            // translation is expected to be 0 in all three rows.
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 4; ++col)
                    EXPECT_NEAR(product.Get(r, col), r == col ? 1.0f : 0.0f, 1e-3f) << c.name << " " << r << col;
            // View x is world z, view y world y, view z world x.
            EXPECT_NEAR(params.cameraRight.z, 1.0f / c.factors.x, 1e-3f / c.factors.x) << c.name;
            // The tolerance is divided by the factor too, which makes it relative. In the nearly
            // flat case the forward axis is about 1e7 long, where an absolute 1e-3 is finer than a
            // float can hold.
            EXPECT_NEAR(params.cameraUp.y, 1.0f / c.factors.y, 1e-3f / c.factors.y) << c.name;
            EXPECT_NEAR(params.cameraForward.x, 1.0f / c.factors.z, 1e-3f / c.factors.z) << c.name;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(params.cameraPosition[axis], SideCamera().cameraPosition[axis], 1e-3f) << c.name;
        }
        // The linear part is all zero and only the translation is not, so no inverse exists. The 5
        // makes sure that the answer is decided by the linear part and that the translation does
        // not leak into the result.
        Matrix4x4f collapsed;
        collapsed.SetZero();
        collapsed.Get(0, 3) = 5.0f;
        const Matrix4x4f none = InverseParticleCameraMatrix(collapsed);
        // All sixteen elements are compared exactly, the bottom right one included: the answer is
        // a zero matrix, not an identity. An infinity or a NaN fails here as well.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(none.GetPtr()[i], 0.0f) << i;
    }

    TEST(ParticleQuadsTest, SizeLimitsKeepTheAspectAndDeadParticlesCollapse)
    {
        ParticleSystemGeometryParams params = SideCamera();
        ParticleSystemRendererSettings settings;
        // With world alignment the quad's right is +x and its up is +y, so width and height can be
        // read as plain differences of x and of y.
        settings.renderAlignment = ParticleRenderAlignment::World;
        ParticleDrawInput particles[2] = {Particle(Vector3f(1, 2, 12), Vector3f::zero, 0.1f),
                                          Particle(Vector3f(1, 2, 12), Vector3f::zero, 2.0f)};
        // Particle 1 is dead at an age of 100, although its size of 2 is well above the minimum
        // set below. Death has to win over the size limit.
        particles[1].agePercent = 100.0f;
        ParticleQuadSource source;
        source.particles = particles;
        source.count = 2;
        // A minimum of 1 at any depth and no maximum: the tiny particle is drawn 1 wide.
        params.minSizeConstant = 1.0f;
        // A negative maximum means no upper limit. The limits act on both particles, because they
        // belong to the parameters and not to a particle.
        params.maxSizeConstant = -1.0f;
        Vector3f corners[4];
        ComputeParticleQuadCorners(params, settings, source, 0, corners);
        // The drawn size rises from 0.1 to 1, a factor of 10, and the height is expected to take
        // the same factor as the width.
        EXPECT_NEAR(corners[1].x - corners[0].x, 1.0f, 1e-5f);
        EXPECT_NEAR(corners[0].y - corners[3].y, 1.0f, 1e-5f);
        ComputeParticleQuadCorners(params, settings, source, 1, corners);
        // The four corners are the particle's exact position, so the quad covers no area. It still
        // fills its place, which keeps four vertices for each quad and leaves the indices of the
        // quads after it as they are.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(corners[k], Vector3f(1, 2, 12));
    }

    TEST(ParticleQuadsTest, CameraRollIsFiniteLookingAlongMinusZ)
    {
        // Turned half a turn about y: the camera looks exactly along -z.
        EXPECT_EQ(ComputeCameraRollAngle(Quaternionf(0, 1, 0, 0)), 0.0f);
        // With no rotation the angle must be exactly 0. The half turn before it has w = 0, where a
        // careless formula divides zero by zero; a NaN compares unequal to everything, so the
        // exact comparison catches that too.
        EXPECT_EQ(ComputeCameraRollAngle(Quaternionf(0, 0, 0, 1)), 0.0f);
        // Rolled 30° about its view axis.
        const float half = 15.0f * 0.017453292f;
        // A quaternion takes half the angle, so 15° inside the sine and cosine is a roll of 30°.
        // The absolute value leaves the sign convention of the roll open, and only its size is
        // checked.
        EXPECT_NEAR(std::fabs(ComputeCameraRollAngle(Quaternionf(0, 0, std::sin(half), std::cos(half)))),
                    30.0f * 0.017453292f, 1e-4f);
    }

    TEST(ParticleQuadsTest, DefaultVerticesCarryPositionNormalColourAndUV)
    {
        ParticleSystemGeometryParams params = SideCamera();
        // Without bending, all four normals are the flat one, so the loop can expect the same
        // normal at each corner.
        params.normalBend = 0.0f;
        ParticleSystemRendererSettings settings;
        // No list and no custom streams gives the default vertex of 36 bytes: position at 0,
        // normal at 12, colour at 24 and UV0 at 28. The offsets written out in the loop below
        // depend on this.
        const ParticleVertexLayout layout = BuildVertexLayout(nullptr, false);
        const ParticleDrawInput particle = Particle(Vector3f(1, 2, 12), Vector3f::zero);
        ParticleQuadSource source;
        source.particles = &particle;
        source.count = 1;
        // The order lists which particle each quad draws. The count passed beside it is the number
        // of quads, and the output has to hold four vertices for each of them.
        const uint32_t order[1] = {0};
        std::vector<uint8_t> bytes(4 * kDefaultParticleVertexStride);
        GenerateParticleQuads(params, settings, layout, source, order, 1, bytes.data());
        // Corner 0 is the top left, so v is 1 at the top of the quad and 0 at the bottom.
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int corner = 0; corner < 4; ++corner)
        {
            const uint8_t* v = bytes.data() + corner * kDefaultParticleVertexStride;
            float normal[3], coords[2];
            uint32_t color;
            // Copied out with memcpy because the buffer holds bytes: reading them through a float
            // pointer would break the language's aliasing rules. The other tests read their
            // vertices in the same way.
            std::memcpy(normal, v + 12, 12);
            std::memcpy(&color, v + 24, 4);
            std::memcpy(coords, v + 28, 8);
            EXPECT_EQ(color, 0xFF102030u);
            EXPECT_EQ(coords[0], uv[corner][0]);
            EXPECT_EQ(coords[1], uv[corner][1]);
            // Flat normals face the camera (view z, +x here) whichever way round the quad is
            // wound.
            EXPECT_NEAR(std::fabs(normal[0]), 1.0f, 1e-5f);
        }
    }

    // A sprite-list sheet: the particle's frame (its sheet position × the frame count, held
    // to the table) gives the quad its texture rectangle, its shape (the size scales) and its
    // pivot (the offset times the scaled size).
    TEST(ParticleQuadsTest, SpriteFramesGiveTheQuadItsRectangleShapeAndPivot)
    {
        // Frame 0 sets only its rectangle. Its expected quad is the full size 2, centred on the
        // particle, so the default shape and pivot must leave a quad as it is.
        SpriteFrame frames[2];
        frames[0].uvMin = Vector2f(0.0f, 0.0f);
        frames[0].uvMax = Vector2f(0.5f, 1.0f);
        frames[1].uvMin = Vector2f(0.5f, 0.0f);
        frames[1].uvMax = Vector2f(1.0f, 0.5f);
        // For the particle of size 2, the scale of 0.5 gives a quad 1 high, and the pivot of 0.5
        // times that scaled height raises it by 0.5. It then spans y from 2 to 3 instead of 1.5 to
        // 2.5. Applying the offset to the unscaled size would raise it by 1.
        frames[1].pivotOffset = Vector2f(0.0f, 0.5f);
        frames[1].sizeScale = Vector2f(0.5f, 0.5f);
        struct Case
        {
            const char* name;
            // Multiplied by the two frames of the sheet: 0.25 gives 0.5 and so frame 0, 0.75 gives
            // 1.5 and so frame 1, and 1.5 gives 3, which is held to frame 1.
            float sheetPosition;
            Vector3f corners[4];
            float uv[4][2];
            // UV1: the next frame's rectangle, the first frame's after the last.
            float next[4][2];
        };
        // The side camera's right is +z and up +y; the particle of size 2 is at (1, 2, 12).
        const Case cases[] = {
            {"frame 0",
             0.25f,
             {{1, 3, 11}, {1, 3, 13}, {1, 1, 13}, {1, 1, 11}},
             {{0, 1}, {0.5f, 1}, {0.5f, 0}, {0, 0}},
             {{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0.5f, 0}}},
            {"frame 1: half the size, raised by half its height",
             0.75f,
             {{1, 3, 11.5f}, {1, 3, 12.5f}, {1, 2, 12.5f}, {1, 2, 11.5f}},
             {{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0.5f, 0}},
             {{0, 1}, {0.5f, 1}, {0.5f, 0}, {0, 0}}},
            {"past the last frame",
             1.5f,
             {{1, 3, 11.5f}, {1, 3, 12.5f}, {1, 2, 12.5f}, {1, 2, 11.5f}},
             {{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0.5f, 0}},
             {{0, 1}, {0.5f, 1}, {0.5f, 0}, {0, 0}}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystemGeometryParams params = SideCamera();
            // The low bits hold the number of tiles across, here 1, with the tiles down and a mask
            // of the UV sets the sheet acts on shifted in above them. A mask of 1 is UV0 alone.
            // The sprite-frames flag makes the rectangles come from the table instead of the grid.
            params.flags = kParticleGeometrySheet | kParticleGeometrySpriteFrames | 1u |
                           (1u << kParticleGeometryTilesYShift) | (1u << kParticleGeometryUVChannelShift);
            params.sheetFrameCount = 2.0f;
            // A pointer to the local table with its length beside it. The table has to outlive
            // both generator calls, and the count is what the frame index is held to.
            params.spriteFrames = frames;
            params.spriteFrameCount = 2;
            ParticleSystemRendererSettings settings;
            ParticleDrawInput particle = Particle(Vector3f(1, 2, 12), Vector3f::zero);
            particle.sheetPosition = c.sheetPosition;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            Vector3f corners[4];
            // The same particle goes through both paths: this call gives the corners, and
            // GenerateParticleQuads below gives the packed UVs. The shape is checked on the first
            // result and the rectangle on the second.
            ComputeParticleQuadCorners(params, settings, source, 0, corners);
            const ParticleVertexLayout layout = BuildVertexLayout(nullptr, false);
            const uint32_t order[1] = {0};
            std::vector<uint8_t> bytes(4 * kDefaultParticleVertexStride);
            GenerateParticleQuads(params, settings, layout, source, order, 1, bytes.data());
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(Magnitude(corners[k] - c.corners[k]), 0.0f, 1e-5f) << "corner " << k;
                float coords[2];
                std::memcpy(coords, bytes.data() + k * kDefaultParticleVertexStride + 28, 8);
                // Exact comparison works because the rectangles are made of halves, which a float
                // holds without rounding.
                EXPECT_EQ(coords[0], c.uv[k][0]) << "corner " << k;
                EXPECT_EQ(coords[1], c.uv[k][1]) << "corner " << k;
            }
            using S = ParticleSystemVertexStream;
            const uint8_t streams[] = {uint8_t(S::Position), uint8_t(S::UV0), uint8_t(S::UV1), uint8_t(S::End)};
            ParticleSystemRendererSettings custom;
            custom.useCustomVertexStreams = true;
            // Adds UV1 to the mask, which then holds 3, so that both sets go through the sheet. It
            // has to happen before the second generator call, and it does not affect the next
            // case, since the parameters are made anew for each one.
            params.flags |= 2u << kParticleGeometryUVChannelShift;
            const ParticleVertexLayout streamLayout = BuildVertexLayout(streams, true);
            // Position, UV0 and UV1 take 12 + 8 + 8 = 28 bytes a vertex. Taking the stride from
            // the layout keeps the buffer right if the list above changes.
            std::vector<uint8_t> streamBytes(4 * size_t(streamLayout.vertexStride));
            GenerateParticleQuads(params, custom, streamLayout, source, order, 1, streamBytes.data());
            for (int k = 0; k < 4; ++k)
            {
                float coords[2];
                std::memcpy(coords,
                            streamBytes.data() + k * streamLayout.vertexStride + streamLayout.offsets[int(S::UV1)], 8);
                EXPECT_EQ(coords[0], c.next[k][0]) << "UV1 corner " << k;
                EXPECT_EQ(coords[1], c.next[k][1]) << "UV1 corner " << k;
            }
        }
    }

    // A stream list with the layout it must give. The stride is that of a whole vertex, while the
    // record stride counts the bytes of the streams other than position, normal, tangent and
    // colour. The unknown list holds the entries that were skipped, in the order they were met.
    struct LayoutCase
    {
        const char* name;
        std::vector<uint8_t> list;
        bool custom;
        uint16_t stride;
        uint16_t recordStride;
        std::vector<std::pair<ParticleSystemVertexStream, int>> offsets;
        std::vector<uint32_t> unknown;
    };

    TEST(ParticleVertexLayoutTest, OffsetsAndStridesOfStreamLists)
    {
        using S = ParticleSystemVertexStream;
        // This list has no terminator, so the builder must stop by count after 46 entries or read
        // past the end of the vector. It also repeats one stream: each copy takes 4 bytes, giving
        // a stride of 12 + 184 = 196, and the recorded offset is that of the first copy, 12.
        std::vector<uint8_t> full(46, uint8_t(S::Size1));
        // Worked example, the lit list: 12 bytes of position, 12 of normal, 16 of tangent, 4 of
        // colour, 8 of UV0, 12 of centre and 4 of corner index make 68. The last three make the
        // record of 24. The default layout has a record stride of 0, because it is not a custom
        // one.
        const LayoutCase cases[] = {
            {"default", {0, 1, 3, 4, 46}, false, 36, 0, {{S::Normal, 12}, {S::Color, 24}, {S::UV0, 28}}, {}},
            {"position colour uv", {0, 3, 4, 46}, true, 24, 8, {{S::Color, 12}, {S::UV0, 16}}, {}},
            {"lit with centre",
             {0, 1, 2, 3, 4, 10, 11, 46},
             true,
             68,
             24,
             {{S::Normal, 12}, {S::Tangent, 24}, {S::Color, 40}, {S::UV0, 44}, {S::Center, 52}, {S::CornerIndex, 64}},
             {}},
            {"46 streams", full, true, 12 + 46 * 4, 46 * 4, {{S::Size1, 12}}, {}},
            // A list without Position still gets it first: without it the vertices would
            // carry no place, and every particle would be drawn at the origin.
            {"no position", {3, 4, 46}, true, 24, 8, {{S::Color, 12}, {S::UV0, 16}}, {}},
            {"unknown skipped", {0, 50, 4, 200, 46}, true, 20, 8, {{S::UV0, 12}}, {50, 200}},
        };
        for (const LayoutCase& c : cases)
        {
            std::vector<uint32_t> unknown;
            // The third argument gathers the skipped entries. It is optional, and the other tests
            // leave it out.
            const ParticleVertexLayout layout = BuildVertexLayout(c.list.data(), c.custom, &unknown);
            EXPECT_EQ(layout.vertexStride, c.stride) << c.name;
            EXPECT_EQ(layout.recordStride, c.recordStride) << c.name;
            // Position comes first in the vertex in all the cases, including the one whose list
            // does not name it.
            EXPECT_EQ(layout.offsets[0], 0) << c.name;
            for (const auto& offset : c.offsets)
                EXPECT_EQ(layout.offsets[int(offset.first)], offset.second)
                    << c.name << " stream " << int(offset.first);
            EXPECT_EQ(unknown, c.unknown) << c.name;
        }
    }

    // The order lists the first quad drawn first, so what comes later lies on top. It has four
    // entries for three particles: it is padded to a multiple of four by repeating the last
    // particle.
    struct SortCase
    {
        ParticleSortMode mode;
        std::vector<uint32_t> order;
    };

    TEST(ParticleSortTest, DistanceOldestAndYoungestInFront)
    {
        ParticleSystemGeometryParams params = SideCamera();
        // Remaining lifetimes 1 s, 3 s and 2 s; distances 1, 5 and 3 from the camera.
        ParticleDrawInput particles[3] = {Particle(Vector3f(9, 2, 3), Vector3f::zero),
                                          Particle(Vector3f(5, 2, 3), Vector3f::zero),
                                          Particle(Vector3f(7, 2, 3), Vector3f::zero)};
        // With an age of 0 the life left is the whole lifetime, 1, 3 and 2 seconds. Particle 1 has
        // the most left and is also the farthest away, which is why the distance and
        // oldest-in-front orders agree here.
        const float lifetimes[3] = {1, 3, 2};
        for (int i = 0; i < 3; ++i)
        {
            particles[i].agePercent = 0.0f;
            particles[i].invStartLifetime = 1.0f / lifetimes[i];
        }
        ParticleQuadSource source;
        source.particles = particles;
        source.count = 3;
        // Oldest in front draws the particle with the most life left first and the one nearest its
        // end last, on top: 1, 2, 0. Youngest in front is the reverse. By distance the farthest is
        // drawn first: 5, 3, 1.
        const SortCase cases[] = {
            {ParticleSortMode::None, {0, 1, 2, 2}},
            {ParticleSortMode::Distance, {1, 2, 0, 0}},
            {ParticleSortMode::OldestInFront, {1, 2, 0, 0}},
            {ParticleSortMode::YoungestInFront, {0, 2, 1, 1}},
        };
        for (const SortCase& c : cases)
        {
            std::vector<uint32_t> order;
            SortParticles(params, c.mode, source, order);
            EXPECT_EQ(order, c.order) << int(c.mode);
        }
        // Orthographic: by depth along the view axis.
        params.flags |= kParticleGeometryOrthographic;
        // The depths are 10 - x, which is 1, 5 and 3, the same as the distances, because the
        // particles share the camera's y and z. The order is therefore expected to be the one
        // found before.
        std::vector<uint32_t> order;
        SortParticles(params, ParticleSortMode::Distance, source, order);
        EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 0, 0}));
        // A particle past its lifetime has key 0 and is drawn first among the youngest.
        particles[1].agePercent = 150.0f;
        SortParticles(params, ParticleSortMode::YoungestInFront, source, order);
        // Only the first place is checked: particle 1, at 150 percent of its life, moves from last
        // to first.
        EXPECT_EQ(order[0], 1u);
        // A particle that lives for ever has the most life left: it leads the oldest-first
        // order and trails the youngest-first one.
        particles[1].agePercent = 0.0f;
        // An inverse lifetime of 0 stands for an endless life, so computing the lifetime as 1
        // divided by this field would give infinity. Particle 1 is back at age 0 with 3 seconds
        // left, and particle 0 has 1 second, which fixes the other places.
        particles[2].invStartLifetime = 0.0f;
        SortParticles(params, ParticleSortMode::OldestInFront, source, order);
        EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 0, 0}));
        SortParticles(params, ParticleSortMode::YoungestInFront, source, order);
        EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 2}));
    }

    TEST(ParticleDrawRangesTest, EveryQuadIsDrawnAndNoIndexLeavesTheSharedRange)
    {
        // Sixteen-bit indices reach 65,536 vertices, which is 16,384 quads of four. The counts
        // cover a single quad, exactly one full draw, one quad more than that, and two larger
        // counts that need three and four draws.
        for (uint32_t count : {1u, 16384u, 16385u, 40000u, 50000u})
        {
            std::vector<DrawBuffersRange> ranges;
            const uint32_t stride = kDefaultParticleVertexStride;
            // The vertices start 144 strides into their buffer and the indices at byte 64.
            // Starting away from zero shows whether each range carries the offsets along.
            AppendParticleQuadRanges(count, 144 * stride, stride, 64, ranges);
            uint32_t quads = 0;
            int32_t nextBase = 144;
            for (const DrawBuffersRange& r : ranges)
            {
                EXPECT_LE(r.indexCount, kMaxParticleQuadsPerDraw * 6) << count;
                EXPECT_EQ(r.indexCount % 6, 0u);
                EXPECT_EQ(r.vertexCount, r.indexCount / 6 * 4);
                // All the ranges read the same indices from the same byte. What tells them apart
                // is the base vertex, which moves on by the vertices of the range before, so the
                // indices themselves stay within sixteen bits.
                EXPECT_EQ(r.firstIndexByte, 64u);
                EXPECT_EQ(r.baseVertex, nextBase);
                nextBase += int32_t(r.vertexCount);
                quads += r.indexCount / 6;
            }
            // The quads add up to the count, so none is dropped or drawn twice where one range
            // ends and the next begins.
            EXPECT_EQ(quads, count);
        }
        std::vector<DrawBuffersRange> ranges;
        AppendParticleQuadRanges(40000, 0, 36, 0, ranges);
        // 40,000 quads are two full draws of 16,384 and a rest of 7,232. The rest has 7,232 × 6 =
        // 43,392 indices and starts at vertex 2 × 65,536 = 131,072.
        ASSERT_EQ(ranges.size(), 3u);
        EXPECT_EQ(ranges[2].indexCount, 43392u);
        EXPECT_EQ(ranges[2].baseVertex, 131072);
    }

    TEST(ParticleDrawRangesTest, SharedQuadIndices)
    {
        std::vector<uint16_t> indices(kMaxParticleQuadsPerDraw * 6);
        WriteParticleQuadIndices(indices.data(), kMaxParticleQuadsPerDraw);
        // The two triangles of a quad share the diagonal from corner 0 to corner 2, and the next
        // quad repeats the pattern 4 vertices on.
        EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
                  (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
        // The largest index a 16-bit value can hold, reached by the last corner of the last quad.
        // One more quad in a draw would wrap round to 0.
        EXPECT_EQ(indices.back(), 65535);
    }
} // namespace

namespace
{
    // The mesh index of -1 means that the particle names no mesh, so one is picked from its hash.
    // Tests that need a particular mesh overwrite it. The rotation is in radians, one angle for
    // each axis.
    ParticleDrawInput MeshParticle(const Vector3f& rotation, float size = 1.0f)
    {
        ParticleDrawInput p = Particle(Vector3f(1, 2, 3), Vector3f::zero, size);
        p.rotation = rotation;
        p.meshIndex = -1;
        return p;
    }

    TEST(MeshParticlesTest, TransformsByRotationAlignmentAndAge)
    {
        const float quarter = 1.5707964f;
        // The later fields have defaults, so a short row in the table may stop early: it then has
        // no special camera, flags, flip or pivot, and its mesh sits at the particle's position
        // (1, 2, 3).
        struct Case
        {
            const char* name;
            ParticleRenderAlignment alignment;
            Vector3f rotation, velocity;
            float age;
            Vector3f axisX, axisY, axisZ;
            // Seen by SideCamera moved to (10, 2, 12), where facing and view differ.
            bool sideCamera = false;
            // Added to the parameters' flags, not put in their place. The shadow pass case uses it
            // to ask for facing alignment and still expect the view's axes.
            uint32_t flags = 0;
            Vector3f flip{0, 0, 0};
            // A fraction of the 2 × 4 × 8 box of the meshes, and where it puts the mesh.
            Vector3f pivot{0, 0, 0};
            Vector3f translation{1, 2, 3};
        };
        // Worked example, the pivot: a fraction of (0.5, 0.25, 0.25) of the 2 × 4 × 8 box is (1,
        // 1, 2), and z counts backwards, so (1, 2, 3) becomes (2, 3, 1). Turned 90° about z, the
        // mesh's x step goes along world y and its y step along -x, which gives (0, 3, 1).
        const Case cases[] = {
            {"identity", ParticleRenderAlignment::World, {0, 0, 0}, {0, 0, 0}, 10, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {"x quarter turn",
             ParticleRenderAlignment::World,
             {quarter, 0, 0},
             {0, 0, 0},
             10,
             {1, 0, 0},
             {0, 0, 1},
             {0, -1, 0}},
            {"z quarter turn",
             ParticleRenderAlignment::World,
             {0, 0, quarter},
             {0, 0, 0},
             10,
             {0, 1, 0},
             {-1, 0, 0},
             {0, 0, 1}},
            {"dead", ParticleRenderAlignment::World, {0, 0, 0}, {0, 0, 0}, 100, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
            {"still velocity",
             ParticleRenderAlignment::Velocity,
             {0, 0, 0},
             {0, 0, 0},
             10,
             {1, 0, 0},
             {0, 1, 0},
             {0, 0, 1}},
            {"upward velocity",
             ParticleRenderAlignment::Velocity,
             {0, 0, 0},
             {0, 4, 0},
             10,
             {1, 0, 0},
             {0, 0, -1},
             {0, 1, 0}},
            {"view", ParticleRenderAlignment::View, {0, 0, 0}, {0, 0, 0}, 10, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, true},
            {"facing",
             ParticleRenderAlignment::Facing,
             {0, 0, 0},
             {0, 0, 0},
             10,
             {-a, 0, a},
             {0, 1, 0},
             {-a, 0, -a},
             true},
            {"facing in a shadow pass is view",
             ParticleRenderAlignment::Facing,
             {0, 0, 0},
             {0, 0, 0},
             10,
             {0, 0, 1},
             {0, 1, 0},
             {-1, 0, 0},
             true,
             kParticleGeometryShadowPass},
            {"an unknown alignment is view",
             ParticleRenderAlignment(7),
             {0, 0, 0},
             {0, 0, 0},
             10,
             {0, 0, 1},
             {0, 1, 0},
             {-1, 0, 0},
             true},
            // A probability of 1 mirrors every particle's axis; the rotation turns the mirrored
            // axes.
            {"flip x",
             ParticleRenderAlignment::World,
             {0, 0, quarter},
             {0, 0, 0},
             10,
             {0, -1, 0},
             {-1, 0, 0},
             {0, 0, 1},
             false,
             0,
             {1, 0, 0}},
            {"flip y and z",
             ParticleRenderAlignment::World,
             {0, 0, 0},
             {0, 0, 0},
             10,
             {1, 0, 0},
             {0, -1, 0},
             {0, 0, -1},
             false,
             0,
             {0, 1, 1}},
            // The pivot moves the mesh along its own axes, z towards its back.
            {"pivot",
             ParticleRenderAlignment::World,
             {0, 0, 0},
             {0, 0, 0},
             10,
             {1, 0, 0},
             {0, 1, 0},
             {0, 0, 1},
             false,
             0,
             {0, 0, 0},
             {0.5f, 0.25f, 0.25f},
             {2, 3, 1}},
            {"turned pivot",
             ParticleRenderAlignment::World,
             {0, 0, quarter},
             {0, 0, 0},
             10,
             {0, 1, 0},
             {-1, 0, 0},
             {0, 0, 1},
             false,
             0,
             {0, 0, 0},
             {0.5f, 0.25f, 0.25f},
             {0, 3, 1}},
        };
        for (const Case& c : cases)
        {
            ParticleSystemGeometryParams params;
            if (c.sideCamera)
            {
                params = SideCamera();
                // From here the particle at (1, 2, 3) is seen along (-1, 0, -1), while the camera
                // still looks along -x. From SideCamera's own position it lies straight ahead, and
                // facing and view alignment would give the same axes. Only the position changes,
                // not the matrix.
                params.cameraPosition = Vector3f(10, 2, 12);
            }
            params.flags |= c.flags;
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = c.alignment;
            settings.flip = c.flip;
            settings.pivot = c.pivot;
            // The box runs from -1 to 1, from -1 to 3 and from -4 to 4. Its three lengths differ,
            // so a pivot scaled by the wrong axis moves the mesh to the wrong place.
            settings.pivotBoxMin = Vector3f(-1, -1, -4);
            settings.pivotBoxMax = Vector3f(1, 3, 4);
            ParticleDrawInput particle = MeshParticle(c.rotation);
            particle.velocity = c.velocity;
            particle.agePercent = c.age;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            // The cases turn about x as well as about z, so the source is marked as carrying three
            // angles. The custom-stream test below leaves this off, and there the one angle turns
            // the mesh about y.
            source.rotation3D = true;
            // The transform is three axes and a translation. A dead particle gets three zero axes,
            // which collapse its mesh to a point, but keeps its translation.
            const MeshParticleTransform t = BuildMeshParticleTransform(params, settings, source, particle);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(t.axisX[axis], c.axisX[axis], 1e-5f) << c.name;
                EXPECT_NEAR(t.axisY[axis], c.axisY[axis], 1e-5f) << c.name;
                EXPECT_NEAR(t.axisZ[axis], c.axisZ[axis], 1e-5f) << c.name;
            }
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(t.translation[axis], c.translation[axis], 1e-5f) << c.name;
        }
        // A probability of one half mirrors about half of the particles, chosen by their seeds
        // alone: the same ones on every frame, whatever else changes.
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Mesh;
        settings.renderAlignment = ParticleRenderAlignment::World;
        settings.flip = Vector3f(0.5f, 0, 0);
        int mirrored = 0;
        for (uint32_t seed = 0; seed < 1000; ++seed)
        {
            ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            // The product wraps in 32 bits. The multiplier is odd, so no two of the thousand seeds
            // come out equal, and they spread over the whole range instead of staying near zero.
            particle.randomSeed = seed * 2654435761u;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            const float first = BuildMeshParticleTransform({}, settings, source, particle).axisX.x;
            // The position and the age change while the seed stays, and the result is compared
            // exactly. A mirror choice that drew on either of them would flicker as the particle
            // moves and ages.
            particle.position = Vector3f(5, 6, 7);
            particle.agePercent = 60.0f;
            EXPECT_EQ(BuildMeshParticleTransform({}, settings, source, particle).axisX.x, first) << seed;
            // There is no rotation and the alignment is to the world, so the x axis is (1, 0, 0)
            // or its mirror image, and the sign alone tells which.
            mirrored += first < 0.0f ? 1 : 0;
        }
        // About 500 of 1,000 are expected. The band is wide, but the seeds are fixed, so the count
        // is the same on each run and the test can't fail by chance.
        EXPECT_GT(mirrored, 400);
        EXPECT_LT(mirrored, 600);
    }

    // Local alignment where the particle matrix already carries the hierarchy's scale (a
    // parent scaled (2, 1, 1) over a child turned 45° about z: skewed axes) takes that
    // matrix's axes as they are, without the system's scale again; elsewhere the system's
    // rotation and scale.
    // View-aligned meshes take the camera's axes (its forward the way it looks): SideCamera's
    // right +z, up +y, looking along -x; under a view scaled by 2 the axes, and so the mesh,
    // are half as long.
    TEST(MeshParticlesTest, ViewAlignmentTakesTheCamerasAxes)
    {
        for (float viewScale : {1.0f, 2.0f})
        {
            ParticleSystemGeometryParams params = ScaledSideCamera(Vector3f(viewScale, viewScale, viewScale));
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::View;
            settings.allowRoll = true;
            const ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            source.rotation3D = true;
            const MeshParticleTransform t = BuildMeshParticleTransform(params, settings, source, particle);
            const float l = 1.0f / viewScale;
            // The third axis is -x, the way the camera looks, although SideCamera's cameraForward
            // is +x. A view scaled by 2 halves all three axes, so the mesh shrinks with them.
            const Vector3f expected[3] = {{0, 0, l}, {0, l, 0}, {-l, 0, 0}};
            const Vector3f axes[3] = {t.axisX, t.axisY, t.axisZ};
            for (int a = 0; a < 3; ++a)
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(axes[a][axis], expected[a][axis], 1e-5f) << viewScale << " axis " << a;
        }
    }

    TEST(MeshParticlesTest, LocalAlignmentTakesAScaledParticleMatrixAsItIs)
    {
        const float c = kHalfRoot2;
        // S(2, 1, 1) · Rz(45°), by columns.
        const Vector3f skewed[3] = {{2 * c, c, 0}, {-2 * c, c, 0}, {0, 0, 1}};
        struct Case
        {
            const char* name;
            uint32_t flags;
            Vector3f axes[3];
        };
        // Both cases get the same matrix, rotation and scale, and only the flag differs. The first
        // row is the matrix's own columns, the second a turn of 45° with a scale of 1.5 on x and
        // y. Mixing the two sources, or scaling twice, matches neither.
        const Case cases[] = {
            {"scaled particle matrix", kParticleGeometryLocalScaled, {skewed[0], skewed[1], skewed[2]}},
            {"the system's rotation and scale", 0, {{1.5f * c, 1.5f * c, 0}, {-1.5f * c, 1.5f * c, 0}, {0, 0, 1}}},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            ParticleSystemGeometryParams params;
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    params.particleToVertex.Get(row, column) = skewed[column][row];
            // 0.39269908 is 22.5° in radians, the half angle of a 45° turn.
            params.systemRotation = Quaternionf(0, 0, std::sin(0.39269908f), std::cos(0.39269908f));
            params.scale = Vector3f(1.5f, 1.5f, 1.0f);
            params.flags = k.flags;
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::Local;
            const ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            source.rotation3D = true;
            const MeshParticleTransform t = BuildMeshParticleTransform(params, settings, source, particle);
            const Vector3f got[3] = {t.axisX, t.axisY, t.axisZ};
            for (int a = 0; a < 3; ++a)
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(got[a][axis], k.axes[a][axis], 1e-5f) << "axis " << a << " component " << axis;
        }
    }

    // A mesh aligned to its particle's velocity faces the way the particle travels whatever
    // its speed factor: a factor of 0 (a particle held still by its velocity module) or a
    // negative one neither drops it back to the default facing nor turns it round.
    TEST(MeshParticlesTest, VelocityAlignmentIgnoresTheSpeedFactor)
    {
        for (const float factor : {1.0f, 0.0f, -2.0f})
        {
            SCOPED_TRACE(factor);
            ParticleSystemParticles p;
            p.Resize(1);
            // Switched on after the resize and before speedModifier is written to below. The other
            // tests that use optional arrays follow the same order.
            p.SetUsesSpeedModifier();
            p.positionX[0] = p.positionY[0] = p.positionZ[0] = 0.0f;
            p.velocityX[0] = 5.0f, p.velocityY[0] = 0.0f, p.velocityZ[0] = 0.0f;
            // With no animated velocity the direction of travel is +x, from the first velocity
            // alone. The speed factor, the one thing that changes between rounds, must not reach
            // the direction.
            p.animatedVelocityX[0] = p.animatedVelocityY[0] = p.animatedVelocityZ[0] = 0.0f;
            p.rotationZ[0] = 0.0f;
            p.startSizeX[0] = 1.0f;
            p.agePercent[0] = 10.0f;
            p.invStartLifetime[0] = 1.0f;
            p.speedModifier[0] = factor;
            ParticleDrawArrays arrays;
            // The mask asks for the velocity arrays only. The source then points at the snapshot,
            // so the snapshot has to be filled before Particle(0) builds a record from it.
            SnapshotParticlesForDraw(p, kParticleDrawVelocity, arrays);
            ParticleQuadSource source;
            source.arrays = &arrays;
            source.count = 1;
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::Velocity;
            const MeshParticleTransform t = BuildMeshParticleTransform({}, settings, source, source.Particle(0));
            // The mesh's z axis must be (1, 0, 0) for all three factors. A velocity of zero would
            // give the default axes of the still velocity case, and a reversed one would give -x.
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(t.axisZ[axis], Vector3f(1, 0, 0)[axis], 1e-5f);
        }
    }

    // Normals follow the inverse transpose of the particle's linear part; a particle flat on
    // one axis keeps the normals of the plane it lies in and drops the one across it; a
    // collapsed particle has none.
    TEST(MeshParticlesTest, NormalsFollowTheInverseTransposeAndFlatParticlesKeepTheirPlane)
    {
        // One over the square roots of 2 and 5. For a particle stretched to (2, 1, 1), the normal
        // (r2, r2, 0) is divided by the scale and points along (0.5, 1, 0), which has the unit
        // form (1, 2, 0) × r5. Multiplying by the scale would tilt it the other way.
        const float r2 = 0.70710678f, r5 = 0.4472136f;
        struct Case
        {
            const char* name;
            Vector3f size, normal, expected;
        };
        // With a size of 0 along z the matrix has no inverse, so a plain inverse transpose would
        // divide by zero. The two flat cases ask for a finite answer instead: a normal in the
        // plane is kept whole, and one across it becomes zero.
        const Case cases[] = {
            {"unscaled", {1, 1, 1}, {0, 1, 0}, {0, 1, 0}},
            {"stretched in x", {2, 1, 1}, {r2, r2, 0}, {r5, 2 * r5, 0}},
            {"flat in z, normal across", {1, 1, 0}, {0, 0, 1}, {0, 0, 0}},
            {"flat in z, normal in the plane", {1, 1, 0}, {1, 0, 0}, {1, 0, 0}},
            {"collapsed", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
        };
        for (const Case& c : cases)
        {
            // The smallest mesh that can be drawn: one vertex, used three times by one triangle.
            // Its normal is then the only value that matters in the output.
            std::vector<ParticleMeshGeometry> meshes(1);
            meshes[0].positions = {Vector3f::zero};
            meshes[0].normals = {c.normal};
            meshes[0].colors = {0xFFFFFFFFu};
            meshes[0].uvs = {0, 0};
            meshes[0].indices = {0, 0, 0};
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::World;
            ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            particle.size = c.size;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            // Without separate axes a source need not offer a size for y and z, and these cases
            // depend on sizes that differ from axis to axis.
            source.separateAxes = true;
            std::vector<uint8_t> vertices(kDefaultParticleVertexStride);
            uint16_t indices[3];
            // The order is null, so the particles are taken as they lie in the source. The room is
            // given as one vertex and three indices, just what the mesh needs, and the return
            // value is the number of vertices written.
            ASSERT_EQ(GenerateMeshParticles({}, settings, meshes, source, nullptr, 1, 1, 3, vertices.data(), indices),
                      1u)
                << c.name;
            float normal[3];
            std::memcpy(normal, vertices.data() + 12, sizeof normal);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(normal[axis], c.expected[axis], 1e-5f) << c.name << " axis " << axis;
        }
    }

    TEST(MeshParticlesTest, MeshIndexIsClampedOrHashed)
    {
        ParticleDrawInput p = MeshParticle(Vector3f::zero);
        p.meshIndex = 7;
        // Of three meshes, index 7 is held to the last one, 2, and -5 to the first one, 0. Only -1
        // asks for the hash, so other negative values do not mean a free choice.
        EXPECT_EQ(GetParticleMeshIndex(3, p), 2u);
        p.meshIndex = -5;
        EXPECT_EQ(GetParticleMeshIndex(3, p), 0u);
        p.meshIndex = -1;
        // The hashed mesh must be in range and the same when asked again. Otherwise counting,
        // writing and sorting could see different meshes for the same particle.
        const uint32_t hashed = GetParticleMeshIndex(3, p);
        EXPECT_LT(hashed, 3u);
        EXPECT_EQ(GetParticleMeshIndex(3, p), hashed);
    }

    // A triangle (colour 128 grey) and a quad of two triangles; particles alternate by
    // their explicit mesh index.
    std::vector<ParticleMeshGeometry> TwoMeshes()
    {
        // The meshes differ in both vertex and index count, 3 and 3 against 4 and 6, so an offset
        // carried on with the wrong mesh's size lands in the wrong place. The UVs are flat pairs,
        // two floats for each vertex.
        std::vector<ParticleMeshGeometry> meshes(2);
        meshes[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        meshes[0].normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        meshes[0].colors = {0x80808080u, 0x80808080u, 0x80808080u};
        meshes[0].uvs = {0, 0, 1, 0, 0, 1};
        meshes[0].indices = {0, 1, 2};
        meshes[1].positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        meshes[1].normals.assign(4, Vector3f(0, 0, -1));
        meshes[1].colors.assign(4, 0xFFFFFFFFu);
        meshes[1].uvs.assign(8, 0.0f);
        meshes[1].indices = {0, 1, 2, 0, 2, 3};
        return meshes;
    }

    TEST(MeshParticlesTest, CopiesAreRebasedColouredAndStayWithinTheReservedSpace)
    {
        const std::vector<ParticleMeshGeometry> meshes = TwoMeshes();
        ParticleDrawInput particles[3] = {MeshParticle(Vector3f::zero), MeshParticle(Vector3f::zero),
                                          MeshParticle(Vector3f::zero)};
        // The quad sits between the two triangles in buffer order, so the draw order used below
        // can take both triangles before it.
        const int meshOf[3] = {0, 1, 0};
        for (int i = 0; i < 3; ++i)
        {
            particles[i].meshIndex = meshOf[i];
            particles[i].color = 0x281E140Au; // (10, 20, 30, 40)
            particles[i].position = Vector3f(float(i) * 10.0f, 0, 0);
        }
        ParticleQuadSource source;
        source.particles = particles;
        source.count = 3;
        // Two triangles and a quad make 3 + 4 + 3 = 10 vertices and 3 + 6 + 3 = 12 indices. Ten
        // vertices fit sixteen-bit indices, so the narrow format is chosen.
        const MeshParticleCounts counts = CountMeshParticleGeometry(meshes, source, false);
        EXPECT_EQ(counts.vertices, 10u);
        EXPECT_EQ(counts.indices, 12u);
        EXPECT_EQ(counts.drawn, 3u);
        EXPECT_EQ(counts.indexFormat, ParticleIndexFormat::UInt16);

        ParticleSystemGeometryParams params;
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Mesh;
        settings.renderAlignment = ParticleRenderAlignment::World;
        // The space of the first two particles in buffer order (a triangle and a quad), walked
        // in an order that meets the two triangles first and then the quad, which no longer fits.
        const uint32_t order[3] = {0, 2, 1};
        // Filled with 0xCD so that anything left unwritten stands out from a real zero. The same
        // goes for the indices on the next line.
        std::vector<uint8_t> bytes(7 * kDefaultParticleVertexStride, 0xCD);
        std::vector<uint16_t> out(9, 0xCDCD);
        const uint32_t written =
            GenerateMeshParticles(params, settings, meshes, source, order, 3, 7, 9, bytes.data(), out.data());
        // The two triangles use 6 of the 7 vertices. The quad needs 4 and only 1 is left, so it is
        // left out whole and not cut short, and the vertex count says so.
        EXPECT_EQ(written, 6u);
        // The second triangle's indices are moved up by the 3 vertices written before it. The last
        // three places become zeros, a triangle with no area, so a draw over the whole reserved
        // range shows nothing extra.
        EXPECT_EQ(out, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 0, 0, 0}));
        // Grey mesh colour times the particle's: ((128 + 1) × c) >> 8.
        uint8_t color[4];
        std::memcpy(color, bytes.data() + 24, 4);
        // For the red of 10: 129 × 10 = 1290, shifted right by 8 is 5. Alpha goes the same way:
        // 129 × 40 = 5160 gives 20.
        EXPECT_EQ(std::vector<int>(color, color + 4), (std::vector<int>{5, 10, 15, 20}));
        float position[3];
        std::memcpy(position, bytes.data() + 4 * kDefaultParticleVertexStride, 12);
        EXPECT_EQ(position[0], 21.0f); // the second triangle is particle 2's, at x = 20
        // The unused vertex is zeroed, not left stale.
        EXPECT_EQ(bytes[6 * kDefaultParticleVertexStride], 0);
    }
} // namespace

namespace
{
    // Grid 4 × 2 at frame 5.25: tile 5 is column 1 of row 1, so (u, v) maps to
    // (0.25 + u / 4, v / 2).
    TEST(MeshParticlesTest, TheSheetMapsTheMeshUVsIntoTheParticlesTile)
    {
        std::vector<ParticleMeshGeometry> meshes(1);
        meshes[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        meshes[0].normals.assign(3, Vector3f::zero);
        meshes[0].colors.assign(3, 0xFFFFFFFFu);
        meshes[0].uvs = {0, 0, 1, 0, 0, 1};
        meshes[0].indices = {0, 1, 2};
        ParticleDrawInput particle = MeshParticle(Vector3f::zero);
        particle.meshIndex = 0;
        // Times the 8 frames this is 5.25. Tile 5 of a grid 4 wide is column 1 of row 1, and the
        // rows count from the top, so row 1 of 2 covers v from 0 to 0.5.
        particle.sheetPosition = 5.25f / 8.0f;
        ParticleQuadSource source;
        source.particles = &particle;
        source.count = 1;
        ParticleSystemGeometryParams params;
        params.sheetFrameCount = 8.0f;
        // Four tiles across, two down, and the sheet on UV0 only. The sprite-frames flag is not
        // set, so the tile comes from the grid.
        params.flags = 4u | (2u << kParticleGeometryTilesYShift) | (1u << kParticleGeometryUVChannelShift) |
                       kParticleGeometrySheet;
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Mesh;
        settings.renderAlignment = ParticleRenderAlignment::World;
        std::vector<uint8_t> bytes(3 * kDefaultParticleVertexStride);
        std::vector<uint16_t> indices(3);
        ASSERT_EQ(
            GenerateMeshParticles(params, settings, meshes, source, nullptr, 1, 3, 3, bytes.data(), indices.data()),
            3u);
        // The mesh's corners (0, 0), (1, 0) and (0, 1) land on three corners of the tile, whose u
        // runs from 0.25 to 0.5 and whose v runs from 0 to 0.5.
        const float want[3][2] = {{0.25f, 0.0f}, {0.5f, 0.0f}, {0.25f, 0.5f}};
        for (int v = 0; v < 3; ++v)
        {
            float uv[2];
            std::memcpy(uv, bytes.data() + v * kDefaultParticleVertexStride + 28, 8);
            EXPECT_FLOAT_EQ(uv[0], want[v][0]) << v;
            EXPECT_FLOAT_EQ(uv[1], want[v][1]) << v;
        }
    }

    // Mesh particles with custom vertex streams: each vertex is the position, the normal,
    // tangent and colour where listed, then the particle's record in list order, with the UV
    // streams holding the vertex's own (sheet-mapped) coordinates and CornerIndex its number.
    // The mesh is a triangle with UV sets 0 and 2 (set 1 reads set 0); the particle draws the
    // second of two copies of it, at (10, 0, 0), coloured (10, 20, 30, 40).
    TEST(MeshParticlesTest, CustomStreamsLayEachVertexOutAsTheListSays)
    {
        using S = ParticleSystemVertexStream;
        const float quarter = 1.5707964f;
        // The colour's four bytes read as one float, so that a vertex can be written in the table
        // as a plain list of words. The bytes from the lowest up are 10, 20, 30 and 40.
        const float color = []
        {
            const uint32_t bits = 0x281E140Au;
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }();
        struct Case
        {
            const char* name;
            std::vector<S> streams;
            // Each vertex's words; the colour word is compared by its bits.
            std::vector<float> vertices[3];
            // Put into the particle's z angle. The source here does not set rotation3D, and the
            // expected vertices show that this one angle turns the mesh about y: (1, 0, 0) goes to
            // (0, 0, -1).
            float rotation = 0.0f;
            bool sheet = false;
            float speedModifier = 1.0f;
        };
        // In the second case the list names UV2 and the colour before the tangent and the normal,
        // yet the vertex still has position, normal, tangent and colour first. Only the other
        // streams follow the list's order, here UV2, UV0, UV1 and the corner index.
        const Case cases[] = {
            {"position, colour, UV0: 24 bytes",
             {S::Position, S::Color, S::UV0},
             {{10, 0, 0, color, 0, 0}, {11, 0, 0, color, 1, 0}, {10, 1, 0, color, 0, 1}}},
            {"fixed streams in their own order, UV sets 0-2, corner index",
             {S::Position, S::UV2, S::Color, S::Tangent, S::UV0, S::Normal, S::UV1, S::CornerIndex},
             {{10, 0, 0, 0, 0, -1, 1, 0, 0, -1, color, 0.5f, 0.5f, 0, 0, 0, 0, 0},
              {11, 0, 0, 0, 0, -1, 1, 0, 0, -1, color, 0.75f, 0.5f, 1, 0, 1, 0, 1},
              {10, 1, 0, 0, 0, -1, 1, 0, 0, -1, color, 0.5f, 0.75f, 0, 1, 0, 1, 2}}},
            {"per-particle streams after the position alone",
             {S::Position, S::CustomA4, S::Center, S::Velocity, S::Speed, S::MeshSlot, S::AgeFraction},
             {{10, 0, 0, 1, 2, 3, 4, 10, 0, 0, 0, 2, 0, 2, 1, 0.5f},
              {11, 0, 0, 1, 2, 3, 4, 10, 0, 0, 0, 2, 0, 2, 1, 0.5f},
              {10, 1, 0, 1, 2, 3, 4, 10, 0, 0, 0, 2, 0, 2, 1, 0.5f}}},
            {"turned a quarter about y: normal and tangent by the normal matrix, velocity by the rotation",
             {S::Position, S::Normal, S::Tangent, S::Velocity},
             {{10, 0, 0, -1, 0, 0, 0, 0, -1, -1, 0, 0, -2},
              {10, 0, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0, -2},
              {10, 1, 0, -1, 0, 0, 0, 0, -1, -1, 0, 0, -2}},
             quarter},
            {"grid 4 x 2 at frame 5.25: UV0 in tile 5, UV1 in tile 6, blend and frame",
             {S::Position, S::UV0, S::UV1, S::SheetBlend, S::SheetFrame},
             {{10, 0, 0, 0.25f, 0, 0.5f, 0, 0.25f, 5.25f},
              {11, 0, 0, 0.5f, 0, 0.75f, 0, 0.25f, 5.25f},
              {10, 1, 0, 0.25f, 0.5f, 0.5f, 0.5f, 0.25f, 5.25f}},
             0.0f,
             true},
            {"a baked copy's velocity takes the speed factor",
             {S::Position, S::Velocity, S::Speed},
             {{10, 0, 0, 0, 3, 0, 3}, {11, 0, 0, 0, 3, 0, 3}, {10, 1, 0, 0, 3, 0, 3}},
             0.0f,
             false,
             1.5f},
        };
        std::vector<ParticleMeshGeometry> meshes(2);
        for (ParticleMeshGeometry& mesh : meshes)
        {
            mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            mesh.normals.assign(3, Vector3f(0, 0, -1));
            mesh.tangents.assign(3, Vector4f(1, 0, 0, -1));
            mesh.colors.assign(3, 0xFFFFFFFFu);
            mesh.uvs = {0, 0, 1, 0, 0, 1};
            // Further UV sets start at set 1, so this entry is set 2. Set 1 is left empty, and UV1
            // is expected to repeat set 0.
            mesh.moreUVs[1] = {0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.75f};
            mesh.indices = {0, 1, 2};
        }
        for (const Case& c : cases)
        {
            ParticleDrawInput particle = MeshParticle(Vector3f(0, 0, c.rotation));
            particle.position = Vector3f(10, 0, 0);
            // Picks the second of the two equal meshes, which shows up as 1 in the MeshSlot
            // stream.
            particle.meshIndex = 1;
            particle.color = 0x281E140Au;
            particle.velocity = Vector3f(0, 2, 0);
            // The turn is about y and would leave a velocity along y unchanged, so that case needs
            // one along x. It is expected to come out as (0, 0, -2).
            if (c.rotation != 0.0f)
                particle.velocity = Vector3f(2, 0, 0);
            // With a factor of 1.5 the velocity of 2 along y is written as 3, and the Speed stream
            // follows it. In the other cases the factor is 1 and changes nothing.
            particle.speedModifier = c.speedModifier;
            particle.customA = Vector4f(1, 2, 3, 4);
            particle.agePercent = 50.0f;
            particle.sheetPosition = 5.25f / 8.0f;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            ParticleSystemGeometryParams params;
            if (c.sheet)
            {
                params.sheetFrameCount = 8.0f;
                // The mask of 3 puts both UV0 and UV1 on the sheet. At frame 5.25 UV0 takes tile 5
                // and UV1 tile 6, one column further on, and the fraction of 0.25 becomes the
                // blend.
                params.flags = 4u | (2u << kParticleGeometryTilesYShift) | (3u << kParticleGeometryUVChannelShift) |
                               kParticleGeometrySheet;
            }
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::World;
            settings.useCustomVertexStreams = true;
            std::vector<uint8_t> list;
            for (S stream : c.streams)
                list.push_back(uint8_t(stream));
            list.push_back(uint8_t(S::End));
            const ParticleVertexLayout layout = BuildVertexLayout(list.data(), true);
            const size_t words = c.vertices[0].size();
            // Compares the layout's stride with the length of the table's row. If this fails, the
            // word positions below would be meaningless, so it stops the test.
            ASSERT_EQ(layout.vertexStride, words * 4) << c.name;
            // Room for one vertex more than the particle writes: it is zeroed at the stride.
            std::vector<uint8_t> bytes(4 * words * 4, 0xCD);
            std::vector<uint16_t> indices(6, 0xCDCD);
            ASSERT_EQ(GenerateMeshParticles(params, settings, layout, meshes, source, nullptr, 1, 4, 6, bytes.data(),
                                            indices.data(), ParticleIndexFormat::UInt16),
                      3u)
                << c.name;
            // The word that holds the colour, or -1, which matches no word, when the list has no
            // colour.
            const int colorWord = layout.Has(S::Color) ? layout.offsets[int(S::Color)] / 4 : -1;
            for (int v = 0; v < 3; ++v)
                for (size_t w = 0; w < words; ++w)
                {
                    float got;
                    std::memcpy(&got, bytes.data() + (v * words + w) * 4, 4);
                    const float want = c.vertices[v][w];
                    // Read as a float, this colour is about 9e-15. A comparison within 1e-5 would
                    // accept almost any dark or wrong colour, so its bits are compared instead.
                    if (int(w) == colorWord)
                        EXPECT_EQ(std::memcmp(&got, &want, 4), 0) << c.name << " vertex " << v << " colour";
                    else
                        EXPECT_NEAR(got, want, 1e-5f) << c.name << " vertex " << v << " word " << w;
                }
            // The room was given as four vertices and the mesh fills three, so the fourth must be
            // zeros over the whole custom stride, not over the default one.
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3 * words * 4, bytes.end()),
                      std::vector<uint8_t>(words * 4, 0))
                << c.name;
        }
    }

    // The generator behind the random streams: the first output of xorshift128 seeded
    // x = s, y = 1812433253 x + 1, ..., its low 23 bits scaled to [0, 1] (values worked out apart).
    TEST(ParticleRandomStreamsTest, TheSeedGivesTheValue)
    {
        // A seed of 0 still gives a usable value: the second state word is 1812433253 × 0 + 1 = 1,
        // so the generator does not start from an all-zero state.
        EXPECT_FLOAT_EQ(RandomFromSeed(0u), 0.5841396450996399f);
        EXPECT_FLOAT_EQ(RandomFromSeed(1u), 0.9996846914291382f);
        EXPECT_FLOAT_EQ(RandomFromSeed(12345u + 1068538453u), 0.286298543214798f);
    }

    // A particle's fixed random streams stay as they are over its life; its age random
    // streams change with every 0.00001 percent of age.
    TEST(ParticleRandomStreamsTest, FixedValuesStayAndAgeValuesFollowTheAge)
    {
        using S = ParticleSystemVertexStream;
        // The mesh has positions and indices only. Normals, colours and UVs are left empty, which
        // the writer must accept when the stream list does not ask for them.
        std::vector<ParticleMeshGeometry> meshes(1);
        meshes[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        meshes[0].indices = {0, 1, 2};
        const uint8_t list[] = {uint8_t(S::Position), uint8_t(S::FixedRandom2), uint8_t(S::AgeRandom1),
                                uint8_t(S::End)};
        const ParticleVertexLayout layout = BuildVertexLayout(list, true);
        // Twelve bytes of position, eight for the two fixed values and four for the age value. The
        // helper below reads the twelve bytes after the position, so it depends on this.
        ASSERT_EQ(layout.vertexStride, 24u);
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Mesh;
        settings.useCustomVertexStreams = true;
        const uint32_t seed = 12345u;
        // Draws one particle at the given age and returns the three random words of its first
        // vertex. The seed and the mesh are the same in each call, so only the age can change the
        // result.
        const auto streamsAt = [&](float agePercent)
        {
            ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            particle.randomSeed = seed;
            particle.agePercent = agePercent;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            std::vector<uint8_t> bytes(4 * layout.vertexStride, 0);
            std::vector<uint16_t> indices(6);
            // EXPECT and not ASSERT, because googletest's fatal checks return from the function
            // without a value and so do not compile in a lambda that returns one.
            EXPECT_EQ(GenerateMeshParticles(ParticleSystemGeometryParams(), settings, layout, meshes, source, nullptr,
                                            1, 4, 6, bytes.data(), indices.data(), ParticleIndexFormat::UInt16),
                      3u);
            std::array<float, 3> words;
            std::memcpy(words.data(), bytes.data() + 12, 12);
            return words;
        };
        // The first two ages are 0.00002 apart, two steps of the 0.00001 that feeds the age seed,
        // and the third is near the end of the life.
        const std::array<float, 3> young = streamsAt(10.0f), later = streamsAt(10.00002f), old = streamsAt(90.0f);
        for (int i = 0; i < 2; ++i)
        {
            // Component i adds i to the seed, so the two fixed values come from neighbouring
            // seeds.
            EXPECT_EQ(young[size_t(i)], RandomFromSeed(seed + 1068538453u + uint32_t(i))) << i;
            EXPECT_EQ(old[size_t(i)], young[size_t(i)]) << "fixed over the life, component " << i;
        }
        // The age enters the seed as a whole number: 10 percent × 100,000 is 1,000,000. The test
        // uses the same float arithmetic and the same cut to an integer, because another order of
        // operations could round to a neighbouring step and give an unrelated value.
        EXPECT_EQ(young[2], RandomFromSeed(seed + uint32_t(10.0f * 100000.0f) + 1068538453u));
        EXPECT_EQ(later[2], RandomFromSeed(seed + uint32_t(10.00002f * 100000.0f) + 1068538453u));
        EXPECT_NE(later[2], young[2]) << "a step of age changes it";
        EXPECT_NE(old[2], young[2]);
    }

    // Without custom streams a mesh particle's vertex carries what the renderer's first mesh
    // has: its normal and tangent where it has them, the colour, then each UV set, set 1
    // with the sheet's blend and frame (0, 0 where the sheet leaves set 1 alone). The mesh
    // is the triangle of the custom-stream test, drawn at (10, 0, 0), at sheet frame 5.25 of
    // a 4 x 2 grid.
    TEST(MeshParticlesTest, WithoutCustomStreamsTheVertexCarriesTheFirstMeshsChannels)
    {
        const float color = []
        {
            const uint32_t bits = 0x281E140Au;
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }();
        struct Case
        {
            // Each row says which channels the layout has and how many UV sets, which sets the
            // sheet acts on, and the words expected for vertex 1. The place of the colour is
            // written out because it moves with the channels before it.
            const char* name;
            bool normals, tangents;
            uint32_t uvSets;
            uint32_t sheetChannels;
            std::vector<float> vertex1;
            int colorWord;
        };
        // In the third case the mesh has no set 1, so that set starts from set 0's (1, 0): tile 5
        // gives (0.5, 0) for UV0 and tile 6 gives (0.75, 0) for UV1. Blend 0.25 and frame 5.25
        // follow. In the last case set 1 stays at (1, 0) with two zeros, so its size does not
        // depend on the sheet.
        const Case cases[] = {
            {"position and colour alone", false, false, 0, 1, {11, 0, 0, color}, 3},
            {"the default vertex", true, false, 1, 0, {11, 0, 0, 0, 0, -1, color, 1, 0}, 6},
            {"normal, tangent, two sets, the sheet on both",
             true,
             true,
             2,
             3,
             {11, 0, 0, 0, 0, -1, 1, 0, 0, -1, color, 0.5f, 0, 0.75f, 0, 0.25f, 5.25f},
             10},
            {"three sets, the sheet on set 0 alone: set 1 without blend and frame, set 2 its own",
             true,
             false,
             3,
             1,
             {11, 0, 0, 0, 0, -1, color, 0.5f, 0, 1, 0, 0, 0, 0.75f, 0.5f},
             6},
        };
        std::vector<ParticleMeshGeometry> meshes(1);
        meshes[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        meshes[0].normals.assign(3, Vector3f(0, 0, -1));
        meshes[0].tangents.assign(3, Vector4f(1, 0, 0, -1));
        meshes[0].colors.assign(3, 0xFFFFFFFFu);
        meshes[0].uvs = {0, 0, 1, 0, 0, 1};
        meshes[0].moreUVs[1] = {0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.75f};
        meshes[0].indices = {0, 1, 2};
        for (const Case& c : cases)
        {
            ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            particle.position = Vector3f(10, 0, 0);
            particle.meshIndex = 0;
            particle.color = 0x281E140Au;
            particle.sheetPosition = 5.25f / 8.0f;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            ParticleSystemGeometryParams params;
            params.sheetFrameCount = 8.0f;
            // The grid and the sheet flag stay on in all the cases, and only the mask varies. A
            // mask of 0 must leave the UVs alone even so, as the default vertex case expects.
            params.flags = 4u | (2u << kParticleGeometryTilesYShift) |
                           (c.sheetChannels << kParticleGeometryUVChannelShift) | kParticleGeometrySheet;
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::World;
            const ParticleVertexLayout layout = BuildMeshVertexLayout(c.normals, c.tangents, c.uvSets);
            const size_t words = c.vertex1.size();
            ASSERT_EQ(layout.vertexStride, words * 4) << c.name;
            std::vector<uint8_t> bytes(3 * words * 4);
            std::vector<uint16_t> indices(3);
            ASSERT_EQ(GenerateMeshParticles(params, settings, layout, meshes, source, nullptr, 1, 3, 3, bytes.data(),
                                            indices.data(), ParticleIndexFormat::UInt16),
                      3u)
                << c.name;
            for (size_t w = 0; w < words; ++w)
            {
                float got;
                // Starts one whole vertex in. Vertex 1 has the UV (1, 0) and its own x, which
                // tells more than vertex 0, whose first UV set is all zero.
                std::memcpy(&got, bytes.data() + (words + w) * 4, 4);
                if (int(w) == c.colorWord)
                    EXPECT_EQ(std::memcmp(&got, &c.vertex1[w], 4), 0) << c.name << " colour";
                else
                    EXPECT_NEAR(got, c.vertex1[w], 1e-5f) << c.name << " word " << w;
            }
        }
        // The layout's own figure: normals and three sets take 12 + 12 + 4 + 8 + 16 + 8 bytes.
        EXPECT_EQ(BuildMeshVertexLayout(true, false, 3).vertexStride, 60);
    }

    // A sprite-list sheet maps a mesh's texture coordinates into the frame's sprite
    // rectangle: set 0 into the frame's sprite, set 1 into the next one's, held to the last
    // sprite; the instance record carries the same rectangle as a scale and an offset.
    TEST(MeshParticlesTest, SpriteListSheetsMapTheMeshUVsIntoTheFramesSprite)
    {
        // Three rectangles given as their least and greatest corners. Their sizes and places
        // differ, so a wrong sprite, or a scale taken from another one, changes the result.
        const SpriteFrame sprites[3] = {
            {{0.0f, 0.0f}, {0.5f, 0.5f}}, {{0.5f, 0.0f}, {1.0f, 0.5f}}, {{0.0f, 0.5f}, {0.25f, 1.0f}}};
        struct Case
        {
            const char* name;
            float frame;
            // The sprites sets 0 and 1 take.
            int set0, set1;
        };
        // The whole part of the frame picks the sprite for set 0. At 2.9 set 1 stays on sprite 2,
        // unlike the quads of the earlier sprite test, whose UV1 goes back to the first frame
        // after the last.
        const Case cases[] = {
            {"frame 0.5", 0.5f, 0, 1},
            {"frame 1.2", 1.2f, 1, 2},
            {"frame 2.9: set 1 held to the last sprite", 2.9f, 2, 2},
        };
        std::vector<ParticleMeshGeometry> meshes(1);
        meshes[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        meshes[0].normals.assign(3, Vector3f::zero);
        meshes[0].colors.assign(3, 0xFFFFFFFFu);
        meshes[0].uvs = {0, 0, 1, 0, 0.5f, 1};
        meshes[0].indices = {0, 1, 2};
        using S = ParticleSystemVertexStream;
        const uint8_t list[] = {uint8_t(S::Position), uint8_t(S::UV0), uint8_t(S::UV1), uint8_t(S::End)};
        for (const Case& c : cases)
        {
            ParticleDrawInput particle = MeshParticle(Vector3f::zero);
            particle.meshIndex = 0;
            // The sheet position is the frame divided by the number of frames, so the generator's
            // multiplication by 3 gives the frame back.
            particle.sheetPosition = c.frame / 3.0f;
            ParticleQuadSource source;
            source.particles = &particle;
            source.count = 1;
            ParticleSystemGeometryParams params;
            params.sheetFrameCount = 3.0f;
            params.flags = 1u | (1u << kParticleGeometryTilesYShift) | (3u << kParticleGeometryUVChannelShift) |
                           kParticleGeometrySheet | kParticleGeometrySpriteFrames;
            params.spriteFrames = sprites;
            params.spriteFrameCount = 3;
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::World;
            // Works out the expected coordinate on its own, by moving from the rectangle's least
            // corner to its greatest one by the mesh's UV. For sprite 2 and vertex 2, with the UV
            // (0.5, 1), that is (0 + 0.25 × 0.5, 0.5 + 0.5 × 1) = (0.125, 1).
            const auto mapped = [&](int sprite, int vertex, int axis)
            {
                const SpriteFrame& f = sprites[sprite];
                const float t = meshes[0].uvs[size_t(vertex) * 2 + size_t(axis)];
                return axis == 0 ? f.uvMin.x + (f.uvMax.x - f.uvMin.x) * t : f.uvMin.y + (f.uvMax.y - f.uvMin.y) * t;
            };
            // The default vertex: UV0 at byte 28.
            std::vector<uint8_t> bytes(3 * kDefaultParticleVertexStride);
            std::vector<uint16_t> indices(3);
            ASSERT_EQ(
                GenerateMeshParticles(params, settings, meshes, source, nullptr, 1, 3, 3, bytes.data(), indices.data()),
                3u);
            // Custom streams UV0 and UV1 after the position.
            settings.useCustomVertexStreams = true;
            const ParticleVertexLayout layout = BuildVertexLayout(list, true);
            std::vector<uint8_t> custom(3 * size_t(layout.vertexStride));
            ASSERT_EQ(GenerateMeshParticles(params, settings, layout, meshes, source, nullptr, 1, 3, 3, custom.data(),
                                            indices.data(), ParticleIndexFormat::UInt16),
                      3u);
            for (int v = 0; v < 3; ++v)
            {
                float plain[2], uv[4];
                std::memcpy(plain, bytes.data() + v * kDefaultParticleVertexStride + 28, 8);
                // UV0 and UV1 follow the position directly in this list, so one copy of 16 bytes
                // takes both pairs.
                std::memcpy(uv, custom.data() + v * layout.vertexStride + 12, 16);
                for (int axis = 0; axis < 2; ++axis)
                {
                    EXPECT_FLOAT_EQ(plain[axis], mapped(c.set0, v, axis)) << c.name << " vertex " << v;
                    EXPECT_FLOAT_EQ(uv[axis], mapped(c.set0, v, axis)) << c.name << " UV0 of vertex " << v;
                    EXPECT_FLOAT_EQ(uv[2 + axis], mapped(c.set1, v, axis)) << c.name << " UV1 of vertex " << v;
                }
            }
            std::vector<MeshParticleInstance> perMesh[4];
            // The instances go into one list for each mesh. The custom streams are still on, but
            // this form of the call gives out no stream records.
            GenerateMeshParticleInstances(params, settings, 1, source, nullptr, 1, perMesh);
            ASSERT_EQ(perMesh[0].size(), 1u) << c.name;
            const SpriteFrame& f = sprites[c.set0];
            // The rectangle's size first and its least corner after it, so a mesh UV is mapped as
            // uv × scale + offset.
            const float want[4] = {f.uvMax.x - f.uvMin.x, f.uvMax.y - f.uvMin.y, f.uvMin.x, f.uvMin.y};
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(perMesh[0][0].uvScaleOffset[k], want[k]) << c.name << " instance " << k;
        }
    }

    // Instanced mesh particles with custom streams carry, after each instance record, the
    // listed streams the mesh does not give (the UV sets and the fixed streams take no room),
    // in the order of their mesh's instances.
    TEST(MeshParticlesTest, InstancesCarryTheStreamsTheMeshDoesNotGive)
    {
        using S = ParticleSystemVertexStream;
        struct Case
        {
            const char* name;
            bool custom;
            std::vector<S> streams;
            // Each mesh's records, particle 0 drawing mesh 1 and particle 1 mesh 0.
            std::vector<float> records[2];
        };
        // In the last case the centre, the velocity and the mesh slot make 3 + 3 + 1 = 7 floats
        // for each instance. The colour is in the list too and takes no room there, as it is one
        // of the fixed streams.
        const Case cases[] = {
            {"custom streams off", false, {S::Position, S::CustomA4}, {{}, {}}},
            {"custom data alone", true, {S::Position, S::CustomA4}, {{5, 6, 7, 8}, {1, 2, 3, 4}}},
            {"UV sets and the fixed streams take no room",
             true,
             {S::Position, S::Color, S::UV0, S::Center, S::UV3, S::Velocity, S::MeshSlot, S::Normal},
             {{-4, 0, 0, 0, 3, 0, 0}, {10, 0, 0, 0, 2, 0, 1}}},
        };
        std::vector<uint8_t> list;
        for (const Case& c : cases)
        {
            ParticleDrawInput particles[2] = {MeshParticle(Vector3f::zero), MeshParticle(Vector3f::zero)};
            particles[0].position = Vector3f(10, 0, 0);
            particles[0].meshIndex = 1;
            particles[0].velocity = Vector3f(0, 2, 0);
            particles[0].customA = Vector4f(1, 2, 3, 4);
            particles[1].position = Vector3f(-4, 0, 0);
            particles[1].meshIndex = 0;
            particles[1].velocity = Vector3f(0, 3, 0);
            particles[1].customA = Vector4f(5, 6, 7, 8);
            ParticleQuadSource source;
            source.particles = particles;
            source.count = 2;
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.renderAlignment = ParticleRenderAlignment::World;
            settings.useCustomVertexStreams = c.custom;
            // The list is shared by the cases and has to be emptied first. The terminator is added
            // last, since the layout builder reads from a bare pointer and is given no length.
            list.clear();
            for (S stream : c.streams)
                list.push_back(uint8_t(stream));
            list.push_back(uint8_t(S::End));
            const ParticleVertexLayout layout = BuildVertexLayout(list.data(), c.custom);
            // The stride must be 0 when custom streams are off, although the list still names
            // some. Whoever reserves the buffer relies on this figure agreeing with the bytes
            // written below.
            EXPECT_EQ(GetMeshInstanceStreamRecordStride(settings, layout), c.records[0].size() * 4) << c.name;
            std::vector<MeshParticleInstance> perMesh[4];
            std::vector<uint8_t> records[4];
            GenerateMeshParticleInstances({}, settings, layout, 2, source, nullptr, 2, perMesh, records);
            ASSERT_EQ(perMesh[0].size(), 1u) << c.name;
            ASSERT_EQ(perMesh[1].size(), 1u) << c.name;
            // The last column of the rows is the translation, so this is the x of particle 0 and
            // confirms that mesh 1's list holds that particle.
            EXPECT_EQ(perMesh[1][0].rows[0][3], 10.0f) << c.name;
            for (int m = 0; m < 2; ++m)
            {
                ASSERT_EQ(records[m].size(), c.records[m].size() * 4) << c.name << " mesh " << m;
                std::vector<float> got(c.records[m].size());
                // An empty vector may give a null pointer, and memcpy must not be handed one even
                // for zero bytes.
                if (!got.empty())
                    std::memcpy(got.data(), records[m].data(), records[m].size());
                EXPECT_EQ(got, c.records[m]) << c.name << " mesh " << m;
            }
        }
    }

    // Copies past the 65,536th vertex keep their full index in a 32-bit range, where 16 bits
    // would wrap them onto the first copies.
    TEST(MeshParticlesTest, WideIndicesAddressCopiesPastSixteenBits)
    {
        std::vector<ParticleMeshGeometry> meshes(1);
        ParticleMeshGeometry& mesh = meshes[0];
        const uint32_t meshVertices = 40000;
        mesh.positions.assign(meshVertices, Vector3f::zero);
        mesh.normals.assign(meshVertices, Vector3f::zero);
        mesh.colors.assign(meshVertices, 0xFFFFFFFFu);
        mesh.uvs.assign(size_t(meshVertices) * 2, 0.0f);
        // The last index is the mesh's last vertex, 39,999. In the second copy it becomes 79,999,
        // which sixteen bits would wrap to 14,463.
        mesh.indices = {0, 1, meshVertices - 1};
        ParticleDrawInput particles[2] = {MeshParticle(Vector3f::zero), MeshParticle(Vector3f::zero)};
        ParticleQuadSource source;
        source.particles = particles;
        source.count = 2;
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Mesh;
        std::vector<uint8_t> bytes(size_t(meshVertices) * 2 * kDefaultParticleVertexStride);
        // Room for eight indices, of which two copies use six. The last two must be overwritten
        // with zeros.
        std::vector<uint32_t> indices(8, 0xCDCDCDCDu);
        // Both copies together have 80,000 vertices. The index format is passed explicitly and has
        // to match the type of the buffer, which is handed over without its size in bytes.
        ASSERT_EQ(GenerateMeshParticles({}, settings, meshes, source, nullptr, 2, meshVertices * 2, 8, bytes.data(),
                                        indices.data(), ParticleIndexFormat::UInt32),
                  meshVertices * 2);
        EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 39999, 40000, 40001, 79999, 0, 0}));
    }
} // namespace

namespace
{
    // Entry c holds channel c, so the channels follow one another in the order of their numbers.
    ChannelStreamOrder PackedOrder()
    {
        ChannelStreamOrder order{};
        for (int c = 0; c < kShaderChannelCount; ++c)
            order.entries[c] = uint8_t(c);
        return order;
    }

    // A mesh of 4 vertices whose positions are half floats and normals signed bytes, with a
    // sub-mesh of `indexCount` 16-bit indices 0, 1, 2, 3, 0, 1, 2, ...
    SharedMeshData* MakeMesh(uint32_t channels, uint32_t indexCount)
    {
        // The caller owns the returned mesh and has to call Release on it. The temporary allocator
        // suits this, since both tests that call this function let the mesh go before they end.
        SharedMeshData* data = SharedMeshData::Create(kMemTempAlloc);
        VertexChannelFormats formats = kDefaultChannelFormats;
        // Four halves and not three: positions use three components, and the fourth fills the
        // vertex up to 8 bytes. The converter must step by the stored stride and drop the last
        // component.
        formats.channels[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
        formats.channels[kShaderChannelNormal] = {kChannelFormatSNorm8, 4};
        data->vertexData.Resize(4, channels, 0, PackedOrder(), formats);
        // The test on the channel mask is part of the loop's condition, so a channel that the mesh
        // lacks is not written. Its data pointer is not touched in that case.
        for (uint32_t v = 0; v < 4 && (channels & kShaderChannelVertexMask) != 0; ++v)
        {
            const uint16_t p[4] = {FloatToHalf(float(v)), FloatToHalf(0.5f), FloatToHalf(-2.0f), FloatToHalf(1.0f)};
            std::memcpy(data->vertexData.GetChannelDataPtr(kShaderChannelVertex) +
                            v * data->vertexData.GetChannelStride(kShaderChannelVertex),
                        p, sizeof p);
        }
        for (uint32_t v = 0; v < 4 && (channels & kShaderChannelNormalMask) != 0; ++v)
        {
            // A signed byte of -127 stands for -1, so the normal reads back as (0, -1, 0).
            const int8_t n[4] = {0, -127, 0, 0};
            std::memcpy(data->vertexData.GetChannelDataPtr(kShaderChannelNormal) +
                            v * data->vertexData.GetChannelStride(kShaderChannelNormal),
                        n, sizeof n);
        }
        // The size is in bytes, two for each index. The indices are then copied in one by one,
        // because the buffer is made of bytes.
        data->indexBuffer.resize_initialized(indexCount * 2, 0);
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            const uint16_t index = uint16_t(i % 4);
            std::memcpy(data->indexBuffer.data() + i * 2, &index, 2);
        }
        SubMesh sub;
        sub.indexCount = indexCount;
        sub.vertexCount = 4;
        data->subMeshes.push_back(sub);
        return data;
    }

    TEST(MeshParticlesTest, MeshesAreReadByTheirStoredFormatsAndEndInWholeTriangles)
    {
        // Seven indices are one more than two triangles need, which leaves the odd one for the
        // check on whole triangles. The sequence runs 0, 1, 2, 3, 0, 1, 2.
        SharedMeshData* data = MakeMesh(kShaderChannelVertexMask | kShaderChannelNormalMask, 7);
        ParticleMeshGeometry geometry;
        ASSERT_TRUE(ConvertParticleMesh(*data, geometry));
        ASSERT_EQ(geometry.positions.size(), 4u);
        // Vertex 3 has its own number as x. The values 3, 0.5 and -2 are exact in half precision,
        // so they can be compared without a tolerance.
        EXPECT_EQ(geometry.positions[3], Vector3f(3.0f, 0.5f, -2.0f));
        EXPECT_EQ(geometry.normals[2], Vector3f(0.0f, -1.0f, 0.0f));
        // No colour channel: opaque white.
        EXPECT_EQ(geometry.colors[0], 0xFFFFFFFFu);
        // Seven indices: two triangles and a degenerate one on the seventh index.
        EXPECT_EQ(geometry.indices, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 2, 2}));
        data->Release();

        // A mesh without positions draws nothing.
        SharedMeshData* normalsOnly = MakeMesh(kShaderChannelNormalMask, 3);
        // The geometry still holds the first mesh's data at this point, so the refusal must come
        // from the mesh itself and not from an empty output.
        EXPECT_FALSE(ConvertParticleMesh(*normalsOnly, geometry));
        normalsOnly->Release();
    }

    // A strip is drawn as its triangles, in a list of 32-bit indices: each window of three,
    // the first two swapped at odd places so that the winding stays the strip's, none for a
    // window that repeats an index. Other topologies but triangles draw nothing.
    TEST(MeshParticlesTest, AStripMeshIsDrawnAsItsTriangles)
    {
        struct Case
        {
            const char* name;
            int32_t topology;
            std::vector<uint16_t> indices;
            std::vector<uint32_t> triangles;
        };
        // In the plain strip the windows are 0, 1, 2 and 1, 2, 3; the second is at an odd place
        // and becomes 2, 1, 3. In the second strip the windows 1, 2, 2 and 2, 2, 3 repeat an index
        // and drop out, which leaves the first one alone.
        const Case cases[] = {
            {"strip", kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
            {"strip repeating an index", kPrimitiveTriangleStrip, {0, 1, 2, 2, 3}, {0, 1, 2}},
            {"strip of repeats alone", kPrimitiveTriangleStrip, {0, 0, 1}, {}},
            {"lines", kPrimitiveLines, {0, 1, 2, 3}, {}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SharedMeshData* data = MakeMesh(kShaderChannelVertexMask, uint32_t(c.indices.size()));
            // Replaces the indices that MakeMesh wrote. The sizes match because the mesh was made
            // with this case's index count.
            std::memcpy(data->indexBuffer.data(), c.indices.data(), c.indices.size() * 2);
            data->subMeshes[0].topology = c.topology;
            ParticleMeshGeometry geometry;
            // A mesh that leaves no triangle is refused, whether its topology is unsupported or
            // all its windows were dropped.
            EXPECT_EQ(ConvertParticleMesh(*data, geometry), !c.triangles.empty());
            EXPECT_EQ(geometry.indices, c.triangles);
            if (!c.triangles.empty())
            {
                EXPECT_TRUE(geometry.index32);
            }
            data->Release();
        }
    }

    // Tangents and UV sets past the first are read by their stored formats too; a set the
    // mesh lacks stays empty, so that the vertex writer reads the nearest lower one.
    TEST(MeshParticlesTest, TangentsAndLaterUVSetsAreReadByTheirStoredFormats)
    {
        SharedMeshData* data = SharedMeshData::Create(kMemTempAlloc);
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[kShaderChannelTangent] = {kChannelFormatSNorm8, 4};
        // UV set 2 is stored as two halves. Set 1 lies between it and set 0 and is not in the
        // channel mask, so the mesh has a gap in its sets.
        formats.channels[kShaderChannelTexCoord0 + 2] = {kChannelFormatFloat16, 2};
        const uint32_t channels =
            kShaderChannelVertexMask | kShaderChannelTangentMask | (1u << (kShaderChannelTexCoord0 + 2));
        data->vertexData.Resize(2, channels, 0, PackedOrder(), formats);
        for (uint32_t v = 0; v < 2; ++v)
        {
            // The fourth component is the tangent's sign. Bytes of 127 and -127 convert to exactly
            // 1 and -1, which the equalities below rely on.
            const int8_t t[4] = {0, 127, 0, -127};
            std::memcpy(data->vertexData.GetChannelDataPtr(kShaderChannelTangent) +
                            v * data->vertexData.GetChannelStride(kShaderChannelTangent),
                        t, sizeof t);
            const uint16_t uv[2] = {FloatToHalf(0.25f * float(v + 1)), FloatToHalf(0.75f)};
            std::memcpy(data->vertexData.GetChannelDataPtr(kShaderChannelTexCoord0 + 2) +
                            v * data->vertexData.GetChannelStride(kShaderChannelTexCoord0 + 2),
                        uv, sizeof uv);
        }
        ParticleMeshGeometry geometry;
        // Converts the vertex channels alone. This mesh has no indices and no sub-mesh, which is
        // no obstacle to this call.
        ASSERT_TRUE(ConvertParticleMeshVertices(*data, geometry));
        ASSERT_EQ(geometry.tangents.size(), 2u);
        EXPECT_EQ(geometry.tangents[1].y, 1.0f);
        EXPECT_EQ(geometry.tangents[1].w, -1.0f);
        // The list starts at set 1, so set 2 is entry 1 and the entries on either side of it stay
        // empty.
        EXPECT_TRUE(geometry.moreUVs[0].empty());
        EXPECT_EQ(geometry.moreUVs[1], (std::vector<float>{0.25f, 0.75f, 0.5f, 0.75f}));
        EXPECT_TRUE(geometry.moreUVs[2].empty());
        data->Release();
    }
} // namespace

namespace
{
    // A buffer with every optional array, each particle's values its own.
    ParticleSystemParticles EveryArrayParticles()
    {
        // Used where two ways of reading the same particles are compared. Any array left out here
        // could be missed by one of the two ways without a test noticing.
        ParticleSystemParticles p;
        p.Resize(6);
        p.SetUses3DRotation();
        p.SetUses3DSize();
        p.SetUsesCurrentSize();
        p.SetUsesAngularVelocity();
        p.SetUsesAxisOfRotation();
        p.SetUsesMeshIndex();
        p.SetUsesSpeedModifier();
        p.SetUsesCustomData(0);
        p.SetUsesCustomData(1);
        for (size_t i = 0; i < 6; ++i)
        {
            // Counts from 1, so the values built from it are not zero for any particle, and most
            // of them differ from one particle to the next. A missing array that reads as zero, or
            // a wrong index, then changes the output.
            const float f = float(i + 1);
            p.positionX[i] = f, p.positionY[i] = 2.0f * f, p.positionZ[i] = -f;
            p.velocityX[i] = 0.5f * f, p.velocityY[i] = -f, p.velocityZ[i] = 0.25f;
            p.animatedVelocityX[i] = 0.1f, p.animatedVelocityY[i] = 0.2f, p.animatedVelocityZ[i] = f;
            p.speedModifier[i] = 1.5f;
            p.rotationX[i] = 0.1f * f, p.rotationY[i] = 0.2f * f, p.rotationZ[i] = 0.3f * f;
            p.angularVelocityX[i] = f, p.angularVelocityY[i] = 2.0f * f, p.angularVelocityZ[i] = 3.0f * f;
            p.sizeX[i] = 0.5f * f, p.sizeY[i] = 0.25f * f, p.sizeZ[i] = 0.75f * f;
            p.axisOfRotationX[i] = 0.0f, p.axisOfRotationY[i] = 1.0f, p.axisOfRotationZ[i] = f;
            // Alternates between 0 and 1, the two meshes of TwoMeshes. Tests that draw these
            // particles as meshes index that list with these values directly.
            p.meshIndex[i] = int32_t(i % 2);
            p.color[i] = 0xFF000000u | uint32_t(i * 0x10203);
            p.randomSeed[i] = uint32_t(i) * 2654435761u;
            // Ages run from 15 to 90, so all six particles are alive. A test that wants a dead one
            // sets its age afterwards.
            p.agePercent[i] = 15.0f * f;
            p.invStartLifetime[i] = 0.1f * f;
            for (int c = 0; c < 4; ++c)
            {
                p.customData1[c][i] = f + float(c);
                p.customData2[c][i] = -f - float(c);
            }
        }
        return p;
    }

    // The noise streams carry each particle's noise sum and last push, the custom-data
    // streams the custom-data module's two vectors, from a snapshot that took them; a buffer
    // that keeps none writes zeros.
    TEST(ParticleSnapshotTest, NoiseAndCustomDataStreamsCarryTheBuffersVectors)
    {
        using S = ParticleSystemVertexStream;
        struct Expected
        {
            S stream;
            std::vector<float> values;
        };
        struct Case
        {
            const char* name;
            S first, second;
            uint32_t need;
            // Switches the arrays on and fills them for particle 0. It is a plain function
            // pointer, which the lambdas below convert to because they capture nothing.
            void (*keep)(ParticleSystemParticles&);
            Expected expected[2];
        };
        const Case cases[] = {
            {"noise",
             S::NoiseTotal3,
             S::NoiseKick2,
             kParticleDrawNoise,
             [](ParticleSystemParticles& p)
             {
                 p.SetUsesNoiseSum();
                 p.SetUsesNoiseImpulse();
                 p.noiseSum[0][0] = 1.0f;
                 p.noiseSum[1][0] = 2.0f;
                 p.noiseSum[2][0] = 3.0f;
                 p.noiseImpulse[0][0] = 4.0f;
                 p.noiseImpulse[1][0] = 5.0f;
                 // The stream being tested carries two components, so this third value must not
                 // appear in the vertices. The 9 does not occur among the expected ones.
                 p.noiseImpulse[2][0] = 9.0f;
             },
             {{S::NoiseTotal3, {1, 2, 3}}, {S::NoiseKick2, {4, 5}}}},
            {"custom data",
             S::CustomA4,
             S::CustomB2,
             kParticleDrawCustomData,
             [](ParticleSystemParticles& p)
             {
                 p.SetUsesCustomData(0);
                 p.SetUsesCustomData(1);
                 for (int c = 0; c < 4; ++c)
                 {
                     p.customData1[c][0] = float(c + 1);
                     p.customData2[c][0] = float(c + 5);
                 }
             },
             {{S::CustomA4, {1, 2, 3, 4}}, {S::CustomB2, {5, 6}}}},
        };
        for (const Case& c : cases)
        {
            const uint8_t streams[] = {uint8_t(S::Position), uint8_t(c.first), uint8_t(c.second), uint8_t(S::End)};
            ParticleSystemRendererSettings settings;
            settings.useCustomVertexStreams = true;
            const ParticleVertexLayout layout = BuildVertexLayout(streams, true);
            const ParticleSystemGeometryParams params = SideCamera();
            // The needs are worked out from the settings, the parameters and the layout together.
            // If the bit for this stream were missing, the snapshot would leave out the arrays and
            // the vertices would be zero.
            ASSERT_NE(ComputeParticleDrawNeeds(settings, params, layout) & c.need, 0u) << c.name;
            for (bool kept : {true, false})
            {
                ParticleSystemParticles p;
                p.Resize(1);
                p.positionX[0] = 1.0f;
                p.positionY[0] = 2.0f;
                p.positionZ[0] = 12.0f;
                // The buffer has not switched on current sizes, so the start size is what gives
                // the particle its size.
                p.startSizeX[0] = 1.0f;
                p.color[0] = 0xFFFFFFFFu;
                p.agePercent[0] = 10.0f;
                // In the second round the arrays are not switched on at all, while the layout
                // still asks for the streams. The vertices must hold zeros there and not whatever
                // the memory had.
                if (kept)
                    c.keep(p);
                ParticleDrawArrays arrays;
                SnapshotParticlesForDraw(p, ComputeParticleDrawNeeds(settings, params, layout), arrays);
                ParticleQuadSource source;
                source.arrays = &arrays;
                source.count = 1;
                const uint32_t order[1] = {0};
                std::vector<uint8_t> bytes(4 * size_t(layout.vertexStride));
                GenerateParticleQuads(params, settings, layout, source, order, 1, bytes.data());
                // All four corners are read, since these values belong to the particle and have to
                // be repeated in each of its vertices.
                for (int corner = 0; corner < 4; ++corner)
                    for (const Expected& e : c.expected)
                    {
                        const uint8_t* v = bytes.data() + size_t(corner) * layout.vertexStride;
                        // Ties the table to the stream's own size: a row with too few or too many
                        // values stops here, before the copy.
                        ASSERT_EQ(GetParticleVertexStreamBytes(uint32_t(e.stream)), e.values.size() * 4) << c.name;
                        std::vector<float> got(e.values.size());
                        std::memcpy(got.data(), v + layout.offsets[int(e.stream)], got.size() * 4);
                        for (size_t k = 0; k < got.size(); ++k)
                            EXPECT_EQ(got[k], kept ? e.values[k] : 0.0f)
                                << c.name << " stream " << int(e.stream) << " component " << k;
                    }
            }
        }
    }

    // A job reads from a snapshot of only the arrays its settings need exactly what it reads
    // from one of every array: a need left out would show as differing vertices.
    TEST(ParticleSnapshotTest, TheArraysAJobTakesGiveTheVerticesOfAFullSnapshot)
    {
        using S = ParticleSystemVertexStream;
        struct Case
        {
            const char* name;
            ParticleRenderMode mode;
            ParticleRenderAlignment alignment;
            ParticleSortMode sort;
            uint32_t flags;
            std::vector<uint8_t> streams; // empty: the default vertex
        };
        // All the stream numbers below the terminator, one after the other, so a stream added to
        // the enumeration joins this case without a change here.
        std::vector<uint8_t> every;
        for (int s = 0; s < int(S::End); ++s)
            every.push_back(uint8_t(s));
        every.push_back(uint8_t(S::End));
        const Case cases[] = {
            {"billboard", ParticleRenderMode::Billboard, ParticleRenderAlignment::View, ParticleSortMode::None, 0, {}},
            {"velocity aligned",
             ParticleRenderMode::Billboard,
             ParticleRenderAlignment::Velocity,
             ParticleSortMode::None,
             0,
             {}},
            {"aligned to direction",
             ParticleRenderMode::Billboard,
             ParticleRenderAlignment::View,
             ParticleSortMode::None,
             kParticleGeometryAlignToDirection,
             {}},
            {"stretched", ParticleRenderMode::Stretch, ParticleRenderAlignment::View, ParticleSortMode::None, 0, {}},
            {"flipped",
             ParticleRenderMode::Billboard,
             ParticleRenderAlignment::World,
             ParticleSortMode::None,
             kParticleGeometryFlip,
             {}},
            {"every stream", ParticleRenderMode::Billboard, ParticleRenderAlignment::View, ParticleSortMode::None, 0,
             every},
            {"oldest in front",
             ParticleRenderMode::Billboard,
             ParticleRenderAlignment::View,
             ParticleSortMode::OldestInFront,
             0,
             {}},
            {"youngest in front",
             ParticleRenderMode::Billboard,
             ParticleRenderAlignment::View,
             ParticleSortMode::YoungestInFront,
             0,
             {}},
            {"mesh", ParticleRenderMode::Mesh, ParticleRenderAlignment::Local, ParticleSortMode::None, 0, {}},
        };
        const ParticleSystemParticles particles = EveryArrayParticles();
        ParticleDrawArrays full;
        // The snapshot to compare with holds all the arrays and is taken once, since it depends on
        // the particles and not on a case.
        SnapshotParticlesForDraw(particles, kParticleDrawAll, full);
        const std::vector<ParticleMeshGeometry> meshes = TwoMeshes();
        for (const Case& c : cases)
        {
            ParticleSystemRendererSettings settings;
            settings.renderMode = c.mode;
            settings.renderAlignment = c.alignment;
            settings.sortMode = c.sort;
            // The flip amounts are set for all the cases, while the flag that turns flipping on
            // for quads is part of one case only. The random seed is then needed there and not in
            // the plain billboard.
            settings.flip = Vector3f(0.5f, 0.5f, 0.0f);
            settings.useCustomVertexStreams = !c.streams.empty();
            const ParticleVertexLayout layout =
                BuildVertexLayout(c.streams.empty() ? nullptr : c.streams.data(), settings.useCustomVertexStreams);
            ParticleSystemGeometryParams params = SideCamera();
            params.flags |= c.flags;
            ParticleDrawArrays taken;
            // This is the mask under test, worked out from the same settings, parameters and
            // layout as the draw that follows. Changing any of them between the two would make the
            // comparison meaningless.
            SnapshotParticlesForDraw(particles, ComputeParticleDrawNeeds(settings, params, layout), taken);
            std::vector<uint8_t> vertices[2];
            std::vector<uint32_t> orders[2];
            const ParticleDrawArrays* snapshots[2] = {&full, &taken};
            for (int k = 0; k < 2; ++k)
            {
                ParticleQuadSource source;
                source.arrays = snapshots[k];
                source.count = snapshots[k]->count;
                source.rotation3D = source.separateAxes = true;
                // Each snapshot is sorted on its own, because the sort keys also come from the
                // snapshot's arrays. A lifetime missing from the smaller one would already show in
                // the order.
                SortParticles(params, c.sort, source, orders[k]);
                // Six particles are padded to eight by the sort, with four vertices for each quad
                // and at most four for each mesh copy. The greater stride is taken because the
                // mesh path writes the default vertex. The zero fill makes bytes that neither run
                // touches compare equal.
                vertices[k].assign(
                    8 * 4 * size_t(std::max<uint32_t>(layout.vertexStride, kDefaultParticleVertexStride)), 0);
                if (c.mode == ParticleRenderMode::Mesh)
                {
                    // Eight copies of at most six indices are 48, so the 64 places are enough and
                    // no copy is dropped for lack of room.
                    std::vector<uint16_t> indices(64);
                    GenerateMeshParticles(params, settings, meshes, source, orders[k].data(), orders[k].size(), 32, 64,
                                          vertices[k].data(), indices.data());
                }
                else
                    GenerateParticleQuads(params, settings, layout, source, orders[k].data(), orders[k].size(),
                                          vertices[k].data());
            }
            EXPECT_EQ(orders[0], orders[1]) << c.name;
            EXPECT_TRUE(vertices[0] == vertices[1]) << c.name;
        }
        // The plain billboard takes none of the arrays it does not read.
        ParticleDrawArrays plain;
        // With no needs at all, the optional arrays must stay empty. This guards against a
        // snapshot that copies everything, which the comparison above would accept.
        SnapshotParticlesForDraw(particles, 0, plain);
        EXPECT_TRUE(plain.velocityX.empty() && plain.spinZ.empty() && plain.axisX.empty() && plain.randomSeed.empty() &&
                    plain.invStartLifetime.empty() && plain.meshIndex.empty());
        // The size is there even so, and it is the particle's own y size. A mesh index that was
        // not taken reads as -1, the value for no choice, and not as mesh 0.
        EXPECT_EQ(plain.Get(3).size.y, particles.sizeY[3]);
        EXPECT_EQ(plain.Get(3).meshIndex, -1);
    }
} // namespace

namespace
{
    // The billboards read straight from a snapshot's arrays are the quads the general
    // generator builds from the same particles one record at a time: turned and unturned,
    // dead, raised to the least size, held to the largest, moved by the system's matrix,
    // with and without colour and UV0.
    TEST(ParticleSnapshotTest, PlainBillboardsAreTheGeneralQuads)
    {
        ParticleSystemParticles particles = EveryArrayParticles();
        // Particles 1 and 2 are left unturned among turned neighbours, and particle 3 is made
        // dead, so one group of four holds all three kinds.
        particles.rotationZ[1] = 0.0f;
        particles.rotationZ[2] = 0.0f;
        particles.agePercent[3] = 100.0f;
        struct Case
        {
            const char* name;
            std::vector<uint8_t> streams;
            bool moved;
            float minSize, maxSize;
        };
        // The size limits of 1.2 and 2 cut into sizes that grow from 0.5 × 0.25 to 3 × 1.5, so
        // some particles are raised and others held back. In the other rows the maximum of -1
        // means none.
        const Case cases[] = {
            {"position colour uv", {0, 3, 4, 46}, false, 0.0f, -1.0f},
            {"position uv", {0, 4, 46}, false, 0.0f, -1.0f},
            {"position colour", {0, 3, 46}, false, 0.0f, -1.0f},
            {"moved by the system", {0, 3, 4, 46}, true, 0.0f, -1.0f},
            {"least and largest sizes", {0, 3, 4, 46}, false, 1.2f, 2.0f},
        };
        for (const Case& c : cases)
        {
            ParticleSystemRendererSettings settings;
            settings.useCustomVertexStreams = true;
            const ParticleVertexLayout layout = BuildVertexLayout(c.streams.data(), true);
            ParticleSystemGeometryParams params = SideCamera();
            params.minSizeConstant = c.minSize;
            params.maxSizeConstant = c.maxSize;
            if (c.moved)
                params.particleToVertex.SetTRS(Vector3f(1, -2, 0.5f), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(2, 2, 2));
            ParticleDrawArrays arrays;
            SnapshotParticlesForDraw(particles, ComputeParticleDrawNeeds(settings, params, layout), arrays);
            // The same snapshot read out one record at a time. Both sources then hold equal
            // values, and any difference in the vertices comes from the way the quads are built.
            std::vector<ParticleDrawInput> records;
            for (size_t i = 0; i < arrays.count; ++i)
                records.push_back(arrays.Get(i));
            // Rounds up to a multiple of four: 6 + 3 = 9, and clearing the low two bits gives 8.
            // With a null order, that asks for two more quads than there are particles.
            const size_t quads = (arrays.count + 3) & ~size_t(3);
            std::vector<float> out[2];
            for (int k = 0; k < 2; ++k)
            {
                ParticleQuadSource source;
                // The first round reads the arrays directly and the second goes through the
                // records. Only one of the two pointers is set on a source.
                if (k == 0)
                    source.arrays = &arrays;
                else
                    source.particles = records.data();
                source.count = arrays.count;
                source.separateAxes = true;
                // Filled with -7 in both rounds. The last two quads are compared along with the
                // rest, so the two paths have to agree on what they do past the last particle.
                out[k].assign(quads * 4 * layout.vertexStride / 4, -7.0f);
                GenerateParticleQuads(params, settings, layout, source, nullptr, quads,
                                      reinterpret_cast<uint8_t*>(out[k].data()));
            }
            // As floats: a zero may come out with either sign.
            ASSERT_EQ(out[0].size(), out[1].size()) << c.name;
            // The float comparison takes 0 and -0 as equal, which a comparison of bytes would not.
            // A NaN is unequal to itself, so two NaNs in the same place are let through
            // explicitly.
            for (size_t w = 0; w < out[0].size(); ++w)
                ASSERT_TRUE(out[0][w] == out[1][w] || (std::isnan(out[0][w]) && std::isnan(out[1][w])))
                    << c.name << " word " << w << ": " << out[0][w] << " against " << out[1][w];
        }
    }
} // namespace

namespace
{
    // An instanced copy is the baked one: its record's rows place the mesh's vertices where
    // GenerateMeshParticles writes them, its tile maps the UVs the same way, its colour is
    // the particle's, and each copy goes to the list of the mesh it draws.
    TEST(MeshParticlesTest, InstanceRecordsPlaceTheCopiesWhereTheBakedVerticesAre)
    {
        const std::vector<ParticleMeshGeometry> meshes = TwoMeshes();
        ParticleSystemParticles particles = EveryArrayParticles();
        ParticleDrawArrays arrays;
        ParticleSystemRendererSettings settings;
        settings.renderMode = ParticleRenderMode::Mesh;
        settings.renderAlignment = ParticleRenderAlignment::Local;
        ParticleSystemGeometryParams params = SideCamera();
        // The matrix moves, turns and doubles the particles, so the instance rows have to include
        // the system's placement as well as the particle's own.
        params.particleToVertex.SetTRS(Vector3f(1, -2, 0.5f), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(2, 2, 2));
        params.sheetFrameCount = 8.0f;
        params.flags = 4u | (2u << kParticleGeometryTilesYShift) | (1u << kParticleGeometryUVChannelShift) |
                       kParticleGeometrySheet;
        SnapshotParticlesForDraw(particles, ComputeParticleDrawNeeds(settings, params, ParticleVertexLayout()), arrays);
        // Written into the snapshot after it has been taken, one value for each of the six
        // particles. Times the 8 frames they give 0, 1.6, 3.2, 4.8, 6.4 and 7.6, so the particles
        // use different tiles.
        arrays.sheetPosition = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f};
        ParticleQuadSource source;
        source.arrays = &arrays;
        source.count = arrays.count;
        source.rotation3D = source.separateAxes = true;

        std::vector<MeshParticleInstance> perMesh[4];
        GenerateMeshParticleInstances(params, settings, 2, source, nullptr, source.count, perMesh);
        // All six particles are alive and each must have exactly one record, whichever mesh it
        // draws.
        ASSERT_EQ(perMesh[0].size() + perMesh[1].size(), source.count);
        // One cursor for each mesh. Records are filed by mesh in the order of the source, so
        // walking the particles in order and moving the matching cursor on pairs each with its own
        // record.
        size_t next[2] = {0, 0};
        for (size_t i = 0; i < source.count; ++i)
        {
            // The baked vertices of this particle alone.
            ParticleQuadSource one = source;
            // An order with one entry draws this particle alone, although the source still holds
            // all six. Its vertices then start at byte 0.
            const uint32_t order[1] = {uint32_t(i)};
            const ParticleMeshGeometry& mesh = meshes[size_t(arrays.meshIndex[i])];
            std::vector<uint8_t> bytes(mesh.positions.size() * kDefaultParticleVertexStride);
            std::vector<uint16_t> indices(mesh.indices.size());
            ASSERT_EQ(GenerateMeshParticles(params, settings, meshes, one, order, 1, uint32_t(mesh.positions.size()),
                                            uint32_t(indices.size()), bytes.data(), indices.data()),
                      uint32_t(mesh.positions.size()));
            const MeshParticleInstance& r = perMesh[arrays.meshIndex[i]][next[arrays.meshIndex[i]]++];
            // The record has the particle's colour as it is. The baked path multiplies in the
            // mesh's own colour, which is grey for the triangle, so the baked colours are not
            // compared here.
            EXPECT_EQ(r.color, arrays.color[i]) << i;
            for (size_t v = 0; v < mesh.positions.size(); ++v)
            {
                const Vector3f& p = mesh.positions[v];
                float baked[3], uv[2];
                std::memcpy(baked, bytes.data() + v * kDefaultParticleVertexStride, 12);
                std::memcpy(uv, bytes.data() + v * kDefaultParticleVertexStride + 28, 8);
                for (int row = 0; row < 3; ++row)
                    EXPECT_NEAR(r.rows[row][0] * p.x + r.rows[row][1] * p.y + r.rows[row][2] * p.z + r.rows[row][3],
                                baked[row], 1e-5f)
                        << "particle " << i << " vertex " << v << " row " << row;
                // The first two numbers are the tile's scale and the last two its offset. For a 4
                // × 2 grid the scale is (0.25, 0.5), and the result must be the UV that was baked
                // at byte 28.
                EXPECT_NEAR(mesh.uvs[v * 2] * r.uvScaleOffset[0] + r.uvScaleOffset[2], uv[0], 1e-6f) << i;
                EXPECT_NEAR(mesh.uvs[v * 2 + 1] * r.uvScaleOffset[1] + r.uvScaleOffset[3], uv[1], 1e-6f) << i;
            }
        }
    }
} // namespace

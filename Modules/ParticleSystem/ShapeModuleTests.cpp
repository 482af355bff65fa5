// The shape module: 1,000 particles of every shape lie in or on it with unit directions, the
// arc and edge modes give their tabled positions, a radius or arc of 0 keeps every value
// finite, and older stored shapes upgrade.

#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/ShapeModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace shape_module_tests
{
    // An absolute allowance. Floats between 2 and 4 are about 2.4e-7 apart, so at the sizes used
    // here 1e-5 covers some forty rounding steps.
    constexpr float kTolerance = 1e-5f;

    // Emits n particles from the origin with the module and hands each position and
    // direction to check.
    void EmitFrom(ShapeModule& shape, size_t n, ParticleSystemParticles& p)
    {
        // The arrays must have their size before the loop writes to them. Starting at 0 lets
        // callers read the emitted position as the offset from the shape's centre.
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
        // The caller must have set the type, seed, amounts and phases by now, because the whole
        // range from 0 to n is emitted in this one call with a default context.
        shape.Emit(p, 0, n, ShapeEmitContext());
    }

    float Length(float x, float y, float z)
    {
        return std::sqrt(x * x + y * y + z * z);
    }

    // Each table row configures a fresh module, and its particles are judged by the row's own
    // predicate. Failures are counted rather than asserted one by one, so a broken shape gives one
    // message with its name and its count.
    TEST(ShapeModule, ThousandParticlesOfEveryShapeLieInOrOnIt)
    {
        using Check = std::function<bool(float x, float y, float z)>;
        // The members are std::function rather than plain function pointers because the cone
        // volume's check captures tanCone.
        struct Case
        {
            const char* name;
            std::function<void(ShapeModule&)> setUp;
            Check inShape;
        };
        // 0.017453292 is pi / 180, so this is the tangent of 25 degrees, about 0.4663. No row sets
        // the angle, so the cone volume check depends on a new module opening by no more than
        // that.
        const float tanCone = std::tan(25.0f * 0.017453292f);
        const Case cases[] = {
            {"sphere",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Sphere);
                 s.radius.value = 2;
             },
             [](float x, float y, float z) { return Length(x, y, z) <= 2 + kTolerance; }},
            {"sphere surface",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Sphere);
                 s.radius.value = 2;
                 // With no thickness the particles sit on the surface alone, so the check becomes
                 // a band on both sides of the radius instead of an upper bound.
                 s.radiusThickness = 0;
             },
             [](float x, float y, float z) { return std::fabs(Length(x, y, z) - 2) <= 2 * kTolerance; }},
            {"hemisphere surface",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Hemisphere);
                 s.radius.value = 2;
                 // The check lets z fall a hair below 0, since a particle on the rim may round to
                 // the wrong side of the plane.
                 s.radiusThickness = 0;
             },
             [](float x, float y, float z)
             { return std::fabs(Length(x, y, z) - 2) <= 2 * kTolerance && z >= -kTolerance; }},
            {"cone base", [](ShapeModule& s) { s.type = int32_t(ParticleShapeType::Cone); },
             [](float x, float y, float z) { return z == 0 && std::hypot(x, y) <= 1 + kTolerance; }},
            {"cone volume",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::ConeVolume);
                 // The radius is left as it is in a new module, and the check takes it as 1. At
                 // the far end, z = 2, the widest allowed distance from the axis is 1 + 2 ×
                 // 0.4663, about 1.93.
                 s.length = 2;
             },
             [=](float x, float y, float z)
             {
                 // On a ray of at most the length from a base point, opening by the angle.
                 return z >= -kTolerance && z <= 2 + kTolerance && std::hypot(x, y) <= 1 + z * tanCone + 1e-4f;
             }},
            {"box", [](ShapeModule& s) { s.type = int32_t(ParticleShapeType::Box); },
             [](float x, float y, float z)
             {
                 // No scale is set, so a new module's box has to be one unit wide and centred,
                 // reaching 0.5 along each axis.
                 return std::fabs(x) <= 0.5f + kTolerance && std::fabs(y) <= 0.5f + kTolerance &&
                        std::fabs(z) <= 0.5f + kTolerance;
             }},
            {"box shell", [](ShapeModule& s) { s.type = int32_t(ParticleShapeType::BoxShell); },
             [](float x, float y, float z)
             {
                 // Each comparison adds 0 or 1, so this counts the axes on which the point touches
                 // a face: 1 inside a face, 2 on an edge, 3 at a corner.
                 const int faces = (std::fabs(std::fabs(x) - 0.5f) <= kTolerance) +
                                   (std::fabs(std::fabs(y) - 0.5f) <= kTolerance) +
                                   (std::fabs(std::fabs(z) - 0.5f) <= kTolerance);
                 // Touching a face plane is not enough: (0.5, 7, 0) gives a count of 1 but lies
                 // far off the box, so the three limits are tested as well.
                 return faces >= 1 && std::fabs(x) <= 0.5f + kTolerance && std::fabs(y) <= 0.5f + kTolerance &&
                        std::fabs(z) <= 0.5f + kTolerance;
             }},
            {"box edge", [](ShapeModule& s) { s.type = int32_t(ParticleShapeType::BoxEdge); },
             [](float x, float y, float z)
             {
                 const int faces = (std::fabs(std::fabs(x) - 0.5f) <= kTolerance) +
                                   (std::fabs(std::fabs(y) - 0.5f) <= kTolerance) +
                                   (std::fabs(std::fabs(z) - 0.5f) <= kTolerance);
                 // An edge is where two face planes meet, so two touching axes are needed. A
                 // corner touches three and passes too.
                 return faces >= 2;
             }},
            {"circle",
             [](ShapeModule& s)
             {
                 // The check on z is an exact comparison: a flat shape has to leave z at the 0 it
                 // started from, with no rounding allowed.
                 s.type = int32_t(ParticleShapeType::Circle);
                 s.radius.value = 1.5f;
             },
             [](float x, float y, float z) { return z == 0 && std::hypot(x, y) <= 1.5f + kTolerance; }},
            {"circle edge",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Circle);
                 s.radius.value = 1.5f;
                 s.radiusThickness = 0;
             },
             [](float x, float y, float z) { return z == 0 && std::fabs(std::hypot(x, y) - 1.5f) <= 2 * kTolerance; }},
            {"edge",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Edge);
                 // For an edge the radius is half the length, so x runs from -2 to 2.
                 s.radius.value = 2;
             },
             [](float x, float y, float z) { return y == 0 && z == 0 && std::fabs(x) <= 2 + kTolerance; }},
            {"donut",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Donut);
                 s.radius.value = 2;
                 // The radius reaches the middle line of the tube and donutRadius is the tube's
                 // own radius. The check measures the distance to that middle line: (2.3, 0, 0.4)
                 // gives hypot(0.3, 0.4) = 0.5, just on the tube's surface.
                 s.donutRadius = 0.5f;
             },
             [](float x, float y, float z) { return std::hypot(std::hypot(x, y) - 2, z) <= 0.5f + kTolerance; }},
            {"rectangle", [](ShapeModule& s) { s.type = int32_t(ParticleShapeType::Rectangle); },
             [](float x, float y, float z)
             { return z == 0 && std::fabs(x) <= 0.5f + kTolerance && std::fabs(y) <= 0.5f + kTolerance; }},
        };
        for (const Case& c : cases)
        {
            ShapeModule shape;
            // The fixed seed makes a failure repeat from run to run. It is set before the row's
            // setup, which changes the shape but not the generator.
            shape.ResetSeed(4242);
            c.setUp(shape);
            ParticleSystemParticles p;
            EmitFrom(shape, 1000, p);
            int outside = 0, notUnit = 0;
            for (size_t i = 0; i < 1000; ++i)
            {
                // The predicate's negated bool adds 1 for each particle that misses the shape.
                outside += !c.inShape(p.positionX[i], p.positionY[i], p.positionZ[i]);
                // Emit leaves a bare direction in the velocity arrays, so its length is compared
                // with 1.
                notUnit += std::fabs(Length(p.velocityX[i], p.velocityY[i], p.velocityZ[i]) - 1) > kTolerance;
            }
            EXPECT_EQ(0, outside) << c.name;
            EXPECT_EQ(0, notUnit) << c.name;
        }
    }

    // A sphere or hemisphere that fills its ball puts a particle at radius × ∛(1 - u) for its
    // second draw u: the cube root of the emission's own numerics, so the same seed gives
    // the same particles whichever maths library the program runs with.
    TEST(ShapeModule, BallDistancesComeFromTheEmittersCubeRoot)
    {
        for (ParticleShapeType type : {ParticleShapeType::Sphere, ParticleShapeType::Hemisphere})
        {
            ShapeModule shape;
            shape.type = int32_t(type);
            shape.radius.value = 2.0f;
            // Full thickness lets the radius draw cover the whole ball. A smaller value would keep
            // the centre empty and the formula below would not hold.
            shape.radiusThickness = 1.0f;
            shape.ResetSeed(31);
            // The generator is copied after the seed is set and before anything is emitted. Taken
            // later, the copy would already be past the draws it has to repeat.
            RandomX4 replay = shape.random;
            // A multiple of four, so that each group of four lanes is full and the replay never
            // has to deal with a partial one.
            const size_t n = 64;
            ParticleSystemParticles p;
            EmitFrom(shape, n, p);
            for (size_t group = 0; group < n; group += 4)
            {
                // The arc position, the z draw, then the radius draw.
                float arc[4], z[4], u[4];
                // The arc and z values are not used, but they have to be drawn, in this order, to
                // bring the generator to the radius draw.
                replay.GetFloat(arc);
                replay.GetFloat(z);
                replay.GetFloat(u);
                for (size_t lane = 0; lane < 4; ++lane)
                {
                    const size_t i = group + lane;
                    // The volume within a distance grows with its cube, so the cube root spreads
                    // particles evenly through the ball. For u = 0.875 the root of 0.125 is 0.5
                    // and the distance is 1, half the radius; for u = 0 it is the full 2.
                    const float want = 2.0f * ParticleCbrt(1.0f - u[lane]);
                    // The allowance is mostly relative, about 4e-6 at the surface, and so tighter
                    // than kTolerance. The small fixed part matters near the centre, where a
                    // purely relative one would shrink to nothing.
                    ASSERT_NEAR(Length(p.positionX[i], p.positionY[i], p.positionZ[i]), want, 2e-6f * want + 1e-7f)
                        << "type " << int(type) << " particle " << i;
                }
            }
        }
    }

    // The cone's directions open by its angle.
    TEST(ShapeModule, ConeDirectionsStayWithinTheAngle)
    {
        ShapeModule shape;
        shape.ResetSeed(7);
        // Only the angle is set; the type stays as a new module has it.
        shape.angle = 30;
        ParticleSystemParticles p;
        EmitFrom(shape, 1000, p);
        // The z part of a unit direction is the cosine of its angle to the axis. Staying within 30
        // degrees therefore means z is at least cos 30°, about 0.866, and no arc cosine is needed.
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_GE(p.velocityZ[i], std::cos(30.0f * 0.017453292f) - kTolerance) << i;
    }

    // Rows give the exact place of each particle in emission order, so this checks the order as
    // well as the spacing. Arc rows are compared as angles read back from x and y, edge rows
    // directly as x.
    TEST(ShapeModule, ArcAndEdgeModesGiveTheTabledPositions)
    {
        struct Case
        {
            const char* name;
            std::function<void(ShapeModule&)> setUp;
            size_t count;
            std::vector<float> angles; // degrees about z, or x along the edge
            // Chooses which of the two readings the values in angles stand for.
            bool edge;
        };
        const Case cases[] = {
            {"even spread over 360",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Circle);
                 // On a full circle the end of the arc meets its start, so the step is 360 / 4 =
                 // 90 and the end itself gets no particle.
                 s.arc.mode = int32_t(MultiModeParameterMode::EvenSpread);
             },
             4,
             {0, 90, 180, 270},
             false},
            {"even spread over 180",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Circle);
                 s.arc.mode = int32_t(MultiModeParameterMode::EvenSpread);
                 // A partial arc has two separate ends and both are used, so the four particles
                 // have three gaps: 180 / 3 = 60.
                 s.arc.value = 180;
             },
             4,
             {0, 60, 120, 180},
             false},
            {"a single evenly spread particle",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Circle);
                 // With one particle there is no gap to divide the arc by, and it has to land on
                 // the arc's start.
                 s.arc.mode = int32_t(MultiModeParameterMode::EvenSpread);
             },
             1,
             {0},
             false},
            {"edge evenly spread",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Edge);
                 s.radius.value = 2;
                 // An edge has two ends like a partial arc: three particles over the length of 4
                 // have two gaps of 2, giving -2, 0 and 2.
                 s.radius.mode = int32_t(MultiModeParameterMode::EvenSpread);
             },
             3,
             {-2, 0, 2},
             true},
            {"loop at its phase",
             [](ShapeModule& s)
             {
                 s.type = int32_t(ParticleShapeType::Circle);
                 s.arc.mode = int32_t(MultiModeParameterMode::Loop);
                 // The phase has to be moved before the emission that reads it. A step of 1.25
                 // carries it one full turn and a quarter, and the quarter left over is 90
                 // degrees. Both particles share it, as they are emitted at the same phase.
                 s.UpdateMultiModeParameters(0, 1.25f);
             },
             2,
             {90, 90},
             false},
        };
        for (const Case& c : cases)
        {
            ShapeModule shape;
            // Keeps arc particles on the rim. Near the centre x and y are tiny, and the angle
            // taken from them would lose precision.
            shape.radiusThickness = 0;
            c.setUp(shape);
            ParticleSystemParticles p;
            EmitFrom(shape, c.count, p);
            for (size_t i = 0; i < c.count; ++i)
            {
                if (c.edge)
                {
                    EXPECT_NEAR(c.angles[i], p.positionX[i], kTolerance) << c.name << " " << i;
                    continue;
                }
                // atan2 returns -180 to 180 degrees, while the table counts from 0 to 360.
                float degrees = std::atan2(p.positionY[i], p.positionX[i]) / 0.017453292f;
                // An expected 270 arrives as -90 and is turned round to 270. The margin of 0.01
                // leaves a rounded 0 such as -0.001 alone; adding 360 to it would put it a full
                // turn from the expected 0.
                if (degrees < -0.01f)
                    degrees += 360;
                EXPECT_NEAR(c.angles[i], degrees, 2e-3f) << c.name << " " << i;
            }
        }
    }

    TEST(ShapeModule, RandomArcsSnapToTheirSpread)
    {
        ShapeModule shape;
        shape.ResetSeed(99);
        shape.type = int32_t(ParticleShapeType::Circle);
        shape.radiusThickness = 0;
        // The spread is a fraction of the arc: 0.25 of the full circle allows positions at
        // multiples of 90 degrees only.
        shape.arc.spread = 0.25f;
        ParticleSystemParticles p;
        EmitFrom(shape, 400, p);
        for (size_t i = 0; i < 400; ++i)
        {
            const float degrees = std::atan2(p.positionY[i], p.positionX[i]) / 0.017453292f;
            // The distance to the nearest quarter turn, in quarters. Angles need no wrapping here,
            // since 180 and -180 give 2 and -2, both whole. The limit of 1e-4 is 0.009 degrees.
            const float quarter = std::fabs(degrees / 90 - std::nearbyint(degrees / 90));
            ASSERT_LT(quarter, 1e-4f) << i << " at " << degrees;
        }
    }

    // A radius or arc of 0 (set from code; the stored radius is at least 0.0001) in every
    // mode puts particles at the centre or the arc start, all values finite.
    TEST(ShapeModule, AZeroRadiusOrArcKeepsEveryValueFinite)
    {
        const ParticleShapeType types[] = {ParticleShapeType::Sphere, ParticleShapeType::Hemisphere,
                                           ParticleShapeType::Cone,   ParticleShapeType::ConeVolume,
                                           ParticleShapeType::Circle, ParticleShapeType::Edge,
                                           ParticleShapeType::Donut};
        for (ParticleShapeType type : types)
            for (int mode = 0; mode < 4; ++mode)
            {
                ShapeModule shape;
                shape.type = int32_t(type);
                shape.radius.value = 0;
                // The mode is written as a plain number so that the loop can run through 0 to 3,
                // with radius and arc in the same mode each time.
                shape.radius.mode = mode;
                shape.radius.spread = 0.5f;
                shape.arc.value = 0;
                shape.arc.mode = mode;
                shape.arc.spread = 0.5f;
                // Without a length the cone volume collapses onto its base, so the centre check
                // below can hold for it as well.
                shape.length = 0;
                // Moves the phases off 0 before the emission, so that modes which read a phase are
                // not tried at their starting point only.
                shape.UpdateMultiModeParameters(0.5f, 0.3f);
                ParticleSystemParticles p;
                // Nine is two groups of four and one left over, so a partly filled group is tried
                // too.
                EmitFrom(shape, 9, p);
                for (size_t i = 0; i < 9; ++i)
                {
                    const std::string where = std::to_string(int(type)) + " mode " + std::to_string(mode);
                    // A direction made by dividing by a length of 0 would show up here as a value
                    // that is not a number. The assertion comes before the distance checks, so
                    // such a case is reported as what it is.
                    ASSERT_TRUE(std::isfinite(p.positionX[i]) && std::isfinite(p.positionY[i]) &&
                                std::isfinite(p.positionZ[i]) && std::isfinite(p.velocityX[i]) &&
                                std::isfinite(p.velocityY[i]) && std::isfinite(p.velocityZ[i]))
                        << where;
                    // A donut keeps its tube even when the ring's radius is 0, so its particles
                    // need not be at the centre. At the arc's start, angle 0, the tube's
                    // cross-section lies in the x-z plane, which leaves y as the coordinate that
                    // must be 0.
                    if (type != ParticleShapeType::Donut)
                        EXPECT_NEAR(0, Length(p.positionX[i], p.positionY[i], p.positionZ[i]), kTolerance) << where;
                    else
                        EXPECT_NEAR(0, p.positionY[i], kTolerance) << where << " (arc start)";
                }
            }
    }

    // Stored data of version 2: a shell type, plain-float radius and arc, box sizes and the
    // random-direction switch.
    struct StoredShapeVersion2
    {
        // Goes by the real module's type name, so that data written from this stand-alone layout
        // is read as a ShapeModule.
        static const char* GetTypeString() { return "ShapeModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version stored here is what the reader chooses its upgrade steps by.
            transfer.SetVersion(2);
            transfer.Transfer(enabled, "enabled");
            // The bool is shorter than the number after it, so the stream is padded before the
            // next field. The order, names and padding here make up the stored layout and have to
            // stay as they are.
            transfer.Align();
            transfer.Transfer(type, "type");
            transfer.Transfer(boxX, "boxX");
            transfer.Transfer(boxY, "boxY");
            transfer.Transfer(radius, "radius");
            transfer.Transfer(randomDirection, "randomDirection");
            transfer.Align();
        }
        bool enabled = true;
        // The shell form of the sphere: the upgrade test expects it to load as Sphere with a
        // thickness of 0.
        int32_t type = 1;
        // There is no size for z, so after the upgrade the scale's z is expected to be 1.
        float boxX = 2, boxY = 3;
        // Lies below the smallest radius the module accepts, so reading it also exercises the
        // lower limit.
        float radius = 0;
        bool randomDirection = false;
    };

    // Stored data of version 4: radius and arc are already parameters; shell types still
    // exist (version 6 data no longer converts them).
    struct StoredShapeVersion4
    {
        static const char* GetTypeString() { return "ShapeModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version is a field rather than a constant, so the same layout can also be
            // written as version 6 to show that the shell conversion is skipped there.
            transfer.SetVersion(version);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            transfer.Transfer(type, "type");
            transfer.Transfer(radius, "radius");
            transfer.Transfer(arc, "arc");
        }
        int32_t version = 4;
        bool enabled = true;
        int32_t type = 1;
        MultiModeParameter radius{kMemParticles, true};
        MultiModeParameter arc{kMemParticles, true};
    };

    // Where the rotation axes follow from the start directions, each new particle turns
    // about an axis across its direction, or across its offset when it starts along z; the
    // rectangle and an emission told not to keep the axes they had.
    TEST(ShapeModule, DerivedRotationAxesLieAcrossTheStartDirection)
    {
        // What the emission should do to the axis: leave the filled-in value alone, set it square
        // to the direction or to the offset from the centre, or give exactly (-1, 0, 0).
        enum class Expect
        {
            Kept,
            AcrossDirection,
            AcrossOffset,
            MinusX
        };
        struct Case
        {
            ParticleShapeType type;
            bool deriveAxes;
            Expect expect;
        };
        for (const Case& c :
             {Case{ParticleShapeType::Sphere, true, Expect::AcrossDirection},
              Case{ParticleShapeType::Sphere, false, Expect::Kept}, Case{ParticleShapeType::Edge, true, Expect::MinusX},
              Case{ParticleShapeType::Box, true, Expect::AcrossOffset},
              Case{ParticleShapeType::Rectangle, true, Expect::Kept}})
        {
            // The assertions below name only the particle, so the trace adds which row failed.
            SCOPED_TRACE("type " + std::to_string(int(c.type)) + (c.deriveAxes ? " derived" : " kept"));
            ShapeModule shape;
            shape.enabled = true;
            shape.type = int32_t(c.type);
            shape.radius.value = 2.0f;
            // Makes the box reach 2 from the centre along each axis. Offsets within 0.1 of the z
            // axis, which the loop below cannot check for squareness, then cover only about 0.2
            // percent of its cross-section.
            shape.scale = Vector3f(4.0f, 4.0f, 4.0f);
            shape.ResetSeed(7);
            ParticleSystemParticles p;
            const size_t n = 200;
            p.Resize(n);
            // Puts the axis arrays into use, which has to come before the loop fills them.
            p.SetUsesAxisOfRotation();
            for (size_t i = 0; i < n; ++i)
            {
                p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
                // No unit axis can have a part of 7, so an axis the emission did not write is
                // recognised beyond doubt.
                p.axisOfRotationX[i] = p.axisOfRotationY[i] = p.axisOfRotationZ[i] = 7.0f;
            }
            ShapeEmitContext context;
            context.deriveAxes = c.deriveAxes;
            shape.Emit(p, 0, n, context);
            size_t offsetChecked = 0;
            for (size_t i = 0; i < n; ++i)
            {
                const Vector3f axis(p.axisOfRotationX[i], p.axisOfRotationY[i], p.axisOfRotationZ[i]);
                const Vector3f along(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
                const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                if (c.expect == Expect::Kept)
                {
                    // Compared exactly: a kept axis must not have been written at all, not even
                    // with nearly the same value.
                    ASSERT_EQ(axis, Vector3f(7.0f, 7.0f, 7.0f)) << "particle " << i;
                    continue;
                }
                if (c.expect == Expect::MinusX)
                {
                    ASSERT_EQ(axis, Vector3f(-1.0f, 0.0f, 0.0f)) << "particle " << i;
                    continue;
                }
                ASSERT_NEAR(Length(axis.x, axis.y, axis.z), 1.0f, kTolerance) << "particle " << i;
                // The axis lies in the x-y plane, square to z as well as to the direction. For a
                // direction of (0.6, 0, 0.8) that leaves (0, 1, 0) or its opposite.
                ASSERT_EQ(axis.z, 0.0f) << "particle " << i;
                // The box's particles start along z, which gives no axis in the plane, so their
                // offset from the centre takes the direction's place.
                const Vector3f across = c.expect == Expect::AcrossDirection ? along : at;
                // The limit is on the squared length, so it skips vectors whose x-y part is at
                // most 0.1 long. These are too close to z to give a dependable axis.
                if (across.x * across.x + across.y * across.y <= 0.01f)
                {
                    // Neither the direction nor the offset gives an axis.
                    if (c.expect == Expect::AcrossOffset)
                    {
                        // For the box, with direction and offset both along z, the axis falls back
                        // to exactly y.
                        ASSERT_EQ(axis, Vector3f(0.0f, 1.0f, 0.0f)) << "particle " << i;
                    }
                    continue;
                }
                ++offsetChecked;
                // Offsets in the box can be nearly 2.83 long in the plane, which enlarges the
                // rounding error of the product; hence an allowance wider than kTolerance.
                ASSERT_NEAR(Dot(axis, across), 0.0f, 1e-4f) << "particle " << i;
            }
            if (c.expect == Expect::AcrossDirection || c.expect == Expect::AcrossOffset)
            {
                // Without this the test would also pass if the loop had skipped every particle.
                // More than half of the 200 must have had their axis compared.
                EXPECT_GT(offsetChecked, n / 2);
            }
        }
    }

    // Each row stores a type under a version and tells which solid type and thickness it loads as.
    // The donut row shows that a type which never was a shell keeps its thickness of 1 in the same
    // old version.
    TEST(ShapeModule, FourthVersionShellTypesBecomeSolidsWithoutThickness)
    {
        struct Case
        {
            int32_t version;
            ParticleShapeType stored;
            ParticleShapeType read;
            float radiusThickness;
        };
        const Case cases[] = {
            {4, ParticleShapeType::SphereShell, ParticleShapeType::Sphere, 0.0f},
            {4, ParticleShapeType::HemisphereShell, ParticleShapeType::Hemisphere, 0.0f},
            {4, ParticleShapeType::ConeShell, ParticleShapeType::Cone, 0.0f},
            {4, ParticleShapeType::ConeVolumeShell, ParticleShapeType::ConeVolume, 0.0f},
            {4, ParticleShapeType::CircleEdge, ParticleShapeType::Circle, 0.0f},
            {4, ParticleShapeType::Donut, ParticleShapeType::Donut, 1.0f},
            // Newer data is taken as it stands.
            {6, ParticleShapeType::ConeShell, ParticleShapeType::ConeShell, 1.0f},
        };
        for (const Case& c : cases)
        {
            StoredShapeVersion4 stored;
            stored.version = c.version;
            stored.type = int32_t(c.stored);
            // The radius, its mode and the arc are given values of their own, so that the checks
            // can tell fields carried over from ones merely left at a default.
            stored.radius.value = 2.5f;
            stored.radius.mode = int32_t(MultiModeParameterMode::Loop);
            stored.arc.value = 120.0f;
            ShapeModule read;
            ReadParticleValueChecked(stored, read);
            EXPECT_EQ(int32_t(c.read), read.type) << int(c.stored) << " v" << c.version;
            EXPECT_EQ(c.radiusThickness, read.radiusThickness) << int(c.stored) << " v" << c.version;
            EXPECT_EQ(2.5f, read.radius.value) << int(c.stored);
            EXPECT_EQ(int32_t(MultiModeParameterMode::Loop), read.radius.mode) << int(c.stored);
            // A sphere or hemisphere loaded here gets the full arc whatever was stored, so the 120
            // survives for the other types only.
            const bool round = c.read == ParticleShapeType::Sphere || c.read == ParticleShapeType::Hemisphere;
            EXPECT_EQ(round ? 360.0f : 120.0f, read.arc.value) << int(c.stored);
        }

        // An unconverted shell type emits nothing of its own and leaves every value finite.
        StoredShapeVersion4 newer;
        newer.version = 6;
        newer.type = int32_t(ParticleShapeType::ConeShell);
        ShapeModule shell;
        ReadParticleValueChecked(newer, shell);
        ParticleSystemParticles p;
        p.Resize(4);
        // Starting at 1 rather than 0 tells an untouched position from one overwritten with the
        // centre.
        for (size_t i = 0; i < 4; ++i)
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 1.0f;
        shell.Emit(p, 0, 4, ShapeEmitContext());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(1.0f, p.positionX[i]);
    }

    TEST(ShapeModule, OlderStoredShapesUpgrade)
    {
        StoredShapeVersion2 shell;
        ShapeModule sphere;
        // Version 2 data holds neither an arc nor a direction amount. Setting both beforehand
        // shows that the upgrade writes 360 and 0 itself instead of leaving what the module held.
        sphere.arc.value = 90;
        sphere.randomDirectionAmount = 0.5f;
        ReadParticleValueChecked(shell, sphere);
        EXPECT_EQ(int32_t(ParticleShapeType::Sphere), sphere.type);
        EXPECT_EQ(0.0f, sphere.radiusThickness);
        // The stored radius of 0 has been raised to the lower limit.
        EXPECT_EQ(0.0001f, sphere.radius.value);
        EXPECT_EQ(360.0f, sphere.arc.value);
        EXPECT_EQ(0.0f, sphere.randomDirectionAmount);

        StoredShapeVersion2 box;
        box.type = int32_t(ParticleShapeType::Box);
        // The old switch turns into an amount: off becomes 0, as checked above, and on becomes 1.
        box.randomDirection = true;
        ShapeModule read;
        ReadParticleValueChecked(box, read);
        EXPECT_EQ(int32_t(ParticleShapeType::Box), read.type);
        EXPECT_EQ(Vector3f(2, 3, 1), read.scale);
        EXPECT_EQ(1.0f, read.randomDirectionAmount);
    }

    // The fields are set beyond their limits in memory and have to be within them once read back:
    // an angle of 120 becomes 90, a donut radius of 0 becomes 0.0001, channel 9 becomes 7 and an
    // arc of 400 becomes 360.
    TEST(ShapeModule, StoredFieldsReadBackClamped)
    {
        ShapeModule stored;
        stored.type = int32_t(ParticleShapeType::Donut);
        stored.angle = 120;
        stored.donutRadius = 0;
        stored.textureUVChannel = 9;
        stored.arc.value = 400;
        stored.arc.mode = int32_t(MultiModeParameterMode::PingPong);
        // Has no limit to meet, so it must come back unchanged beside the clamped fields.
        stored.position = Vector3f(1, 2, 3);
        // Both ways of reading are tried, the checked one and the plain round trip through written
        // bytes, since the limits have to hold on either.
        for (const bool checked : {false, true})
        {
            ShapeModule read;
            if (checked)
                ReadParticleValueChecked(stored, read);
            else
                ReadParticleValue(read, WriteParticleValue(stored));
            EXPECT_EQ(int32_t(ParticleShapeType::Donut), read.type);
            EXPECT_EQ(90.0f, read.angle);
            EXPECT_EQ(0.0001f, read.donutRadius);
            EXPECT_EQ(7, read.textureUVChannel);
            EXPECT_EQ(360.0f, read.arc.value);
            EXPECT_EQ(int32_t(MultiModeParameterMode::PingPong), read.arc.mode);
            EXPECT_EQ(Vector3f(1, 2, 3), read.position);
        }
    }
    // The shape matrix scales before it turns and moves, and the emitter scale takes the
    // whole, the move included. An edge of 1 spread evenly over three particles starts at
    // x = -1, 0, 1; scaled by 2 along x, turned 90 degrees about z and moved by (1, 0, 0),
    // then scaled by 3 along y: (1, -6, 0), (1, 0, 0), (1, 6, 0).
    TEST(ShapeModule, TheShapeMatrixScalesThenTurnsThenMoves)
    {
        ShapeModule shape;
        shape.type = int32_t(ParticleShapeType::Edge);
        shape.radius.value = 1.0f;
        shape.radius.mode = int32_t(MultiModeParameterMode::EvenSpread);
        shape.scale = Vector3f(2.0f, 1.0f, 1.0f);
        // The first particle, step by step: x = -1 scaled gives (-2, 0, 0), turned gives (0, -2,
        // 0), moved gives (1, -2, 0), and the emitter scale gives (1, -6, 0). Turning before
        // scaling would leave y at -1 and end at -3.
        shape.rotation = Vector3f(0.0f, 0.0f, 90.0f);
        shape.position = Vector3f(1.0f, 0.0f, 0.0f);
        ParticleSystemParticles p;
        p.Resize(3);
        for (size_t i = 0; i < 3; ++i)
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
        ShapeEmitContext context;
        context.emitterScale = Vector3f(1.0f, 3.0f, 1.0f);
        shape.Emit(p, 0, 3, context);
        const float ys[3] = {-6.0f, 0.0f, 6.0f};
        for (size_t i = 0; i < 3; ++i)
        {
            // The allowance is wider than kTolerance because the values reach 6 and pass through
            // the sine and cosine of a 90 degree turn, which floats do not hold exactly.
            EXPECT_NEAR(1.0f, p.positionX[i], 1e-4f) << "particle " << i;
            EXPECT_NEAR(ys[i], p.positionY[i], 1e-4f) << "particle " << i;
            EXPECT_NEAR(0.0f, p.positionZ[i], 1e-4f) << "particle " << i;
        }
    }

    // The finishing step's amounts: a random position amount moves every particle by that
    // distance, a spherical direction amount of 1 points it away from the shape's centre, and
    // aligning to the direction (0, 0, 1) turns it by 0 about x and by pi about y.
    TEST(ShapeModule, TheFinishingStepMovesTurnsAndAlignsByItsAmounts)
    {
        const size_t n = 64;
        // Shared by the three blocks, which differ only in how they set up the shape. It seeds the
        // generator just before emitting, so each block starts from the same random state.
        const auto emit = [n](ShapeModule& shape, ParticleSystemParticles& p)
        {
            p.Resize(n);
            p.SetUses3DRotation();
            for (size_t i = 0; i < n; ++i)
            {
                p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
                // A start other than 0 shows whether aligning adds to a particle's rotation or
                // replaces it.
                p.rotationX[i] = p.rotationY[i] = p.rotationZ[i] = 0.25f;
            }
            shape.ResetSeed(11);
            shape.Emit(p, 0, n, ShapeEmitContext());
        };
        {
            // An edge of length 0 starts every particle at the centre.
            ShapeModule shape;
            shape.type = int32_t(ParticleShapeType::Edge);
            // With the start at the centre, the distance from the origin afterwards is the random
            // move alone.
            shape.radius.value = 0.0f;
            shape.randomPositionAmount = 0.75f;
            ParticleSystemParticles p;
            emit(shape, p);
            for (size_t i = 0; i < n; ++i)
                ASSERT_NEAR(0.75f, Length(p.positionX[i], p.positionY[i], p.positionZ[i]), kTolerance)
                    << "particle " << i;
        }
        {
            ShapeModule shape;
            shape.type = int32_t(ParticleShapeType::Box);
            shape.sphericalDirectionAmount = 1.0f;
            ParticleSystemParticles p;
            emit(shape, p);
            for (size_t i = 0; i < n; ++i)
            {
                // Dividing the position by its own length gives the unit vector pointing away from
                // the centre, which the direction has to match.
                const float d = Length(p.positionX[i], p.positionY[i], p.positionZ[i]);
                ASSERT_NEAR(p.positionX[i] / d, p.velocityX[i], 1e-4f) << "particle " << i;
                ASSERT_NEAR(p.positionY[i] / d, p.velocityY[i], 1e-4f) << "particle " << i;
                ASSERT_NEAR(p.positionZ[i] / d, p.velocityZ[i], 1e-4f) << "particle " << i;
            }
        }
        {
            ShapeModule shape;
            shape.type = int32_t(ParticleShapeType::Box);
            shape.alignToDirection = true;
            ParticleSystemParticles p;
            emit(shape, p);
            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_FLOAT_EQ(0.25f, p.rotationX[i]) << "particle " << i;
                // The turn is added to the rotation already there: 0.25 + pi.
                ASSERT_NEAR(0.25f + 3.1415927f, p.rotationY[i], 1e-6f) << "particle " << i;
                // Aligning has no part about z, so this value is compared exactly.
                ASSERT_EQ(0.25f, p.rotationZ[i]) << "particle " << i;
            }
        }
    }

    // Ranges snapped to a step of 90 over 360 give the step's multiples only, and the range
    // itself for a draw of exactly 1; a step of 0 gives the range continuously.
    TEST(ShapeModule, RangesWithASpreadTakeOnlyTheStepsMultiples)
    {
        const float ranges[4] = {360, 360, 360, 360};
        // A step of 0 means no snapping, so it must not be used as a divisor.
        const float steps[4] = {90, 90, 90, 90}, continuous[4] = {0, 0, 0, 0};
        RandomX4 random;
        random.InitState(5);
        bool between = false;
        for (int draw = 0; draw < 200; ++draw)
        {
            float snapped[4], free[4];
            random.RangeWithSpread(ranges, steps, snapped);
            random.RangeWithSpread(ranges, continuous, free);
            for (int lane = 0; lane < 4; ++lane)
            {
                // Multiples of 90 up to 360 are exact in a float, so the remainder can be compared
                // with 0 directly.
                ASSERT_EQ(0.0f, std::fmod(snapped[lane], 90.0f)) << snapped[lane];
                ASSERT_GE(snapped[lane], 0.0f);
                // A draw below 1 takes the start of the step it falls in: 0.99 × 360 = 356.4 gives
                // 270, not 360.
                ASSERT_LE(snapped[lane], 270.0f);
                ASSERT_GE(free[lane], 0.0f);
                ASSERT_LE(free[lane], 360.0f);
                // Remembers whether a continuous draw ever fell between two steps. The range
                // checks alone would also pass if a step of 0 still snapped.
                between = between || std::fmod(free[lane], 90.0f) != 0.0f;
            }
        }
        EXPECT_TRUE(between);
        // x = 0 and w = 0xFFFFE000 make the next word 0xFFFFFFFF, whose fraction is 1.
        const auto drawsOne = [](RandomX4& r)
        {
            // The four lanes are set alike, so any of them can be checked afterwards. The
            // arithmetic behind the value: 0xFFFFE000 >> 19 is 0x1FFF, which fills exactly the 13
            // low bits that are clear.
            for (int lane = 0; lane < 4; ++lane)
                r.x[lane] = 0, r.w[lane] = 0xFFFFE000u;
        };
        float out[4];
        drawsOne(random);
        random.RangeWithSpread(ranges, steps, out);
        EXPECT_EQ(360.0f, out[0]);
        // The call before has moved the generator on, so the state has to be set again to draw
        // another 1.
        drawsOne(random);
        random.RangeWithSpread(ranges, continuous, out);
        EXPECT_EQ(360.0f, out[3]);
    }

    // A reset clears the vertex walk and the phases but keeps the generator where it was.
    TEST(ShapeModule, AResetClearsTheWalkButNotTheGenerator)
    {
        ShapeModule shape;
        shape.ResetSeed(3);
        shape.meshVertexCounter = 9;
        // Moves the phases away from 0, so that the reset has something to clear.
        shape.UpdateMultiModeParameters(0.5f, 2.0f);
        uint32_t before[4];
        // Drawing from a copy leaves the module's own generator where it is. If the reset does not
        // touch it, both give the same next numbers.
        RandomX4 copy = shape.random;
        copy.Get(before);
        shape.ResetToDefaults();
        EXPECT_EQ(0u, shape.meshVertexCounter);
        EXPECT_EQ(0.0f, shape.radiusPosition);
        EXPECT_EQ(0.0f, shape.arcPreviousPosition);
        uint32_t after[4];
        shape.random.Get(after);
        EXPECT_EQ(before[0], after[0]);
        EXPECT_EQ(before[3], after[3]);
    }

    // The bounds' shape rotation is a unit quaternion, the identity where it has no length (a
    // rotation that is not a number); a cone shell left unconverted gives no start directions
    // even with a random direction amount.
    TEST(ShapeModule, BoundsTurnByAUnitRotationAndSkipAnUnconvertedConeShell)
    {
        const float nan = std::nanf("");
        {
            ShapeModule shape;
            shape.type = int32_t(ParticleShapeType::Box);
            // One part that is not a number spoils the whole rotation. The bounds must then come
            // out as those of the unturned box, ±0.5, and not spread the bad value.
            shape.rotation = Vector3f(nan, 0.0f, 0.0f);
            // The bounds are read as well as written: they go in as a starting box and come out
            // enlarged.
            Vector3f min(0, 0, 0), max(0, 0, 0);
            shape.CalculateProceduralBounds(min, max, Vector3f(1, 1, 1), 0.0f, 0.0f);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_EQ(-0.5f, min[axis]) << axis;
                EXPECT_EQ(0.5f, max[axis]) << axis;
            }
        }
        {
            ShapeModule shape;
            shape.type = int32_t(ParticleShapeType::ConeShell);
            shape.randomDirectionAmount = 0.5f;
            Vector3f min(-1, -2, -3), max(4, 5, 6);
            // With no start directions the distance of 3 is not travelled anywhere, so the box has
            // to come back exactly as it went in.
            shape.CalculateProceduralBounds(min, max, Vector3f(1, 1, 1), 3.0f, 2.0f);
            EXPECT_EQ(Vector3f(-1, -2, -3), min);
            EXPECT_EQ(Vector3f(4, 5, 6), max);
            // Another unconverted type takes the directions of every side, travelled from
            // anywhere on the box.
            shape.type = int32_t(ParticleShapeType::SphereShell);
            // The call before left min and max unchanged, so this one starts from the same box. It
            // grows by the distance of 3 on each side: -1 becomes -4 and 4 becomes 7.
            shape.CalculateProceduralBounds(min, max, Vector3f(1, 1, 1), 3.0f, 2.0f);
            EXPECT_EQ(Vector3f(-4, -5, -6), min);
            EXPECT_EQ(Vector3f(7, 8, 9), max);
        }
    }

    // "m_MeshSpawn" is stored without its "value": no such child in the type tree and 8
    // bytes before its curve in the stream, where "radius" takes 12.
    TEST(ShapeModule, TheMeshWalkIsStoredWithoutAValue)
    {
        ShapeModule shape;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            // The module's fields have to be transferred between the begin and end calls, which
            // make them children of the root that is walked below.
            builder.BeginTransfer("Base", ShapeModule::GetTypeString(), nullptr, kNoTransferFlags);
            shape.Transfer(builder);
            builder.EndTransfer();
        }
        // Collects, for each multi-mode parameter, the names of its children in stored order, so
        // the comparisons below check the order too.
        std::map<std::string, std::vector<std::string>> children;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if (std::string(it.Type()) == "MultiModeParameter")
                for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
                    children[it.Name()].push_back(child.Name());
        const std::vector<std::string> withValue = {"value", "mode", "spread", "speed"};
        const std::vector<std::string> withoutValue = {"mode", "spread", "speed"};
        // Indexing the map with a name that was not found gives an empty list, so a missing
        // parameter fails the comparison.
        EXPECT_EQ(withoutValue, children["m_MeshSpawn"]);
        EXPECT_EQ(withValue, children["radius"]);
        EXPECT_EQ(withValue, children["arc"]);
        // The curve is measured rather than assumed, so the test does not depend on its size. What
        // is left is mode and spread at 4 bytes each, 8 in all, and value adds 4 more to make 12.
        const size_t curve = WriteParticleValue(shape.meshSpawn.speed).size();
        EXPECT_EQ(8 + curve, WriteParticleValue(shape.meshSpawn).size());
        EXPECT_EQ(12 + curve, WriteParticleValue(shape.radius).size());
    }

    // A stored type beyond the table's ends loads as the nearest end.
    TEST(ShapeModule, StoredTypesOutsideTheTableTakeItsEnds)
    {
        // The type is set as a plain number, so it can lie outside the table, whose ends are 0 and
        // 20: 25 loads as 20 and -3 as 0.
        for (const auto& [stored, loaded] : {std::pair{25, 20}, std::pair{-3, 0}})
        {
            ShapeModule written;
            written.type = stored;
            ShapeModule read;
            ReadParticleValue(read, WriteParticleValue(written));
            EXPECT_EQ(loaded, read.type) << stored;
        }
    }

    // The random speed modes advance at their upper value: between the constants 1 and 3,
    // one second in steps of 0.5 moves every position by 3, and the previous position is
    // the one before the last step.
    TEST(ShapeModule, RandomSpeedsAdvanceAtTheirUpperValue)
    {
        ShapeModule shape;
        for (MultiModeParameter* parameter : {&shape.radius, &shape.arc, &shape.meshSpawn})
        {
            // Sets the upper constant to 3; the next line sets the lower one to 1.
            parameter->speed.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
            parameter->speed.SetMinScalar(1.0f);
        }
        // Each step adds 3 × 0.5 = 1.5, so the position goes from 0 to 1.5 to 3. Advancing at the
        // lower value would end at 1, at the middle one at 2.
        shape.UpdateMultiModeParameters(0.25f, 0.5f);
        shape.UpdateMultiModeParameters(0.75f, 0.5f);
        // The position is kept as a running total and is not wrapped into 0 to 1 here.
        EXPECT_FLOAT_EQ(3.0f, shape.radiusPosition);
        EXPECT_FLOAT_EQ(1.5f, shape.radiusPreviousPosition);
        EXPECT_FLOAT_EQ(3.0f, shape.arcPosition);
        EXPECT_FLOAT_EQ(3.0f, shape.meshSpawnPosition);
        EXPECT_FLOAT_EQ(1.5f, shape.meshSpawnPreviousPosition);
    }
} // namespace shape_module_tests

/*
 * Pins down what InitialModule gives new particles: its stored form and clamps, its reset and
 * seeding, the three ways start values are filled in, and its gravity step. The tests that fill
 * start values share one method: seed the module, copy its generator, advance the copy by the
 * expected number of draws, run the call, then compare the two states bit for bit. Curves there
 * are mostly constants, so the values checked do not depend on the random numbers, and the
 * generator state alone shows how many draws were made. Particles are handled in groups of four,
 * so a count of 5 still costs two full groups of draws.
 */
#include "Modules/ParticleSystem/InitialModule.h"

#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Second-version data: the gravity modifier as a float, nothing after it.
    struct StoredInitialModuleV2
    {
        // 0.5 differs from the current default of 0, so finding it after the read proves the old
        // float was taken over and not skipped.
        float gravityModifier = 0.5f;
        // Negative on purpose: the read must raise it to 0, which shows that old data goes through
        // the same clamps as new data.
        int32_t maxNumParticles = -3;
        static const char* GetTypeString() { return "InitialModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version mark sends the reader down its path for old data, where the gravity
            // modifier is a bare float. The field names must match those the module reads, since
            // this struct stands in for its older layout.
            transfer.SetVersion(2);
            transfer.Transfer(maxNumParticles, "maxNumParticles");
            transfer.Transfer(gravityModifier, "gravityModifier");
        }
    };
} // namespace

// Checks the defaults first, then sets values beyond their limits, writes them and expects the
// limits after reading. The module itself keeps the wild values until it is transferred, because
// the setters used here are not what the test relies on for clamping.
TEST(InitialModuleTest, DefaultsAndClampedRoundTrip)
{
    InitialModule module;
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.startLifetime.GetScalar(), 5.0f);
    EXPECT_EQ(module.startSpeed.GetScalar(), 5.0f);
    EXPECT_EQ(module.startSize.GetScalar(), 1.0f);
    EXPECT_EQ(module.gravityModifier.GetScalar(), 0.0f);
    EXPECT_EQ(module.maxNumParticles, 1000);

    // Two-constant mode carries a minimum beside the main scalar, so both ends of the range have
    // to be raised to 0.0001, not just the one GetScalar returns.
    module.startLifetime.Reset(MinMaxCurveMode::TwoConstants, -1.0f);
    module.startSize.SetScalar(250000.0f);
    // In radians. The limit it meets is 100000 degrees: 100000 * pi / 180 is about 1745.3292, so
    // -5000 comes back as -1745.3292.
    module.startRotation.SetScalar(-5000.0f);
    module.randomizeRotationDirection = 3.0f;
    module.size3D = true;
    // A curve with a scalar of 2 has to come back equal as a whole, mode included. It guards
    // against current data being reduced to a constant the way second-version data is.
    module.gravityModifier.Reset(MinMaxCurveMode::Curve, 2.0f);
    std::vector<uint8_t> bytes = WriteParticleValue(module);

    // Both readers must apply the same clamps. The plain one also has to consume exactly the bytes
    // written, so a field transferred on one side only would show up as a size mismatch.
    for (int checked = 0; checked < 2; ++checked)
    {
        SCOPED_TRACE(checked ? "checked reader" : "plain reader");
        InitialModule read;
        if (checked)
            ReadParticleValueChecked(module, read);
        else
            EXPECT_EQ(ReadParticleValue(read, bytes), bytes.size());
        // The lower limit is above zero because a particle stores the inverse of its lifetime:
        // 0.0001 still gives a finite 10000.
        EXPECT_FLOAT_EQ(read.startLifetime.GetScalar(), 0.0001f);
        EXPECT_FLOAT_EQ(read.startLifetime.GetMinScalar(), 0.0001f);
        EXPECT_EQ(read.startSize.GetScalar(), 100000.0f);
        EXPECT_FLOAT_EQ(read.startRotation.GetScalar(), -1745.3292f);
        EXPECT_EQ(read.randomizeRotationDirection, 1.0f);
        EXPECT_TRUE(read.size3D);
        EXPECT_TRUE(read.gravityModifier == module.gravityModifier);
        EXPECT_TRUE(read.startColor == module.startColor);
    }
}

// A reset by the user puts the per-emission overrides back to the neutral record too, and
// keeps the random sequence where it stands.
TEST(InitialModuleTest, AResetNeutralisesTheOverridesAndKeepsTheRandomState)
{
    InitialModule module;
    module.ResetRandom(77);
    EmitOverrides tinted;
    tinted.colorTint = 0x80808080u;
    tinted.sizeScale = Vector3f(2.0f, 2.0f, 2.0f);
    tinted.lifetimeMultiplier = 0.5f;
    tinted.evaluationTime = 0.25f;
    tinted.ribbonGroup = 9;
    module.SetEmitOverrides(tinted);
    // A second module with the same seed serves as the reference. Nothing is drawn from either one
    // before the comparison, so equal first draws mean that the reset neither reseeded nor
    // advanced the generator.
    InitialModule seeded;
    seeded.ResetRandom(77);

    module.ResetToDefaults();
    // A default-constructed record is the neutral one. Comparing against it, and not against
    // literals, keeps the test valid if a neutral value is ever changed in the struct.
    const EmitOverrides neutral;
    EXPECT_EQ(module.overrides.colorTint, neutral.colorTint);
    EXPECT_EQ(module.overrides.sizeScale, neutral.sizeScale);
    EXPECT_EQ(module.overrides.lifetimeMultiplier, neutral.lifetimeMultiplier);
    EXPECT_EQ(module.overrides.evaluationTime, neutral.evaluationTime);
    EXPECT_EQ(module.overrides.ribbonGroup, neutral.ribbonGroup);
    uint32_t after[4], expected[4];
    module.random.Get(after);
    seeded.random.Get(expected);
    EXPECT_EQ(std::vector<uint32_t>(after, after + 4), std::vector<uint32_t>(expected, expected + 4));
}

// A new module's four generators all stand where a generator seeded with 0 stands, so its
// four lanes draw alike; reseeding with 0 spreads them over 0, 367, 734 and 1101.
TEST(InitialModuleTest, ANewModuleStartsEveryGeneratorAtSeedZero)
{
    InitialModule module;
    for (int lane = 0; lane < 4; ++lane)
    {
        // All four state words of a lane are compared, since two lanes draw alike only when their
        // whole states agree.
        SCOPED_TRACE(lane);
        EXPECT_EQ(module.random.x[lane], 0u);
        EXPECT_EQ(module.random.y[lane], 1u);
        EXPECT_EQ(module.random.z[lane], 1812433254u);
        EXPECT_EQ(module.random.w[lane], 1900727103u);
    }
    module.ResetRandom(0);
    const uint32_t seeds[4] = {0u, 367u, 734u, 1101u};
    // The first state word holds the seed itself, so looking at x is enough to tell which seed
    // each lane was given.
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(module.random.x[lane], seeds[lane]) << "lane " << lane;
}
// Old data has no curve to restore, so the float must turn into a modifier in constant mode with
// that value as its scalar. The limits still apply: the stored capacity of -3 ends up as 0.
TEST(InitialModuleTest, SecondVersionGravityModifierBecomesAConstant)
{
    StoredInitialModuleV2 stored;
    InitialModule read;
    ReadParticleValueChecked(stored, read);
    EXPECT_EQ(read.gravityModifier.GetMode(), MinMaxCurveMode::Constant);
    EXPECT_EQ(read.gravityModifier.GetScalar(), 0.5f);
    EXPECT_EQ(read.maxNumParticles, 0);
    // Fields the old data lacks keep their defaults.
    EXPECT_EQ(read.startLifetime.GetScalar(), 5.0f);
}

// A script's records take the settings' start values for what the params leave unset, each
// property drawn in its own pass: the particles' arrays decide the 3D draws, the emission's
// heading is not normalised, no rotation direction applies, and a set start lifetime is the
// remaining one too. Every row emits 5 records (two groups of four).
TEST(InitialModuleTest, ScriptRecordsTakeTheStartValuesOfWhatTheParamsLeaveUnset)
{
    // One row: which params the script has set, whether the particles keep the 3D and axis arrays,
    // how many draws the whole call may make, and what each of the five records must hold
    // afterwards.
    struct Case
    {
        const char* name;
        std::function<void(ScriptingEmitParams&)> set;
        bool threeD;
        // Counts draws for the whole call, not per group. Five records make two groups, so a
        // single value costs 2 draws and a three-axis one 2 * 3. With nothing set and 3D arrays
        // that is 6 for rotation, 6 for size and 2 each for colour, seed and lifetime, 18 in all.
        int draws;
        std::function<void(const ScriptingParticle&)> check;
    };
    // Marks each property as supplied by the script, so that the filler has nothing to draw. Rows
    // that need a single gap call this first and then clear one flag.
    const auto everything = [](ScriptingEmitParams& e)
    {
        e.positionSet = e.velocitySet = e.axisOfRotationSet = e.rotationSet = e.rotationalSpeedSet = true;
        e.startSizeSet = e.startColorSet = e.randomSeedSet = e.startLifetimeSet = e.meshIndexSet = true;
    };
    // The values each record holds before the call. Finding them unchanged proves that a property
    // marked as set is left alone.
    const auto given = [](const ScriptingParticle& r)
    {
        EXPECT_EQ(Vector3f(9, 9, 9), r.position);
        EXPECT_EQ(Vector3f(9, 9, 9), r.velocity);
        EXPECT_EQ(Vector3f(9, 9, 9), r.axisOfRotation);
        EXPECT_EQ(Vector3f(9, 9, 9), r.rotation);
        EXPECT_EQ(Vector3f(9, 9, 9), r.startSize);
        EXPECT_EQ(9u, r.randomSeed);
        EXPECT_EQ(7, r.meshIndex);
    };
    const Case cases[] = {
        {"nothing set, with 3D arrays", [](ScriptingEmitParams&) {}, true, 2 * 3 + 2 * 3 + 2 + 2 + 2,
         [](const ScriptingParticle& r)
         {
             EXPECT_EQ(Vector3f(1, 2, 3), r.position);
             // The heading passed in is (0, 0, 2) and comes back with its length of 2; a
             // normalising step here would give (0, 0, 1).
             EXPECT_EQ(Vector3f(0, 0, 2), r.velocity);
             EXPECT_EQ(Vector3f(0, 0, 1), r.axisOfRotation);
             EXPECT_EQ(Vector3f(0.1f, 0.2f, 0.3f), r.rotation);
             EXPECT_EQ(Vector3f(0, 0, 0), r.angularVelocity);
             EXPECT_EQ(Vector3f(2, 3, 4), r.startSize);
             // Opaque green packed with red in the lowest byte: alpha FF, blue 00, green FF, red
             // 00.
             EXPECT_EQ(0xFF00FF00u, r.startColor);
             EXPECT_EQ(6.0f, r.startLifetime);
             EXPECT_EQ(6.0f, r.remainingLifetime);
             EXPECT_EQ(-1, r.meshIndex);
         }},
        {"nothing set, without 3D arrays", [](ScriptingEmitParams&) {}, false, 2 + 2 + 2 + 2 + 2,
         [](const ScriptingParticle& r)
         {
             // Without an axis array the record's axis is not written, so the 9s put there
             // beforehand survive. The rotation, by contrast, is written in full, with X and Y set
             // to 0.
             EXPECT_EQ(Vector3f(9, 9, 9), r.axisOfRotation);
             EXPECT_EQ(Vector3f(0, 0, 0.3f), r.rotation);
             EXPECT_EQ(Vector3f(2, 2, 2), r.startSize);
         }},
        {"everything set", everything, true, 0,
         [&](const ScriptingParticle& r)
         {
             given(r);
             EXPECT_EQ(Vector3f(9, 9, 9), r.angularVelocity);
             EXPECT_EQ(0x09090909u, r.startColor);
             EXPECT_EQ(8.0f, r.startLifetime);
             // The record went in with a remaining lifetime of 1 and a start lifetime of 8. The
             // start lifetime counts as set, so the remaining one is overwritten with 8.
             EXPECT_EQ(8.0f, r.remainingLifetime);
         }},
        {"only the rotation unset",
         [&](ScriptingEmitParams& e)
         {
             everything(e);
             e.rotationSet = false;
         },
         true, 2 * 3,
         [&](const ScriptingParticle& r)
         {
             EXPECT_EQ(Vector3f(0.1f, 0.2f, 0.3f), r.rotation);
             EXPECT_EQ(Vector3f(9, 9, 9), r.startSize);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InitialModule module;
        module.ResetRandom(77);
        module.startRotationX.Reset(MinMaxCurveMode::Constant, 0.1f);
        module.startRotationY.Reset(MinMaxCurveMode::Constant, 0.2f);
        module.startRotation.Reset(MinMaxCurveMode::Constant, 0.3f);
        // Every start rotation reversed in the system's own emission; none here.
        module.randomizeRotationDirection = 1.0f;
        module.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
        module.startSizeY.Reset(MinMaxCurveMode::Constant, 3.0f);
        module.startSizeZ.Reset(MinMaxCurveMode::Constant, 4.0f);
        module.startColor.maxColor = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
        module.startLifetime.Reset(MinMaxCurveMode::Constant, 6.0f);
        // Stays without particles: the call only asks which arrays are in use, to choose between
        // one draw and three for rotation and size. The module's own size3D and rotation3D stay
        // false throughout, which shows that they play no part.
        ParticleSystemParticles particles;
        if (c.threeD)
        {
            particles.SetUses3DRotation();
            particles.SetUses3DSize();
            particles.SetUsesAxisOfRotation();
        }
        ScriptingEmitParams params{};
        c.set(params);
        ScriptingParticle record{};
        // Recognisable filler in each field, so that a value the call leaves alone can be told
        // from one it writes.
        record.position = record.velocity = record.axisOfRotation = Vector3f(9, 9, 9);
        record.rotation = record.angularVelocity = record.startSize = Vector3f(9, 9, 9);
        record.startColor = 0x09090909u;
        record.randomSeed = 9;
        record.startLifetime = 8.0f;
        record.remainingLifetime = 1.0f;
        record.meshIndex = 7;
        // Eight records for a count of 5, because the call writes whole groups of four and 5
        // rounds up to 8. A vector of 5 would be overrun.
        std::vector<ScriptingParticle> records(8, record);
        // Copied after seeding and before the call, so the copy can be moved forward on its own by
        // the number of draws the row allows.
        RandomX4 expected = module.random;
        uint32_t ignored[4];
        for (int d = 0; d < c.draws; ++d)
            expected.Get(ignored);
        module.FillEmitParamsDefaults(particles, Vector3f(1, 2, 3), Vector3f(0, 0, 2), params, records.data(), 5, 0.5f);
        EXPECT_EQ(0, std::memcmp(&expected, &module.random, sizeof(RandomX4))) << "the draws";
        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            c.check(records[i]);
        }
    }
}

// A procedural catch-up recreates one past emission's particles at their ages: each group of
// four draws its lifetime first and is left out (drawing nothing more) when none of its lanes
// has life left, lanes past the record's count standing at the record's time; a kept group
// adds the record's particles of it, the dead ones aged past 100 for the caller to remove.
TEST(InitialModuleTest, ProceduralRecordsKeepTheGroupsWithLifeLeftAtTheirAges)
{
    struct Case
    {
        const char* name;
        ProceduralEmission record;
        float lifetime;
        bool threeD;
        // Draws over all groups. A group left out costs 1, its lifetime; a kept one costs 5:
        // lifetime, seed, size X, rotation Z and colour. 3D size and 3D rotation add 2 each,
        // giving 9.
        int draws;
        // The draw whose values are the first kept group's seeds (-1: nothing kept).
        int seedDraw;
        // Seconds lived by each particle expected to be added, in order, including dead ones that
        // share a group with a living lane.
        std::vector<float> lived;
    };
    // Particles below the spread count have lived elapsed + (firstIndex + k) * interval; the
    // others have lived just elapsed. With an interval of 0.5, a first index of 1 and 1 second
    // elapsed, the first two have lived 1.5 and 2 seconds.
    const auto record = [](int32_t count, uint64_t spread, float interval, float firstIndex, float elapsed)
    {
        ProceduralEmission e;
        e.time = 0.5f;
        e.count = count;
        e.spreadCount = spread;
        e.interval = interval;
        e.firstIndex = firstIndex;
        e.elapsed = elapsed;
        return e;
    };
    // In the first row, particles 4 and 5 have lived 4 and 5 seconds of a 3 second life, yet their
    // group is kept, because its two spare lanes stand at 0 seconds and count as alive. In the
    // second row the first group has lived 3 to 6 seconds and stops after one draw. The second
    // group then draws its lifetime as draw 1 and its seeds as draw 2, hence a seed draw of 2 and
    // 6 draws in all.
    const Case cases[] = {
        {"six spread a second apart", record(6, 6, 1.0f, 0.0f, 0.0f), 3.0f, false, 10, 1, {0, 1, 2, 3, 4, 5}},
        {"the first group dead, the second alive", record(6, 4, 1.0f, 3.0f, 0.0f), 3.0f, false, 6, 2, {0, 0}},
        {"every lane dead", record(3, 0, 0.0f, 0.0f, 5.0f), 3.0f, false, 1, -1, {}},
        {"spread from an offset after some time", record(2, 2, 0.5f, 1.0f, 1.0f), 4.0f, false, 5, 1, {1.5f, 2.0f}},
        {"a lifetime of 0 floored at a millionth", record(1, 0, 0.0f, 0.0f, 0.0f), 0.0f, false, 5, 1, {0}},
        {"3D size and rotation draw two more each", record(1, 0, 0.0f, 0.0f, 0.0f), 3.0f, true, 9, 1, {0}},
        {"a lifetime of 5 ages by its refined reciprocal", record(2, 2, 1.0f, 0.0f, 0.0f), 5.0f, false, 5, 1, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InitialModule module;
        module.ResetRandom(77);
        module.startLifetime.Reset(MinMaxCurveMode::Constant, c.lifetime);
        module.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
        module.startSizeY.Reset(MinMaxCurveMode::Constant, 3.0f);
        module.startSizeZ.Reset(MinMaxCurveMode::Constant, 4.0f);
        module.startRotationX.Reset(MinMaxCurveMode::Constant, 0.1f);
        module.startRotationY.Reset(MinMaxCurveMode::Constant, 0.2f);
        module.startRotation.Reset(MinMaxCurveMode::Constant, 0.3f);
        module.startColor.maxColor = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
        // Only the settings vary between rows; the 3D arrays are in use in each of them. With the
        // settings off, size Y and Z must therefore repeat X without drawing, and rotation X and Y
        // must be 0.
        module.size3D = module.rotation3D = c.threeD;
        // Overrides are for sub-emissions: the catch-up applies none.
        module.overrides.colorTint = 0x80808080u;
        module.overrides.sizeScale = Vector3f(5, 5, 5);
        module.overrides.lifetimeMultiplier = 0.5f;

        ParticleSystemParticles particles;
        particles.SetUses3DSize();
        particles.SetUses3DRotation();
        particles.SetUsesCurrentSize();
        particles.SetUsesAngularVelocity();
        particles.SetUsesAxisOfRotation();
        particles.SetUsesEmitterVelocityAtBirth();
        particles.SetUsesMeshIndex();
        // Slots a former particle left behind, then one live particle before the new ones.
        particles.Resize(8);
        // These leftovers sit in the slots the new particles will take. Mesh index, axis and
        // angular velocity have to be written explicitly for each new particle, or the 7s and 9s
        // would show through.
        for (size_t i = 0; i < 8; ++i)
        {
            particles.meshIndex[i] = 7;
            particles.axisOfRotationX[i] = particles.angularVelocityZ[i] = 9.0f;
        }
        particles.Resize(1);
        // Marks the particle that was already alive. New ones are appended from index 1, so this
        // value must still be there afterwards.
        particles.positionX[0] = 42.0f;

        RandomX4 expected = module.random;
        uint32_t seeds[4] = {};
        for (int d = 0; d < c.draws; ++d)
        {
            uint32_t values[4];
            expected.Get(values);
            // A seed draw of -1 never matches, so a row that keeps no group leaves the seeds at
            // zero and has no particle to compare them with.
            if (d == c.seedDraw)
                std::memcpy(seeds, values, sizeof(seeds));
        }
        size_t count = 1;
        float lived[8] = {};
        // The record's time of 0.5 in a cycle of 2 seconds gives a normalised time of 0.25. The
        // direction has length 2 to show that it is normalised, unlike the heading given to script
        // records.
        module.InitParticlesProcedural(particles, count, Vector3f(1, 2, 3), Vector3f(0, 0, 2), Vector3f(5, 6, 7),
                                       c.record, 2.0f, lived);
        EXPECT_EQ(0, std::memcmp(&expected, &module.random, sizeof(RandomX4))) << "the draws";
        ASSERT_EQ(1 + c.lived.size(), count);
        ASSERT_EQ(count, particles.array_size());
        EXPECT_EQ(42.0f, particles.positionX[0]);
        // Mirrors the floor applied to a drawn lifetime. Without it the row with a lifetime of 0
        // would divide by zero in the age check below.
        const float L = std::max(c.lifetime, 0.000001f);
        for (size_t k = 0; k < c.lived.size(); ++k)
        {
            SCOPED_TRACE(k);
            const size_t i = 1 + k;
            EXPECT_FLOAT_EQ(c.lived[k], lived[k]);
            // The age is lived time over lifetime, in percent: 1 second of 5 is 20, and 4 seconds
            // of 3 is about 133.3, past the 100 at which the caller removes a particle.
            EXPECT_NEAR(std::max(c.lived[k] / L, 0.0f) * 100.0f, particles.agePercent[i], 1e-3f);
            // As a stepped particle's: the same bits, or the two age apart.
            EXPECT_EQ(ParticleReciprocal(L), particles.invStartLifetime[i]);
            // Exact comparison, so the order of operations matters: the life left times the
            // refined reciprocal, subtracted from 1. Computing lived / L directly is
            // mathematically equal but may round differently.
            EXPECT_EQ(std::max(0.0f, 1.0f - (L - c.lived[k]) * ParticleReciprocal(L)) * 100.0f,
                      particles.agePercent[i]);
            // Only the seeds of the first kept group were recorded, which covers the first four
            // added particles.
            if (k < 4)
            {
                EXPECT_EQ(seeds[k], particles.randomSeed[i]);
            }
            EXPECT_EQ(Vector3f(1, 2, 3),
                      Vector3f(particles.positionX[i], particles.positionY[i], particles.positionZ[i]));
            // The inherited velocity (5, 6, 7) is stored separately as the emitter velocity at
            // birth and is not added to the particle's own velocity, which stays the unit
            // direction.
            EXPECT_EQ(Vector3f(0, 0, 1),
                      Vector3f(particles.velocityX[i], particles.velocityY[i], particles.velocityZ[i]));
            const Vector3f size = c.threeD ? Vector3f(2, 3, 4) : Vector3f(2, 2, 2);
            EXPECT_EQ(size, Vector3f(particles.startSizeX[i], particles.startSizeY[i], particles.startSizeZ[i]));
            EXPECT_EQ(size, Vector3f(particles.sizeX[i], particles.sizeY[i], particles.sizeZ[i]));
            const Vector3f rotation = c.threeD ? Vector3f(0.1f, 0.2f, 0.3f) : Vector3f(0, 0, 0.3f);
            EXPECT_EQ(rotation, Vector3f(particles.rotationX[i], particles.rotationY[i], particles.rotationZ[i]));
            EXPECT_EQ(0.0f, particles.angularVelocityZ[i]);
            EXPECT_EQ(Vector3f(0, 0, 1), Vector3f(particles.axisOfRotationX[i], particles.axisOfRotationY[i],
                                                  particles.axisOfRotationZ[i]));
            EXPECT_EQ(Vector3f(5, 6, 7),
                      Vector3f(particles.emitterVelocityAtBirth[0][i], particles.emitterVelocityAtBirth[1][i],
                               particles.emitterVelocityAtBirth[2][i]));
            EXPECT_EQ(-1, particles.meshIndex[i]);
            EXPECT_EQ(0xFF00FF00u, particles.color[i]);
        }
    }
}

// The regular start of new particles: each group of four draws, in order, its seeds, lifetime,
// size X, [size Y, size Z], rotation Z, [rotation X, rotation Y] and colour, the bracketed
// draws only where both the array and the setting are on; the overrides of a sub-emission
// scale, offset and tint what is drawn.
TEST(InitialModuleTest, NewParticlesTakeTheirStartValuesInTheirDrawOrder)
{
    // Defaults describe the plain row; the other rows change just the fields their setup affects.
    // The inverse lifetime of 0.5 belongs to the lifetime of 2 set for each row.
    struct Expected
    {
        // Unit length even though the module's start speed defaults to 5: this call gives a
        // heading, and the speed is not applied in it.
        Vector3f velocity{0, 0, 1};
        float invStartLifetime = 0.5f;
        Vector3f size{2, 2, 2};
        Vector3f rotation{0, 0, 0.3f};
        uint32_t color = 0xFFFFFFFFu;
        // Checked where the particles keep axes: the neutral overrides' axis.
        Vector3f axis{0, 0, 1};
    };
    struct Case
    {
        const char* name;
        std::function<void(InitialModule&, ParticleSystemParticles&)> setUp;
        Vector3f direction;
        int drawsPerGroup;
        Expected expected;
    };
    // Builds an expected result from the defaults with a few fields changed, so that a row states
    // only how it departs from the plain one.
    const auto with = [](auto change)
    {
        Expected e;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"plain, the direction normalised", [](InitialModule&, ParticleSystemParticles&) {}, Vector3f(0, 0, 2), 5, {}},
        {"axes kept, none inherited",
         [](InitialModule&, ParticleSystemParticles& p) { p.SetUsesAxisOfRotation(); },
         Vector3f(0, 0, 1),
         5,
         {}},
        {"axes kept, one inherited",
         [](InitialModule& m, ParticleSystemParticles& p)
         {
             p.SetUsesAxisOfRotation();
             m.overrides.axisOfRotation = Vector3f(1, 0, 0);
             // The axis takes effect together with this flag. The row before it keeps axes with
             // the flag off and gets (0, 0, 1).
             m.overrides.axisSet = true;
         },
         Vector3f(0, 0, 1), 5, with([](Expected& e) { e.axis = Vector3f(1, 0, 0); })},
        {"a zero direction gives no velocity", [](InitialModule&, ParticleSystemParticles&) {}, Vector3f(0, 0, 0), 5,
         with([](Expected& e) { e.velocity = Vector3f(0, 0, 0); })},
        {"the shortest stored lifetime",
         [](InitialModule& m, ParticleSystemParticles&) { m.startLifetime.Reset(MinMaxCurveMode::Constant, 0.0001f); },
         Vector3f(0, 0, 1), 5, with([](Expected& e) { e.invStartLifetime = 10000.0f; })},
        {"a lifetime multiplier of 0 floored at 0.00001",
         [](InitialModule& m, ParticleSystemParticles&) { m.overrides.lifetimeMultiplier = 0.0f; }, Vector3f(0, 0, 1),
         5, with([](Expected& e) { e.invStartLifetime = 100000.0f; })},
        {"3D size arrays without the setting copy X, scaled, and draw nothing for them",
         [](InitialModule& m, ParticleSystemParticles& p)
         {
             // Only the array is switched on and size3D stays false, so Y and Z start from the X
             // value of 2 and not from their own curves of 3 and 4. The scale (1, 2, 3) then gives
             // (2, 4, 6).
             p.SetUses3DSize();
             m.overrides.sizeScale = Vector3f(1, 2, 3);
         },
         Vector3f(0, 0, 1), 5, with([](Expected& e) { e.size = Vector3f(2, 4, 6); })},
        {"3D size and rotation with their settings draw two more each",
         [](InitialModule& m, ParticleSystemParticles& p)
         {
             p.SetUses3DSize();
             p.SetUses3DRotation();
             m.size3D = m.rotation3D = true;
         },
         Vector3f(0, 0, 1), 9,
         with(
             [](Expected& e)
             {
                 e.size = Vector3f(2, 3, 4);
                 e.rotation = Vector3f(0.1f, 0.2f, 0.3f);
             })},
        {"the settings without 3D arrays draw nothing for them",
         [](InitialModule& m, ParticleSystemParticles&) { m.size3D = m.rotation3D = true; },
         Vector3f(0, 0, 1),
         5,
         {}},
        {"every rotation reversed, its offset with it",
         [](InitialModule& m, ParticleSystemParticles&)
         {
             // At 1 each rotation is reversed, whatever is drawn. The offset is added before the
             // sign, so the result is -(0.3 + 0.2) = -0.5; adding it afterwards would give -0.1.
             m.randomizeRotationDirection = 1.0f;
             m.overrides.rotationOffset = Vector3f(0, 0, 0.2f);
         },
         Vector3f(0, 0, 1), 5, with([](Expected& e) { e.rotation = Vector3f(0, 0, -0.5f); })},
        {"a tint on white",
         [](InitialModule& m, ParticleSystemParticles&)
         { m.overrides.colorTint = ColorRGBA32(128, 128, 128, 255).AsUInt32(); },
         Vector3f(0, 0, 1), 5, with([](Expected& e) { e.color = ColorRGBA32(128, 128, 128, 255).AsUInt32(); })},
        {"an evaluation time overrides the emission's",
         [](InitialModule& m, ParticleSystemParticles&)
         {
             // A curve rising from 0 to 8 reaches 4 halfway, at the overriding time of 0.5, and 1
             // / 4 is the expected 0.25. The emission's own time of 0.1 would read a much smaller
             // lifetime.
             const Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 8.0f)};
             m.startLifetime.Reset(MinMaxCurveMode::Curve, 1.0f);
             m.startLifetime.SetMaxCurveKeys(keys, 2);
             m.overrides.evaluationTime = 0.5f;
         },
         Vector3f(0, 0, 1), 5, with([](Expected& e) { e.invStartLifetime = 0.25f; })},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InitialModule module;
        module.ResetRandom(77);
        module.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
        module.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
        module.startSizeY.Reset(MinMaxCurveMode::Constant, 3.0f);
        module.startSizeZ.Reset(MinMaxCurveMode::Constant, 4.0f);
        module.startRotationX.Reset(MinMaxCurveMode::Constant, 0.1f);
        module.startRotationY.Reset(MinMaxCurveMode::Constant, 0.2f);
        module.startRotation.Reset(MinMaxCurveMode::Constant, 0.3f);
        ParticleSystemParticles particles;
        c.setUp(module, particles);
        // One more than a full group: the fifth particle makes the call draw for a second group of
        // four, whose three spare lanes use up random numbers without yielding particles.
        particles.Resize(5);

        RandomX4 expected = module.random;
        uint32_t seeds[8];
        for (int group = 0; group < 2; ++group)
        {
            // The seeds are the first draw of each group here, whereas the procedural start draws
            // the lifetime first. Changing either order would change the look of effects that use
            // a fixed seed.
            expected.Get(seeds + 4 * group);
            uint32_t ignored[4];
            for (int d = 1; d < c.drawsPerGroup; ++d)
                expected.Get(ignored);
        }
        module.InitParticles(particles, 0, Vector3f(1, 2, 3), c.direction, 0.1f);
        EXPECT_EQ(0, std::memcmp(&expected, &module.random, sizeof(RandomX4))) << "the draws";
        const Expected& e = c.expected;
        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(seeds[i], particles.randomSeed[i]);
            EXPECT_EQ(Vector3f(1, 2, 3),
                      Vector3f(particles.positionX[i], particles.positionY[i], particles.positionZ[i]));
            EXPECT_EQ(e.velocity, Vector3f(particles.velocityX[i], particles.velocityY[i], particles.velocityZ[i]));
            EXPECT_EQ(0.0f, particles.agePercent[i]);
            EXPECT_FLOAT_EQ(e.invStartLifetime, particles.invStartLifetime[i]);
            EXPECT_EQ(e.size.x, particles.startSizeX[i]);
            // The Y and Z arrays are in use only with 3D size, so X is checked for each row and
            // the full vector just where those arrays exist. Rotation below follows the same
            // pattern.
            if (particles.uses3DSize)
            {
                EXPECT_EQ(e.size, Vector3f(particles.startSizeX[i], particles.startSizeY[i], particles.startSizeZ[i]));
            }
            EXPECT_FLOAT_EQ(e.rotation.z, particles.rotationZ[i]);
            if (particles.uses3DRotation)
            {
                EXPECT_EQ(e.rotation, Vector3f(particles.rotationX[i], particles.rotationY[i], particles.rotationZ[i]));
            }
            EXPECT_EQ(e.color, particles.color[i]);
            if (particles.usesAxisOfRotation)
            {
                EXPECT_EQ(e.axis, Vector3f(particles.axisOfRotationX[i], particles.axisOfRotationY[i],
                                           particles.axisOfRotationZ[i]));
            }
        }
    }
}

// A new particle's unit direction and inverse lifetime come from the estimates refined by two
// Newton steps that every particle kernel uses, not from a division: with the default lifetime
// of 5 that is 0.199999988, and (0, 1, 4) normalises to z 0.970142484 rather than 0.970142543.
TEST(InitialModuleTest, DirectionAndInverseLifetimeUseTheRefinedEstimates)
{
    InitialModule module;
    ParticleSystemParticles particles;
    particles.Resize(4);
    module.InitParticles(particles, 0, Vector3f(0, 0, 0), Vector3f(0, 1, 4), 0.0f);
    // The squared length of (0, 1, 4) is 0 + 1 + 16 = 17. Each component is multiplied by the
    // reciprocal root of that, so the expected direction is (0, e, 4e), compared bit for bit.
    const float e = ParticleRsqrt(17.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ParticleReciprocal(5.0f), particles.invStartLifetime[i]);
        EXPECT_EQ(Vector3f(0.0f, e, 4.0f * e),
                  Vector3f(particles.velocityX[i], particles.velocityY[i], particles.velocityZ[i]));
    }
}

// Whether a single gravity modifier pulls is judged on the physics gravity itself: a system
// whose scale shrinks the gravity in its own space below the threshold still falls, and a
// gravity too weak in the world adds nothing however the system is scaled.
TEST(InitialModuleTest, GravityPullsByItsWorldLengthNotItsLengthInTheSystem)
{
    // Gives the two gravities separately, as the update receives them: the world one decides
    // whether to pull at all, and the one in the system's space is what gets added.
    struct Case
    {
        const char* what;
        Vector3f world;
        Vector3f inSystem;
        float velocityY;
    };
    // The threshold is on the squared length, 9.999999e-9, or a length of about 1e-4. In the first
    // row the system's gravity squares to about 9.6e-9 and would fail, but the world's 9.81
    // passes. In the second the world's 1e-5 squares to 1e-10 and fails, though the system's
    // length is 1.
    const Case cases[] = {
        // A system scaled up 100000 times sees -9.81e-5 of -9.81; one step of 0.5 s at 2x.
        {"a scaled system", Vector3f(0, -9.81f, 0), Vector3f(0, -9.81e-5f, 0), -9.81e-5f},
        // A world gravity of 1e-5 a system scaled down would see as 1.
        {"a weak gravity", Vector3f(0, -1e-5f, 0), Vector3f(0, -1.0f, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InitialModule module;
        module.gravityModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
        ParticleSystemParticles p;
        p.Resize(4);
        for (size_t i = 0; i < 4; ++i)
            p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
        // The velocity gained is gravity * modifier * dt. In the first row -9.81e-5 * 2 * 0.5 is
        // -9.81e-5 again; in the second the same sum would give -1 if the flag were ignored.
        module.Update(p, 0, 4, c.inSystem, InitialModuleGravityPulls(c.world), 0.0f, 0.5f);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(p.velocityY[i], c.velocityY) << i;
    }
}

// The stored component through the stream writer and both readers: every module round trips,
// the first forms upgrade, a damaged stream loads the defaults, only a fixed seed is stored,
// the read-only state's clamps, and stored values no step can use are repaired with a warning.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace particle_system_tests
{
    // Holds the messages CaptureStoredWarnings collects. The callback is handed over as a bare
    // function pointer and can carry no state of its own, so callback and test meet in this one
    // list. It outlives each case and each test, so a caller clears it before a capture whose
    // count matters.
    std::vector<std::string>& StoredWarnings()
    {
        // Built on the first call and returned by reference, so clear and push_back from different
        // functions act on the same vector.
        static std::vector<std::string> warnings;
        return warnings;
    }

    // Keeps the text of warnings and drops every other log type. An error or plain message logged
    // during a capture therefore does not change the counts the test asserts.
    void CaptureStoredWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning)
            StoredWarnings().push_back(entry.message);
    }

    // Stored values no step can use are repaired after a load, each with one warning naming
    // the system and the field, as every stored component's are: before, the particles of
    // such a system vanished without a word. A maximum whose particles would pass the
    // storage budget is lowered to the budget's, with one warning.
    TEST_F(ParticleSystemFixture, StoredValuesNoStepCanUseAreRepairedWithOneWarning)
    {
        // NaN compares unequal to everything, itself included. The predicates below therefore
        // compare with the exact replacement value, and a NaN left in place makes them false.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // One row of the table: `store` puts the value straight into a live system,
        // CheckConsistency runs, and `repaired` looks at what is left. No stream is involved, so
        // the rows test the repair step by itself.
        struct Case
        {
            // A part of the expected message, searched for with find, so a row may stop before the
            // replacement value is named. Null marks a row that must be left alone without any
            // warning.
            const char* warning;
            std::function<void(ParticleSystem&)> store;
            std::function<bool(const ParticleSystem&)> repaired;
        };
        // The two ringBufferLoopRange rows show that each component is repaired by itself: (NaN,
        // 0.5) becomes (0, 0.5) and (0.25, infinity) becomes (0.25, 1), the finite half being
        // kept. The rows with a minimum and a maximum curve value likewise change just the scalar
        // that was damaged.
        const Case cases[] = {
            {"the stored simulationSpeed is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetReadOnlyState().simulationSpeed = nan; },
             [](const ParticleSystem& s) { return s.GetReadOnlyState().simulationSpeed == 1.0f; }},
            {"the stored ringBufferLoopRange is not a finite number",
             [&](ParticleSystem& s) { s.GetReadOnlyState().ringBufferLoopRange = Vector2f(nan, 0.5f); },
             [](const ParticleSystem& s) { return s.GetReadOnlyState().ringBufferLoopRange == Vector2f(0.0f, 0.5f); }},
            {"the stored ringBufferLoopRange is not a finite number",
             [&](ParticleSystem& s) { s.GetReadOnlyState().ringBufferLoopRange = Vector2f(0.25f, inf); },
             [](const ParticleSystem& s) { return s.GetReadOnlyState().ringBufferLoopRange == Vector2f(0.25f, 1.0f); }},
            {"the stored NoiseModule.frequency is not a finite number; 0.5 is used instead",
             [&](ParticleSystem& s) { s.GetModules().noise.frequency = nan; },
             [](const ParticleSystem& s) { return s.GetModules().noise.frequency == 0.5f; }},
            {"the stored NoiseModule.strength.scalar is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetModules().noise.strength.SetScalar(nan); },
             [](const ParticleSystem& s) { return s.GetModules().noise.strength.GetScalar() == 1.0f; }},
            {"the stored NoiseModule.strengthY.minScalar is not a finite number",
             [&](ParticleSystem& s) { s.GetModules().noise.strengthY.SetMinScalar(-inf); },
             [](const ParticleSystem& s) { return s.GetModules().noise.strengthY.GetMinScalar() == 1.0f; }},
            {"the stored TrailModule.ratio is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetModules().trail.ratio = nan; },
             [](const ParticleSystem& s) { return s.GetModules().trail.ratio == 1.0f; }},
            {"the stored CollisionModule.radiusScale is not a finite number; 1 is used instead",
             [&](ParticleSystem& s) { s.GetModules().collision.radiusScale = inf; },
             [](const ParticleSystem& s) { return s.GetModules().collision.radiusScale == 1.0f; }},
            {"the stored EmissionModule.rateOverTime.scalar is not a finite number; 10 is used instead",
             [&](ParticleSystem& s) { s.GetModules().emission.GetData().rateOverTime.SetScalar(nan); },
             [](const ParticleSystem& s)
             { return s.GetModules().emission.GetData().rateOverTime.GetScalar() == 10.0f; }},
            {"the stored InitialModule.maxNumParticles 100000000 would take more than 256 MB",
             [](ParticleSystem& s) { s.GetModules().initial.maxNumParticles = 100000000; },
             [](const ParticleSystem& s)
             {
                 // The expected maximum is asked of the class, then checked on its own terms:
                 // times the bytes per particle it must fit in 256 << 20 = 268435456 bytes. The
                 // product is taken in size_t so that a large count cannot wrap in 32 bits and
                 // seem to fit. The lower bound of 1000000 keeps the next row legal; together the
                 // two bounds allow at most 268 bytes per particle.
                 const int32_t most = ParticleSystem::MaxParticlesWithinBudget();
                 return s.GetModules().initial.maxNumParticles == most &&
                        size_t(most) * ParticleSystemParticles::MostBytesPerParticle() <= (size_t(256) << 20) &&
                        most > 1000000;
             }},
            {nullptr, [](ParticleSystem& s) { s.GetModules().initial.maxNumParticles = 1000000; },
             [](const ParticleSystem& s) { return s.GetModules().initial.maxNumParticles == 1000000; }},
        };
        // Each row gets a new system, so one row's damage cannot add a second warning to the next.
        // All of them bear the name "Stored", which the message has to contain.
        for (const Case& c : cases)
        {
            // The legal row has a null warning, which cannot serve as trace text, so it gets a
            // label of its own.
            SCOPED_TRACE(c.warning ? c.warning : "a legal maximum");
            ParticleSystem* system = MakeSystem("Stored");
            c.store(*system);
            // Drops what earlier rows, or the making of this system, may have left in the shared
            // list; otherwise the count of one below would not speak for this check alone.
            StoredWarnings().clear();
            {
                // The inner block limits the capture to CheckConsistency: the callback object is
                // gone before the expectations run.
                ScopedLogCallback capture(&CaptureStoredWarnings);
                system->CheckConsistency();
            }
            // The streamed StoredWarnings()[0] is evaluated only if the expectation fails, which
            // means the list has an entry. With an empty list the index is not reached.
            if (c.warning == nullptr)
                EXPECT_TRUE(StoredWarnings().empty()) << StoredWarnings()[0];
            else
            {
                // An ASSERT and not an EXPECT, because the next lines read element 0. On failure
                // it leaves the whole test, so the rows after this one do not run.
                ASSERT_EQ(StoredWarnings().size(), 1u);
                // The prefix with the system's name and the text about the field are looked for
                // separately, so what stands between them is not fixed by this test.
                EXPECT_NE(StoredWarnings()[0].find("ParticleSystem 'Stored': "), std::string::npos)
                    << StoredWarnings()[0];
                EXPECT_NE(StoredWarnings()[0].find(c.warning), std::string::npos) << StoredWarnings()[0];
            }
            EXPECT_TRUE(c.repaired(*system));
            // Repaired values stay: a second check finds nothing to say.
            StoredWarnings().clear();
            {
                ScopedLogCallback capture(&CaptureStoredWarnings);
                system->CheckConsistency();
            }
            EXPECT_TRUE(StoredWarnings().empty()) << StoredWarnings()[0];
        }
    }

    // The first form of the sub-emitter module: two references for each of birth, collision
    // and death, the empty ones dropped.
    struct StoredSubModuleVersion1
    {
        // The stored form goes under the type name "SubModule" and not under its own struct name,
        // so that what is written describes an older SubModule to the reader.
        static const char* GetTypeString() { return "SubModule"; }
        // True because the six fields are object references; the curve and gradient fields, which
        // hold none, answer false.
        static bool MightContainPPtr() { return true; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version is what tells the reader to expect the six named references instead of a
            // list of entries.
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            // The bool takes a single byte. The padding after it puts the first reference on an
            // aligned offset, and writer and reader have to agree on it.
            transfer.Align();
            // The names run in pairs, so index / 2 gives the kind: 0 and 1 are birth, 2 and 3
            // collision, 4 and 5 death. The order must match the indices the test fills.
            const char* const names[] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                         "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
            for (int i = 0; i < 6; ++i)
                transfer.Transfer(emitters[i], names[i]);
        }
        bool enabled = true;
        // Default references are empty, so a slot the test does not set is stored as no emitter.
        PPtr<ParticleSystem> emitters[6];
    };

    // Reads the six-slot form into the current module and checks the entries it becomes, then the
    // two special cases of a module without any reference and of GetSubEmitterCount.
    TEST_F(ParticleSystemFixture, FirstFormSubEmittersUpgradeToTypedEntries)
    {
        ParticleSystem* birth = MakeSystem("birth");
        ParticleSystem* collision = MakeSystem("collision");
        ParticleSystem* death = MakeSystem("death");
        StoredSubModuleVersion1 stored;
        // Slots 0, 3 and 4 are filled and 1, 2 and 5 stay empty. Collision uses its second slot
        // while its first is empty, so the upgrade has to look at both slots of a kind and take
        // the kind from the slot, not from the position among the filled ones.
        stored.emitters[0] = birth;
        stored.emitters[3] = collision;
        stored.emitters[4] = death;
        SubModule read;
        ReadParticleValueChecked(stored, read);
        EXPECT_TRUE(read.GetEnabled());
        // Three entries, not six and not four: the empty slots are dropped, and the empty entry a
        // new module starts with is replaced rather than kept in front. The ASSERT also guards the
        // indexing in the loop.
        ASSERT_EQ(3u, read.subEmitters.size());
        const std::pair<ParticleSystem*, SubEmitterType> expected[] = {
            {birth, SubEmitterType::Birth}, {collision, SubEmitterType::Collision}, {death, SubEmitterType::Death}};
        for (size_t i = 0; i < 3; ++i)
        {
            // The instance IDs are compared, so the check is on the stored reference itself.
            EXPECT_EQ(expected[i].first->GetInstanceID(), read.subEmitters[i].emitter.GetInstanceID()) << i;
            EXPECT_EQ(int32_t(expected[i].second), read.subEmitters[i].type) << i;
            // The first form has no probability field, so each upgraded entry must come out with
            // 1.
            EXPECT_EQ(1.0f, read.subEmitters[i].emitProbability) << i;
        }

        // No reference at all keeps one empty entry, as a new module has.
        StoredSubModuleVersion1 none;
        SubModule empty;
        ReadParticleValueChecked(none, empty);
        ASSERT_EQ(1u, empty.subEmitters.size());
        // Instance ID 0 is the empty reference.
        EXPECT_EQ(0, empty.subEmitters[0].emitter.GetInstanceID());
        EXPECT_EQ(3, read.GetSubEmitterCount());
        // The lone empty entry does not count; among several, unresolved ones do.
        EXPECT_EQ(0, empty.GetSubEmitterCount());
        // With its emitter set, the single entry counts as 1. Appending an empty one then gives 2,
        // since from two entries on the count no longer depends on whether an entry refers to
        // anything.
        empty.subEmitters[0].emitter = death;
        EXPECT_EQ(1, empty.GetSubEmitterCount());
        empty.subEmitters.emplace_back();
        EXPECT_EQ(2, empty.GetSubEmitterCount());
    }

    // A system with every module away from its defaults reads back equal on both readers:
    // written again, it gives the very bytes it was read from.
    TEST_F(ParticleSystemFixture, EveryModuleRoundTripsOnBothReaders)
    {
        // The child is made first because the lambda below needs it three times: as sub-emitter,
        // and through its transform as custom simulation space and as trigger shape.
        ParticleSystem* child = MakeSystem("child");
        ParticleSystem* stored =
            MakeSystem("every module",
                       [&](ParticleSystem& s)
                       {
                           ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                           // The values from here on differ from the defaults but stay inside what
                           // a read accepts, for example a duration above 0.05 and a speed below
                           // 100. A value that a clamp changed on reading would make the second
                           // write differ from the first.
                           ro.lengthInSec = 3.5f;
                           ro.simulationSpeed = 1.25f;
                           ro.stopAction = int32_t(ParticleSystemStopAction::Callback);
                           ro.prewarm = true;
                           ro.useUnscaledTime = true;
                           ro.moveWithTransform = int32_t(ParticleSystemSimulationSpace::Custom);
                           ro.moveWithCustomTransform = &child->GetGameObject().GetComponent<Transform>();
                           ro.scalingMode = int32_t(ParticleSystemScalingMode::Shape);
                           ro.ringBufferMode = int32_t(ParticleRingBufferMode::LoopUntilReplaced);
                           ro.ringBufferLoopRange = Vector2f(0.25f, 0.75f);
                           ro.startDelay.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                           InitialModule& initial = s.GetModules().initial;
                           initial.startLifetime.Reset(MinMaxCurveMode::Curve, 3.0f);
                           initial.startSpeed.Reset(MinMaxCurveMode::TwoCurves, 2.0f);
                           initial.startColor.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
                           initial.startSize.Reset(MinMaxCurveMode::TwoConstants, 0.5f);
                           initial.startRotation.Reset(MinMaxCurveMode::Constant, 1.0f);
                           initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.3f);
                           initial.maxNumParticles = 321;
                           initial.size3D = true;
                           ShapeModule& shape = s.GetModules().shape;
                           shape.SetEnabled(true);
                           shape.type = int32_t(ParticleShapeType::Donut);
                           shape.donutRadius = 0.4f;
                           shape.position = Vector3f(1, 2, 3);
                           shape.rotation = Vector3f(10, 20, 30);
                           shape.scale = Vector3f(2, 1, 0.5f);
                           shape.arc.mode = int32_t(MultiModeParameterMode::PingPong);
                           shape.arc.spread = 0.25f;
                           shape.radius.value = 2.5f;
                           shape.randomPositionAmount = 0.125f;
                           Rate(s, 7);
                           // Runs before Burst, so that the burst added next is the one the system
                           // holds.
                           NoBursts(s);
                           Burst(s, 0.5f, 9, 3, 0.25f);
                           s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 4.0f);
                           // AddSubEmitter puts the new entry last. The two lines after it reach
                           // that entry through back(), so nothing may be appended in between.
                           AddSubEmitter(s, *child, SubEmitterType::Death);
                           s.GetModules().sub.subEmitters.back().emitProbability = 0.5f;
                           s.GetModules().sub.subEmitters.back().properties = kSubEmitterInheritColor;
                           NoiseModule& noise = s.GetModules().noise;
                           noise.SetEnabled(true);
                           noise.separateAxes = noise.remapEnabled = true;
                           noise.damping = false;
                           noise.quality = 1;
                           noise.octaves = 3;
                           noise.frequency = 1.75f;
                           noise.strengthZ.Reset(MinMaxCurveMode::TwoCurves, 2.0f);
                           noise.scrollSpeed.Reset(MinMaxCurveMode::TwoConstants, 0.5f);
                           noise.sizeAmount.Reset(MinMaxCurveMode::Curve, 0.25f);
                           ExternalForcesModule& forces = s.GetModules().externalForces;
                           forces.SetEnabled(true);
                           forces.influenceFilter = 2;
                           forces.influenceMask = 0x30u;
                           forces.multiplierCurve.Reset(MinMaxCurveMode::TwoConstants, 1.5f);
                           TriggerModule& trigger = s.GetModules().trigger;
                           trigger.SetEnabled(true);
                           trigger.enter = TriggerAction::Callback;
                           trigger.radiusScale = 2.5f;
                           // Slot 2 is set without touching slots 0 and 1, so the position of a
                           // shape in the array has to survive, not just the fact that there is
                           // one.
                           trigger.collisionShapes[2] = &child->GetGameObject().GetComponent<Transform>();
                       });
        // The reference bytes: both copies are written again and compared with these, which checks
        // every stored field without naming it.
        const std::vector<uint8_t> bytes = WriteParticleValue(*stored);
        ParticleSystem* plain = MakeSystem("plain");
        ParticleSystem* checked = MakeSystem("checked");
        // The plain reader returns how many bytes it consumed. Equality with the size shows that
        // it neither stopped early nor ran past the end, which a field read with the wrong width
        // or padding would cause.
        EXPECT_EQ(bytes.size(), ReadParticleValue(*plain, bytes));
        ReadParticleValueChecked(*stored, *checked);
        EXPECT_EQ(bytes, WriteParticleValue(*plain));
        EXPECT_EQ(bytes, WriteParticleValue(*checked));
        // Besides the equal bytes, the sub-emitter reference is checked directly, as it must still
        // point at the same child.
        EXPECT_EQ(child->GetInstanceID(), checked->GetModules().sub.subEmitters.back().emitter.GetInstanceID());
    }

    // A stored burst count beyond the bytes left damages the reader, which reports it once;
    // the system then loads with its defaults, not with the zeros read after the count.
    TEST_F(ParticleSystemFixture, ADamagedStoredSystemLoadsWithItsDefaults)
    {
        // These values are neither the defaults nor those the reading system starts with, so a
        // stored value that slipped through would show: 3.5 against 5 for the duration, 77 against
        // 1000 for the maximum, 12 against 10 for the rate.
        ParticleSystem* stored = MakeSystem("stored",
                                            [](ParticleSystem& s)
                                            {
                                                s.GetReadOnlyState().lengthInSec = 3.5f;
                                                s.GetModules().initial.maxNumParticles = 77;
                                                Rate(s, 12);
                                                NoBursts(s);
                                                Burst(s, 0.0f, 4);
                                            });
        // Not const, because the burst array's count is overwritten in place further down.
        std::vector<uint8_t> bytes = WriteParticleValue(*stored);
        // The burst array's count follows the burst count of 1 in the emission module's own
        // bytes, which lie whole within the system's.
        const std::vector<uint8_t> emission = WriteParticleValue(stored->GetModules().emission);
        // Writing the emission module alone gives the same bytes as inside the system, so a plain
        // search finds where it starts. If the modules were ever stored differently inside the
        // system, the ASSERT after this would stop the test before a wrong place is patched.
        const auto module = std::search(bytes.begin(), bytes.end(), emission.begin(), emission.end());
        ASSERT_NE(module, bytes.end());
        // Zero means not found. A real match cannot give it, since 4 is added to the offset of the
        // first word.
        size_t at = 0;
        // Looks at two neighbouring 32-bit words at a time, in steps of 4, for a 1 followed by a
        // 1: the burst count and then the array's own count. Only the two low bytes of each
        // little-endian word are compared. A match at i = 40 would give the module's offset + 44,
        // the second word. The bound i + 8 keeps both words inside the buffer.
        for (size_t i = 0; i + 8 <= emission.size(); i += 4)
            if (emission[i] == 1 && emission[i + 1] == 0 && emission[i + 4] == 1 && emission[i + 5] == 0)
            {
                at = size_t(module - bytes.begin()) + i + 4;
                break;
            }
        ASSERT_NE(at, 0u);
        // This is 2147483632: still positive as a signed 32-bit number, so it is a count too large
        // for the remaining bytes and not a negative one.
        const int32_t huge = 0x7FFFFFF0;
        // Copied bytewise, since the position inside a byte vector is not an int32_t object and
        // need not be aligned for one.
        std::memcpy(bytes.data() + at, &huge, sizeof(huge));

        // The reading system starts from a third set of values. Afterwards a duration of 9 would
        // mean that it was left untouched, 3.5 that the damaged data was kept, 0 that zeros were
        // read; only 5 is the default.
        ParticleSystem* read = MakeSystem("read",
                                          [](ParticleSystem& s)
                                          {
                                              s.GetReadOnlyState().lengthInSec = 9.0f;
                                              s.GetModules().initial.maxNumParticles = 5;
                                              s.GetModules().shape.type = int32_t(ParticleShapeType::Box);
                                          });
        // The error list is shared with the rest of the test program, so it is emptied first for
        // the count to cover this read alone, and emptied again at the end so that the expected
        // error is not left behind.
        TransformTest::LoggedErrors().clear();
        ReadParticleValue(*read, bytes);
        EXPECT_EQ(1u, TransformTest::LoggedErrors().size());
        EXPECT_EQ(5.0f, read->GetReadOnlyState().lengthInSec);
        EXPECT_EQ(1000, read->GetModules().initial.maxNumParticles);
        EXPECT_EQ(int32_t(ParticleShapeType::Cone), read->GetModules().shape.type);
        EXPECT_EQ(10.0f, read->GetModules().emission.GetData().rateOverTime.GetScalar());
        TransformTest::LoggedErrors().clear();
    }

    // An automatic seed is not stored: a system writes the same bytes whatever its seed, and
    // reading keeps the reader's own seed; a fixed seed is stored and read.
    TEST_F(ParticleSystemFixture, OnlyAFixedSeedIsStored)
    {
        // Both settings run through the same steps, and each expectation is written in terms of
        // `automatic` so that one line covers both outcomes.
        for (const bool automatic : {true, false})
        {
            SCOPED_TRACE(automatic ? "automatic" : "fixed");
            ParticleSystem* stored = MakeSystem("stored");
            ParticleSystemReadOnlyState& ro = stored->GetReadOnlyState();
            ro.autoRandomSeed = automatic;
            ro.randomSeed = 0x5EED0002u;
            // The two writes differ in nothing but the seed, 0x5EED0002 here and 0x5EED0001 below,
            // so any difference between the byte vectors comes from the seed.
            const std::vector<uint8_t> other = WriteParticleValue(*stored);
            ro.randomSeed = 0x5EED0001u;
            const std::vector<uint8_t> bytes = WriteParticleValue(*stored);
            // Works in both directions: for an automatic seed the bytes must be equal, for a fixed
            // one they must differ.
            EXPECT_EQ(automatic, bytes == other);
            // Writing must leave the live seed alone, even when the seed is kept out of the stored
            // bytes.
            EXPECT_EQ(0x5EED0001u, ro.randomSeed);
            ParticleSystem* read = MakeSystem("read");
            // The reader starts with the opposite flag and a seed of its own, so a flag that was
            // not read, or a seed taken over wrongly, cannot pass unnoticed. With an automatic
            // stored system 77 must remain; with a fixed one it must give way to 0x5EED0001.
            read->GetReadOnlyState().autoRandomSeed = !automatic;
            read->GetReadOnlyState().randomSeed = 77u;
            ReadParticleValue(*read, bytes);
            EXPECT_EQ(automatic ? 77u : 0x5EED0001u, read->GetReadOnlyState().randomSeed);
            EXPECT_EQ(automatic, read->GetReadOnlyState().autoRandomSeed);
        }
    }

    // A first-form system whose initial module kept a positive inherited-velocity factor
    // loads with the inherit-velocity module on at that constant; a factor of 0, or a newer
    // system, leaves the module as it was.
    struct StoredFirstFormInitial
    {
        static const char* GetTypeString() { return "InitialModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Fixed at 1 for this inner module, while the enclosing system's version varies. The
            // version 2 case still stores a version 1 InitialModule and must not be upgraded, so
            // it is the system's version that decides.
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        }
        bool enabled = true;
        // The one value the upgrade moves: it ends up in a different module of the system, not in
        // the initial module it was stored with.
        float inheritVelocity = 0.0f;
    };

    // Just enough of a system to carry the old initial module. The fields it leaves out are absent
    // from the stored layout, so the reader has to find its fields by name.
    struct StoredFirstFormSystem
    {
        static const char* GetTypeString() { return "ParticleSystem"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(initial, "InitialModule");
        }
        // Set for each case before writing; it must be final by then, as Transfer stores it first.
        int32_t version = 1;
        StoredFirstFormInitial initial;
    };

    // The old forms of the main settings: a float start delay and no scaling mode (version 1),
    // one seed whose 0 meant automatic (up to 3), a bool simulation space (up to 4). Each
    // field is written only when `write` holds it, so that a missing one shows.
    struct StoredOldMainSettings
    {
        static const char* GetTypeString() { return "ParticleSystem"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            // A skipped field is missing from the layout altogether, not stored as zero. That lets
            // the test tell "not held" from "held with the value 0", which matters most for the
            // seed.
            if (writeDelay)
                transfer.Transfer(startDelay, "startDelay");
            if (writeSpace)
            {
                // A bool under the name that now belongs to an integer. True stands for the local
                // space, which reads as 0, and false for the world space, which reads as 1, so the
                // conversion turns the value round.
                transfer.Transfer(local, "moveWithTransform");
                transfer.Align();
            }
            if (writeSeed)
                transfer.Transfer(seed, "randomSeed");
        }
        // The order of the members from here on is part of the test: the rows of
        // OldMainSettingsUpgradeOnlyTheFieldsTheyHold fill them by position as version, the three
        // write flags, delay, space and seed.
        int32_t version = 1;
        bool writeDelay = true, writeSpace = true, writeSeed = true;
        float startDelay = 2.5f;
        bool local = true;
        int32_t seed = 0;
    };

    // Each row stores some old fields under some version and lists what the five settings must be
    // after the read, whether converted, filled in by the version or left as they were.
    TEST_F(ParticleSystemFixture, OldMainSettingsUpgradeOnlyTheFieldsTheyHold)
    {
        struct Case
        {
            const char* name;
            StoredOldMainSettings stored;
            // 7 has a second meaning here: it is the reader's starting delay, so a row that
            // expects it says the delay was not touched, and the mode check relies on that.
            float startDelay;
            int32_t moveWithTransform, scalingMode;
            bool autoRandomSeed;
            uint32_t randomSeed;
        };
        // The reader starts from a fixed seed of 99, a delay of 7 over two constants, world
        // space and the local scaling mode.
        const Case cases[] = {
            {"version 1", {1, true, true, true, 2.5f, true, 0}, 2.5f, 0, 2, true, 0u},
            {"version 3, fixed seed", {3, true, false, true, 2.5f, true, 1234}, 7.0f, 1, 1, false, 1234u},
            {"version 4, world", {4, false, true, false, 2.5f, false, 0}, 7.0f, 1, 1, false, 99u},
            {"version 4, local", {4, false, true, false, 2.5f, true, 0}, 7.0f, 0, 1, false, 99u},
            {"version 1, nothing held", {1, false, false, false, 2.5f, true, 0}, 7.0f, 1, 2, false, 99u},
            {"version 5, a seed of 0 stays fixed", {5, false, false, true, 2.5f, true, 0}, 7.0f, 1, 1, false, 0u},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* read = MakeSystem("read");
            // A reference into the system, so the expectations after the read see the new values
            // through it.
            ParticleSystemReadOnlyState& ro = read->GetReadOnlyState();
            // Starting from two constants makes the change of mode visible: an old float delay
            // must turn the curve into a single constant, and a missing one must leave both mode
            // and value.
            ro.startDelay.Reset(MinMaxCurveMode::TwoConstants, 7.0f);
            ro.moveWithTransform = 1;
            ro.scalingMode = 1;
            ro.autoRandomSeed = false;
            ro.randomSeed = 99u;
            // A copy, because the rows are const and Transfer is not a const method.
            StoredOldMainSettings stored = c.stored;
            ReadParticleValueChecked(stored, *read);
            EXPECT_EQ(c.startDelay, ro.startDelay.GetScalar());
            // The expected mode follows from the expected delay: 7 means untouched and so still
            // two constants, while 2.5 came from a stored float and so is a constant.
            EXPECT_EQ(c.startDelay == 7.0f ? MinMaxCurveMode::TwoConstants : MinMaxCurveMode::Constant,
                      ro.startDelay.GetMode());
            EXPECT_EQ(c.moveWithTransform, ro.moveWithTransform);
            EXPECT_EQ(c.scalingMode, ro.scalingMode);
            EXPECT_EQ(c.autoRandomSeed, ro.autoRandomSeed);
            EXPECT_EQ(c.randomSeed, ro.randomSeed);
        }
    }

    TEST_F(ParticleSystemFixture, FirstFormInheritedVelocityTurnsOnItsModule)
    {
        struct Case
        {
            int32_t version;
            float factor;
            bool enabled;
            float curve;
        };
        // Version 1 with 0.5 turns the module on with a curve of 0.5. Version 1 with 0, and
        // version 2 with 0.5, must leave it off with its curve at 2. Both conditions are needed,
        // an old version and a positive factor.
        for (const Case& c : {Case{1, 0.5f, true, 0.5f}, Case{1, 0.0f, false, 2.0f}, Case{2, 0.5f, false, 2.0f}})
        {
            SCOPED_TRACE("version " + std::to_string(c.version) + " factor " + std::to_string(c.factor));
            StoredFirstFormSystem stored;
            stored.version = c.version;
            stored.initial.inheritVelocity = c.factor;
            ParticleSystem* read = MakeSystem("read");
            InheritVelocityModule& inherit = read->GetModules().inheritVelocity;
            // Off and at 2, a state that none of the stored factors could produce, so a module
            // that was left alone can be told from one that was set.
            inherit.SetEnabled(false);
            inherit.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
            ReadParticleValueChecked(stored, *read);
            EXPECT_EQ(c.enabled, inherit.GetEnabled());
            EXPECT_EQ(MinMaxCurveMode::Constant, inherit.curve.GetMode());
            EXPECT_EQ(c.curve, inherit.curve.GetScalar());
        }
    }

    // The main settings' reset gives every setting its default but keeps the transform a
    // custom simulation space follows.
    TEST_F(ParticleSystemFixture, TheMainSettingsResetKeepsTheCustomSpace)
    {
        Transform* space = Make("Space");
        ParticleSystem* system = MakeSystem("Reset",
                                            [&](ParticleSystem& s)
                                            {
                                                // The one setting that has to outlive the reset. The
                                                // duration beside it is changed as well, to show
                                                // that the reset took place at all: it must go from
                                                // 9 back to 5.
                                                s.GetReadOnlyState().moveWithCustomTransform = space;
                                                s.GetReadOnlyState().lengthInSec = 9.0f;
                                            });
        system->GetReadOnlyState().ResetToDefaults();
        EXPECT_EQ(5.0f, system->GetReadOnlyState().lengthInSec);
        // The cast turns the stored reference back into a pointer, so the comparison is with the
        // very transform made above.
        EXPECT_EQ(space, static_cast<Transform*>(system->GetReadOnlyState().moveWithCustomTransform));
    }

    // Writes settings that are partly out of range and reads them with both readers, which must
    // agree. The clamps belong to the read, since the stored system is given its raw values
    // directly.
    TEST_F(ParticleSystemFixture, TheStoredSystemReadsBackWithItsClamps)
    {
        ParticleSystem* stored = MakeSystem("Stored",
                                            [](ParticleSystem& s)
                                            {
                                                ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                                                // Below the shortest duration, so 0.01 reads back as
                                                // 0.05; the speed of 250 after it is above the
                                                // highest and reads back as 100. The settings within
                                                // range, such as stop action 3, must come back
                                                // unchanged.
                                                ro.lengthInSec = 0.01f;
                                                ro.simulationSpeed = 250.0f;
                                                ro.stopAction = 3;
                                                ro.looping = false;
                                                ro.moveWithTransform = 1;
                                                ro.ringBufferLoopRange = Vector2f(0.25f, 0.75f);
                                                ro.startDelay.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                                                // Just the lower of the two constants is out of
                                                // range. The mode and the upper constant of 2 must
                                                // pass through the clamp as they are.
                                                ro.startDelay.SetMinScalar(-1.0f);
                                                s.GetModules().initial.maxNumParticles = 77;
                                                Rate(s, 12);
                                                NoBursts(s);
                                                Burst(s, 0.5f, 9);
                                            });
        ParticleSystem* plain = MakeSystem("Plain");
        ParticleSystem* checkedRead = MakeSystem("Checked");
        ReadParticleValue(*plain, WriteParticleValue(*stored));
        ReadParticleValueChecked(*stored, *checkedRead);
        for (ParticleSystem* read : {plain, checkedRead})
        {
            const ParticleSystemReadOnlyState& ro = read->GetReadOnlyState();
            // Compared exactly, as a clamped value is the limit itself and not the result of
            // arithmetic.
            EXPECT_EQ(0.05f, ro.lengthInSec);
            EXPECT_EQ(100.0f, ro.simulationSpeed);
            EXPECT_EQ(3, ro.stopAction);
            EXPECT_FALSE(ro.looping);
            EXPECT_EQ(1, ro.moveWithTransform);
            EXPECT_EQ(0.75f, ro.ringBufferLoopRange.y);
            // A delay is never negative: the lower constant reads as 0.
            EXPECT_EQ(MinMaxCurveMode::TwoConstants, ro.startDelay.GetMode());
            EXPECT_EQ(2.0f, ro.startDelay.GetScalar());
            EXPECT_EQ(0.0f, ro.startDelay.GetMinScalar());
            // This test sets neither the flag nor the seed, so both are what a system from
            // MakeSystem starts with, and reading must not replace them with an automatic seed.
            EXPECT_FALSE(ro.autoRandomSeed);
            EXPECT_EQ(1234u, ro.randomSeed);
            EXPECT_EQ(77, read->GetModules().initial.maxNumParticles);
            EXPECT_EQ(12.0f, read->GetModules().emission.GetData().rateOverTime.GetScalar());
            // Stops here if the count is wrong, as the next line reads the first burst.
            ASSERT_EQ(1, read->GetModules().emission.GetData().m_BurstCount);
            EXPECT_EQ(0.5f, read->GetModules().emission.GetData().m_Bursts[0].time);
        }

        // A stored duration that is not a number, which no clamp changes, reads as the
        // default 5 s: a NaN cycle would give every emission and age a NaN time.
        stored->GetReadOnlyState().lengthInSec = std::numeric_limits<float>::quiet_NaN();
        // The plain system still holds 0.05 from the first read, so the 5 expected below cannot be
        // a leftover.
        ReadParticleValue(*plain, WriteParticleValue(*stored));
        EXPECT_EQ(5.0f, plain->GetReadOnlyState().lengthInSec);
    }

    // The stored layout writes the ring buffer's loop range as a small vector; no other main
    // setting is marked so.
    TEST_F(ParticleSystemFixture, TheLoopRangeIsMarkedAsASmallVector)
    {
        ParticleSystem* system = MakeSystem("Layout");
        TypeTree tree;
        {
            // The builder is passed to the same Transfer that reads and writes the data, but it
            // records a node for each field. The root has to be opened before and closed after, so
            // that the system's fields become its children; the block ends the builder before the
            // tree is walked.
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", ParticleSystem::GetTypeString(), nullptr, kNoTransferFlags);
            system->Transfer(builder);
            builder.EndTransfer();
        }
        int marked = 0;
        bool found = false;
        // Walks the root's direct children only. A field marked the same way inside one of the
        // modules lies a level deeper and is not counted.
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            // The flags share one integer, so the bit is masked out; a node with other flags set
            // besides still counts.
            if ((it.GetNode().m_MetaFlag & kTransferUsingFlowMappingStyle) == 0)
                continue;
            ++marked;
            // Once true it stays true, whatever comes later. The name and the count are both
            // needed: the count alone could be 1 for a different field.
            found = found || std::string(it.Name()) == "ringBufferLoopRange";
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(1, marked);
    }

    // Of the main settings, the stored layout aligns after the six bools, after the start
    // delay and after the simulation space, and after nothing else.
    TEST_F(ParticleSystemFixture, TheMainSettingsAlignAfterTheBoolsTheDelayAndTheSpace)
    {
        ParticleSystem* system = MakeSystem("Aligned");
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", ParticleSystem::GetTypeString(), nullptr, kNoTransferFlags);
            system->Transfer(builder);
            builder.EndTransfer();
        }
        // Limits the check to the main settings. The modules are children of the same root, and
        // their alignment is not what this test is about. A new main setting has to be added here,
        // or its alignment goes unchecked.
        const std::vector<std::string> settings = {"lengthInSec",     "simulationSpeed",   "stopAction",
                                                   "cullingMode",     "ringBufferMode",    "ringBufferLoopRange",
                                                   "looping",         "prewarm",           "playOnAwake",
                                                   "useUnscaledTime", "autoRandomSeed",    "useRigidbodyForVelocity",
                                                   "startDelay",      "moveWithTransform", "moveWithCustomTransform",
                                                   "scalingMode",     "randomSeed"};
        // Filled in the order of the tree, so the comparison below also fixes the order in which
        // the aligned fields are stored.
        std::vector<std::string> aligned;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if (std::find(settings.begin(), settings.end(), it.Name()) != settings.end() &&
                (it.GetNode().m_MetaFlag & kAlignBytesFlag) != 0)
                aligned.push_back(it.Name());
        // The six bools lie together one byte each, and the padding comes once, after the group;
        // so the flag sits on the last of them, useRigidbodyForVelocity, and not on the five
        // before it.
        EXPECT_EQ(aligned, (std::vector<std::string>{"useRigidbodyForVelocity", "startDelay", "moveWithTransform"}));
    }
} // namespace particle_system_tests

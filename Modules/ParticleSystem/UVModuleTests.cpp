#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/UVModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Particles at the given ages (percent), speeds along x and lifetimes of 2 s.
    ParticleSystemParticles Particles(const std::vector<float>& ages, const std::vector<float>& speeds = {})
    {
        ParticleSystemParticles p;
        p.Resize(ages.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            p.agePercent[i] = ages[i];
            p.invStartLifetime[i] = 0.5f;
            p.randomSeed[i] = 1000u + uint32_t(i) * 7919u;
            p.velocityX[i] = i < speeds.size() ? speeds[i] : 0.0f;
            p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
        }
        return p;
    }

    struct SheetCase
    {
        const char* name;
        SheetTimeMode timeMode;
        SheetAnimationType type;
        SheetRowMode rowMode;
        int32_t rowIndex;
        std::vector<float> ages, speeds;
        // The frame (position × 4 tiles of a 2 × 2 sheet) of each particle.
        std::vector<int> frames;
    };

    TEST(UVModuleTest, SheetFramesByLifetimeSpeedAndFrameRate)
    {
        const SheetCase cases[] = {
            // 0.9999 × age: frames 0 .. 3 over the life, never 4.
            {"whole sheet",
             SheetTimeMode::Lifetime,
             SheetAnimationType::WholeSheet,
             SheetRowMode::CustomRow,
             0,
             {0, 24, 26, 50, 74, 76, 100},
             {},
             {0, 0, 1, 1, 2, 3, 3}},
            // Row 1 of two: frames 2 and 3.
            {"custom row",
             SheetTimeMode::Lifetime,
             SheetAnimationType::SingleRow,
             SheetRowMode::CustomRow,
             1,
             {0, 49, 51, 99},
             {},
             {2, 2, 3, 3}},
            // A row index past the sheet is the last row.
            {"row past the sheet",
             SheetTimeMode::Lifetime,
             SheetAnimationType::SingleRow,
             SheetRowMode::CustomRow,
             9,
             {0, 99},
             {},
             {2, 3}},
            // Speeds 0 .. 1 over the range (0, 1), times 0.999999.
            {"by speed",
             SheetTimeMode::Speed,
             SheetAnimationType::WholeSheet,
             SheetRowMode::CustomRow,
             0,
             {10, 10, 10, 10},
             {0.1f, 0.3f, 0.6f, 2.0f},
             {0, 1, 2, 3}},
            // 30 frames a second over 4 tiles, 7.5 passes a second: 0.052 s is frame 1, 0.152 s
            // frame 0 of the second pass.
            {"by frame rate",
             SheetTimeMode::FramesPerSecond,
             SheetAnimationType::WholeSheet,
             SheetRowMode::CustomRow,
             0,
             {0, 2.6f, 5.1f, 7.6f, 10.1f},
             {},
             {0, 1, 3, 0, 2}},
        };
        for (const SheetCase& c : cases)
        {
            UVModule uv;
            uv.enabled = true;
            uv.tilesX = uv.tilesY = 2;
            uv.timeMode = c.timeMode;
            uv.animationType = c.type;
            uv.rowMode = c.rowMode;
            uv.rowIndex = c.rowIndex;
            const ParticleSystemParticles particles = Particles(c.ages, c.speeds);
            std::vector<float> positions(c.ages.size());
            uv.ComputeSheetPositions(particles, positions.size(), positions.data(), 0);
            for (size_t i = 0; i < positions.size(); ++i)
            {
                EXPECT_GE(positions[i], 0.0f) << c.name;
                EXPECT_LT(positions[i], 1.0f) << c.name;
                EXPECT_EQ(int(std::floor(positions[i] * uv.GetFrameCount())), c.frames[i])
                    << c.name << " particle " << i;
            }
        }
    }

    // A sheet whose tile count passes 32 bits (tiles are stored without an upper bound)
    // still advances by the frame rate over its whole tile count: no position is a division
    // by a wrapped count of 0 or a negative one.
    TEST(UVModuleTest, AFrameRateOverMoreTilesThan32BitsCountIsStillARate)
    {
        struct Case
        {
            int32_t tilesX, tilesY;
        };
        for (const Case& c : {Case{65536, 65536}, Case{65536, 32768}, Case{2, 2}})
        {
            SCOPED_TRACE(testing::Message() << c.tilesX << " x " << c.tilesY);
            UVModule uv;
            uv.enabled = true;
            uv.timeMode = SheetTimeMode::FramesPerSecond;
            uv.fps = 30.0f;
            uv.tilesX = c.tilesX;
            uv.tilesY = c.tilesY;
            const ParticleSystemParticles particles = Particles({0, 10, 50});
            std::vector<float> positions(3);
            uv.ComputeSheetPositions(particles, positions.size(), positions.data(), 0);
            const double tiles = double(c.tilesX) * double(c.tilesY);
            for (size_t i = 0; i < positions.size(); ++i)
            {
                // Ages 0, 0.2 and 1 s at a 2 s life.
                const double seconds = particles.agePercent[i] * 0.02;
                const double expected = 30.0 / tiles * seconds;
                EXPECT_NEAR(positions[i], expected - std::floor(expected), 1e-5) << i;
            }
        }
    }

    // The sheet position is v minus its floor, the floor taken through a 32-bit integer that
    // saturates: a start frame below 0 wraps into the sheet, and past the integer range (a
    // frame rate of 100000 over 30000 s of life) only the saturated part comes off.
    TEST(UVModuleTest, TheSheetFractionTakesItsFloorThroughA32BitInteger)
    {
        struct Case
        {
            const char* what;
            float start, age, inverseLifetime;
            bool pastTheIntegers;
        };
        const Case cases[] = {
            {"inside the sheet", 0.25f, 50.0f, 25000.0f, false},
            {"a start below 0", -0.25f, 0.0f, 0.5f, false},
            {"past the integer range", 0.0f, 50.0f, 1.0f / 60000.0f, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            UVModule uv;
            uv.enabled = true;
            uv.timeMode = SheetTimeMode::FramesPerSecond;
            uv.fps = 100000.0f;
            uv.startFrame.Reset(MinMaxCurveMode::Constant, c.start);
            ParticleSystemParticles p = Particles({c.age});
            p.invStartLifetime[0] = c.inverseLifetime;
            float position = -1.0f;
            uv.ComputeSheetPositions(p, 1, &position, 0);
            // v as the kernel forms it: the start frame plus the rate times the age in seconds.
            const float v = c.start + 100000.0f * (c.age * 0.01f / c.inverseLifetime);
            if (c.pastTheIntegers)
            {
                ASSERT_GT(v, 2147483648.0f);
                EXPECT_EQ(position, v - 2147483648.0f);
            }
            else
                EXPECT_NEAR(position, v - std::floor(v), 1e-6f);
        }
    }

    TEST(UVModuleTest, RandomRowsStayInTheSheetAndKeepEachParticlesRow)
    {
        UVModule uv;
        uv.enabled = true;
        uv.tilesX = 4;
        uv.tilesY = 3;
        uv.animationType = SheetAnimationType::SingleRow;
        uv.rowMode = SheetRowMode::RandomRow;
        std::vector<float> ages(64, 0.0f);
        ParticleSystemParticles particles = Particles(ages);
        std::vector<float> young(64), old(64);
        uv.ComputeSheetPositions(particles, 64, young.data(), 0);
        for (size_t i = 0; i < 64; ++i)
            particles.agePercent[i] = 99.0f;
        uv.ComputeSheetPositions(particles, 64, old.data(), 0);
        std::vector<int> rows(3, 0);
        for (size_t i = 0; i < 64; ++i)
        {
            const int row = int(std::floor(young[i] * 12.0f)) / 4;
            ASSERT_GE(row, 0);
            ASSERT_LT(row, 3);
            ++rows[size_t(row)];
            // The same row at the end of the life: the last frame of it.
            EXPECT_EQ(int(std::floor(old[i] * 12.0f)), row * 4 + 3);
        }
        for (int count : rows)
            EXPECT_GT(count, 0);
    }

    TEST(UVModuleTest, TileCornersCountRowsFromTheTop)
    {
        struct Case
        {
            float frame;
            int tilesX, tilesY;
            float left, bottom;
        };
        const Case cases[] = {
            {5.5f, 4, 4, 0.25f, 0.5f}, {5.25f, 4, 2, 0.25f, 0.0f}, {0.0f, 2, 2, 0.0f, 0.5f}, {3.0f, 2, 2, 0.5f, 0.0f}};
        for (const Case& c : cases)
        {
            float u, v;
            ComputeSheetCornerUV(c.frame, c.tilesX, c.tilesY, 3, u, v);
            EXPECT_FLOAT_EQ(u, c.left) << c.frame;
            EXPECT_FLOAT_EQ(v, c.bottom) << c.frame;
            ComputeSheetCornerUV(c.frame, c.tilesX, c.tilesY, 1, u, v);
            EXPECT_FLOAT_EQ(u, c.left + 1.0f / float(c.tilesX)) << c.frame;
            EXPECT_FLOAT_EQ(v, c.bottom + 1.0f / float(c.tilesY)) << c.frame;
        }
    }

    // The speed range reads back without a negative component; a NaN, which no comparison
    // raises, reads as 0 too (every mapped speed would be NaN).
    TEST(UVModuleTest, AStoredSpeedRangeKeepsNoNegativeOrNaNComponent)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::pair<Vector2f, Vector2f> cases[] = {
            {Vector2f(-1.0f, 4.0f), Vector2f(0.0f, 4.0f)},
            {Vector2f(nan, 4.0f), Vector2f(0.0f, 4.0f)},
            {Vector2f(2.0f, nan), Vector2f(2.0f, 0.0f)},
        };
        for (const auto& [stored, read] : cases)
        {
            SCOPED_TRACE(testing::Message() << stored.x << ", " << stored.y);
            UVModule written;
            written.speedRange = stored;
            UVModule back;
            ReadParticleValueChecked(written, back);
            EXPECT_EQ(read, back.speedRange);
        }
    }

    // A stored NaN frame rate or cycle count kept no value a sheet could use and read as the
    // floor 0.0001 (a sheet that never turned): it keeps the value held before the read.
    TEST(UVModuleTest, AStoredNaNFrameRateOrCycleCountKeepsTheHeldValue)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            const char* name;
            float UVModule::*field;
            float held;
        };
        const Case cases[] = {{"fps", &UVModule::fps, 12.0f}, {"cycles", &UVModule::cycles, 3.0f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            UVModule written;
            written.*c.field = nan;
            const std::vector<uint8_t> bytes = WriteParticleValue(written);
            UVModule back;
            back.*c.field = c.held;
            ReadParticleValue(back, bytes);
            EXPECT_EQ(back.*c.field, c.held);
        }
    }

    // A reset leaves one sprite slot: the list's first sprite, or an empty slot.
    TEST(UVModuleTest, AResetKeepsOnlyTheFirstSprite)
    {
        UVModule uv;
        uv.sprites.resize(3);
        uv.sprites[0].sprite = PPtr<Object>(1234);
        uv.sprites[1].sprite = PPtr<Object>(5678);
        uv.ResetToDefaults();
        ASSERT_EQ(1u, uv.sprites.size());
        EXPECT_EQ(1234, uv.sprites[0].sprite.GetInstanceID());
        uv.sprites.clear();
        uv.ResetToDefaults();
        ASSERT_EQ(1u, uv.sprites.size());
        EXPECT_EQ(0, uv.sprites[0].sprite.GetInstanceID());
    }
    // Out-of-range stored settings read back as the nearest value a sheet can use, through
    // both readers; the row index is brought into the grid by the consistency check.
    TEST(UVModuleTest, StoredSheetSettingsReadBackClamped)
    {
        UVModule stored;
        stored.mode = SheetMode(5);
        stored.timeMode = SheetTimeMode(-3);
        stored.tilesX = 0;
        stored.tilesY = 3;
        stored.cycles = 0.0f;
        stored.fps = 1e9f;
        stored.frameOverTime.SetScalar(2.0f);
        stored.startFrame.SetScalar(-1.0f);
        stored.rowMode = SheetRowMode(9);
        stored.rowIndex = 5;
        for (const bool checked : {false, true})
        {
            SCOPED_TRACE(checked ? "checked reader" : "stream reader");
            UVModule read;
            if (checked)
                ReadParticleValueChecked(stored, read);
            else
                ReadParticleValue(read, WriteParticleValue(stored));
            EXPECT_EQ(SheetMode::SpriteList, read.mode);
            EXPECT_EQ(SheetTimeMode::Lifetime, read.timeMode);
            EXPECT_EQ(1, read.tilesX);
            EXPECT_EQ(0.0001f, read.cycles);
            EXPECT_EQ(100000.0f, read.fps);
            EXPECT_EQ(0.9999f, read.frameOverTime.GetScalar());
            EXPECT_EQ(0.0f, read.startFrame.GetScalar());
            EXPECT_EQ(SheetRowMode::MeshIndexRow, read.rowMode);
            EXPECT_EQ(5, read.rowIndex) << "the reading leaves the row to the consistency check";
            read.CheckConsistency();
            EXPECT_EQ(2, read.rowIndex);
        }
        stored.timeMode = SheetTimeMode(7);
        UVModule read;
        ReadParticleValue(read, WriteParticleValue(stored));
        EXPECT_EQ(SheetTimeMode::FramesPerSecond, read.timeMode);
        read.rowIndex = -2;
        read.CheckConsistency();
        EXPECT_EQ(0, read.rowIndex);
    }

    // The first stored form chose the row with one switch, "randomRow"; without it the row
    // was random.
    struct StoredSheetRowSwitch
    {
        static const char* GetTypeString() { return "UVModule"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            if (hasSwitch)
                transfer.Transfer(randomRow, "randomRow");
            transfer.Align();
        }
        bool enabled = true;
        bool hasSwitch = true;
        bool randomRow = false;
    };

    TEST(UVModuleTest, TheFirstFormsRowSwitchBecomesTheRowMode)
    {
        const struct
        {
            bool hasSwitch, randomRow;
            SheetRowMode rowMode;
        } cases[] = {{true, false, SheetRowMode::CustomRow},
                     {true, true, SheetRowMode::RandomRow},
                     {false, false, SheetRowMode::RandomRow}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "switch " << c.hasSwitch << ", random " << c.randomRow);
            StoredSheetRowSwitch stored;
            stored.hasSwitch = c.hasSwitch;
            stored.randomRow = c.randomRow;
            UVModule read;
            read.rowMode = SheetRowMode::MeshIndexRow;
            ReadParticleValueChecked(stored, read);
            EXPECT_TRUE(read.enabled);
            EXPECT_EQ(c.rowMode, read.rowMode);
        }
    }

    // The speed range is written as a small vector, as the other stored two- and
    // three-component values are.
    TEST(UVModuleTest, TheSpeedRangeIsMarkedAsASmallVector)
    {
        UVModule uv;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", UVModule::GetTypeString(), nullptr, kNoTransferFlags);
            uv.Transfer(builder);
            builder.EndTransfer();
        }
        std::vector<std::string> marked;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if ((it.GetNode().m_MetaFlag & kTransferUsingFlowMappingStyle) != 0)
                marked.push_back(it.Name());
        EXPECT_EQ(std::vector<std::string>{"speedRange"}, marked);
    }
} // namespace

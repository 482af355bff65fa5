/*
 * Checks the CPU side of the realtime GI against hand-worked numbers: texel dilation and
 * downsampling, input hashes, thread and budget arithmetic, GI file readers, a system's working
 * buffers, the data store, falloff tables and the choice of sub-mesh. Many tests walk a table of
 * cases and print the case's name or input on failure, so a new rule is often just one more row.
 * The reader tests take bytes from the Enlighten encoders or small helpers, damage one field or
 * length, and expect a refusal. The allocation tests swap the kit's global allocator for a local
 * one and put the previous one back at their end.
 */
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GILightFalloff.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/KolviGeoStream.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GI/RadiosityDataStore.h"
#include "Runtime/GI/TextureOperations.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "platform/gi/EnlightenKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    // Each word is one texel, taken from its top byte down: 0x7F007FFF becomes the bytes 7F, 00,
    // 7F, FF in R, G, B, A order. Shifting instead of copying the word keeps that order on a host
    // of either endianness.
    std::vector<uint8_t> Image8(int w, int h, std::initializer_list<uint32_t> rgbaPerTexel)
    {
        std::vector<uint8_t> out;
        for (uint32_t t : rgbaPerTexel)
            for (int c = 0; c < 4; ++c)
                out.push_back(uint8_t(t >> (24 - 8 * c)));
        // Texels not listed become zero in colour and alpha, so an empty list gives a wholly
        // uncovered image.
        out.resize(size_t(w) * h * 4, 0);
        return out;
    }

    // A folder of GI files for one test, removed after it.
    struct TempFolder
    {
        fs::path path;
        // The process id keeps test programs running side by side apart. Within one process the
        // path is the same each time, so leftovers are cleared first and only one TempFolder may
        // be alive at once.
        TempFolder() : path(fs::temp_directory_path() / ("gi-tests-" + std::to_string(::getpid())))
        {
            fs::remove_all(path);
            fs::create_directories(path);
            if (GetFileSystem() == nullptr)
            {
                // Created only when none exists yet, and remembered, so the destructor takes down
                // just the file system made here and leaves one that was already running.
                CreateFileSystem();
                ownsFileSystem = true;
            }
        }
        ~TempFolder()
        {
            if (ownsFileSystem)
                DestroyFileSystem();
            fs::remove_all(path);
        }
        // The initializer runs before the constructor's body although it stands further down, so
        // the body's true is not overwritten.
        bool ownsFileSystem = false;
        void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
        {
            // Paths from GetRelativeHashFilePath start with a subfolder such as "00/", and an
            // ofstream does not create folders by itself.
            fs::create_directories((path / relative).parent_path());
            // The stream is a temporary that closes at the end of the statement, so the bytes can
            // be read back as soon as Write returns.
            std::ofstream(path / relative, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    };

    // Two 32-bit sides followed by zeroed values of four bytes. The number of values is passed
    // apart from the sides so a header can contradict its file: ChartFile(4, 4, 3) announces 16
    // values and holds 3.
    std::vector<uint8_t> ChartFile(int32_t w, int32_t h, size_t values)
    {
        std::vector<uint8_t> out(8 + values * 4, 0);
        std::memcpy(out.data(), &w, 4);
        std::memcpy(out.data() + 4, &h, 4);
        return out;
    }
} // namespace

// --- Texel operations ---

TEST(GITexelOperations, DilationAndDownsamplingTable)
{
    struct Case
    {
        const char* name;
        // Each step halves both sides, so the output measures w >> steps by h >> steps; each pass
        // spreads coverage by one texel.
        int w, h, steps, passes;
        std::vector<uint8_t> source;
        std::vector<uint8_t> expected;
    };
    // Alpha sits in the lowest byte and marks coverage, so a plain 0 in the tables below is an
    // uncovered texel.
    const uint32_t red = 0xFF0000FF, blue = 0x0000FFFF;
    std::vector<Case> cases;
    // A 4 x 4 image of one colour downsamples to 2 x 2 of it.
    std::vector<uint8_t> solid;
    for (int i = 0; i < 16; ++i)
        solid.insert(solid.end(), {10, 20, 30, 255});
    // The expected bytes are the first 16 of the source, four texels of the same colour.
    cases.push_back({"solid", 4, 4, 1, 1, solid, std::vector<uint8_t>(solid.begin(), solid.begin() + 16)});
    // Red values 1, 1, 1, 2 in a 2 x 2 block give 1 (the remainder dropped).
    cases.push_back({"remainder", 2, 2, 1, 0, Image8(2, 2, {0x010000FF, 0x010000FF, 0x010000FF, 0x020000FF}),
                     Image8(1, 1, {0x010000FF})});
    // An uncovered texel takes its covered neighbours' average; one pass reaches one texel.
    cases.push_back(
        {"one pass", 3, 2, 0, 1, Image8(3, 2, {red, 0, 0, red, 0, 0}), Image8(3, 2, {red, red, 0, red, red, 0})});
    // The second pass works on the result of the first: column 1 is filled by then and hands red
    // on to column 2, which touches no red texel in the source.
    cases.push_back(
        {"two passes", 3, 2, 0, 2, Image8(3, 2, {red, 0, 0, red, 0, 0}), Image8(3, 2, {red, red, red, red, red, red})});
    // A middle texel sees as much red as blue, so both channels come to 255 / 2 = 127.5, cut to
    // 0x7F. Alpha stays 0xFF, as uncovered neighbours do not enter the average.
    cases.push_back({"mixed", 3, 2, 0, 1, Image8(3, 2, {red, 0, blue, red, 0, blue}),
                     Image8(3, 2, {red, 0x7F007FFF, blue, red, 0x7F007FFF, blue})});
    // Nothing covered around: the output keeps what it held (zero).
    cases.push_back({"none covered", 2, 2, 0, 1, Image8(2, 2, {}), Image8(2, 2, {})});
    for (const Case& c : cases)
    {
        const int ow = c.w >> c.steps, oh = c.h >> c.steps;
        // The buffer starts at 0xEE so that an expected zero proves the texel was written, and
        // four spare bytes behind the image reveal a write past its end.
        std::vector<uint8_t> out(size_t(ow) * oh * 4 + 4, 0xEE);
        ASSERT_TRUE(DilateAndDownsample(c.w, c.h, c.source.data(), c.steps, c.passes, out.data(), nullptr)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 4), c.expected) << c.name;
        EXPECT_EQ(out.back(), 0xEE) << c.name << ": guard";
    }
}

TEST(GITexelOperations, ChartMaskKeepsDilationInsideACharts)
{
    const uint32_t red = 0xFF0000FF;
    std::vector<uint8_t> source = Image8(3, 2, {red, 0, 0, red, 0, 0});
    ChartMask* mask = CreateChartMask(3, 2);
    // Column 0 is chart 1 and the other two columns are chart 2. Without the mask, one pass would
    // turn column 1 red, as in the "one pass" case above.
    const uint32_t charts[6] = {1, 2, 2, 1, 2, 2};
    std::memcpy(mask->data, charts, sizeof(charts));
    std::vector<uint8_t> out(24, 0);
    ASSERT_TRUE(DilateAndDownsample(3, 2, source.data(), 0, 1, out.data(), mask));
    EXPECT_EQ(out, Image8(3, 2, {red, 0, 0, red, 0, 0})) << "the border texel takes nothing from the other chart";
    DestroyChartMask(mask);
}

TEST(GITexelOperations, SizesFromDataFilesThatCannotWorkAreRefused)
{
    std::vector<uint8_t> buffer(64 * 4, 0), out(64 * 4, 0);
    ChartMask* wrong = CreateChartMask(3, 3);
    struct Case
    {
        int w, h, steps;
        // In order: a side of 1, twice; an odd side that a step cannot halve, twice; 2 >> 2, which
        // leaves no texel; a 3 x 3 mask for a 4 x 4 image; an empty image; a negative side.
        const ChartMask* mask;
    } cases[] = {{1, 4, 0, nullptr}, {4, 1, 0, nullptr}, {3, 4, 1, nullptr}, {4, 3, 1, nullptr},
                 {2, 2, 2, nullptr}, {4, 4, 0, wrong},   {0, 0, 0, nullptr}, {-2, 4, 0, nullptr}};
    for (const Case& c : cases)
        EXPECT_FALSE(DilateAndDownsample(c.w, c.h, buffer.data(), c.steps, 1, out.data(), c.mask))
            << c.w << "x" << c.h << " steps " << c.steps;
    std::vector<uint16_t> halves(64 * 4, 0), outHalves(64 * 4, 0);
    // The half-float version keeps the same rule: a width of 5 cannot be halved.
    EXPECT_FALSE(DilateAndDownsampleHalf(5, 4, halves.data(), 1, 1, outHalves.data(), nullptr));
    DestroyChartMask(wrong);
}

TEST(GITexelOperations, HalfImagesAverageByAlphaAndDownsample)
{
    std::vector<uint16_t> source(4 * 2 * 4, 0);
    // Texels count row by row, so in this 4 x 2 image texel 4 starts the second row. Setting 0, 1
    // and 4 leaves texel 5 as the one hole in the left 2 x 2 block.
    auto set = [&](int texel, float r, float a)
    {
        source[size_t(texel) * 4] = FloatToHalf(r);
        source[size_t(texel) * 4 + 3] = FloatToHalf(a);
    };
    set(0, 2.0f, 1.0f);
    set(1, 2.0f, 1.0f);
    set(4, 2.0f, 1.0f);
    std::vector<uint16_t> out(2 * 1 * 4, 0);
    // Dilation has to come before downsampling: it fills texel 5 with 2.0 and alpha 1, so the
    // block averages to alpha 1. Halving first would average the alphas 1, 1, 1, 0 to 0.75.
    ASSERT_TRUE(DilateAndDownsampleHalf(4, 2, source.data(), 1, 1, out.data(), nullptr));
    EXPECT_FLOAT_EQ(HalfToFloat(out[0]), 2.0f) << "the dilated block averages to its covered value";
    EXPECT_FLOAT_EQ(HalfToFloat(out[3]), 1.0f);
}

// Results go back to half floats with the mantissa cut, not rounded; only results below the
// smallest normal are rounded, and those below the smallest denormal become signed zero.
TEST(GITexelOperations, HalfResultsTruncateTheirMantissa)
{
    struct Case
    {
        const char* name;
        uint16_t red[4]; // one 2 x 2 block, all covered
        uint16_t expected;
    };
    // 0x3C00 is 1.0 as a half float and its last bit is one ulp, so one texel of 0x3C03 among
    // three of 0x3C00 averages to 1 + 3/4 ulp. Denormals are plain multiples of the smallest one:
    // 3, 3, 3, 2 average to 2.75. The block 1, 1, 1, 0 gives 0.75, which goes to zero although the
    // nearest denormal would be 1.
    const Case cases[] = {
        {"1 + 0.75 ulp is cut to 1", {0x3C00, 0x3C00, 0x3C00, 0x3C03}, 0x3C00},
        {"the same below zero", {0xBC00, 0xBC00, 0xBC00, 0xBC03}, 0xBC00},
        {"1 + 1.75 ulp is cut to 1 + 1 ulp", {0x3C01, 0x3C01, 0x3C01, 0x3C04}, 0x3C01},
        {"a denormal 2.75 rounds to 3", {0x0003, 0x0003, 0x0003, 0x0002}, 0x0003},
        {"a denormal 2.25 rounds to 2", {0x0002, 0x0002, 0x0002, 0x0003}, 0x0002},
        {"below the smallest denormal is zero", {0x0001, 0x0001, 0x0001, 0x0000}, 0x0000},
        {"and keeps its sign", {0x8001, 0x8001, 0x8001, 0x8000}, 0x8000},
        {"infinity stays infinity", {0x7C00, 0x3C00, 0x3C00, 0x3C00}, 0x7C00},
    };
    for (const Case& c : cases)
    {
        std::vector<uint16_t> source(16, 0);
        for (int t = 0; t < 4; ++t)
        {
            source[size_t(t) * 4] = c.red[t];
            // Alpha 1.0 on all four texels gives them equal weight, so the expected red is the
            // plain average.
            source[size_t(t) * 4 + 3] = 0x3C00;
        }
        std::vector<uint16_t> out(4, 0xEEEE);
        ASSERT_TRUE(DilateAndDownsampleHalf(2, 2, source.data(), 1, 0, out.data(), nullptr)) << c.name;
        EXPECT_EQ(out[0], c.expected) << c.name;
        EXPECT_EQ(out[3], 0x3C00) << c.name;
    }

    // A dilated texel's weighted average is cut too: (1 + (1 + 3 ulp)) / 2 = 1 + 1.5 ulp.
    std::vector<uint16_t> source(2 * 2 * 4, 0);
    // The upper row is covered with 1 and 1 + 3 ulp and the lower row is left at zero, so the
    // dilation pass has to fill it.
    source[0] = 0x3C00;
    source[3] = 0x3C00;
    source[4] = 0x3C03;
    source[7] = 0x3C00;
    std::vector<uint16_t> out(source.size(), 0);
    ASSERT_TRUE(DilateAndDownsampleHalf(2, 2, source.data(), 0, 1, out.data(), nullptr));
    // Texel 2 touches texel 0 above it and texel 1 across the corner. Both count alike, and 1 +
    // 1.5 ulp loses its half ulp to become 0x3C01.
    EXPECT_EQ(out[8], 0x3C01) << "the texel below the first";
    EXPECT_EQ(out[11], 0x3C00);
}

// --- Hashes ---

TEST(GIInputHashes, QuantisedHashesIgnoreSmallMovesAndSeeLargerOnes)
{
    Matrix4x4f a = Matrix4x4f::identity;
    Matrix4x4f b = a;
    // The two offsets lie on either side of what the hash may ignore: 0.0004 has to give the hash
    // of 0, while 0.002 has to give another. Change the quantisation step and these numbers must
    // be chosen again.
    b.m_Data[12] += 0.0004f;
    Matrix4x4f c = a;
    c.m_Data[12] += 0.002f;
    EXPECT_EQ(QuantisedMatrixHash(a), QuantisedMatrixHash(b));
    EXPECT_NE(QuantisedMatrixHash(a), QuantisedMatrixHash(c));
    EXPECT_EQ(QuantisedMatrixHash(a), QuantisedMatrixHash(Matrix4x4f::identity)) << "stable across calls";
    // The sign has to survive quantisation, or opposite directions would share a hash.
    EXPECT_NE(QuantisedVectorHash(Vector3f(0, 0, -1)), QuantisedVectorHash(Vector3f(0, 0, 1)));
}

TEST(GIInputHashes, SRGBConversionTable)
{
    // 0.04045 is the end of the sRGB curve's straight part, hence the division by 12.92, and 0.5
    // lies on its power part. Above 1 the expected value is 2 to the power 2.2 = 4.5948, not the
    // sRGB formula continued, which would give about 4.95.
    const float cases[][2] = {
        {0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.2140411f}, {1.0f, 1.0f}, {2.0f, 4.5947938f}};
    for (const auto& c : cases)
        EXPECT_NEAR(GIGammaToLinear(c[0]), c[1], 1e-5f) << c[0];
}

// A light's GI hash follows what the shaders are given for it: its placement (a directional
// light's only by rotation) and the colour the project's light settings make of it.
class GILightHash : public LightingTest::Fixture
{
};

TEST_F(GILightHash, FollowsPlacementAndTheProjectsLightSettings)
{
    GraphicsSettings& settings = InstallSettings();
    Light* sun = MakeLight("Sun", kLightDirectional);
    Light* lamp = MakeLight("Lamp", kLightPoint);
    lamp->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    lamp->SetIntensity(2.0f);
    const struct
    {
        const char* change;
        Light* light;
        // Changes pile up because nothing is undone: the sun is turned where the earlier case
        // moved it, and colour temperature is switched on with linear intensity already on.
        // Reordering the rows changes the state a later row starts from.
        std::function<void()> apply;
        bool changesHash;
    } cases[] = {
        {"directional light moved", sun,
         [&]
         {
             sun->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 0, 0));
             // The light is brought up to date with its Transform before it is hashed again, so
             // the result speaks for the hash and not for a pending move.
             Light::EnsureTransformUpToDate(*sun);
         },
         false},
        {"directional light turned", sun,
         [&]
         {
             // A quarter turn about the y axis: 0.7071068 is both the sine and the cosine of half
             // the angle.
             sun->QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0, 0.7071068f, 0, 0.7071068f));
             Light::EnsureTransformUpToDate(*sun);
         },
         true},
        {"point light moved by less than the quantum", lamp,
         [&]
         {
             lamp->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0004f, 0, 0));
             Light::EnsureTransformUpToDate(*lamp);
         },
         false},
        {"same colour set again", lamp, [&] { lamp->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1)); }, false},
        {"linear intensity switched on", lamp, [&] { settings.SetLightsUseLinearIntensity(true); }, true},
        {"colour temperature switched on", lamp, [&] { settings.SetLightsUseColorTemperature(true); }, true},
    };
    for (const auto& c : cases)
    {
        // Taken afresh for each case, so a row is compared with the state just before its own
        // change and not with the first one.
        const Hash128 before = ComputeLightHash(*c.light);
        c.apply();
        EXPECT_EQ(ComputeLightHash(*c.light) != before, c.changesHash) << c.change;
    }
}

// --- Worker threads ---

TEST(RealtimeGIWorkerThreads, CountFollowsTheTiersUsage)
{
    // Columns are usage in percent, the available count and the expected threads. The share is
    // cut, not rounded: 25% of 6 is 1.5 and gives 1, and 33% of 8 is 2.64 and gives 2. The result
    // stays between 1 and the available count, so 0% and -20% still give one thread and 150% of 6
    // gives 6.
    const int cases[][3] = {{25, 6, 1},  {50, 6, 3},  {100, 6, 6}, {0, 6, 1},
                            {150, 6, 6}, {-20, 6, 1}, {50, 1, 1},  {33, 8, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(RealtimeGIWorkerThreadCount(c[0], c[1]), c[2]) << c[0] << "% of " << c[1];
}

TEST(RealtimeGIUpdateBudget, ElapsedTimeCountsInRoundedWholeMilliseconds)
{
    using std::chrono::microseconds;
    const struct
    {
        // A half counts up: 499 us is 0 ms and 500 us is 1 ms. Likewise 7600 us already counts as
        // 8, and 8499 us still does.
        microseconds elapsed;
        int64_t counted;
    } cases[] = {{microseconds(0), 0},    {microseconds(499), 0},  {microseconds(500), 1},  {microseconds(999), 1},
                 {microseconds(7400), 7}, {microseconds(7600), 8}, {microseconds(8000), 8}, {microseconds(8499), 8}};
    for (const auto& c : cases)
        EXPECT_EQ(BudgetMillisecondsOf(c.elapsed), c.counted) << c.elapsed.count() << " us";
}

// --- Data files ---

TEST(GIDataFiles, PathsAndSolverNames)
{
    Hash128 hash;
    // The hash is filled through its bytes, not its 64-bit words, because the path spells the
    // bytes in memory order. The first byte, 00, also names the subfolder.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(hash.u64);
    for (int i = 0; i < 16; ++i)
        bytes[i] = uint8_t(i);
    EXPECT_EQ(std::string(GetRelativeHashFilePath(hash, "ecm").c_str()), "00/000102030405060708090a0b0c0d0e0f.ecm");
    const struct
    {
        int type;
        // Types 5 and -1 both give "neo", while numbers without a solver of their own, such as 4
        // and 9, give "nil".
        const char* name;
    } solvers[] = {{0, "ref"}, {1, "sse"}, {2, "nil"}, {4, "nil"}, {5, "neo"}, {-1, "neo"}, {9, "nil"}};
    for (const auto& s : solvers)
        EXPECT_STREQ(GetSolverName(s.type), s.name) << s.type;
    // The scene's extension is dropped and a GI folder goes between its folder and its name.
    EXPECT_EQ(std::string(EnlightenRuntimeManager::GetSceneGIDataPath("Assets/Levels/Forest.scene").c_str()),
              "Assets/Levels/GI/Forest");
}

TEST(GIDataFiles, ChartMasksAndMissingOrDamagedFiles)
{
    TempFolder folder;
    const core::string base(folder.path.string().c_str());
    const Hash128 empty(1, 2), wide(3, 4), shortFile(5, 6), wrongVersion(7, 8);
    // A 0 x 5 mask holds no values, so a file of nothing but its eight header bytes is complete.
    folder.Write(GetRelativeHashFilePath(empty, "ecm").c_str(), ChartFile(0, 5, 0));
    folder.Write(GetRelativeHashFilePath(wide, "ecm").c_str(), ChartFile(2, 2, 4));
    folder.Write(GetRelativeHashFilePath(shortFile, "ecm").c_str(), ChartFile(4, 4, 3));
    std::vector<uint8_t> rsc = Enlighten::EncodeRadSystemCore(2, 2);
    // The encoder makes a good file first, so the version byte is the one thing that can cause the
    // refusal.
    rsc[4] = 36;
    // The suffix has to be the solver name for -1, the type passed to the read below. With another
    // suffix that read would fail on opening the file and never reach the version.
    folder.Write(GetRelativeHashFilePath(wrongVersion, "rsc.neo").c_str(), rsc);

    ChartMask* mask = nullptr;
    EXPECT_TRUE(ReadChartMaskFile(mask, base, empty, false));
    ASSERT_NE(mask, nullptr);
    // An empty mask reads successfully but has no data, so success alone does not permit walking
    // the values.
    EXPECT_EQ(mask->data, nullptr);
    DestroyChartMask(mask);
    EXPECT_TRUE(ReadChartMaskFile(mask, base, wide, false));
    EXPECT_EQ(mask->width * mask->height, 4);
    DestroyChartMask(mask);
    {
        LightingTest::LogCapture log;
        EXPECT_FALSE(ReadChartMaskFile(mask, base, shortFile, false));
        // A failed read hands back null, not a half-filled mask, so there is nothing for the
        // caller to destroy.
        EXPECT_EQ(mask, nullptr);
        EXPECT_EQ(log.Count("Failed reading from: '"), 1u);
    }
    {
        // A negative side would make a mask no dilation can walk (two negatives even multiply
        // into a size the file seems to hold); a size beyond the file's bytes is refused before
        // anything is allocated for it.
        const struct
        {
            // -1 x -1 multiplies to 1, which matches the one value in its file, so checking the
            // product alone would let it through. 1 << 14 squared is 2^28 values, 1 GiB at four
            // bytes each, against the 16 bytes stored.
            int32_t width, height;
            size_t values;
        } refused[] = {{-1, -1, 1}, {-2, 3, 0}, {3, -2, 0}, {1 << 14, 1 << 14, 4}};
        uint64_t low = 20;
        for (const auto& c : refused)
        {
            // Each case gets a hash of its own, and with it its own file, so none can read what an
            // earlier case wrote.
            const Hash128 hash(++low, 0);
            folder.Write(GetRelativeHashFilePath(hash, "ecm").c_str(), ChartFile(c.width, c.height, c.values));
            EXPECT_FALSE(ReadChartMaskFile(mask, base, hash, true)) << c.width << " x " << c.height;
            EXPECT_EQ(mask, nullptr);
        }
    }
    {
        LightingTest::LogCapture log;
        Enlighten::RadSystemCore* core = nullptr;
        EXPECT_FALSE(ReadRadSystemCoreFile(core, base, wrongVersion, -1, false));
        EXPECT_EQ(log.Count("invalid data format"), 0u) << "a wrong version has no kit message";
        EXPECT_EQ(log.Count("Failed reading from: '"), 1u);
    }
    {
        LightingTest::LogCapture log;
        // Nothing was written under this hash. The last argument decides whether a failure is
        // logged: true keeps silent, false reports the missing file once.
        EXPECT_FALSE(ReadChartMaskFile(mask, base, Hash128(9, 9), true));
        EXPECT_EQ(log.Count(""), 0u) << "quiet: no line at all";
        EXPECT_FALSE(ReadChartMaskFile(mask, base, Hash128(9, 9), false));
        EXPECT_EQ(log.Count("Failed opening GI file at relative path: '"), 1u);
    }
}

TEST(GIDataFiles, KitReadersRefuseSizesThatDisagreeWithTheData)
{
    // Six floats for each of the 2 x 2 texels.
    const float samples[4 * 6] = {};
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<uint8_t> good = Enlighten::EncodeInputWorkspace(2, 2, samples);
    std::vector<uint8_t> longBlock = good;
    const int32_t huge = 0x7FFFFFF0;
    // Overwrites a length that lies 12 bytes into the file. The value is positive, so a sign check
    // alone does not catch it, and adding 16 or more to it overflows a signed 32-bit sum; it has
    // to be compared with the bytes that are left.
    std::memcpy(longBlock.data() + 8 + 4, &huge, 4);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    std::vector<uint8_t> badMagic = good;
    badMagic[0] ^= 0xFF;
    const Case cases[] = {{"good", good, true},
                          {"block longer than the file", longBlock, false},
                          {"truncated", truncated, false},
                          {"bad magic", badMagic, false}};
    for (const Case& c : cases)
    {
        Geo::MemoryStream stream(c.bytes);
        Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(stream, 0xFFFFFFFFu);
        EXPECT_EQ(workspace != nullptr, c.ok) << c.name;
        // Also runs for the refused cases, where the pointer is null.
        Enlighten::ReleaseInputWorkspace(workspace);
    }
    // A little-endian count of 3 followed by three bytes, where three positions need 48.
    Geo::MemoryStream positions(std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3});
    ProbeSetPositions* set = ProbeSetPositions::Create();
    EXPECT_FALSE(set->Read(positions)) << "count 3 with 3 bytes";
    ProbeSetPositions::Destroy(set);
    std::vector<uint8_t> three(4 + 48, 0);
    three[0] = 3;
    Geo::MemoryStream whole(three);
    set = ProbeSetPositions::Create();
    EXPECT_TRUE(set->Read(whole));
    EXPECT_EQ(set->Items().size(), 3u);
    ProbeSetPositions::Destroy(set);
}

// The material block of a system's material data: its count, keys and per-texel indices
// must agree with each other and the system's size, or the file is refused.
TEST(GIDataFiles, MaterialBlocksMustAgreeWithTheSystem)
{
    std::vector<Enlighten::MaterialKey> keys(2);
    // Key 0 is filled with ones and key 1 with twos, so a key read from the wrong offset shows up
    // in its bytes.
    for (size_t k = 0; k < keys.size(); ++k)
        std::memset(keys[k].bytes, int(k + 1), 32);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t materials; // -1: refused
    };
    // Three indices for a 2 x 2 system, one short of its four texels.
    std::vector<uint8_t> truncated = Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(2, 2, keys, {0, 1, 1});
    // An index must be below the key count, except 0xFFFF: with two keys, index 2 gets the file
    // refused while 0xFFFF is accepted.
    const Case cases[] = {
        {"no materials", Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(2, 2), 0},
        {"two materials", Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(2, 2, keys, {0, 1, 0xFFFF, 1}), 2},
        {"an index past the keys", Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(2, 2, keys, {0, 2, 0, 0}), -1},
        {"fewer indices than texels", truncated, -1},
        {"indices without keys", Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(2, 2, {}, {0xFFFF, 0xFFFF}), -1},
    };
    for (const Case& c : cases)
    {
        Geo::MemoryStream stream(c.bytes);
        Enlighten::ClusterAlbedoWorkspaceMaterialData* data = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
        EXPECT_EQ(data != nullptr, c.materials >= 0) << c.name;
        if (data != nullptr)
        {
            EXPECT_EQ(data->materialCount, c.materials) << c.name;
            if (c.materials == 2)
            {
                EXPECT_EQ(data->Keys()[1].bytes[0], 2);
            }
        }
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(data);
    }
}

// --- The stream ---

// A system's five working buffers come together on the first request and only from a core,
// material data and input workspace; probe-set positions read a count and that many items.
TEST(GIRuntimeData, WorkingBuffersAndProbeSetPositions)
{
    // Counts the allocations and passes them on to the kit's plain allocator, so the code under
    // test gets real memory.
    struct CountingAllocator : Geo::AnsiAllocator
    {
        int allocations = 0;
        void* Allocate(size_t size, size_t alignment, const char* description, const char* file, int line) override
        {
            ++allocations;
            return Geo::AnsiAllocator::Allocate(size, alignment, description, file, line);
        }
    } counting;
    Geo::IGeoAllocator& previous = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&counting);
    {
        Geo::MemoryStream core(Enlighten::EncodeRadSystemCore(64, 32));
        Geo::MemoryStream material(Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(64, 32));
        std::vector<float> samples(size_t(64) * 32 * 6, 0.0f);
        Geo::MemoryStream workspace(Enlighten::EncodeInputWorkspace(64, 32, samples.data()));
        RadiosityData data;
        data.systemCore = Enlighten::ReadRadSystemCore(core, 4);
        data.materialData = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(material);
        ASSERT_NE(data.systemCore, nullptr);
        ASSERT_NE(data.materialData, nullptr);
        // Counted after the core and material data were read, so their own allocations stay out of
        // the comparison.
        const int before = counting.allocations;
        EXPECT_EQ(data.GetEmissiveBuffer(), nullptr) << "no input workspace";
        EXPECT_EQ(counting.allocations, before) << "nothing is allocated without it";

        data.inputWorkspace = Enlighten::ReadInputWorkspace(workspace, 0xFFFFFFFFu);
        ASSERT_NE(data.inputWorkspace, nullptr);
        // Counted again because reading the input workspace may allocate too; only the five
        // buffers may fall between this count and the next.
        const int read = counting.allocations;
        const uint8_t* albedo = data.GetAlbedoTextureData();
        ASSERT_NE(albedo, nullptr);
        const int made = counting.allocations;
        EXPECT_EQ(made - read, 5) << "the five buffers at once";
        const uint8_t* emissive = data.GetEmissiveTextureData();
        ASSERT_NE(emissive, nullptr);
        // Both textures must start out black. Albedo takes 4 bytes a texel and emissive 8.
        EXPECT_TRUE(std::all_of(albedo, albedo + 64 * 32 * 4, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(emissive, emissive + 64 * 32 * 8, [](uint8_t b) { return b == 0; }));
        EXPECT_NE(data.GetAlbedoBuffer(), nullptr);
        EXPECT_NE(data.GetDynamicMaterialWorkspace(), nullptr);
        EXPECT_EQ(data.GetAlbedoTextureData(), albedo) << "a second request keeps the buffers";
        EXPECT_EQ(counting.allocations, made);

        // Releasing must also clear the pointers, so that the record does not keep addresses of
        // freed memory.
        ReleaseRadiosityData(data);
        EXPECT_EQ(data.systemCore, nullptr);
        EXPECT_EQ(data.inputWorkspace, nullptr);
        EXPECT_EQ(data.albedoTextureData, nullptr);
        EXPECT_EQ(data.emissiveBuffer, nullptr);
    }
    const struct
    {
        uint32_t count;
        size_t itemBytes;
        // A position takes 16 bytes, so three need 48 and 40 is too short. A count of 0 is a valid
        // empty set. 0xFFFFFFFF positions would need almost 64 GiB against the 16 bytes given.
        bool reads;
    } positions[] = {{3, 48, true}, {3, 40, false}, {0, 0, true}, {0xFFFFFFFFu, 16, false}};
    for (const auto& c : positions)
    {
        std::vector<uint8_t> bytes(4 + c.itemBytes, 0);
        std::memcpy(bytes.data(), &c.count, 4);
        Geo::MemoryStream stream(bytes);
        ProbeSetPositions* read = ProbeSetPositions::Create();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Read(stream), c.reads) << c.count << " with " << c.itemBytes << " bytes";
        if (c.reads)
        {
            EXPECT_EQ(read->Items().size(), size_t(c.count));
        }
        else
        {
            // A count the stream cannot hold is refused before the array grows to it.
            EXPECT_TRUE(read->Items().empty()) << c.count;
        }
        ProbeSetPositions::Destroy(read);
    }
    // The counting allocator is a local, so the kit must stop pointing at it before the test
    // returns.
    Geo::SetMemoryAllocator(&previous);
}

// The kit's memory reports group by unit, so every allocation and free of a system's buffers and
// of probe-set positions names its own unit, not the file that happens to hold the code.
TEST(GIRuntimeData, AllocationsAndFreesNameTheirUnits)
{
    struct RecordingAllocator : Geo::AnsiAllocator
    {
        std::vector<std::pair<std::string, std::string>> calls; // description, unit
        void* Allocate(size_t size, size_t alignment, const char* description, const char* file, int line) override
        {
            // The file argument is kept as the unit name, since that is what the reports group by.
            // Allocations and frees share one list, in call order.
            calls.emplace_back(description, file);
            return Geo::AnsiAllocator::Allocate(size, alignment, description, file, line);
        }
        void Free(void* pointer, const char* description, const char* file, int line) override
        {
            calls.emplace_back(description, file);
            Geo::AnsiAllocator::Free(pointer, description, file, line);
        }
    } recording;
    Geo::IGeoAllocator& previous = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&recording);
    Geo::MemoryStream core(Enlighten::EncodeRadSystemCore(8, 4));
    Geo::MemoryStream material(Enlighten::EncodeClusterAlbedoWorkspaceMaterialData(8, 4));
    std::vector<float> samples(size_t(8) * 4 * 6, 0.0f);
    Geo::MemoryStream workspace(Enlighten::EncodeInputWorkspace(8, 4, samples.data()));
    RadiosityData data;
    data.systemCore = Enlighten::ReadRadSystemCore(core, 4);
    data.materialData = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(material);
    data.inputWorkspace = Enlighten::ReadInputWorkspace(workspace, 0xFFFFFFFFu);
    // Drops what the three readers allocated, so the list compared below holds only the buffers of
    // the first request.
    recording.calls.clear();
    ASSERT_NE(data.GetAlbedoTextureData(), nullptr);
    const char* const system = "Runtime/GI/Enlighten/RadiosityData";
    const std::vector<std::pair<std::string, std::string>> made = {{"dynamicMaterialWorkspaceSize 16", system},
                                                                   {"albedoBuffersSize 16", system},
                                                                   {"emissiveBuffersSize 16", system},
                                                                   {"width * height * sizeA 16", system},
                                                                   {"width * height * sizeE 16", system}};
    // Compares the whole list, so the order of the five allocations is fixed as well as their
    // names.
    EXPECT_EQ(recording.calls, made);
    recording.calls.clear();
    ReleaseRadiosityData(data);
    for (const char* buffer :
         {"dynamicMaterialWorkspace", "albedoBuffer", "emissiveBuffer", "albedoTextureData", "emissiveTextureData"})
    {
        // Releases are only searched for, in no set order, because the list also receives whatever
        // frees the core, material data and workspace cause.
        const auto found = std::find(recording.calls.begin(), recording.calls.end(),
                                     std::pair<std::string, std::string>(buffer, system));
        EXPECT_NE(found, recording.calls.end()) << buffer;
    }
    recording.calls.clear();
    // Creating and destroying an empty set makes exactly one allocation and one free, each with
    // its own description.
    ProbeSetPositions::Destroy(ProbeSetPositions::Create());
    const char* const positions = "Runtime/GI/Enlighten/ProbeSetPositions";
    const std::vector<std::pair<std::string, std::string>> positionCalls = {{"ProbeSetPositions", positions},
                                                                            {"ProbeSetPositions ptr", positions}};
    EXPECT_EQ(recording.calls, positionCalls);
    Geo::SetMemoryAllocator(&previous);
}

TEST(KolviGeoStream, PagesDirectReadsAndTheEndQuery)
{
    TempFolder folder;
    // Larger than one page of 4096 bytes and smaller than two, so the reads can stay within a
    // page, cross into the next and run off the end.
    std::vector<uint8_t> bytes(6000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    folder.Write("data.bin", bytes);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open((folder.path / "data.bin").string().c_str(), kFileModeRead));
    KolviGeoStream stream(accessor);
    uint8_t out[16];
    // Read returns whole elements, not bytes, so asking for none gives 0.
    EXPECT_EQ(stream.Read(out, 4, 0), 0u);
    ASSERT_TRUE(stream.SetPosition(100));
    EXPECT_EQ(stream.Read(out, 16, 1), 1u);
    EXPECT_EQ(out[0], bytes[100]);
    // Bytes 100 to 115 lie inside one page, so this read goes through the page and not straight to
    // the file.
    EXPECT_FALSE(stream.ReadDirectly());
    // Four bytes from 4094 take two from each side of the boundary at 4096, which makes the stream
    // read directly; out[2] is the first byte of the second page.
    ASSERT_TRUE(stream.SetPosition(4094));
    EXPECT_EQ(stream.Read(out, 4, 1), 1u) << "across the page boundary";
    EXPECT_TRUE(stream.ReadDirectly());
    EXPECT_EQ(out[2], bytes[4096]);
    EXPECT_FALSE(stream.IsEof());
    // Only 4 bytes are left here, so an element of 8 cannot be completed and counts as 0.
    ASSERT_TRUE(stream.SetPosition(5996));
    EXPECT_EQ(stream.Read(out, 8, 1), 0u) << "past the end";
    EXPECT_FALSE(stream.IsOk());
    EXPECT_TRUE(stream.IsEof()) << "after a failed read the end query answers true";
    std::vector<uint8_t> rest;
    // Seeking still succeeds on a stream whose last read failed.
    ASSERT_TRUE(stream.SetPosition(0));
    KolviGeoStream again(accessor);
    again.ReadAll(rest);
    EXPECT_EQ(rest, bytes) << "read-everything ends at the end of the data";
    accessor.Close();
}

// --- The data store ---

TEST(RadiosityDataStore, DuplicatesReleasesAndPendingScenes)
{
    RadiosityDataStore store;
    auto record = [](uint64_t hash)
    {
        RadiosityData data;
        data.dataHash = Hash128(hash, 0);
        // The mask gives the store something to own, and its address tells two records of the same
        // hash apart.
        data.chartMask = CreateChartMask(2, 2);
        return data;
    };
    store.AddPendingSystemData(1, record(10));
    store.AddPendingSystemData(1, record(11));
    // Scene 2 brings hash 10 a second time, with a mask of its own.
    store.AddPendingSystemData(2, record(10));
    EXPECT_EQ(store.FindSystemData(Hash128(10, 0)), nullptr) << "pending data is not active";
    store.ActivateSceneData(1);
    // Kept to show which record survives: activating scene 2 must drop its own copy of 10 and not
    // replace the one already in use.
    const ChartMask* first = store.FindSystemData(Hash128(10, 0))->chartMask;
    store.ActivateSceneData(2);
    EXPECT_EQ(store.FindSystemData(Hash128(10, 0))->chartMask, first) << "the first record stays";
    EXPECT_EQ(store.GetActiveSystemHashes().size(), 2u);
    std::vector<Hash128> wanted(store.GetActiveSystemHashes());
    // Wanting all active hashes releases nothing. The list is a copy, so it does not depend on the
    // store's own list.
    EXPECT_EQ(store.ReleaseSystemsNotWanted(wanted), 0);
    // Only 11 is wanted, so 10 goes, and it counts once although two scenes brought it.
    EXPECT_EQ(store.ReleaseSystemsNotWanted({Hash128(11, 0)}), 1);
    // Hash 10 is already gone, so both calls must do nothing. The next release then finds just 11
    // and returns 1.
    store.ReleaseActiveSystem(Hash128(10, 0));
    store.ReleaseActiveSystem(Hash128(10, 0));
    EXPECT_EQ(store.ReleaseSystemsNotWanted({}), 1);
    EXPECT_TRUE(store.GetActiveSystemHashes().empty());
    // A scene never activated: released with its unload, or with the store (the leak checker
    // of the sanitizer build holds the latter).
    store.AddPendingSystemData(3, record(12));
    store.ReleasePendingSceneData(3);
    EXPECT_EQ(store.GetPendingSystemCount(3), 0u);
    // Left pending on purpose: the store's destructor has to free it.
    store.AddPendingSystemData(4, record(13));
}

// --- Light falloff tables ---

TEST(GILightFalloff, TablesByModelAndTheSharedDefault)
{
    // A range of 0 works because this model is sampled in fractions of the range. Entries run from
    // far to near: 0 and 1 are dark, and 15 is the full value at the light.
    const GILightFalloffTable attenuation = BuildGILightFalloffTable(3, 0.0f);
    EXPECT_EQ(0.0f, attenuation.values[0]);
    EXPECT_EQ(0.0f, attenuation.values[1]);
    EXPECT_EQ(1.0f, attenuation.values[15]);
    // Entry 2 samples 0.68138516 of the range: x = 0.4643, inside the unfaded part.
    EXPECT_NEAR(1.0f / (1.0f + 25.0f * 0.68138516f * 0.68138516f), attenuation.values[2], 1e-6f);
    // The argument is the squared fraction of the range, so entry 2 passes 0.68138516 squared =
    // 0.4643. At 0.82 the unfaded value is 1 / (1 + 25 * 0.82) = 1 / 21.5, and the fade halves it.
    EXPECT_NEAR(0.0f, LightAttenuationFalloff(1.0f), 1e-7f);
    EXPECT_NEAR(0.5f / 21.5f, LightAttenuationFalloff(0.82f), 1e-5f) << "half way through the fade";

    const GILightFalloffTable inverse = BuildGILightFalloffTable(1, 10.0f);
    // Entry 8 samples a quarter of the range: 2.5 units of 10, so 1 / 6.25 = 0.16.
    EXPECT_NEAR(1.0f / (0.25f * 10.0f * 0.25f * 10.0f), inverse.values[8], 1e-5f);
    const GILightFalloffTable linear = BuildGILightFalloffTable(2, 4.0f);
    // With range 4, entry 14 gives 4 * 13 / 13 = 4 and entry 2 gives 4 / 13, about 0.31.
    EXPECT_NEAR(4.0f * 13.0f / 13.0f, linear.values[14], 1e-6f);
    EXPECT_NEAR(4.0f / 13.0f, linear.values[2], 1e-6f);
    const GILightFalloffTable windowed = BuildGILightFalloffTable(0, 10.0f);
    EXPECT_LT(windowed.values[2], inverse.values[2]) << "the window brings the far samples down";
    // Close to the light the window is almost 1, so the two models may differ there by at most a
    // thousandth.
    EXPECT_NEAR(inverse.values[14], windowed.values[14], inverse.values[14] * 0.001f);

    GIFalloffTables tables;
    // Models 3 and 4 do not depend on the range, so both return the same object whatever range is
    // asked for.
    EXPECT_EQ(&tables.Get(3, 5.0f), &tables.Get(4, 9.0f)) << "one default table";
    const GILightFalloffTable* shared = &tables.Get(1, 10.0f);
    EXPECT_EQ(shared, &tables.Get(1, 10.0f));
    EXPECT_NE(shared, &tables.Get(1, 11.0f));
    // Counts the tables for ranges 10 and 11; the default table is not among them.
    EXPECT_EQ(2u, tables.GetCount());
    const Hash128 keep = GILightFalloffKey(1, 11.0f);
    // The predicate says which keys stay, so the table for range 10 goes. The pointer in shared
    // must not be read after this.
    tables.Prune([&](const Hash128& key) { return key == keep; });
    EXPECT_EQ(1u, tables.GetCount());
}

// --- Meta-pass sub-meshes ---

TEST(GIAlbedoRender, MaterialSlotsPastAStaticBatchDrawItsLastSubMesh)
{
    struct Case
    {
        int first, batch, meshSubMeshes, slot, expected;
    };
    // Batched slots count from the batch's first sub-mesh: first 4, batch 2 and slot 3 would be 7,
    // but the batch ends at 4 + 2 - 1 = 5. First 7 and slot 1 would be 8, past the last of 8
    // sub-meshes, so 7 is drawn. A mesh without sub-meshes gives 0, not -1.
    const Case cases[] = {
        {0, 0, 3, 0, 0}, {0, 0, 3, 2, 2}, {0, 0, 3, 5, 2}, // not batched: the slot, at most the last
        {4, 2, 8, 0, 4}, {4, 2, 8, 1, 5}, {4, 2, 8, 3, 5}, // batched: past the batch, its last
        {7, 2, 8, 1, 7},                                   // a batch running past the mesh stops there
        {0, 0, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, AlbedoMetaSubMesh(c.first, c.batch, c.meshSubMeshes, c.slot))
            << c.first << " " << c.batch << " " << c.meshSubMeshes << " " << c.slot;
}

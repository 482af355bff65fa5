/*
 * Checks how BuildForwardLightList shares out a frame's lights for one object: a main light, pixel
 * lights, vertex lights and the remainder in the spherical harmonics. The fixture's Frame turns
 * short specs into visible lights, Build appends a list record to the byte buffer and returns it,
 * and Indices turns the light pointers in that record back into positions in the frame. Frame
 * therefore has to run before Build, and its lights must stay in place while a list is being
 * checked. Further tests cover the attenuation curve, the fades at class boundaries, probe
 * occlusion and the source of the SH constants.
 */
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/SphericalHarmonics.h"

#include <cstring>
#include <string>

namespace
{
    // Lights of one frame by name: "D" directional lights, "P" point lights, "S" spot lights;
    // a trailing "!" makes the light important, "?" not important, "c" gives it a cookie.
    class ForwardLightListTest : public LightingTest::Fixture
    {
      protected:
        // Gives back the reference that Create handed out for each block, before the base fixture
        // shuts down.
        void TearDown() override
        {
            for (SharedLightData* d : blocks)
                d->Release();
            blocks.clear();
            LightingTest::Fixture::TearDown();
        }

        // Builds the frame's visible lights from specs; entry 0 is the main light when asked.
        void Frame(std::initializer_list<const char*> specs, bool hasMainLight)
        {
            // Only the visible lights are dropped here. The shared data of earlier frames stays in
            // blocks, so a test may call Frame once per case and still release everything in
            // TearDown.
            visible.clear();
            for (const char* spec : specs)
            {
                std::string s(spec);
                SharedLightData* d = SharedLightData::Create(kMemRenderer);
                d->Reset();
                // Only the first letter picks the type, and whatever is neither D nor S becomes a
                // point light.
                d->m_Type = s[0] == 'D' ? kLightDirectional : (s[0] == 'S' ? kLightSpot : kLightPoint);
                // The size is read before the push, so a light's x is its index: the third light
                // stands at (2, 1, 0). Type and matrices are set before Precalc so that it works
                // from the final values.
                d->SetMatrices(Vector3f(float(visible.size()), 1.0f, 0.0f), Quaternionf());
                d->Precalc();
                blocks.push_back(d);
                VisibleLight v;
                v.light = d;
                v.type = d->m_Type;
                v.cullingMask = 0xFFFFFFFFu;
                // The markers are found anywhere in the spec, and "!" wins if both are present.
                v.renderMode = s.find('!') != std::string::npos   ? kLightRenderModeImportant
                               : s.find('?') != std::string::npos ? kLightRenderModeNotImportant
                                                                  : kLightRenderModeAuto;
                v.hasCookie = s.find('c') != std::string::npos;
                visible.push_back(v);
            }
            // Taken after the loop because push_back may move the array while it grows.
            active.lights = visible.data();
            active.count = visible.size();
            active.hasMainLight = hasMainLight;
        }

        // Each sorted entry is a light's index in the frame and its score, highest score first.
        // The record is appended without clearing the buffer, so a returned list should be
        // finished with before the buffer is cleared or built into again.
        const ForwardLightList& Build(const std::vector<LightScore>& sorted, uint32_t flags, int limit,
                                      bool filter = false)
        {
            ForwardLightSettings settings;
            settings.flags = flags;
            settings.pixelLightLimit = limit;
            renderer.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            const size_t offset = BuildForwardLightList(buffer, sorted.data(), sorted.size(), active, renderer, nullptr,
                                                        filter, settings, 0);
            return GetForwardLightList(buffer, offset);
        }

        // Indices into the frame's lights of the listed pixel and vertex lights.
        std::vector<int> Indices(const ForwardLightList& list, bool pixel) const
        {
            // One array holds the pixel lights followed by the vertex lights. With two pixel
            // lights, the first vertex light is entry 2.
            std::vector<int> out;
            const uint32_t first = pixel ? 0 : list.pixelLightCount;
            const uint32_t count = pixel ? list.pixelLightCount : list.vertexLightCount;
            // The list points into visible, so subtracting the start of the array gives the index.
            // This holds only until Frame fills visible again.
            for (uint32_t i = 0; i < count; ++i)
                out.push_back(int(list.GetLights()[first + i] - visible.data()));
            return out;
        }

        // Holds one reference per light created, over all the frames of a test.
        std::vector<SharedLightData*> blocks;
        // Both active.lights and the built lists point into this array, so changing an element is
        // seen by the next build, while resizing it would leave those pointers behind.
        std::vector<VisibleLight> visible;
        ForwardActiveLights active;
        // Kept between the builds of a test, so a probe or instance pointer set for one case stays
        // until it is reset.
        ForwardRendererData renderer;
        dynamic_array<uint8_t> buffer{kMemTempAlloc};
    };

    // Compares exactly with zero, which works because an SH that nothing was added to holds true
    // zeros rather than small remainders.
    bool SHIsZero(const ForwardLightList& list)
    {
        // SHC's w is the constant 1 of the shader form.
        for (int i = 0; i < 7; ++i)
        {
            const Vector4f& v = list.shConstants[i];
            if (v.x != 0 || v.y != 0 || v.z != 0 || (i < 6 && v.w != 0))
                return false;
        }
        return true;
    }

    TEST(LightAttenuation, FalloffCurve)
    {
        // x is squared distance over squared range. Up to 0.64, which is 80% of the range, the
        // curve is 1 / (1 + 25x), so 0.25 gives 1 / 7.25. From there a linear factor takes it to 0
        // at x = 1: at 0.82 that factor is (1 - 0.82) / 0.36 = 0.5.
        struct Case
        {
            float x, expect;
        } cases[] = {
            {0.0f, 1.0f}, {0.25f, 1.0f / 7.25f}, {0.6399999f, 1.0f / 17.0f}, {0.82f, 0.5f / (1.0f + 25.0f * 0.82f)},
            {1.0f, 0.0f}, {1.5f, 0.0f},
        };
        for (const Case& c : cases)
            EXPECT_NEAR(LightAttenuationFalloff(c.x), c.expect, 1e-5f) << c.x;
        // Continuous at the start of the fade, decreasing across it.
        EXPECT_NEAR(LightAttenuationFalloff(0.64f), LightAttenuationFalloff(0.64000005f), 1e-5f);
        EXPECT_GT(LightAttenuationFalloff(0.7f), LightAttenuationFalloff(0.9f));

        // The four-wide version takes squared distances and squared ranges, and has no fade at the
        // end: at the full range it gives 1 / 26 where the scalar curve gives 0. The third lane is
        // 4 / 100 = 0.04, hence 1 / (1 + 25 * 0.04) = 1 / 2.
        const float d2[4] = {0, 1, 4, 100};
        const float r2[4] = {1, 1, 100, 100};
        float out[4];
        LightAttenuationVector4(d2, r2, out);
        EXPECT_FLOAT_EQ(out[0], 1.0f);
        EXPECT_FLOAT_EQ(out[1], 1.0f / 26.0f);
        EXPECT_FLOAT_EQ(out[2], 1.0f / 2.0f);
        EXPECT_FLOAT_EQ(out[3], 1.0f / 26.0f);
        // The bias shifts a light's score by its render mode. The scores of the next test are
        // written with it included: 1050 is an important light of 50, and -990 a not important one
        // of 10.
        EXPECT_EQ(LightRenderModeBias(kLightRenderModeAuto), 0.0f);
        EXPECT_EQ(LightRenderModeBias(kLightRenderModeImportant), 1000.0f);
        EXPECT_EQ(LightRenderModeBias(kLightRenderModeNotImportant), -1000.0f);
    }

    TEST_F(ForwardLightListTest, TheBrightestLightsOfEachObjectTakeTheSlots)
    {
        // Scores far apart (no fades) unless a case says otherwise.
        struct Case
        {
            const char* name;
            std::initializer_list<const char*> lights;
            bool hasMainLight;
            // Index and score, in descending order. In the first case light 0 is the main light
            // and uses none of the budget of 2, so lights 3 and 1 get the pixels and 4 and 2 go
            // per vertex.
            std::vector<LightScore> sorted;
            uint32_t flags;
            // The budget for pixel lights. An important light gets a pixel even when this is 0,
            // and the main light is not counted against it.
            int limit;
            int expectMain; // -1: none
            // Listed in score order, not frame order, so {3, 1} and {1, 3} are different results.
            std::vector<int> expectPixel;
            // At most four in the normal passes, and eight in the vertex-lit one. That case has
            // eleven lights, and its directional light 10 simply heads the vertex lights instead
            // of becoming the main light.
            std::vector<int> expectVertex;
            // True when some light is left over for the SH: a fifth vertex light, or a second
            // directional light beyond the budget.
            bool expectSHLights;
        } cases[] = {
            {"main light, two pixel lights, the rest per vertex",
             {"D", "P", "P", "P", "P"},
             true,
             {{0, 5000}, {3, 4000}, {1, 3000}, {4, 2000}, {2, 1000}},
             0,
             2,
             0,
             {3, 1},
             {4, 2},
             false},
            {"no pixel budget: automatic lights go per vertex",
             {"P", "P"},
             false,
             {{0, 50}, {1, 10}},
             0,
             0,
             -1,
             {},
             {0, 1},
             false},
            {"important lights are pixel lights even without a budget",
             {"P!", "P"},
             false,
             {{0, 1050}, {1, 10}},
             0,
             0,
             -1,
             {0},
             {1},
             false},
            {"a fifth vertex light goes into the SH",
             {"P", "P", "P", "P", "P"},
             false,
             {{0, 5000}, {1, 4000}, {2, 3000}, {3, 2000}, {4, 1000}},
             0,
             0,
             -1,
             {},
             {0, 1, 2, 3},
             true},
            {"a directional light met in the walk becomes the main light",
             {"P", "D"},
             false,
             {{0, 50}, {1, 10}},
             0,
             1,
             1,
             {0},
             {},
             false},
            {"a second directional light beyond the budget goes into the SH",
             {"D", "P", "D"},
             true,
             {{0, 5000}, {1, 3000}, {2, 10}},
             0,
             1,
             0,
             {1},
             {},
             true},
            {"a cookie keeps a directional light from being the main light",
             {"Dc", "P"},
             true,
             {{0, 5000}, {1, 10}},
             0,
             4,
             -1,
             {0, 1},
             {},
             false},
            {"not important lights never get a pixel",
             {"P?", "P"},
             false,
             {{1, 10}, {0, -990}},
             0,
             4,
             -1,
             {1},
             {0},
             false},
            {"lightmapped: non-pixel lights are dropped",
             {"P", "P", "D"},
             false,
             {{0, 5000}, {1, 100}, {2, 50}},
             kForwardLightmapped,
             1,
             2,
             {0},
             {},
             false},
            {"no pixel lights in the pass, the main light is still chosen",
             {"D", "P"},
             true,
             {{0, 5000}, {1, 100}},
             kForwardNoPixelLights,
             4,
             0,
             {},
             {1},
             false},
            {"no additional lights",
             {"D", "P"},
             true,
             {{0, 5000}, {1, 100}},
             kForwardNoAdditionalLights,
             4,
             0,
             {},
             {},
             false},
            {"vertex-lit keeps the first eight in list order",
             {"P", "P", "P", "P", "P", "P", "P", "P", "P", "P", "D"},
             false,
             {{10, 11}, {9, 10}, {8, 9}, {7, 8}, {6, 7}, {5, 6}, {4, 5}, {3, 4}, {2, 3}, {1, 2}, {0, 1}},
             kForwardVertexLit,
             4,
             -1,
             {},
             {10, 9, 8, 7, 6, 5, 4, 3},
             false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Frame(c.lights, c.hasMainLight);
            // Each case starts from an empty buffer, since the list of the case before is no
            // longer needed.
            buffer.clear();
            const ForwardLightList& list = Build(c.sorted, c.flags, c.limit);
            // A missing main light is mapped to -1 so that it compares with the table like an
            // index.
            EXPECT_EQ(list.mainLight == nullptr ? -1 : int(list.mainLight - visible.data()), c.expectMain);
            EXPECT_EQ(Indices(list, true), c.expectPixel);
            EXPECT_EQ(Indices(list, false), c.expectVertex);
            EXPECT_EQ(list.lastPixelLightFade, 1.0f);
            // Modes 0 and 1 start from the (zero) ambient SH; only SH lights make it non-zero.
            EXPECT_EQ(!SHIsZero(list), c.expectSHLights);
            // The renderer has no probe occlusion here, so each listed light must be fully
            // unoccluded.
            for (uint32_t i = 0; i < list.GetLightCount(); ++i)
                EXPECT_EQ(list.GetLightOcclusion()[i], 1.0f);
        }
    }

    TEST_F(ForwardLightListTest, BoundaryLightsFadeIntoTheNextClass)
    {
        // Limit 2: light 1 fills the budget; its neighbours' scores decide its fade.
        Frame({"P", "P", "P", "P"}, false);
        const ForwardLightList& list = Build({{0, 40}, {1, 30}, {2, 10}, {3, 5}}, 0, 2);
        // The fade is the light's lead over the next score, relative to the gap between its two
        // neighbours: 20 / 30.001, about 0.667. The 0.001 keeps the divisor above zero when the
        // scores are equal.
        const float fade = (30.0f - 10.0f) / (40.0f - 10.0f + 0.001f);
        EXPECT_NEAR(list.lastPixelLightFade, fade, 1e-5f);
        // The faded light is also the first vertex light; the last vertex light fades too.
        EXPECT_EQ(Indices(list, true), (std::vector<int>{0, 1}));
        // Light 1 appears in both classes, so its vertex share can make up for what the pixel
        // share loses as it fades.
        EXPECT_EQ(Indices(list, false), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(list.lastVertexLightFade, 1.0f); // w = 3 is the last walked entry: no fade

        // Scores 1000 or more apart around the boundary keep the fade at 1.
        buffer.clear();
        // The neighbours of light 1 score 2000 and 900, which is 1100 apart. The formula alone
        // would give about 0.55, so a result of 1 shows that the gap rule takes effect.
        const ForwardLightList& apart = Build({{0, 2000}, {1, 1500}, {2, 900}, {3, 5}}, 0, 2);
        EXPECT_EQ(apart.lastPixelLightFade, 1.0f);
        // Without a fade there is nothing to make up for, and light 1 is not repeated.
        EXPECT_EQ(Indices(apart, false), (std::vector<int>{2, 3}));

        // A lightmapped renderer does not duplicate the faded light.
        buffer.clear();
        // The pixel fade is computed just as before, but a lightmapped object keeps no vertex
        // lights, so the second copy of light 1 has nowhere to go.
        const ForwardLightList& mapped = Build({{0, 40}, {1, 30}, {2, 10}, {3, 5}}, kForwardLightmapped, 2);
        EXPECT_NEAR(mapped.lastPixelLightFade, fade, 1e-5f);
        EXPECT_EQ(mapped.vertexLightCount, 0u);
    }

    TEST_F(ForwardLightListTest, LastVertexLightFadesAgainstItsNeighbours)
    {
        // No pixel budget: four vertex lights, the fifth into the SH; w = 3.
        Frame({"P", "P", "P", "P", "P"}, false);
        // The last vertex light is index 3 with a score of 20, between neighbours of 30 and 10, so
        // it fades to 10 / 20.001, about 0.5. The fifth entry matters: without a following score
        // there would be no fade, as in the test above.
        const ForwardLightList& list = Build({{0, 50}, {1, 40}, {2, 30}, {3, 20}, {4, 10}}, 0, 0);
        EXPECT_EQ(list.vertexLightCount, 4u);
        EXPECT_NEAR(list.lastVertexLightFade, (20.0f - 10.0f) / (30.0f - 10.0f + 0.001f), 1e-5f);
    }

    TEST_F(ForwardLightListTest, FilteredPassesLeaveExcludedLightsOut)
    {
        Frame({"P", "P", "P"}, false);
        // Set after Frame, which rebuilds the entries, and seen by the build because active.lights
        // points at this array.
        visible[1].excludeFromPass = true;
        // The limit of 4 leaves room for all three lights, so light 1 can only be missing because
        // of the filter.
        const ForwardLightList& list = Build({{0, 30}, {1, 20}, {2, 10}}, 0, 4, true);
        EXPECT_EQ(Indices(list, true), (std::vector<int>{0, 2}));
        // Vertex-lit passes are not filtered.
        buffer.clear();
        const ForwardLightList& vertexLit = Build({{0, 30}, {1, 20}, {2, 10}}, kForwardVertexLit, 4, true);
        EXPECT_EQ(vertexLit.vertexLightCount, 3u);
    }

    TEST_F(ForwardLightListTest, RecordsFollowEachOtherInOneBuffer)
    {
        Frame({"D", "P", "P"}, true);
        // A build without any scores still writes a record. It has the main light, which comes
        // from the frame, and no additional lights.
        const size_t first =
            BuildForwardLightList(buffer, nullptr, 0, active, renderer, nullptr, false, ForwardLightSettings(), 0);
        std::vector<LightScore> sorted = {{0, 100}, {1, 10}, {2, 5}};
        ForwardLightSettings settings;
        const size_t second =
            BuildForwardLightList(buffer, sorted.data(), sorted.size(), active, renderer, nullptr, false, settings, 0);
        // Only additional lights count towards a record's size: the first record has none, and the
        // second has two although three scores were passed, as light 0 is the main light.
        EXPECT_EQ(second, first + ForwardLightList::GetRecordSize(0));
        // Records are looked up by offset after both builds, because appending the second may have
        // moved the storage of the first.
        EXPECT_EQ(GetForwardLightList(buffer, first).mainLight, &visible[0]);
        EXPECT_EQ(GetForwardLightList(buffer, second).pixelLightCount, 2u);
        EXPECT_EQ(buffer.size(), second + ForwardLightList::GetRecordSize(2));
    }

    TEST_F(ForwardLightListTest, ProbeOcclusionIsReadPerChannelWithTheBias)
    {
        Frame({"D", "P"}, true);
        // Channel 2 selects the third component of the probe occlusion, while -1 means the light
        // has no channel.
        visible[0].bakingOutput.occlusionMaskChannel = 2;
        visible[1].bakingOutput.occlusionMaskChannel = -1;
        const Vector4f occlusion(0.1f, 0.2f, 0.3f, 0.4f);
        renderer.probeOcclusion = &occlusion;
        ForwardLightSettings settings;
        settings.flags = 2u << kForwardModeShift;
        settings.ambientFlags = 2;
        std::vector<LightScore> sorted = {{0, 100}, {1, 10}};
        const size_t offset = BuildForwardLightList(buffer, sorted.data(), sorted.size(), active, renderer, nullptr,
                                                    false, settings, 0.5f);
        const ForwardLightList& list = GetForwardLightList(buffer, offset);
        // The last argument of the build is the bias: 0.3 from channel 2 plus 0.5 gives 0.8.
        EXPECT_NEAR(list.mainLightOcclusion, 0.8f, 1e-6f);
        // Stops the test here if the light is missing, since the next line reads its entry.
        ASSERT_EQ(list.pixelLightCount, 1u);
        // A light without a channel stays at 1, and neither the probe nor the bias touches it.
        EXPECT_EQ(list.GetLightOcclusion()[0], 1.0f);
    }

    // The caller's ready-made vectors of the ambient SH are taken exactly when an object's SH is
    // the ambient alone; a light or probe added to it, a vertex-lit list and explicit constants
    // convert or write their own. (The ready-made vectors here are marked, so taking them shows.)
    TEST_F(ForwardLightListTest, ReadyMadeAmbientVectorsServeOnlyListsLitByTheAmbientAlone)
    {
        // A directional light that is not important goes to the SH.
        Frame({"D", "D?"}, true);
        SphericalHarmonicsL2 probe;
        SHAddAmbient(probe, ColorRGBAf(0.1f, 0.0f, 0.3f, 1.0f));
        // The value 42 cannot come from the small ambient and probe colours used here, so finding
        // it in a list proves that the vectors were copied.
        Vector4f marked[7];
        for (Vector4f& v : marked)
            v = Vector4f(42, 42, 42, 42);
        // Refers to light 1, the directional "D?", which is what withPointLight adds.
        const std::vector<LightScore> notImportant = {{1, 10}};
        struct Case
        {
            const char* what;
            uint32_t flags;
            bool withPointLight;
            bool withProbe;
            // Whether the list must hold the marked vectors, or the same ones as a build that was
            // not given any.
            bool takesReadyMade;
        } cases[] = {
            {"the ambient alone", 0, false, false, true},
            {"a light added to the SH", 0, true, false, false},
            {"a probe added to the SH", 2u << kForwardModeShift, false, true, false},
            {"vertex-lit", kForwardVertexLit, false, false, false},
            {"explicit constants", 5u << kForwardModeShift, false, false, false},
        };
        for (const Case& c : cases)
        {
            ForwardLightSettings settings;
            settings.flags = c.flags;
            SHAddAmbient(settings.ambientSH, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f));
            renderer.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            renderer.probeSH = c.withProbe ? &probe : nullptr;
            const LightScore* sorted = c.withPointLight ? notImportant.data() : nullptr;
            const size_t count = c.withPointLight ? notImportant.size() : 0;
            // Built while ambientSHConstants is still unset, so this record shows what the builder
            // computes by itself. The second build differs only in that pointer.
            const size_t plain =
                BuildForwardLightList(buffer, sorted, count, active, renderer, nullptr, false, settings, 0);
            settings.ambientSHConstants = marked;
            const size_t ready =
                BuildForwardLightList(buffer, sorted, count, active, renderer, nullptr, false, settings, 0);
            // Both references are taken after the second build, since it may have moved the
            // buffer. The records pile up over the cases and are told apart by their offsets.
            const ForwardLightList& a = GetForwardLightList(buffer, plain);
            const ForwardLightList& b = GetForwardLightList(buffer, ready);
            if (c.takesReadyMade)
                EXPECT_EQ(0, std::memcmp(b.shConstants, marked, sizeof(marked))) << c.what;
            else
                EXPECT_EQ(0, std::memcmp(a.shConstants, b.shConstants, sizeof(a.shConstants))) << c.what;
            // Guards the comparison itself: if the computed vectors could equal the marked ones,
            // the checks above would prove nothing.
            EXPECT_NE(0, std::memcmp(a.shConstants, marked, sizeof(marked))) << c.what;
        }
        // The probe is a local of this test while the renderer outlives its scope, so the pointer
        // is cleared.
        renderer.probeSH = nullptr;
    }

    // A vertex-lit pass puts no light and no ambient into the SH: its vectors are the probe's
    // in modes 2-4, the instance's in mode 5 and those of an empty SH otherwise.
    TEST_F(ForwardLightListTest, AVertexLitListTakesOnlyTheProbeOrInstanceSH)
    {
        Frame({"D", "D?"}, true);
        SphericalHarmonicsL2 probe;
        SHAddAmbient(probe, ColorRGBAf(0.1f, 0.0f, 0.3f, 1.0f));
        Vector4f probeVectors[7];
        // The expected vectors go through the same conversion as the builder's, so the test checks
        // which SH is chosen and not the conversion.
        SHGetShaderConstants(probe, probeVectors);
        Vector4f instance[7];
        // The x component counts from 0 to 6, so vectors copied in the wrong order would show.
        for (int i = 0; i < 7; ++i)
            instance[i] = Vector4f(float(i), 1, 2, 3);
        Vector4f empty[7];
        // Converted from an empty SH instead of being filled with zeros, because the shader form
        // has a constant 1 in its last vector.
        SHGetShaderConstants(SphericalHarmonicsL2(), empty);
        const std::vector<LightScore> lights = {{1, 10}};
        struct Case
        {
            const char* what;
            uint32_t mode;
            const Vector4f* expected;
        } const cases[] = {
            {"the scene's ambient (mode 0)", 0, empty},
            {"light probes (mode 2)", 2, probeVectors},
            {"per-instance SH (mode 5)", 5, instance},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            ForwardLightSettings settings;
            settings.flags = kForwardVertexLit | (c.mode << kForwardModeShift);
            // A non-zero ambient, so that mode 0 would fail if any of it reached the SH.
            SHAddAmbient(settings.ambientSH, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f));
            renderer.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            // Probe and instance vectors are both supplied in each case, which leaves the mode as
            // the only thing that chooses between them.
            renderer.probeSH = &probe;
            renderer.instanceSHConstants = instance;
            const size_t at = BuildForwardLightList(buffer, lights.data(), lights.size(), active, renderer, nullptr,
                                                    false, settings, 0);
            const ForwardLightList& list = GetForwardLightList(buffer, at);
            // Light 1 would go into the SH in a normal pass. Here it has to be counted as a vertex
            // light, and the vectors below must show no trace of it.
            EXPECT_EQ(1u, list.vertexLightCount);
            for (int i = 0; i < 7; ++i)
                for (int k = 0; k < 4; ++k)
                    EXPECT_FLOAT_EQ(c.expected[i][k], list.shConstants[i][k]) << "vector " << i;
        }
        // Both pointers refer to locals of this test, so they are not left in the renderer.
        renderer.probeSH = nullptr;
        renderer.instanceSHConstants = nullptr;
    }

} // namespace

/*
 * Checks the per-draw layout builder, the lookup of built-in names and the table of engine buffer
 * names. The layout cases are data: small helpers build a list of calls, and one loop replays each
 * list on a new builder, finishes it and compares status, offending name and placed groups. Names
 * are turned into ids through FastPropertyName, the same route the builder uses to get back from
 * an id to a name.
 */
#include "Runtime/Shaders/BuiltinConstantBuffers.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

#include <string>
#include <vector>

using namespace shadertest;

namespace
{
    class BuiltinConstantBuffersTest : public ShaderTest
    {
    };

    // One call on the builder: a buffer size (when `size` is not 0) or a parameter.
    struct BuilderCall
    {
        int size;
        // Null marks a size step; the replay loop chooses the builder method by this field alone.
        const char* name;
        int offset;
        int type;
        int columns;
    };
    BuilderCall Size(int size)
    {
        return BuilderCall{size, nullptr, 0, 0, 0};
    }
    // Four columns by default, which passes the builder's refusal of two or fewer; the narrow
    // cases pass 2 or 1.
    BuilderCall Float(const char* name, int offset, int columns = 4)
    {
        return BuilderCall{0, name, offset, 0, columns};
    }
    BuilderCall Half(const char* name, int offset)
    {
        return BuilderCall{0, name, offset, 3, 4};
    }
    // For types other than float and half, which the builder refuses before it looks at the
    // offset.
    BuilderCall Typed(const char* name, int offset, int type)
    {
        return BuilderCall{0, name, offset, type, 4};
    }

    // Expected place of one group, in bytes; the size covers the whole group, not just the members
    // a case declares.
    struct PlacedGroup
    {
        int group;
        int offset;
        int size;
    };

    TEST_F(BuiltinConstantBuffersTest, PerDrawLayoutsArePlacedOrRefusedWithTheirReason)
    {
        // Steps run in order, and the placed groups are compared only when the expected status is
        // kPerDrawOK. Some expectations follow from group sizes: seven half rows of 8 bytes make
        // 56, so kolvi_SHAr at 8 ends exactly at 64. An offending name of "KolviPerDraw" means the
        // buffer as a whole was refused, while a parameter's name means AddParameter refused that
        // parameter.
        struct Case
        {
            const char* what;
            std::vector<BuilderCall> steps;
            int status;
            const char* offendingName;
            std::vector<PlacedGroup> placed;
        } cases[] = {
            {"object matrices without room for the rest of their group",
             {Size(128), Float("kolvi_ObjectToWorld", 0), Float("kolvi_WorldToObject", 64)},
             kPerDrawOverlap,
             "KolviPerDraw",
             {}},
            {"object matrices in a buffer holding their whole group",
             {Size(160), Float("kolvi_ObjectToWorld", 0), Float("kolvi_WorldToObject", 64)},
             kPerDrawOK,
             "",
             {{0, 0, 160}}},
            {"the second member alone places its group before it",
             {Size(160), Float("kolvi_WorldToObject", 64)},
             kPerDrawOK,
             "",
             {{0, 0, 160}}},
            {"names are matched without regard to case",
             {Size(160), Float("KOLVI_WORLDTOOBJECT", 64)},
             kPerDrawOK,
             "",
             {{0, 0, 160}}},
            {"a half member on an 8-byte boundary", {Size(64), Half("kolvi_SHAr", 8)}, kPerDrawOK, "", {{3, 8, 56}}},
            {"a float member off a 16-byte boundary",
             {Size(64), Float("kolvi_SHAr", 8)},
             kPerDrawFloatMisaligned,
             "kolvi_SHAr",
             {}},
            {"half and float among half-capable members",
             {Size(128), Half("kolvi_SHAr", 0), Float("kolvi_SpecCube0_HDR", 64)},
             kPerDrawMixedPrecision,
             "KolviPerDraw",
             {}},
            {"a two-column parameter of any name",
             {Size(64), Float("_Anything", 0, 2)},
             kPerDrawNarrowParameter,
             "_Anything",
             {}},
            {"a four-column parameter that is no member shares the buffer",
             {Size(64), Float("_Anything", 0)},
             kPerDrawOK,
             "",
             {}},
            {"two sizes", {Size(160), Size(176)}, kPerDrawSizeMismatch, "", {}},
            {"two sizes replace an earlier status",
             {Size(160), Float("_Narrow", 0, 1), Size(176)},
             kPerDrawSizeMismatch,
             "",
             {}},
            {"no size at all", {}, kPerDrawOK, "", {}},
            {"an integer parameter",
             {Size(64), Typed("kolvi_LODFade", 0, 1)},
             kPerDrawUnsupportedType,
             "kolvi_LODFade",
             {}},
            {"half for a member that is not half-capable",
             {Size(64), Half("kolvi_LODFade", 0)},
             kPerDrawHalfNotAllowed,
             "kolvi_LODFade",
             {}},
            {"a member past the end",
             {Size(16), Float("kolvi_LODFade", 16)},
             kPerDrawBeyondBuffer,
             "kolvi_LODFade",
             {}},
            {"two groups on the same bytes",
             {Size(64), Float("kolvi_RenderingLayer", 0), Float("kolvi_ProbesOcclusion", 0)},
             kPerDrawOverlap,
             "kolvi_ProbesOcclusion",
             {}},
            {"a size no device binds",
             {Size(1 << 30), Float("kolvi_LODFade", 0)},
             kPerDrawBeyondBuffer,
             "KolviPerDraw",
             {}},
            {"two groups side by side",
             {Size(48), Float("kolvi_RenderingLayer", 0), Float("kolvi_LightmapST", 16),
              Float("kolvi_DynamicLightmapST", 32)},
             kPerDrawOK,
             "",
             {{1, 0, 16}, {2, 16, 32}}},
        };
        for (const Case& c : cases)
        {
            // A new builder for each case, since status, counts and the ownership map build up
            // over its lifetime and have no reset.
            BuiltinPerRendererLayoutBuilder builder;
            for (const BuilderCall& step : c.steps)
            {
                if (step.name == nullptr)
                    builder.SetConstantBufferSize(step.size);
                else
                    builder.AddParameter(BuiltinPerRendererParameter{FastPropertyName(step.name).index, step.offset,
                                                                     step.type, uint8_t(step.columns)});
            }
            // Called after refused steps as well, so the expected status is the one left once
            // Finish has had its turn.
            builder.Finish();
            EXPECT_EQ(c.status, builder.GetStatus()) << c.what;
            EXPECT_EQ(std::string(c.offendingName), builder.GetOffendingName()) << c.what;
            // A refused buffer has no layout worth comparing, so only the status and name count
            // for it.
            if (c.status != kPerDrawOK)
                continue;
            BuiltinPerRendererLayout layout;
            builder.CopyTo(layout);
            // Collects the expected groups as bits; groups 1 and 2 give 2 + 4 = 6. Comparing the
            // whole mask also catches a group that was placed but not expected.
            uint32_t mask = 0;
            for (const PlacedGroup& g : c.placed)
            {
                mask |= 1u << g.group;
                EXPECT_EQ(g.offset, layout.groupOffset[g.group]) << c.what;
                EXPECT_EQ(g.size, layout.groupSize[g.group]) << c.what;
            }
            EXPECT_EQ(mask, layout.validGroups) << c.what;
        }
    }

    TEST_F(BuiltinConstantBuffersTest, ALayoutCopiedFromAnEmptyBuilderAndAResetLayout)
    {
        BuiltinPerRendererLayoutBuilder builder;
        // With no size there is no ownership map, so Finish returns early and no group is placed.
        builder.Finish();
        BuiltinPerRendererLayout layout;
        builder.CopyTo(layout);
        // The builder's own starting size of 0 is copied over the -1 that a new layout holds.
        EXPECT_EQ(0, layout.bufferSize);
        EXPECT_EQ(0u, layout.validGroups);

        BuiltinPerRendererLayoutBuilder half;
        half.SetConstantBufferSize(64);
        // The values after the id are offset 0, type 3 (half) and four columns. Group 3 then takes
        // bytes 0 to 55 of the 64.
        half.AddParameter(BuiltinPerRendererParameter{FastPropertyName("kolvi_SHAr").index, 0, 3, 4});
        half.Finish();
        // The same layout is used again; CopyTo writes each of its fields, so nothing remains from
        // the empty builder.
        half.CopyTo(layout);
        EXPECT_TRUE(layout.usesHalf);
        EXPECT_EQ(64, layout.bufferSize);

        // Reset runs on a layout holding real values, group 3 at offset 0 with size 56, so a field
        // it failed to clear would show up below.
        layout.Reset();
        EXPECT_EQ(-1, layout.bufferSize);
        EXPECT_EQ(0u, layout.validGroups);
        EXPECT_FALSE(layout.usesHalf);
        for (int g = 0; g < kBuiltinPerRendererGroupCount; ++g)
        {
            EXPECT_EQ(-1, layout.groupOffset[g]);
            EXPECT_EQ(0, layout.groupSize[g]);
        }
    }

    TEST_F(BuiltinConstantBuffersTest, PerRendererNamesAndGroups)
    {
        // A group of -1 means the name must not be found. The other rows give positions in the
        // group tables, so reordering the members there breaks them; kolvi_shc also covers
        // matching without regard to case.
        struct Case
        {
            const char* name;
            int group;
            int member;
        } cases[] = {{"kolvi_ObjectToWorld", 0, 0},
                     {"kolvi_WorldTransformParams", 0, 3},
                     {"kolvi_shc", 3, 6},
                     {"kolvi_LightIndices", 9, 1},
                     {"kolvi_MotionVectorsParams", 6, 2},
                     {"_MainTex", -1, -1},
                     {"", -1, -1}};
        for (const Case& c : cases)
        {
            int group = -1, member = -1;
            EXPECT_EQ(c.group >= 0, FindBuiltinPerRendererGroup(c.name, group, member)) << c.name;
            EXPECT_EQ(c.group >= 0, IsBuiltinPerRendererName(c.name)) << c.name;
            // The outputs mean something only after a match, so misses are judged by the return
            // value alone.
            if (c.group >= 0)
            {
                EXPECT_EQ(c.group, group) << c.name;
                EXPECT_EQ(c.member, member) << c.name;
            }
        }
        // Null is a permitted argument and counts as no match.
        EXPECT_FALSE(IsBuiltinPerRendererName(nullptr));
    }

    TEST_F(BuiltinConstantBuffersTest, StereoAndDrawCallBufferNamesResolveInTheirOrder)
    {
        // Fills the table here, so the checks below do not depend on the start-up callback having
        // run.
        InitBuiltinConstantBufferNames();
        BuiltinConstantBufferName first = GetBuiltinConstantBufferName(0);
        EXPECT_EQ(FastPropertyName("KolviStereoGlobals").index, first.nameID);
        EXPECT_EQ(1088, first.size);
        BuiltinConstantBufferName last = GetBuiltinConstantBufferName(kBuiltinConstantBufferCount - 1);
        EXPECT_EQ(FastPropertyName("KolviDrawCallInfo").index, last.nameID);
        EXPECT_EQ(16, last.size);
        // Index 6 is the second of the two 32-byte entries; a table shifted by one place would
        // give 16 here.
        EXPECT_EQ(32, GetBuiltinConstantBufferName(6).size);
        // One past the end and one before the start both give the default entry, whose id is -1.
        EXPECT_EQ(-1, GetBuiltinConstantBufferName(kBuiltinConstantBufferCount).nameID);
        EXPECT_EQ(-1, GetBuiltinConstantBufferName(-1).nameID);
    }

} // namespace

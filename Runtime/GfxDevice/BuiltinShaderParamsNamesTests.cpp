/*
 * Checks the name registry in three ways: a table of names is looked up and compared with expected
 * indices and array sizes, the vector, matrix and texture groups are walked from index to name and
 * back, and lookups are made right after the registry was destroyed. The tests share the one
 * process-wide registry, so the last test ends by putting it back for whatever runs next.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <string>

TEST(BuiltinParamNameRegistry, LookupsArraysAndAliases)
{
    struct Case
    {
        const char* name;
        bool (*find)(const char*, int&);
        int index; // -1: not found
        // Zero skips the size check, as in the rows for instance matrices and textures, which have
        // no size query; a plain entry expects 1.
        int arraySize;
    } cases[] = {
        {"kolvi_LightColor", &BuiltinParamNameRegistry::FindVector, 0, 8},
        {"kolvi_LightColor3", &BuiltinParamNameRegistry::FindVector, 3, 1},
        {"kolvi_CameraWorldClipPlanes", &BuiltinParamNameRegistry::FindVector, 90, 6},
        {"kolvi_StereoEyeIndex", &BuiltinParamNameRegistry::FindVector, 114, 1},
        {"kolvi_HalfStereoSeparation", &BuiltinParamNameRegistry::FindVector, 120, 1},
        {"glstate_light2_spotDirection", &BuiltinParamNameRegistry::FindVector, 18, 1},
        {"_Time", &BuiltinParamNameRegistry::FindVector, kShaderVecTime, 1},
        {"kolvi_SHAr", &BuiltinParamNameRegistry::FindVector, kShaderVecSHAr, 1},
        {"_World2Shadow2", &BuiltinParamNameRegistry::FindMatrix, 8, 1},
        {"kolvi_WorldToShadow", &BuiltinParamNameRegistry::FindMatrix, 6, 4},
        {"kolvi_MatrixPreviousMI", &BuiltinParamNameRegistry::FindMatrix, 20, 1},
        {"_Object2World", &BuiltinParamNameRegistry::FindInstanceMatrix, 0, 0},
        {"_Object2World", &BuiltinParamNameRegistry::FindMatrix, -1, 0},
        {"kolvi_probeVolumeSH", &BuiltinParamNameRegistry::FindTexture, -1, 0},
        {"kolvi_ProbeVolumeSH", &BuiltinParamNameRegistry::FindTexture, 25, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at -7, which no row expects, so a failed search that wrote to the index would
        // show up: the two rows marked -1 must leave -7 in place.
        int index = -7;
        const bool found = c.find(c.name, index);
        EXPECT_EQ(found, c.index >= 0) << c.name;
        EXPECT_EQ(index, c.index >= 0 ? c.index : -7) << c.name;
        if (c.arraySize != 0 && c.find == &BuiltinParamNameRegistry::FindVector)
        {
            EXPECT_EQ(BuiltinParamNameRegistry::GetVectorArraySize(index), c.arraySize) << c.name;
        }
        if (c.arraySize != 0 && c.find == &BuiltinParamNameRegistry::FindMatrix)
        {
            EXPECT_EQ(BuiltinParamNameRegistry::GetMatrixArraySize(index), c.arraySize) << c.name;
        }
    }
}

TEST(BuiltinParamNameRegistry, NamesBackAndEveryBaseNameRoundTrips)
{
    // The table above finds an entry at 120, so 121 probes the index after it. As an unsigned
    // number -1 is huge, so it lands outside the group as well.
    EXPECT_STREQ(BuiltinParamNameRegistry::GetVectorName(121), "<noninit>");
    EXPECT_STREQ(BuiltinParamNameRegistry::GetTextureName(-1), "<noninit>");
    EXPECT_STREQ(BuiltinParamNameRegistry::GetMatrixName(0), "glstate_matrix_projection");
    EXPECT_STREQ(BuiltinParamNameRegistry::GetInstanceMatrixName(5), "kolvi_MatrixVP");
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        // If two indices shared a base name, the search could return just one of them and the
        // comparison would fail for the other. The streamed i tells which index broke.
        int index = -1;
        ASSERT_TRUE(BuiltinParamNameRegistry::FindVector(BuiltinParamNameRegistry::GetVectorName(i), index)) << i;
        EXPECT_EQ(index, i);
    }
    for (int i = 0; i < kShaderMatCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(BuiltinParamNameRegistry::FindMatrix(BuiltinParamNameRegistry::GetMatrixName(i), index)) << i;
        EXPECT_EQ(index, i);
    }
    for (int i = 0; i < kShaderTexCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(BuiltinParamNameRegistry::FindTexture(BuiltinParamNameRegistry::GetTextureName(i), index)) << i;
        EXPECT_EQ(index, i);
    }
}

// A lookup while the registry is gone (before start-up's Create, after shutdown's Destroy)
// makes the registry first instead of reading through none.
TEST(BuiltinParamNameRegistry, ALookupWithoutTheRegistryMakesItFirst)
{
    BuiltinParamNameRegistry::Destroy();
    int index = -1;
    EXPECT_TRUE(BuiltinParamNameRegistry::FindVector("kolvi_LightColor3", index));
    EXPECT_EQ(index, 3);
    // Destroyed again because the lookup above has just made a registry, and the index-to-name
    // direction must start without one too.
    BuiltinParamNameRegistry::Destroy();
    EXPECT_STREQ(BuiltinParamNameRegistry::GetVectorName(3), "kolvi_LightColor3");
    BuiltinParamNameRegistry::Create(); // as start-up left it: a second Create keeps the one made
}

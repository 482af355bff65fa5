/*
 * Checks how shader struct members become layout entries and how per-instance values end up as
 * bytes in a constant buffer. The filling tests build a layout with AddInstancedProperty, fill a
 * Buffer from a property sheet or from render nodes, and read the result back at instance * stride
 * + offset. Group detection is a separate step, run after the last member is added; a layout that
 * skips it keeps group mask 0. Buffers start out as 0xCD bytes, so a test can tell a member that
 * was skipped from one written as zero. Messages for skipped members are counted through the
 * fixture's log capture.
 */
#include "Runtime/Graphics/Batching/InstancingProps.h"

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Gives the index that layouts store as nameID, so entries can be compared by number instead
    // of by string.
    int32_t Name(const char* name)
    {
        return FastPropertyName(name).index;
    }

    // gtest builds a new fixture object for each test, so every test starts with its own log
    // capture, and the registries are initialised before the body resolves any property name.
    class InstancedPropertyTest : public ::testing::Test
    {
      protected:
        void SetUp() override { InitializeShaderRegistries(); }
        GfxLogCapture log;
    };

    // One buffer of `count` instances of `stride` bytes.
    struct Buffer
    {
        // The 64 spare bytes lie past the last instance. `pointer` aims into `bytes`, so the
        // vector must not be resized afterwards; its address serves as the one-element buffer list
        // for layouts that use only constant buffer 0.
        Buffer(uint32_t count, uint32_t stride) : bytes(size_t(count) * stride + 64, 0xCD), pointer(bytes.data()) {}
        std::vector<uint8_t> bytes;
        uint8_t* pointer;
        // Copies the bytes out because an offset need not be aligned for T. There is no range
        // check: offset + sizeof(T) must stay within `bytes`.
        template <class T> T At(size_t offset) const
        {
            T v;
            std::memcpy(&v, bytes.data() + offset, sizeof(T));
            return v;
        }
    };

    TEST_F(InstancedPropertyTest, MembersBecomeSortedEntriesWithTheirBuiltinRows)
    {
        InstancedPropertyLayout layout;
        // The result is checked before the next insertion: the matrix at offset 0 sorts in front
        // of this entry at 16, so the array's contents move.
        const InstancedProperty* sh =
            AddInstancedProperty(layout, Name("kolvi_SHArArray"), 0, kShaderParamFloat, 1, 4, 0, 16);
        ASSERT_NE(nullptr, sh);
        // The member is declared under the array name, but the entry carries the row's plain
        // property name. The matrix below differs: its entry keeps the name with the "Array"
        // ending.
        EXPECT_EQ(Name("kolvi_SHAr"), sh->nameID);
        EXPECT_EQ(kInstancedSHAr, sh->builtin);
        const InstancedProperty* matrix =
            AddInstancedProperty(layout, Name("kolvi_ObjectToWorldArray"), 0, kShaderParamFloat, 4, 4, 128, 0);
        ASSERT_NE(nullptr, matrix);
        EXPECT_EQ(Name("kolvi_ObjectToWorldArray"), matrix->nameID);
        EXPECT_EQ(kInstancedObjectToWorld, matrix->builtin);
        // Float is base type 0, so a float matrix has the bare matrix flag, 0x20, and GetKind
        // gives 0x20 / 16 = 2.
        EXPECT_EQ(kInstancedMatrix, matrix->typeFlags);
        EXPECT_EQ(16, matrix->componentCount);

        struct Case
        {
            const char* name;
            int type, rows, columns, stride, offset;
            bool added;
            uint8_t flags, components;
            uint16_t expectedStride;
        };
        // An array stride of 0 makes the entry's stride the packed size: 3 halves give 3 * 2 = 6
        // bytes, a float3x4 gives 12 * 4 = 48. The unsigned scalar is stored as the int base type.
        // Only an equal offset is refused, not an overlap: the entry at 16 was accepted although
        // it lies inside the 64 bytes of the matrix at 0.
        const Case cases[] = {
            {"boolean", kShaderParamBool, 1, 1, 0, 200, false, 0, 0, 0},
            {"half vector", kShaderParamHalf, 1, 3, 0, 208, true, uint8_t(kInstancedHalf) | kInstancedVector, 3, 6},
            {"float3x4", kShaderParamFloat, 3, 4, 0, 224, true, kInstancedMatrix, 12, 48},
            {"unsigned scalar", kShaderParamUInt, 1, 1, 0, 280, true, kInstancedInt, 1, 4},
            {"same offset as the matrix", kShaderParamFloat, 1, 4, 0, 0, false, 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            // A refused member must return null and also leave the number of entries unchanged.
            const size_t before = layout.properties.size();
            const InstancedProperty* p =
                AddInstancedProperty(layout, Name(c.name), 0, c.type, c.rows, c.columns, c.stride, c.offset);
            EXPECT_EQ(c.added, p != nullptr) << c.name;
            EXPECT_EQ(before + (c.added ? 1 : 0), layout.properties.size()) << c.name;
            if (p == nullptr)
                continue;
            EXPECT_EQ(c.flags, p->typeFlags) << c.name;
            EXPECT_EQ(c.components, p->componentCount) << c.name;
            EXPECT_EQ(c.expectedStride, p->stride) << c.name;
        }
        // All members are in buffer 0, so offset alone decides the order. The strict comparison
        // also proves that no offset occurs twice.
        for (size_t i = 1; i < layout.properties.size(); ++i)
            EXPECT_LT(layout.properties[i - 1].offset, layout.properties[i].offset);
    }

    // Captures list the render loop's device idle sample from the start, before any batch.
    TEST(InstancingProps, TheDeviceIdleSampleIsKnownFromStartUp)
    {
        // Nothing in this test fills a batch or creates the marker, so the lookup succeeds only if
        // it was registered beforehand.
        ASSERT_NE(nullptr, GetProfilerManager());
        const ProfilerMarker* marker = GetProfilerManager()->GetMarker("RenderLoopDevice.Idle");
        ASSERT_NE(nullptr, marker);
        EXPECT_EQ(kProfilerCategoryRender, marker->GetCategory());
    }

    TEST_F(InstancedPropertyTest, GroupsNeedTheirRowsBackToBack)
    {
        struct Case
        {
            const char* name;
            int offsets[3];
            uint32_t mask;
        };
        // Each float4 takes 16 bytes, so 16, 32, 48 leaves no gap and sets the bit of the first
        // row, 1 << 4. In the second case the first member ends at 32 but the next starts at 40.
        // The last two are adjacent (40 + 16 = 56), yet that sets no bit: the whole group has to
        // be contiguous.
        const Case cases[] = {
            {"adjacent", {16, 32, 48}, 1u << kInstancedSHAr},
            {"gap", {16, 40, 56}, 0},
        };
        for (const Case& c : cases)
        {
            InstancedPropertyLayout layout;
            const char* names[3] = {"kolvi_SHArArray", "kolvi_SHAgArray", "kolvi_SHAbArray"};
            for (int i = 0; i < 3; ++i)
                AddInstancedProperty(layout, Name(names[i]), 0, kShaderParamFloat, 1, 4, 64, c.offsets[i]);
            DetectInstancedBuiltinGroups(layout);
            EXPECT_EQ(c.mask, layout.groupMask) << c.name;
        }
    }

    TEST_F(InstancedPropertyTest, SheetValuesAreConvertedToTheMemberType)
    {
        struct Case
        {
            const char* name;
            int type;
            float value;
            uint32_t expected; // int32 or the half's bits
        };
        // The largest finite half is 65504 (0x7BFF) and the next step would be 65536. Their
        // midpoint, 65520, becomes infinity, while 65519 still rounds down. Halves just above 1
        // are 1/1024 apart, so 1 + 1/2048 is an exact tie; rounding to even would give 0x3C00, and
        // the expected 0x3C01 rules that out.
        const Case cases[] = {
            {"int truncates", kShaderParamInt, 2.7f, 2},
            {"negative int truncates", kShaderParamInt, -2.7f, uint32_t(-2)},
            {"int saturates above its range", kShaderParamInt, 3e9f, uint32_t(INT32_MAX)},
            {"int saturates below its range", kShaderParamInt, -3e9f, uint32_t(INT32_MIN)},
            {"NaN int is 0", kShaderParamInt, std::numeric_limits<float>::quiet_NaN(), 0},
            {"half overflows to infinity", kShaderParamHalf, 65520.0f, 0x7C00},
            {"largest half", kShaderParamHalf, 65519.0f, 0x7BFF},
            {"one", kShaderParamHalf, 1.0f, 0x3C00},
            {"halfway rounds away", kShaderParamHalf, 1.0f + 1.0f / 2048.0f, 0x3C01},
        };
        for (const Case& c : cases)
        {
            InstancedPropertyLayout layout;
            AddInstancedProperty(layout, Name("_Value"), 0, c.type, 1, 1, 4, 0);
            ShaderPropertySheet sheet(kMemTempAlloc);
            sheet.SetFloat(FastPropertyName("_Value"), c.value);
            // Declared after the sheet, so it is destroyed first and does not outlive the sheet it
            // refers to.
            InstancedDrawBuiltins builtins(sheet);
            Buffer buffer(2, 4);
            FillInstancedPropertiesFromSheet(layout, &buffer.pointer, 0, 1, nullptr, builtins);
            // A half member is only 2 bytes wide; a 4-byte read would mix in bytes that do not
            // belong to it.
            const uint32_t got = c.type == kShaderParamHalf ? buffer.At<uint16_t>(0) : buffer.At<uint32_t>(0);
            EXPECT_EQ(c.expected, got) << c.name;
        }
    }

    TEST_F(InstancedPropertyTest, SheetArraysCoverTheirInstancesAndDefaultsTheRest)
    {
        InstancedPropertyLayout layout;
        AddInstancedProperty(layout, Name("_Tint"), 0, kShaderParamFloat, 1, 4, 32, 0);
        AddInstancedProperty(layout, Name("kolvi_ProbesOcclusionArray"), 0, kShaderParamFloat, 1, 4, 32, 16);
        ShaderPropertySheet sheet(kMemTempAlloc);
        std::vector<Vector4f> tints;
        for (int i = 0; i < 4; ++i)
            tints.push_back(Vector4f(float(i), 0, 0, 1));
        sheet.SetArray(FastPropertyName("_Tint"), kShaderPropVector, tints.data(), 4);
        ShaderPropertySheet material(kMemTempAlloc);
        material.SetVector(FastPropertyName("_Tint"), Vector4f(9, 8, 7, 6));
        InstancedDrawBuiltins builtins(sheet);
        Buffer buffer(10, 32);
        // The sheet's array has 4 elements for 10 instances. Instances 0 to 3 take their own tint
        // (x = i, w = 1), and 4 to 9 take the material's single vector (x = 9, w = 6).
        FillInstancedPropertiesFromSheet(layout, &buffer.pointer, 0, 10, &material, builtins);
        for (int i = 0; i < 10; ++i)
        {
            const Vector4f tint = buffer.At<Vector4f>(size_t(i) * 32);
            const Vector4f occlusion = buffer.At<Vector4f>(size_t(i) * 32 + 16);
            EXPECT_EQ(i < 4 ? float(i) : 9.0f, tint.x) << i;
            EXPECT_EQ(i < 4 ? 1.0f : 6.0f, tint.w) << i;
            // No occlusion anywhere: every instance sees full visibility.
            EXPECT_EQ(1.0f, occlusion.x) << i;
            EXPECT_EQ(1.0f, occlusion.w) << i;
        }
    }

    TEST_F(InstancedPropertyTest, MatricesPastTheDataOrOutsideTheArrayAreZeros)
    {
        std::vector<Matrix4x4f> matrices(3);
        for (int i = 0; i < 3; ++i)
            matrices[size_t(i)].SetTranslate(Vector3f(float(i + 1), 0, 0));
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetArray(FastPropertyName("kolvi_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 3);
        struct Case
        {
            const char* name;
            bool grouped;
            std::vector<uint32_t> indices; // empty: no index list
            float expected[5];             // x translation per instance, 0 for a zero matrix
        };
        // With {2, 0, 7}, instance 0 reads element 2 (translation 3) and instance 1 reads element
        // 0 (translation 1). Index 7 is outside the 3 matrices, and instances 3 and 4 are past the
        // end of the list, so these three get zero matrices.
        const Case cases[] = {
            {"direct", false, {}, {1, 2, 3, 0, 0}},
            {"direct, both matrices", true, {}, {1, 2, 3, 0, 0}},
            {"index list", false, {2, 0, 7}, {3, 1, 0, 0, 0}},
            {"index list, both matrices", true, {1, 99}, {2, 0, 0, 0, 0}},
        };
        for (const Case& c : cases)
        {
            InstancedPropertyLayout layout;
            AddInstancedProperty(layout, Name("kolvi_ObjectToWorldArray"), 0, kShaderParamFloat, 4, 4, 128, 0);
            AddInstancedProperty(layout, Name("kolvi_WorldToObjectArray"), 0, kShaderParamFloat, 4, 4, 128, 64);
            // The two matrices are adjacent (0 + 64 = 64), so detection lets them be written as a
            // pair. Without it the mask stays 0 and each is written alone; both ways must give the
            // same bytes.
            if (c.grouped)
                DetectInstancedBuiltinGroups(layout);
            // A count of -1 with a null pointer means no index list: instance i then reads element
            // i.
            InstancedDrawBuiltins builtins(sheet, nullptr, nullptr, nullptr, 0,
                                           c.indices.empty() ? -1 : int32_t(c.indices.size()),
                                           c.indices.empty() ? nullptr : c.indices.data());
            Buffer buffer(5, 128);
            FillInstancedPropertiesFromSheet(layout, &buffer.pointer, 0, 5, nullptr, builtins);
            for (int i = 0; i < 5; ++i)
            {
                const Matrix4x4f world = buffer.At<Matrix4x4f>(size_t(i) * 128);
                const Matrix4x4f inverse = buffer.At<Matrix4x4f>(size_t(i) * 128 + 64);
                EXPECT_EQ(c.expected[i], world.m_Data[12]) << c.name << " " << i;
                // Element 15 tells an all-zero matrix from an identity, since both have a
                // translation of 0.
                EXPECT_EQ(c.expected[i] != 0 ? 1.0f : 0.0f, world.m_Data[15]) << c.name << " " << i;
                // The sheet holds no world-to-object array, so the inverse has to come from the
                // object matrix: translation 3 gives -3. Zeros of either sign compare equal.
                EXPECT_EQ(-c.expected[i], inverse.m_Data[12] == 0 ? -0.0f : inverse.m_Data[12]) << c.name << " " << i;
            }
        }
    }

    TEST_F(InstancedPropertyTest, OneHalfMatrixReadsTheDrawArraysAndBothHalvesWarn)
    {
        std::vector<Matrix4x4f> matrices(2);
        for (int i = 0; i < 2; ++i)
            matrices[size_t(i)].SetTranslate(Vector3f(float(i + 1), 0, 0));
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetArray(FastPropertyName("kolvi_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 2);
        InstancedDrawBuiltins builtins(sheet);

        InstancedPropertyLayout single;
        AddInstancedProperty(single, Name("kolvi_ObjectToWorldArray"), 0, kShaderParamHalf, 4, 4, 32, 0);
        Buffer buffer(3, 32);
        FillInstancedPropertiesFromSheet(single, &buffer.pointer, 0, 3, nullptr, builtins);
        EXPECT_EQ(0, log.Count("Instancing: Unhandled property"));
        // As halves, 0x3C00 is 1 and 0x4000 is 2. Element 12 of a half matrix is at byte 12 * 2 =
        // 24, and instance 2 is past the two matrices, so it reads zero.
        const uint16_t translations[3] = {0x3C00, 0x4000, 0};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(i < 2 ? 0x3C00 : 0, buffer.At<uint16_t>(size_t(i) * 32)) << i;
            EXPECT_EQ(translations[i], buffer.At<uint16_t>(size_t(i) * 32 + 12 * 2)) << i;
        }

        InstancedPropertyLayout both;
        AddInstancedProperty(both, Name("kolvi_ObjectToWorldArray"), 0, kShaderParamHalf, 4, 4, 64, 0);
        AddInstancedProperty(both, Name("kolvi_WorldToObjectArray"), 0, kShaderParamHalf, 4, 4, 64, 32);
        // The half matrices are adjacent (0 + 32 = 32) and form a group. The grouped write does
        // not handle halves: it logs one message, under the first row's name, and leaves the
        // buffer untouched.
        DetectInstancedBuiltinGroups(both);
        Buffer grouped(1, 64);
        FillInstancedPropertiesFromSheet(both, &grouped.pointer, 0, 1, nullptr, builtins);
        EXPECT_EQ(1, log.Count("Instancing: Unhandled property 'kolvi_ObjectToWorldArray'."));
        EXPECT_EQ(0xCD, grouped.bytes[0]);
    }

    TEST_F(InstancedPropertyTest, UnsupportedCountsAndCombinationsWarn)
    {
        InstancedPropertyLayout layout;
        // A float3x3 has 9 components, a count the filling does not support. The layout still
        // accepts the member; the message comes only when it is filled.
        AddInstancedProperty(layout, Name("_Rotation"), 0, kShaderParamFloat, 3, 3, 48, 0);
        ShaderPropertySheet sheet(kMemTempAlloc);
        InstancedDrawBuiltins builtins(sheet);
        Buffer buffer(1, 48);
        FillInstancedPropertiesFromSheet(layout, &buffer.pointer, 0, 1, nullptr, builtins);
        EXPECT_EQ(1, log.Count("Instancing: Ignore property '_Rotation' because the data type is not supported."));
        EXPECT_EQ(0xCD, buffer.bytes[0]);

        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.AppendNode();
        // One 16-byte entry for one instance: node index 0, sub-mesh 0. The batch's default of one
        // entry per instance matches this.
        const uint32_t item[4] = {0, 0, 0, 0};
        InstancedRenderNodeBatch batch;
        batch.entries = item;
        batch.nodes = &queue;
        InstancedPropertyLayout ints;
        // The LOD fade row is declared here as two ints, a combination the filling reports instead
        // of converting. The message uses the plain property name, without the "Array" ending.
        AddInstancedProperty(ints, Name("kolvi_LODFadeArray"), 0, kShaderParamInt, 1, 2, 8, 0);
        Buffer other(1, 8);
        log.Clear();
        FillInstancedPropertiesFromRenderNodes(ints, &other.pointer, 0, 1, nullptr, batch);
        EXPECT_EQ(1, log.Count("Instancing: Unhandled property 'kolvi_LODFade'."));
        // A mesh node asked for sprite values: the message, and nothing written.
        InstancedPropertyLayout sprite;
        AddInstancedProperty(sprite, Name("kolvi_SpriteRendererColorArray"), 0, kShaderParamFloat, 1, 4, 16, 0);
        Buffer colours(1, 16);
        log.Clear();
        FillInstancedPropertiesFromRenderNodes(sprite, &colours.pointer, 0, 1, nullptr, batch);
        EXPECT_EQ(1, log.Count("Use SpriteColor or SpriteFlip for renderers that are not sprite renderers"));
        EXPECT_EQ(0xCD, colours.bytes[0]);
    }

    TEST_F(InstancedPropertyTest, RenderNodesSupplyBlocksFadesAndMatrices)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        ShaderPropertySheet block(kMemTempAlloc);
        block.SetVector(FastPropertyName("_Tint"), Vector4f(0.25f, 0.5f, 0.75f, 1));
        block.ComputeHash();
        std::vector<uint32_t> items;
        for (uint32_t i = 0; i < 4; ++i)
        {
            RenderNode& node = queue.AppendNode();
            node.worldMatrix.SetTranslate(Vector3f(float(i), 0, 0));
            // Instances 0-2 carry the block; instance 3 has none and the material lacks it.
            node.customProperties = i < 3 ? &block : nullptr;
            // Only instance 1 has a fade, so the other instances show that a zero fade is written
            // as 0.
            node.lodFade = i == 1 ? (3u << 16) | 0x8000u : 0u;
            items.insert(items.end(), {i, 0, 0, 0});
        }
        // Each instance takes 96 bytes: tint at 0, fade at 16, matrix at 32 to 96. Bytes 24 to 32
        // belong to no member.
        InstancedPropertyLayout layout;
        AddInstancedProperty(layout, Name("_Tint"), 0, kShaderParamFloat, 1, 4, 96, 0);
        AddInstancedProperty(layout, Name("kolvi_LODFadeArray"), 0, kShaderParamFloat, 1, 2, 96, 16);
        AddInstancedProperty(layout, Name("kolvi_ObjectToWorldArray"), 0, kShaderParamFloat, 4, 4, 96, 32);
        InstancedRenderNodeBatch batch;
        batch.entries = items.data();
        batch.nodes = &queue;
        Buffer buffer(4, 96);
        FillInstancedPropertiesFromRenderNodes(layout, &buffer.pointer, 0, 4, nullptr, batch);
        for (int i = 0; i < 4; ++i)
        {
            const Vector4f tint = buffer.At<Vector4f>(size_t(i) * 96);
            // Defaults are null in this call, so instance 3, which has no block, finds no value
            // anywhere and gets zeros.
            EXPECT_EQ(i < 3 ? 0.5f : 0.0f, tint.y) << i;
            EXPECT_EQ(float(i), buffer.At<Matrix4x4f>(size_t(i) * 96 + 32).m_Data[12]) << i;
        }
        // Instance 1 starts at byte 96, which puts its fade at 112 and 116. The expected value is
        // -32768 / 65535, where 0x8000 read as a signed 16-bit number is -32768. The comparison
        // tolerates only a few units in the last place, so a plain -0.5 would fail.
        EXPECT_FLOAT_EQ(-0.50000763f, buffer.At<float>(96 + 16));
        EXPECT_FLOAT_EQ(-0.50000763f, buffer.At<float>(96 + 20));
        EXPECT_EQ(0.0f, buffer.At<float>(16));
        // `block` is declared after `queue` and is therefore destroyed first. Clearing the
        // pointers keeps the queue's nodes from referring to a sheet that no longer exists.
        for (RenderNode* node = queue.GetNodes(); node != queue.GetNodes() + queue.GetNodeCount(); ++node)
            node->customProperties = nullptr;
    }

} // namespace

/*
 * Exercises a shader property sheet through its public calls: values are written, found again by
 * name and type, and compared both as returned and as raw bytes in the value buffer. Several tests
 * depend on the sheet's two-part storage, where property indices are grouped by type and shift on
 * insertion while byte offsets into the values stay put. Later tests cover the dynamic sheet,
 * whose pending entries live outside the type ranges until they are committed, and the lookup that
 * falls back from a local sheet to a global one to a default. Colour space, graphics capabilities
 * and the graphics device are process-wide state, so tests that change them do so around the sheet
 * calls and put the old value back. The last test stands apart and compares a fast remainder
 * function with the standard library's.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using shadertest::ShaderLogCapture;
using shadertest::ShaderTest;

namespace
{
    // Gives the sheet tests a short way to make names and one structural check to run after a
    // sheet has been changed.
    class ShaderPropertySheetTest : public ShaderTest
    {
      protected:
        static FastPropertyName N(const char* name) { return FastPropertyName(name); }
        // Every descriptor's value range lies inside the value bytes and ranges are in type order.
        static void CheckInvariants(const ShaderPropertySheet& sheet)
        {
            // The ranges are checked with ASSERT because the loop below walks them. A fatal
            // failure leaves this helper only, and the calling test carries on.
            for (int t = 0; t < kShaderPropTypeCount; ++t)
                ASSERT_LE(sheet.GetTypeStart(t), sheet.GetTypeEnd(t));
            for (int t = 0; t < kShaderPropTypeCount; ++t)
                for (int i = sheet.GetTypeStart(t); i < sheet.GetTypeEnd(t); ++i)
                {
                    // The descriptor packs the byte offset together with flag bits, so the offset
                    // must be masked out first. A float array of 10 elements at offset 16 ends at
                    // 16 + 10 * 4 = 56, and the value buffer must hold at least 56 bytes.
                    size_t end = (sheet.GetDescriptor(i) & kDescOffsetMask) +
                                 size_t(sheet.GetArraySize(i)) * size_t(GetShaderPropertyElementSize(t));
                    EXPECT_LE(end, sheet.GetValues().size()) << sheet.GetName(i).GetName();
                }
        }
    };

    // Inserting in the middle of the type order must move the indices of later types by one, yet
    // leave the byte offset of existing values alone. Code that holds an offset survives the
    // insertion, while code that holds an index of a later type does not.
    TEST_F(ShaderPropertySheetTest, AddingAVectorKeepsOtherValuesAndShiftsLaterTypes)
    {
        ShaderPropertySheet sheet;
        sheet.SetFloat(N("_SheetF"), 3.0f);
        sheet.SetTexture(TexturePropertyNames(N("_SheetTex")), nullptr);
        int floatOffset = sheet.GetValueOffset(N("_SheetF"), kShaderPropFloat);
        int texOffset = sheet.GetValueOffset(N("_SheetTex"), kShaderPropTexture);
        // Six type starts plus the total count in the last slot, so the end of the last type can
        // be compared like the other boundaries.
        int starts[7];
        for (int t = 0; t <= 6; ++t)
            starts[t] = t < 6 ? sheet.GetTypeStart(t) : sheet.GetPropertyCount();
        // The new vector goes to the end of the vector range, which is where type 2 began before
        // the insertion. That is why the returned index must equal the old starts[2].
        int index = sheet.FindOrAddProperty(N("_SheetV"), kShaderPropVector, 1, 0);
        EXPECT_EQ(starts[2], index);
        for (int t = 2; t <= 5; ++t)
            EXPECT_EQ(starts[t] + 1, sheet.GetTypeStart(t));
        EXPECT_EQ(starts[6] + 1, sheet.GetPropertyCount());
        EXPECT_EQ(floatOffset, sheet.GetValueOffset(N("_SheetF"), kShaderPropFloat));
        EXPECT_EQ(texOffset, sheet.GetValueOffset(N("_SheetTex"), kShaderPropTexture));
        // The index is looked up afresh after the insertion instead of being kept from before it,
        // as indices are not stable across additions.
        EXPECT_FLOAT_EQ(3.0f, sheet.GetFloat(sheet.FindPropertyIndex(N("_SheetF"), kShaderPropFloat)));
        CheckInvariants(sheet);
    }

    // A value flagged as gamma is converted when it is written and converted back when it is read.
    // In colour space 1 an input of 0.5 is stored as ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214,
    // and the getter still returns 0.5. In colour space 0 it is stored unchanged.
    TEST_F(ShaderPropertySheetTest, GammaValuesAreStoredLinearInALinearProject)
    {
        struct Case
        {
            int colorSpace;
            // The number expected in the value buffer itself, before a getter converts it back.
            float stored;
        } cases[] = {{1, 0.21404114f}, {0, 0.5f}};
        for (const Case& c : cases)
        {
            // The colour space has to be in force before the first setter runs, because the
            // conversion happens on writing, and must still hold when the getters undo it.
            ScopedShaderColorSpace space(c.colorSpace);
            ShaderPropertySheet sheet;
            sheet.SetFloat(N("_GammaF"), 0.5f, kShaderPropFlagGamma);
            sheet.SetVector(N("_GammaV"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropFlagGamma);
            int f = sheet.FindPropertyIndex(N("_GammaF"), kShaderPropFloat);
            int v = sheet.FindPropertyIndex(N("_GammaV"), kShaderPropVector);
            float raw;
            // Reading the bytes directly bypasses the getter's conversion. Comparing getter
            // results alone would also pass if nothing were ever converted.
            std::memcpy(&raw, sheet.GetValueData(f), 4);
            EXPECT_NEAR(c.stored, raw, 1e-6f);
            EXPECT_NEAR(0.5f, sheet.GetFloat(f), 1e-5f);
            Vector4f rawVector;
            std::memcpy(&rawVector, sheet.GetValueData(v), 16);
            EXPECT_NEAR(c.stored, rawVector.x, 1e-6f);
            EXPECT_FLOAT_EQ(0.5f, rawVector.w) << "alpha is never converted";
            EXPECT_NEAR(0.5f, sheet.GetVector(v).y, 1e-5f);
        }
    }

    // A copied vector keeps the source's stored value and flags: it is never converted again,
    // even onto an entry already flagged as a colour in a linear project.
    TEST_F(ShaderPropertySheetTest, CopyVectorFromKeepsTheStoredValue)
    {
        // The cases cross both colour spaces with a destination that either already has the
        // flagged entry or has to gain it through the copy.
        struct Case
        {
            int colorSpace;
            bool destinationHasColour;
        } cases[] = {{1, true}, {1, false}, {0, true}, {0, false}};
        for (const Case& c : cases)
        {
            ScopedShaderColorSpace space(c.colorSpace);
            ShaderPropertySheet source, destination;
            source.SetVector(N("_CopyV"), Vector4f(0.5f, 0.25f, 0.75f, 0.5f), kShaderPropFlagGamma);
            // With the entry in place, the copy writes onto a property whose gamma flag would make
            // an ordinary SetVector convert the value.
            if (c.destinationHasColour)
                destination.SetVector(N("_CopyV"), Vector4f(0, 0, 0, 0), kShaderPropFlagGamma);
            const int from = source.FindPropertyIndex(N("_CopyV"), kShaderPropVector);
            destination.CopyVectorFrom(source, from);
            const int to = destination.FindPropertyIndex(N("_CopyV"), kShaderPropVector);
            ASSERT_GE(to, 0);
            // Bytes are compared because a second conversion would show here: 0.5 is stored as
            // about 0.214, and converting that again would give about 0.038.
            EXPECT_EQ(0, std::memcmp(source.GetValueData(from), destination.GetValueData(to), 16))
                << c.colorSpace << " " << c.destinationHasColour;
            // The flag has to travel with the value. Without it the getter would return the stored
            // linear number instead of the 0.25 expected below.
            EXPECT_NE(0u, destination.GetDescriptor(to) & kDescGammaBit);
            EXPECT_NEAR(0.25f, destination.GetVector(to).y, 1e-5f);
        }
    }

    // An array's size is fixed by the first call that creates it. A request for zero elements
    // creates nothing and returns -1, a request above 1023 is cut to 1023, and a later, longer
    // write keeps the first size.
    TEST_F(ShaderPropertySheetTest, ArraysAreCappedAndNeverGrow)
    {
        ShaderLogCapture log;
        ShaderPropertySheet sheet;
        // As long as the largest request below, so the pointer and count given to SetArray always
        // describe real elements.
        std::vector<float> values(2000, 1.0f);
        EXPECT_EQ(-1, sheet.SetArray(N("_ArrZero"), kShaderPropFloat, values.data(), 0));
        // 2000 exceeds the limit, so the array is created with 1023 elements and the message names
        // both numbers.
        int big = sheet.SetArray(N("_ArrBig"), kShaderPropFloat, values.data(), 2000);
        EXPECT_EQ(1023, sheet.GetArraySize(big));
        EXPECT_EQ(1u, log.Count("exceeds maximum allowed array size (2000). Cap to (1023)"));
        int small = sheet.SetArray(N("_ArrSmall"), kShaderPropFloat, values.data(), 10);
        // 1023 is within the limit, so the size message logged here comes from the existing array
        // of 10 and not from the cap. The size stays 10.
        sheet.SetArray(N("_ArrSmall"), kShaderPropFloat, values.data(), 1023);
        EXPECT_EQ(10, sheet.GetArraySize(small));
        EXPECT_EQ(1u, log.Count("exceeds previous array size (1023 vs 10)"));
        CheckInvariants(sheet);
    }

    // Setting a texture also creates vectors named after it with the suffixes _TexelSize and _HDR,
    // and a scale and offset reached through an index in the texture value. The test follows these
    // from their defaults through a real texture and back to a cleared reference.
    TEST_F(ShaderPropertySheetTest, TexturesCarryCompanionVectors)
    {
        ShaderPropertySheet sheet;
        TexturePropertyNames names(N("_CompTex"));
        // A null source still creates the property, with texture ID 0 and declared dimension 1,
        // the dimension that accepts a texture of another kind in the mismatch test below.
        sheet.SetTexture(names, nullptr);
        const ShaderTextureValue* value = sheet.FindTexture(names.name);
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(0, value->texture.textureID);
        EXPECT_EQ(1, value->texture.declaredDimension);
        // Fetches a companion by its full name on each call, so the checks see the current value.
        // The auxiliary bit must be set on it, which tells it apart from a vector that was set
        // directly.
        auto vectorOf = [&](const char* name)
        {
            int i = sheet.FindPropertyIndex(N(name), kShaderPropVector);
            EXPECT_GE(i, 0) << name;
            EXPECT_NE(0u, sheet.GetDescriptor(i) & kDescAuxiliaryBit) << name;
            return sheet.GetVector(i);
        };
        Vector4f texel = vectorOf("_CompTex_TexelSize");
        EXPECT_EQ(Vector4f(1, 1, 1, 1), texel);
        EXPECT_EQ(Vector4f(1, 1, 0, 0), vectorOf("_CompTex_HDR"));
        // The default is scale (1, 1) in x and y and offset (0, 0) in z and w.
        EXPECT_EQ(Vector4f(1, 1, 0, 0), sheet.GetTextureScaleOffset(value->scaleOffsetIndex));

        ShaderTextureSource source;
        source.textureID = 77;
        source.dimension = 2;
        source.texelWidth = 0.25f;
        source.texelHeight = 0.5f;
        source.width = 4;
        source.height = 2;
        // The x scale is a hair above 1 and is expected back as exactly 1 from this call.
        // SetTextureScaleOffset further down is given the same number and is expected to return it
        // unrounded.
        sheet.SetTextureAndScaleOffset(names, &source, 1.0000005f, 1.0f, 0.5f, 0.0f);
        // Looked up again after the write, so the checks do not depend on the earlier pointer into
        // the sheet staying valid.
        value = sheet.FindTexture(names.name);
        EXPECT_EQ(77, value->texture.textureID);
        // The texel vector holds texel width and height first, then width and height in texels:
        // 1/4, 1/2, 4, 2.
        EXPECT_EQ(Vector4f(0.25f, 0.5f, 4, 2), vectorOf("_CompTex_TexelSize"));
        EXPECT_EQ(Vector4f(1, 1, 0.5f, 0), sheet.GetTextureScaleOffset(value->scaleOffsetIndex));
        sheet.SetTextureScaleOffset(names, 1.0000005f, 2.0f, 0, 0);
        EXPECT_EQ(Vector4f(1.0000005f, 2.0f, 0, 0), sheet.GetTextureScaleOffset(value->scaleOffsetIndex));
        // References are matched by texture ID. The property itself stays in the sheet and goes
        // back to ID 0, so it can still be found afterwards.
        sheet.ClearTextureReferences(77);
        EXPECT_EQ(0, sheet.FindTexture(names.name)->texture.textureID);
        CheckInvariants(sheet);
    }

    // A texture of another dimension than its property declares is reported by both dimensions'
    // names, and assigned all the same.
    TEST_F(ShaderPropertySheetTest, DeclaredDimensionMismatchIsReported)
    {
        struct Case
        {
            const char* property;
            // The message names the given dimension first and the declared one second. Declared 4
            // and given 2 therefore reads as a 2D texture assigned to a CUBE property.
            int declared, given;
            const char* error; // null: no error
        } const cases[] = {
            {"_CubeOnly", 4, 2,
             "Error assigning 2D texture to CUBE texture property '_CubeOnly': Dimensions must match"},
            {"_FlatOnly", 2, 4,
             "Error assigning CUBE texture to 2D texture property '_FlatOnly': Dimensions must match"},
            {"_VolumeOnly", 3, 0,
             "Error assigning any texture to 3D texture property '_VolumeOnly': Dimensions must match"},
            {"_ArrayOnly", 5, 6,
             "Error assigning CubeArray texture to 2DArray texture property '_ArrayOnly': Dimensions must match"},
            {"_AnyKind", 1, 4, nullptr},
            {"_SameKind", 3, 3, nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.property);
            ShaderLogCapture log;
            ShaderPropertySheet sheet;
            TexturePropertyNames names(N(c.property));
            // The property must be declared before the texture is set, since a property first
            // created by SetTexture would not carry the dimension under test.
            sheet.AddTextureProperty(names, c.declared, "white");
            ShaderTextureSource source;
            source.textureID = 5;
            source.dimension = c.given;
            sheet.SetTexture(names, &source);
            // The short text counts mismatch reports of whatever wording, so it proves there is
            // exactly one, or none for the matching cases. The full text is then checked
            // separately.
            EXPECT_EQ(c.error != nullptr ? 1u : 0u, log.Count("Dimensions must match"));
            if (c.error != nullptr)
            {
                EXPECT_EQ(1u, log.Count(c.error));
            }
            EXPECT_EQ(5, sheet.FindTexture(names.name)->texture.textureID) << "assigned all the same";
            // The default's name is kept as a name index and survives the assignment, so it is
            // still known once the texture is gone.
            EXPECT_EQ(FastPropertyName("white").index, sheet.FindTexture(names.name)->texture.defaultName);
        }
    }

    // Covers the content hash together with the operations that must preserve it, namely
    // serialising and making a private copy. An empty sheet hashes to 0, so a filled one is
    // expected to differ from 0.
    TEST_F(ShaderPropertySheetTest, HashCopyUniqueAndSerializedBlock)
    {
        ShaderPropertySheet empty;
        EXPECT_EQ(0, empty.ComputeHash());
        EXPECT_EQ(0, empty.GetLayoutHash());

        // Allocated on the heap because its lifetime is governed by Retain and Release. It starts
        // out with a single holder, which the first MakeUnique call below relies on.
        ShaderPropertySheet* sheet = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        sheet->SetFloat(N("_HashF"), 1.0f);
        sheet->SetVector(N("_HashV"), Vector4f(1, 2, 3, 4));
        sheet->SetMatrix(N("_HashM"), Matrix4x4f());
        int32_t hash = sheet->ComputeHash();
        EXPECT_NE(0, hash);

        // The caller provides the memory, so the size has to be asked for after the last property
        // is set.
        std::vector<uint8_t> block(sheet->GetSerializedSize());
        sheet->SerializeTo(block.data());
        ShaderPropertySheet view;
        ASSERT_TRUE(view.DeserializeFrom(block.data(), block.size()));
        EXPECT_EQ(hash, view.ComputeHash());
        // A block cut to 20 bytes must be refused. The float, vector and matrix values alone take
        // 4 + 16 + 64 = 84 bytes.
        EXPECT_FALSE(view.DeserializeFrom(block.data(), 20));

        ShaderPropertySheet* held = sheet;
        ShaderPropertySheet::MakeUnique(sheet, kMemShader);
        EXPECT_EQ(held, sheet) << "a sheet held once is changed in place";
        // The second reference makes the sheet shared. MakeUnique then points its argument, taken
        // by reference, at a fresh copy, while the original lives on through held.
        sheet->Retain();
        ShaderPropertySheet::MakeUnique(sheet, kMemShader);
        EXPECT_NE(held, sheet);
        EXPECT_EQ(hash, sheet->ComputeHash());
        // Writing to the copy changes its hash and must leave the original's hash alone, which
        // shows that the two share no value storage.
        sheet->SetFloat(N("_HashF"), 2.0f);
        EXPECT_NE(hash, sheet->ComputeHash());
        EXPECT_EQ(hash, held->ComputeHash());
        // After the split each pointer owns one reference to its own sheet, so both have to be
        // released.
        held->Release();
        sheet->Release();
    }

    // A constant buffer is stored only if the device capabilities allow it. Otherwise one message
    // is logged and the property is not even created.
    TEST_F(ShaderPropertySheetTest, ConstantBufferChecksCapabilities)
    {
        // Saved by value, because the loop writes straight into the shared capabilities.
        GraphicsCaps saved = GetGraphicsCaps();
        struct Case
        {
            bool supported;
            int alignment;
            // An alignment of 0 permits no offset but 0, so 16 is refused. With an alignment of
            // 64, offset 100 leaves a remainder of 36 and is refused, while 128 is twice 64 and is
            // accepted.
            int offset;
            const char* message; // null: stored
        } cases[] = {
            {false, 64, 0, "does not support constant buffers"},
            {true, 0, 16, "does not support binding constant buffers with non-zero offset"},
            {true, 64, 100, "must be a multiple of SystemInfo.minConstantBufferOffsetAlignment"},
            {true, 64, 128, nullptr},
        };
        for (const Case& c : cases)
        {
            GetGraphicsCaps().supportsConstantBuffers = c.supported;
            GetGraphicsCaps().minConstantBufferOffsetAlignment = c.alignment;
            ShaderLogCapture log;
            ShaderPropertySheet sheet;
            sheet.SetConstantBuffer(N("_CB"), 9, c.offset, 256);
            EXPECT_EQ(c.message == nullptr, sheet.HasProperty(N("_CB")));
            if (c.message != nullptr)
            {
                EXPECT_EQ(1u, log.Count(c.message));
            }
        }
        // The loop uses EXPECT and no ASSERT, so a failing case still reaches this restore and
        // later tests see the real capabilities.
        GetGraphicsCaps() = saved;
    }

    // Pending properties are collected in a separate list and merged into the sorted ranges in one
    // step. Mixed types are added here so that the merge has to sort them into different ranges.
    TEST_F(ShaderPropertySheetTest, PendingAdditionsCommitIntoTypeRanges)
    {
        DynamicPropertySheet sheet;
        sheet.SetFloat(N("_DynF0"), 0.0f);
        sheet.SetFloat(N("_DynF1"), 1.0f);
        sheet.SetVector(N("_DynV0"), Vector4f(0, 0, 0, 0));
        // Unlike SetTexture, this adds no companion vectors, which is why the count below is
        // exactly 4.
        sheet.SetTextureByID(N("_DynT"), 3, 2, 0);
        sheet.CommitPendingProperties(); // nothing pending: unchanged
        EXPECT_EQ(4, sheet.GetPropertyCount());
        sheet.SetVectorPending(N("_DynA"), Vector4f(1, 1, 1, 1));
        sheet.SetFloatPending(N("_DynB"), 5.0f);
        sheet.SetVectorPending(N("_DynC"), Vector4f(2, 2, 2, 2));
        // A pending entry matches on name and type together. The same name asked for as a float is
        // not found, and as a vector it is entry 0 of the pending list.
        EXPECT_EQ(-1, sheet.FindPendingProperty(N("_DynA"), kShaderPropFloat));
        EXPECT_EQ(0, sheet.FindPendingProperty(N("_DynA"), kShaderPropVector));
        sheet.CommitPendingProperties();
        // Two floats and one pending float fill 0 to 2, and one vector and two pending ones fill 3
        // to 5. Type 2 is empty at 6, the texture sits at 6, and the remaining types start at 7.
        const int expectedStarts[] = {0, 3, 6, 6, 7, 7};
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(expectedStarts[t], sheet.GetTypeStart(t)) << t;
        EXPECT_EQ(7, sheet.GetPropertyCount());
        // Within a type, committed entries follow the existing ones in the order they were added,
        // so _DynA comes before _DynC although _DynB was added between them.
        const char* order[] = {"_DynF0", "_DynF1", "_DynB", "_DynV0", "_DynA", "_DynC", "_DynT"};
        for (int i = 0; i < 7; ++i)
            EXPECT_STREQ(order[i], sheet.GetName(i).GetName());
        EXPECT_FLOAT_EQ(5.0f, sheet.GetFloat(2));
        EXPECT_EQ(Vector4f(2, 2, 2, 2), sheet.GetVector(5));
        EXPECT_TRUE(sheet.GetPending().empty());
        CheckInvariants(sheet);
    }

    // A texture property without a texture binds its built-in default with the dimension of the
    // default's slot.
    TEST_F(ShaderPropertySheetTest, ABuiltinDefaultTextureBindsWithItsSlotsDimension)
    {
        // The device in use is remembered because the one installed below lives on this stack
        // frame and must not stay installed after the test returns.
        GfxDevice* previous = GetGfxDeviceUnchecked();
        GfxDeviceNull device;
        SetGfxDevice(&device);
        for (const int dimension : {int(kTexDim2D), int(kTexDimCUBE), int(kTexDim3D)})
        {
            // Writing the slot directly stands in for the engine binding a texture there. The
            // first sampling word carries the dimension that the lookup is expected to report.
            BuiltinTextureValue& slot = device.GetBuiltinParamValues().GetWritableTexParam(kShaderTexSpecCube0);
            slot.textureID = TextureID(77);
            slot.samplingWords[0] = dimension;
            ShaderPropertySheet sheet;
            // The property accepts any dimension, so the value reported below can come only from
            // the slot that the default's name leads to.
            sheet.AddTextureProperty(TexturePropertyNames(N("_ProbeTex")), kTexDimAny, "kolvi_SpecCube0");
            TextureID texture;
            // Starting at -1 lets a lookup that leaves its output untouched fail the comparison.
            int bound = -1, offset = -1;
            ASSERT_TRUE(ShaderPropertyLookup::Get().FindTexture(sheet, N("_ProbeTex").index, texture, bound, offset));
            EXPECT_EQ(77u, texture.m_ID) << dimension;
            EXPECT_EQ(dimension, bound);
        }
        SetGfxDevice(previous);
    }

    // A lookup tries the local sheet, then the global sheet, then a built-in default, and reports
    // which one answered. An entry that exists but cannot be used, such as a buffer handle of 0 or
    // a texture of the wrong dimension, is passed over as if it were missing.
    TEST_F(ShaderPropertySheetTest, LookupPrefersLocalThenGlobalThenDefault)
    {
        ShaderPropertySheet local, global;
        local.SetVector(N("_LookV"), Vector4f(1, 0, 0, 1));
        global.SetVector(N("_LookV"), Vector4f(0, 1, 0, 1));
        global.SetVector(N("_LookGlobalOnly"), Vector4f(0, 0, 1, 1));
        local.SetBuffer(N("_LookBuf"), 0);
        global.SetBuffer(N("_LookBuf"), 12);

        ShaderPropertyValueRef v = FindShaderVector(&local, &global, N("_LookV").index);
        EXPECT_EQ(kValueSourceLocal, v.source);
        // The local vector has 1 in x and the global one 0, so this checks that the value as well
        // as the reported source is the local one.
        EXPECT_FLOAT_EQ(1.0f, static_cast<const float*>(v.value)[0]);
        EXPECT_EQ(kValueSourceGlobal, FindShaderVector(&local, &global, N("_LookGlobalOnly").index).source);
        ShaderPropertyValueRef m = FindShaderMatrix(&local, &global, N("_LookMissing").index);
        EXPECT_EQ(kValueSourceDefault, m.source);
        // The last element of the default matrix is 1, as in an identity matrix, so a shader that
        // reads a missing matrix does not get all zeros.
        EXPECT_FLOAT_EQ(1.0f, static_cast<const float*>(m.value)[15]);
        // An index of -1 means there is no name at all and is reported apart from a name that was
        // not found.
        EXPECT_EQ(kValueSourceNoName, FindShaderFloat(&local, &global, -1).source);
        ShaderPropertyValueRef b = FindShaderBuffer(&local, &global, N("_LookBuf").index);
        EXPECT_EQ(kValueSourceGlobal, b.source) << "a zero handle in the local sheet is skipped";

        TexturePropertyNames tex(N("_LookTex"));
        ShaderTextureSource source;
        source.textureID = 8;
        source.dimension = 2;
        local.SetTexture(tex, &source);
        // The last argument is the dimension the shader wants. The 2D texture serves requests for
        // 1 and 2, but a request for 3 skips it, and as the global sheet has no such texture the
        // default answers.
        EXPECT_EQ(kValueSourceLocal, FindShaderTexture(&local, &global, tex.name.index, 1).source);
        EXPECT_EQ(kValueSourceLocal, FindShaderTexture(&local, &global, tex.name.index, 2).source);
        EXPECT_EQ(kValueSourceDefault, FindShaderTexture(&local, &global, tex.name.index, 3).source);
    }

    // The layout key changes with every change of where a property sits (names, types, offsets,
    // array sizes), and only then: values and gamma marks leave it; equal layouts share it.
    TEST_F(ShaderPropertySheetTest, LayoutKeysFollowWherePropertiesSit)
    {
        // Shared by the sheets below, because equal keys are expected only when the same
        // properties are added with the same names and types.
        auto build = [](ShaderPropertySheet& sheet)
        {
            sheet.SetFloat(N("_KeyF"), 1.0f);
            sheet.SetVector(N("_KeyV"), Vector4f(1, 2, 3, 4));
            sheet.SetTexture(TexturePropertyNames(N("_KeyT")), nullptr);
        };
        ShaderPropertySheet sheet;
        const uint64_t empty = sheet.GetLayoutKey();
        // Even a sheet without properties has a key other than 0, unlike the layout hash, which is
        // 0 for an empty sheet.
        EXPECT_NE(0u, empty);
        build(sheet);
        const uint64_t key = sheet.GetLayoutKey();
        EXPECT_NE(empty, key);

        ShaderPropertySheet same;
        build(same);
        same.SetVector(N("_KeyV"), Vector4f(5, 6, 7, 8));
        // Turns on the gamma mark of an existing vector. Its place in the sheet does not move, so
        // the key must not change.
        same.SetVector(N("_KeyV"), Vector4f(1, 1, 1, 1), kShaderPropFlagGamma);
        EXPECT_EQ(key, same.GetLayoutKey()) << "values and gamma marks are not the layout";

        struct Change
        {
            const char* name;
            // A plain function pointer is enough, because the lambdas below capture nothing.
            void (*apply)(ShaderPropertySheet& sheet);
        };
        // The first change moves the later types along, the second extends the vector range, and
        // the last two replace the whole layout.
        const Change changes[] = {
            {"a float added before the vectors", [](ShaderPropertySheet& s) { s.SetFloat(N("_KeyG"), 0.0f); }},
            {"a vector added", [](ShaderPropertySheet& s) { s.SetVector(N("_KeyW"), Vector4f()); }},
            {"cleared", [](ShaderPropertySheet& s) { s.Clear(true); }},
            {"copied from another layout",
             [](ShaderPropertySheet& s)
             {
                 // Has a property name in common with the built sheet but lacks its float and
                 // texture, so a key made from that one name would not notice the change.
                 ShaderPropertySheet other;
                 other.SetVector(N("_KeyV"), Vector4f());
                 s.CopyFrom(other);
             }},
        };
        for (const Change& change : changes)
        {
            ShaderPropertySheet changed;
            build(changed);
            // Confirms the common starting point, so that a different key afterwards can be put
            // down to the change alone.
            ASSERT_EQ(key, changed.GetLayoutKey());
            change.apply(changed);
            EXPECT_NE(key, changed.GetLayoutKey()) << change.name;
        }

        ShaderPropertySheet copy;
        // A copy and a deserialised block describe the same layout, so both must arrive at the
        // same key without the setters being called again.
        copy.CopyFrom(sheet);
        EXPECT_EQ(key, copy.GetLayoutKey());
        std::vector<uint8_t> block(sheet.GetSerializedSize());
        sheet.SerializeTo(block.data());
        ShaderPropertySheet view;
        ASSERT_TRUE(view.DeserializeFrom(block.data(), block.size()));
        EXPECT_EQ(key, view.GetLayoutKey());

        DynamicPropertySheet dynamic;
        build(dynamic);
        EXPECT_EQ(key, dynamic.GetLayoutKey());
        // The entry is outside the type ranges until the commit, so the key may change only then.
        dynamic.SetVectorPending(N("_KeyP"), Vector4f());
        EXPECT_EQ(key, dynamic.GetLayoutKey()) << "pending properties are not found yet";
        dynamic.CommitPendingProperties();
        EXPECT_NE(key, dynamic.GetLayoutKey());
    }

    // Dynamic properties: found among the regular ones first unless told not to search,
    // appended to the value buffer otherwise; colours follow the project's colour space.
    TEST_F(ShaderPropertySheetTest, DynamicVectorsAppendOrReuseAndConvertColours)
    {
        const FastPropertyName builtin = FastPropertyName::FromIndex(0x40000000 | 7);
        {
            DynamicPropertySheet sheet;
            EXPECT_FALSE(sheet.HasDynamicProperties());
            // Without a search, a repeated name gets an entry of its own. The two calls give two
            // pending entries and 2 * 16 = 32 bytes of values.
            sheet.SetDynamicVector(builtin, 1, 2, 3, 4, kShaderPropFlagNoSearch);
            EXPECT_TRUE(sheet.HasDynamicProperties());
            sheet.SetDynamicVector(builtin, 5, 6, 7, 8, kShaderPropFlagNoSearch);
            ASSERT_EQ(2u, sheet.GetPending().size());
            EXPECT_EQ(32u, sheet.GetValues().size());
            EXPECT_EQ(0, sheet.GetPropertyCount()) << "dynamic entries stay out of the sorted ranges";
            // Searching finds the first entry again and grows nothing.
            const uint64_t found = sheet.FindOrAddDynamicProperty(builtin, kShaderPropVector, 16, 0, 1);
            // The result packs two numbers: the value's byte offset in the upper 32 bits and the
            // regular property's index in the lower 32. Here the offset is 0 for the first entry,
            // and the index is -1, seen as 0xFFFFFFFF, because the entry is not a regular
            // property.
            EXPECT_EQ(0u, found >> 32);
            EXPECT_EQ(0xFFFFFFFFu, uint32_t(found));
            EXPECT_EQ(32u, sheet.GetValues().size());
            float second[4];
            // The second entry's value starts right after the first one's 16 bytes, and the search
            // must have left it alone.
            std::memcpy(second, sheet.GetValues().data() + 16, 16);
            EXPECT_EQ(5.0f, second[0]);
            EXPECT_EQ(8.0f, second[3]);
        }
        struct Case
        {
            int colorSpace;
            uint32_t flags;
            bool regularGamma; // set through a regular property marked as a colour
            float expectedRGB;
        };
        // The last two cases pass no flag. The value is converted only where a regular property of
        // that name already carries the gamma mark.
        const Case cases[] = {
            {0, kShaderPropFlagGamma, false, 0.5f},
            {1, kShaderPropFlagGamma, false, 0.2140411f},
            {1, 0, false, 0.5f},
            {1, 0, true, 0.2140411f},
        };
        for (const Case& c : cases)
        {
            ScopedShaderColorSpace space(c.colorSpace);
            DynamicPropertySheet sheet;
            const FastPropertyName name = N("_DynColour");
            if (c.regularGamma)
            {
                sheet.SetVector(name, Vector4f(0, 0, 0, 0), kShaderPropFlagGamma);
                // The search finds the regular property, so the lower half of the result is its
                // index 0 instead of -1.
                const uint64_t found = sheet.FindOrAddDynamicProperty(name, kShaderPropVector, 16, 0, 1);
                EXPECT_EQ(0, int32_t(uint32_t(found))) << "the regular property's index";
            }
            sheet.SetDynamicVector(name, 0.5f, 0.5f, 0.5f, 0.5f, c.flags);
            // The same call serves both kinds of entry. The name exists by now in either case, so
            // this yields its offset and adds nothing.
            const uint32_t offset = uint32_t(sheet.FindOrAddDynamicProperty(name, kShaderPropVector, 16, 0, 1) >> 32);
            float value[4];
            std::memcpy(value, sheet.GetValues().data() + offset, 16);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(c.expectedRGB, value[i], 1e-5f) << "space " << c.colorSpace << " flags " << c.flags;
            EXPECT_EQ(0.5f, value[3]);
            // A value that went to the regular property leaves nothing pending, whereas without
            // one the colour must sit in the pending list.
            EXPECT_EQ(c.regularGamma, sheet.GetPending().empty());
        }
    }

    // "_PiTime" must stay bit for bit the library's remainder: shaders animate from it and
    // screenshots are compared. The cases that could go wrong are the arguments next to a
    // multiple of pi (where the division may round the quotient the wrong way), the ends of
    // the fast range, and everything outside it.
    TEST(ShaderTimeValues, TheRemainderOfPiIsTheLibrarysBitForBit)
    {
        const float pi = 3.1415927f;
        const float inf = std::numeric_limits<float>::infinity();
        // Comparing bit patterns is stricter than comparing floats, since 0.0 and -0.0 are equal
        // as floats but differ in their sign bit.
        auto bits = [](float f)
        {
            uint32_t u;
            std::memcpy(&u, &f, sizeof(u));
            return u;
        };
        // Reports a mismatch with its argument and also returns the outcome, so the long loops can
        // count failures and stop early.
        auto check = [&](float x)
        {
            const float want = std::fmod(x, pi);
            const float got = RemainderOfPi(x);
            // fmod gives NaN for an infinite or NaN argument. NaN bit patterns may differ, so only
            // being NaN is required.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << x;
            else
                EXPECT_EQ(bits(want), bits(got)) << x;
            return bits(want) == bits(got) || (std::isnan(want) && std::isnan(got));
        };
        // Holds both zeros, the smallest and largest floats, pi and its direct neighbours, the two
        // sides of 2097152 where the fast range ends, and negative and non-finite arguments.
        const float edges[] = {0.0f,
                               -0.0f,
                               std::numeric_limits<float>::denorm_min(),
                               1.0f,
                               pi,
                               std::nextafter(pi, 0.0f),
                               std::nextafter(pi, inf),
                               2 * pi,
                               2097152.0f,
                               std::nextafter(2097152.0f, 0.0f),
                               3.0e9f,
                               std::numeric_limits<float>::max(),
                               inf,
                               -inf,
                               -1.0f,
                               -pi,
                               -1000.25f,
                               std::numeric_limits<float>::quiet_NaN()};
        for (float x : edges)
            check(x);
        // Every multiple of pi in the fast range is reached with its neighbours; the low ones
        // all, the others at a stride.
        int failures = 0;
        // Multiples up to 8192 are taken one by one and later ones 61 apart, which keeps the run
        // short with some 667,000 multiples in range. Five failures end the loop so that a broken
        // function does not flood the log.
        for (int64_t k = 1; double(k) * double(pi) < 2097152.0 && failures < 5; k += k < 8192 ? 1 : 61)
        {
            // The product is formed in double and rounded once, giving the float nearest to that
            // multiple of pi.
            float x = float(double(k) * double(pi));
            // Three steps down followed by seven checks going up cover the rounded multiple and
            // three floats on either side of it.
            for (int step = 0; step < 3; ++step)
                x = std::nextafter(x, 0.0f);
            for (int step = 0; step < 7; ++step, x = std::nextafter(x, inf))
                failures += check(x) ? 0 : 1;
        }
        // And arguments spread over the range as times are, from a fixed sequence.
        uint32_t state = 12345u;
        for (int i = 0; i < 200000 && failures < 5; ++i)
        {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every
            // platform.
            state = state * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly, and the factor is 2097152 /
            // 16777216 = 0.125. The arguments therefore run from 0 to just below 2097152 in steps
            // of 0.125 without rounding.
            failures += check(float(state >> 8) * (2097152.0f / 16777216.0f)) ? 0 : 1;
        }
        EXPECT_EQ(0, failures);
    }

} // namespace

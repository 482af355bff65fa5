/*
 * Checks how cubemaps, volume textures, texture arrays and the generated default textures are
 * sized, uploaded, stored and bound. The tests share one fixture, which raises the graphics caps
 * they need and destroys the objects they make. A typical test sets a capability, calls an init
 * function, then reads the captured log, the recorded device calls or the pixel bytes. The
 * generated textures are global state built from the caps and colour space of the moment, so a
 * test changes those first, then initializes, and cleans up before it generates again. The last
 * two tests follow the same defaults into shader lookups and texture binding.
 */
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Owns what Make produces and undoes global texture state, so a test can stop at a failed
    // ASSERT without leaking its objects into the next one.
    class TextureKindsTest : public TextureTest
    {
      protected:
        // The base runs first and the caps are changed after it, so these values are the ones the
        // test body sees. The slice limit of 2048 is what the array tests measure against: 2049
        // layers are refused, and so are 342 cubes, which need 2052 faces.
        void SetUp() override
        {
            TextureTest::SetUp();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.supports3DTextures = true;
            // These two bits go with the array kinds: the test for missing kinds clears the same
            // pair, together with the 3D flag, and then expects no array defaults.
            caps.shaderCaps |= 0x400 | 0x2000;
            caps.maxTextureArraySlices = 2048;
        }
        // Tracked objects go first, then the generated textures, and the base comes last, so both
        // releases happen before the base takes its own set-up down.
        void TearDown() override
        {
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            m_Objects.clear();
            // Tests that generate inside a loop clean up themselves, so there may be nothing left
            // here; the check also covers the tests that never generate.
            if (AreGeneratedTexturesInitialized())
                CleanupGeneratedTextures();
            TextureTest::TearDown();
        }
        // Creates an object and hands it to the fixture, which destroys it in TearDown. A test
        // must not destroy the result itself, or TearDown would free it a second time; objects a
        // test has to delete are made with Object::Produce directly.
        template <class T> T* Make()
        {
            T* object = Object::Produce<T>();
            m_Objects.push_back(object);
            return object;
        }
        std::vector<Object*> m_Objects;
    };

    // Sends the source through its stored form into the destination, which has to exist already.
    // The returned pointer is the destination itself, so ownership stays where it was.
    template <class T> T* ReadBack(T& source, T& destination)
    {
        std::vector<uint8_t> bytes;
        WriteObjectToVector(source, bytes);
        ReadObjectFromVector(destination, bytes);
        return &destination;
    }

    // Walks a cubemap from refused sizes through an upload to a stored copy. The order matters,
    // because the same object is initialized again and again and the later checks read the last
    // successful layout.
    TEST_F(TextureKindsTest, CubemapFacesAreSquareAndUploadAsSix)
    {
        Cubemap* cube = Make<Cubemap>();
        EXPECT_FALSE(cube->InitTextureFromGraphicsFormat(64, 32, kFormatRGBA8_UNorm, 0));
        EXPECT_EQ(1, log.Count("Cubemap faces must be square"));
        // With this level of support a 100 by 100 cube is refused when it asks for its seven mips
        // (100, 50, 25, 12, 6, 3, 1) and accepted with a single one, so the refusal depends on the
        // mip chain and not on the size alone.
        GetGraphicsCaps().npotSupport = 1;
        EXPECT_FALSE(cube->InitTextureFromGraphicsFormat(100, 100, kFormatRGBA8_UNorm, 1, 7));
        EXPECT_EQ(1, log.Count("NPOT Cubemaps are not supported"));
        EXPECT_TRUE(cube->InitTextureFromGraphicsFormat(100, 100, kFormatRGBA8_UNorm, 0, 1));
        GetGraphicsCaps().npotSupport = 2;
        ASSERT_TRUE(cube->InitTextureFromGraphicsFormat(8, 8, kFormatRGBA8_UNorm, kTextureCreationMipChain));
        // One image per face: the six faces are six images in one shared block of data.
        EXPECT_EQ(6, cube->GetSharedTextureData()->GetImageCount());
        // Face 5 is the last of the six, so a layout holding too few faces would show up here and
        // again in the copy below.
        cube->SetPixel(5, 1, 1, ColorRGBAf(1, 0, 0, 1));
        EXPECT_FLOAT_EQ(0.0f, cube->GetPixel(5, 1, 1).g);
        device->ClearLog();
        // Repeat is written straight into the settings to prove that Apply puts the wrap mode back
        // to clamp for a cubemap.
        cube->GetSettings().m_WrapU = kTexWrapRepeat;
        cube->Apply(true, false);
        const std::vector<std::string> uploads = Recorded("UploadTextureCube");
        // All six faces are expected to travel in one recorded upload, not in one call per face.
        ASSERT_EQ(1u, uploads.size());
        EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
        // The stored form keeps the faces and the source list.
        Cubemap* copy = ReadBack(*cube, *Make<Cubemap>());
        EXPECT_EQ(6, copy->GetSharedTextureData()->GetImageCount());
        EXPECT_EQ(6u, copy->GetSourceTextures().size());
        EXPECT_FLOAT_EQ(1.0f, copy->GetPixel(5, 1, 1).r);
    }

    // Covers level counts, size limits, mip filtering and the stored form of volumes. One object
    // is initialized repeatedly, so each size check reads the most recent successful call.
    TEST_F(TextureKindsTest, VolumeTexturesCountMipsByTheLargestSide)
    {
        Texture3D* volume = Make<Texture3D>();
        ASSERT_TRUE(volume->InitTexture(16, 16, 4, kFormatRGBA8_UNorm, 1, 0));
        // The largest side decides: 16, 8, 4, 2, 1 makes five levels, although the depth of 4 has
        // already reached 1 at the third.
        EXPECT_EQ(5, volume->GetMipmapCount());
        EXPECT_EQ(ComputeBlockMipChainSize(16, 16, 4, kFormatRGBA8_UNorm, 5), volume->GetDataSize());
        // Fresh volume storage is expected to be filled with 0xCD, where the array test expects
        // 0xFF, so the two kinds do not share one fill value.
        EXPECT_EQ(0xCD, volume->GetData()[0]);
        // Without the mip flag the requested three levels are ignored and one is made.
        EXPECT_TRUE(volume->InitTexture(4, 6, 8, kFormatRGBA8_UNorm, 0, 3));
        EXPECT_EQ(1, volume->GetMipmapCount());
        // The size just accepted without mips is refused once a chain is asked for, and the
        // message reports all three sides.
        GetGraphicsCaps().npotSupport = 1;
        EXPECT_FALSE(volume->InitTexture(4, 6, 8, kFormatRGBA8_UNorm, 1, 3));
        EXPECT_EQ(1, log.Count("NPOT Texture3D is not supported (4x6x8)"));
        GetGraphicsCaps().npotSupport = 2;
        // One texel above the limit on a single side is enough for a refusal, however small the
        // volume is in total.
        EXPECT_FALSE(volume->InitTexture(2049, 1, 1, kFormatR8_UNorm, 0, 1));
        EXPECT_EQ(1, log.Count("max allowed 2048"));
        // Block-compressed data is refused for volumes even when the sides are whole multiples of
        // the 4 by 4 block.
        EXPECT_FALSE(volume->InitTexture(4, 4, 4, kFormatRGBA_DXT1_UNorm, 0, 1));
        // A negative side is refused quietly, before any size is worked out from it; a side
        // of 0 holds nothing and its texel size is 1, not infinite.
        log.Clear();
        EXPECT_FALSE(volume->InitTexture(-4, 4, 4, kFormatR8_UNorm, 0, 1));
        EXPECT_FALSE(volume->InitTexture(4, 4, -1, kFormatR8_UNorm, 1, 0));
        EXPECT_TRUE(log.Messages().empty());
        ASSERT_TRUE(volume->InitTexture(0, 4, 4, kFormatR8_UNorm, 0, 1));
        // Texel size is one over the side, so 4 gives 0.25, while the side of 0 falls back to 1.
        EXPECT_EQ(1.0f, volume->GetTexelSize().x);
        EXPECT_EQ(0.25f, volume->GetTexelSize().y);
        // Level 0 has three slices of four one-byte texels, and level 1 is a single texel because
        // a depth of 3 halves to 1. The first slice is set to 255 and the second to 0.
        EXPECT_TRUE(volume->InitTexture(2, 2, 3, kFormatR8_UNorm, 1, 2));
        std::memset(volume->GetData(), 255, 4);
        std::memset(volume->GetData() + 4, 0, 4);
        device->ClearLog();
        volume->Apply(true);
        // Both levels go to the device in one recorded upload.
        EXPECT_EQ(1, CountRecorded("UploadTexture3D"));
        std::vector<ColorRGBAf> level(1);
        ASSERT_TRUE(volume->GetPixels(level.data(), level.size(), 1));
        // The single texel averages the first two slices: four times 255 over eight texels is
        // 127.5, cut to 127. The third slice takes no part, since its contents would shift the
        // result.
        EXPECT_FLOAT_EQ(127.0f / 255.0f, level[0].r);

        // A stored volume must come back byte for byte, including the mip level that Apply worked
        // out.
        Texture3D* copy = ReadBack(*volume, *Make<Texture3D>());
        EXPECT_EQ(volume->GetDataSize(), copy->GetDataSize());
        EXPECT_EQ(0, std::memcmp(volume->GetData(), copy->GetData(), size_t(copy->GetDataSize())));
    }

    // A volume or an array destroyed without its cleanup (a test's or the shutdown's path) still
    // deletes its device texture; after a cleanup the destructor has nothing left to delete.
    TEST_F(TextureKindsTest, VolumesAndArraysDestroyedWithoutTheirCleanupDeleteTheirDeviceTexture)
    {
        // The first pass deletes the textures as they are, the second after their cleanup, and the
        // only expected difference is the count of device deletions: one against none.
        for (bool cleanedUp : {false, true})
        {
            SCOPED_TRACE(cleanedUp);
            // Both objects are produced directly and not through Make, because the loop below
            // deletes them and the fixture would otherwise destroy them again.
            Texture3D* volume = Object::Produce<Texture3D>();
            ASSERT_TRUE(volume->InitTexture(4, 4, 4, kFormatRGBA8_UNorm, 0, 1));
            Texture2DArray* array = Object::Produce<Texture2DArray>();
            ASSERT_TRUE(array->InitTexture(4, 4, 2, kFormatRGBA8_UNorm, 0, 1));
            for (CPUStorageTexture* texture :
                 {static_cast<CPUStorageTexture*>(volume), static_cast<CPUStorageTexture*>(array)})
            {
                // Applying first gives the object a device texture; without one there would be
                // nothing to delete in either pass.
                texture->Apply(false);
                // The id is copied now because the object is gone by the time the device log is
                // searched for it.
                const TextureID id = texture->GetTextureID();
                if (cleanedUp)
                    texture->MainThreadCleanup();
                // Cleared after the cleanup, so a deletion made by the cleanup itself is not
                // counted as one made by the destructor.
                device->ClearLog();
                Object::DeleteObjectNoCleanup(texture);
                EXPECT_EQ(cleanedUp ? 0 : 1, CountRecorded("DeleteTexture(texture=tex" + std::to_string(id.m_ID)));
                // The test drops the id mapping itself once the deletion has been checked, so no
                // entry for the dead texture stays behind.
                Texture::RemoveTextureIDMapping(id);
            }
        }
    }

    // A volume or an array is read back in its own format: a volume's depth shrinks with the
    // mip, an array's layer count does not.
    TEST_F(TextureKindsTest, VolumesAndArraysReadBackInTheirOwnFormat)
    {
        Texture3D* volume = Make<Texture3D>();
        // At mip 1 this volume is 4 by 4 by 2. A full read in four-byte texels is therefore 128
        // bytes, and asking for three slices returns 0 and logs the real extent.
        ASSERT_TRUE(volume->InitTexture(8, 8, 4, kFormatRGBA8_UNorm, 1, 0));
        volume->Apply(true);
        EXPECT_EQ(kFormatRGBA8_UNorm, GetTextureGraphicsFormat(volume));
        EXPECT_EQ(4u * 4u * 4u * 2u, ValidateTextureReadback(volume, 1, 0, 4, 0, 4, 0, 2, kFormatRGBA8_UNorm));
        EXPECT_EQ(0u, ValidateTextureReadback(volume, 1, 0, 4, 0, 4, 0, 3, kFormatRGBA8_UNorm));
        EXPECT_EQ(1, log.Count("src dim:(4,4,2)"));

        Texture2DArray* array = Make<Texture2DArray>();
        // At mip 1 the array is 4 by 4 but still has its three layers, which makes 48 bytes at one
        // byte per texel.
        ASSERT_TRUE(array->InitTexture(8, 8, 3, kFormatR8_UNorm, 1, -1));
        array->Apply(true);
        EXPECT_EQ(kFormatR8_UNorm, GetTextureGraphicsFormat(array));
        EXPECT_EQ(4u * 4u * 3u, ValidateTextureReadback(array, 1, 0, 4, 0, 4, 0, 3, kFormatR8_UNorm));
        EXPECT_EQ(0, log.Count("graphics format is not supported as source"));
    }

    // Checks mip counts, layer limits and sizes of 2D arrays and cube arrays, then an upload and a
    // stored copy.
    TEST_F(TextureKindsTest, ArraysCheckDeviceLimitsAndLayout)
    {
        Texture2DArray* array = Make<Texture2DArray>();
        // A mip count of -1 with the mip flag asks for the full chain: 64, 32, 16, 8, 4, 2, 1 is
        // seven levels.
        ASSERT_TRUE(array->InitTexture(64, 32, 3, kFormatRGBA8_UNorm, 1, -1));
        EXPECT_EQ(7, array->GetMipmapCount());
        // A slice is one layer with its whole mip chain, which is why the expected size is worked
        // out with a depth of 1 and not 3.
        EXPECT_EQ(ComputeBlockMipChainSize(64, 32, 1, kFormatRGBA8_UNorm, 7), array->GetSliceSize());
        EXPECT_EQ(0xFF, array->GetData()[0]);
        // The limit itself is allowed and one layer more is not, which pins the comparison down
        // from both sides.
        EXPECT_TRUE(array->InitTexture(1, 1, 2048, kFormatR8_UNorm, 0, 1));
        EXPECT_FALSE(array->InitTexture(1, 1, 2049, kFormatR8_UNorm, 0, 1));
        EXPECT_EQ(1, log.Count("Texture2DArray has out of range depth (got 2049 max supported 2048)"));
        EXPECT_TRUE(array->InitTexture(4, 4, 1, kFormatYUV, 0, 1));

        CubemapArray* cubes = Make<CubemapArray>();
        ASSERT_TRUE(cubes->InitTexture(32, 32, 2, kFormatRGBA8_UNorm, 0, 1));
        // Two cubes of six faces, each 32 by 32 at four bytes: 12 times 4096 is 49152.
        EXPECT_EQ(49152u, cubes->GetDataSize());
        EXPECT_EQ(12, cubes->GetImageCount());
        // The layer limit counts faces. 341 cubes need 2046 of the 2048 layers, while 342 would
        // need 2052, so the message gives the limit in whole cubes.
        EXPECT_TRUE(cubes->InitTexture(1, 1, 341, kFormatR8_UNorm, 0, 1));
        EXPECT_FALSE(cubes->InitTexture(1, 1, 342, kFormatR8_UNorm, 0, 1));
        EXPECT_EQ(1, log.Count("cubemap count (got 342 max supported 341)"));
        // A side of 0 is refused for cube arrays, while a volume accepts it as an empty texture.
        EXPECT_FALSE(cubes->InitTexture(4, 0, 1, kFormatR8_UNorm, 0, 1));

        ASSERT_TRUE(array->InitTexture(4, 4, 4, kFormatRGBA8_UNorm, 1, -1));
        device->ClearLog();
        array->Apply(true);
        // Four layers with their mips are expected in one recorded upload.
        EXPECT_EQ(1, CountRecorded("UploadTexture2DArray"));
        Texture2DArray* copy = ReadBack(*array, *Make<Texture2DArray>());
        // Total and slice size are compared separately, so a copy with the right number of bytes
        // but a different split into layers and mips would still be caught.
        EXPECT_EQ(array->GetDataSize(), copy->GetDataSize());
        EXPECT_EQ(array->GetSliceSize(), copy->GetSliceSize());
    }

    // Forges a stored array whose header promises more layers than its bytes hold, and expects
    // loading to drop the pixels and log once instead of reading past them.
    TEST_F(TextureKindsTest, StoredLayersMustMatchTheirHeader)
    {
        Texture2DArray* array = Make<Texture2DArray>();
        ASSERT_TRUE(array->InitTexture(4, 4, 2, kFormatRGBA8_UNorm, 0, 1));
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*array, bytes);
        // Claim three layers over the bytes of two.
        const int32_t depth = 2, claimed = 3;
        // Looks for the layer count 2 directly followed by the mip count 1, the values given to
        // InitTexture above, and patches the first such pair. The search moves one byte at a time
        // and copies values out with memcpy, so it assumes no offset or alignment for the header.
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        {
            int32_t value;
            std::memcpy(&value, &bytes[i], 4);
            int32_t next;
            // The room for a second integer is tested before it is read, so the lookahead stays
            // inside the buffer near its end.
            if (value == depth && i + 8 <= bytes.size() && (std::memcpy(&next, &bytes[i + 4], 4), next == 1))
            {
                std::memcpy(&bytes[i], &claimed, 4);
                break;
            }
        }
        Texture2DArray* copy = Make<Texture2DArray>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(nullptr, copy->GetData());
        EXPECT_EQ(1, log.Count("does not match its header"));
    }

    // Spot checks the generated textures: their formats, a few texels, the ids published per
    // dimension and the hide flags.
    TEST_F(TextureKindsTest, GeneratedTexturesHaveTheirContents)
    {
        InitializeGeneratedTextures();
        Texture2D* white = GetWhiteTexture();
        ASSERT_NE(nullptr, white);
        EXPECT_EQ(kTexFormatRGBA32, white->GetTextureFormat());
        EXPECT_FLOAT_EQ(1.0f, white->GetPixel(0, 3, 3).a);
        EXPECT_FLOAT_EQ(0.0f, GetBlackTexture()->GetPixel(0, 0, 0).a);
        Texture2D* mask = static_cast<Texture2D*>(FindGeneratedTexture("KolviDitherMask2D"));
        ASSERT_NE(nullptr, mask);
        // Counts the opaque texels of one dither level. The 2D mask stacks its 4 by 4 levels
        // vertically, so level 7 covers rows 28 to 31.
        auto lit = [&](int level)
        {
            int count = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    count += mask->GetPixel(0, x, level * 4 + y).a > 0.5f ? 1 : 0;
            return count;
        };
        EXPECT_EQ(0, lit(0));
        // Sixteen levels have to cover coverages from 0 to 16 texels, which are seventeen values,
        // so one is skipped: level 7 lights 7 texels, level 8 already lights 9, and the last level
        // is full.
        EXPECT_EQ(7, lit(7));
        EXPECT_EQ(9, lit(8));
        EXPECT_EQ(16, lit(15));
        Texture2D* attenuation = GetAttenuationTexture();
        ASSERT_NE(nullptr, attenuation);
        // Column 1023 is the last of the lookup, where the light must have faded out completely.
        EXPECT_FLOAT_EQ(0.0f, attenuation->GetPixel(0, 1023, 0).r);
        EXPECT_NE(nullptr, GetBlackCubeTexture());
        EXPECT_NE(0u, GetDefaultTextureID(kTexDim3D).m_ID);
        // By id, "any" answers with the 2D default, but its environment value on the next line
        // holds no texture. Callers of the two functions get different results for that dimension.
        EXPECT_EQ(GetDefaultTextureID(kTexDim2D), GetDefaultTextureID(kTexDimAny));
        EXPECT_EQ(0u, GetDefaultTexEnv(kTexDimAny, false).textureID.m_ID);
        // The shaders' built-in white must refer to this very texture and not to a second white
        // one.
        EXPECT_EQ(white->GetTextureID(), device->GetBuiltinParamValues().GetTexParam(kShaderTexWhite).textureID);
        // Filled 2D textures are hidden with 125; the dither masks and the other kinds with 61.
        const struct
        {
            const char* name;
            uint32_t hideFlags;
        } hidden[] = {{"KolviWhite", 125}, {"KolviDitherMask", 61}, {"KolviDitherMask2D", 61}};
        for (const auto& h : hidden)
        {
            Object* texture = FindGeneratedTexture(h.name);
            ASSERT_NE(nullptr, texture) << h.name;
            EXPECT_EQ(h.hideFlags, uint32_t(texture->GetHideFlags())) << h.name;
        }
        // The first message is indexed just when the check fails, since gtest evaluates the
        // streamed part only then; with an empty log it is not touched.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }

    // The colour textures follow the project's colour space, the data textures never do; alpha
    // is part of each colour; the rotation table keeps drawing from one generator.
    TEST_F(TextureKindsTest, GeneratedTexturesFollowTheColourSpaceAndKeepTheirGenerator)
    {
        // The current manager is kept so that it can be put back before the temporary settings are
        // freed.
        Object* previous = GetManagerFromContext(kPlayerSettings);
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        SetManagerInContext(kPlayerSettings, settings);
        // For each name, the format expected in gamma space, the one expected in linear space, and
        // the bytes of the first texel. The linear grey and the normal map have the same format in
        // both columns, because their values are data.
        const struct
        {
            const char* name;
            GraphicsFormat gamma;
            GraphicsFormat linear;
            uint8_t rgba[4];
        } kCases[] = {
            {"KolviWhite", kFormatRGBA8_UNorm, kFormatRGBA8_SRGB, {255, 255, 255, 255}},
            {"KolviBlack", kFormatRGBA8_UNorm, kFormatRGBA8_SRGB, {0, 0, 0, 0}},
            {"KolviRed", kFormatRGBA8_UNorm, kFormatRGBA8_SRGB, {255, 0, 0, 0}},
            {"KolviGrey", kFormatRGBA8_UNorm, kFormatRGBA8_SRGB, {127, 127, 127, 127}},
            {"KolviLinearGrey", kFormatRGBA8_UNorm, kFormatRGBA8_UNorm, {127, 127, 127, 127}},
            {"KolviNormalMap", kFormatRGBA8_UNorm, kFormatRGBA8_UNorm, {127, 127, 255, 255}},
            {"KolviDefault2D", kFormatRGBA8_UNorm, kFormatRGBA8_SRGB, {128, 128, 128, 128}},
        };
        std::vector<uint8_t> rotation[2];
        for (int space = 0; space < 2; ++space)
        {
            SCOPED_TRACE(space == 0 ? "gamma" : "linear");
            // Set before the textures are generated, because their format is chosen at that point.
            settings->m_ActiveColorSpace = space;
            InitializeGeneratedTextures();
            for (const auto& c : kCases)
            {
                Texture2D* texture = static_cast<Texture2D*>(FindGeneratedTexture(c.name));
                ASSERT_NE(nullptr, texture) << c.name;
                EXPECT_EQ(space == 0 ? c.gamma : c.linear, texture->GetGraphicsFormat()) << c.name;
                ASSERT_NE(nullptr, texture->GetSharedTextureData()) << c.name;
                EXPECT_EQ(0, std::memcmp(c.rgba, texture->GetSharedTextureData()->GetData(), 4)) << c.name;
            }
            // The red texture is expected to have more than one mip level.
            EXPECT_LT(1, static_cast<Texture2D*>(FindGeneratedTexture("KolviRed"))->GetMipmapCount());
            Texture2D* table = static_cast<Texture2D*>(FindGeneratedTexture("KolviRandomRotation"));
            ASSERT_NE(nullptr, table);
            const uint8_t* p = table->GetSharedTextureData()->GetData();
            // The 16 by 16 table of four-byte texels is copied out, because the cleanup at the end
            // of the pass releases the texture it points into.
            rotation[space].assign(p, p + 16 * 16 * 4);
            // Each texel holds one angle: (cos, -sin, sin, cos) mapped to 0..1.
            for (int i = 0; i < 16 * 16; ++i, p += 4)
            {
                // The first and last byte come from the same cosine and match exactly. The sine
                // and its negative mirror each other around the middle, so they add up to 255,
                // with one step allowed for rounding: a sine of 0 puts both at 127 or both at 128.
                EXPECT_EQ(p[0], p[3]) << i;
                EXPECT_NEAR(255, int(p[1]) + int(p[2]), 1) << i;
            }
            // Without this cleanup the second pass would meet the textures of the first one
            // instead of generating its own in the other colour space.
            CleanupGeneratedTextures();
        }
        EXPECT_NE(rotation[0], rotation[1]) << "a second generation draws new angles";
        // The order matters: freeing the settings first would leave the context pointing at a
        // destroyed object.
        SetManagerInContext(kPlayerSettings, previous);
        Object::DestroyAndFree(settings);
    }

    // A device without volume textures or arrays gets no defaults of those kinds; the shaders'
    // built-in volume dither mask is then bound to no texture. Cleaning up empties the
    // per-dimension values and keeps the two flagged ones until the next generation.
    TEST_F(TextureKindsTest, MissingTextureKindsLeaveTheirDefaultsAndBuiltinsEmpty)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // Takes away the same capabilities that SetUp granted, and does so before generating,
        // since the set of textures is decided then.
        caps.supports3DTextures = false;
        caps.shaderCaps &= ~uint32_t(0x400 | 0x2000);
        InitializeGeneratedTextures();
        EXPECT_EQ(nullptr, FindGeneratedTexture("KolviDitherMask3D"));
        for (int dimension : {int(kTexDim3D), int(kTexDim2DArray), int(kTexDimCubeArray)})
        {
            EXPECT_EQ(0u, GetDefaultTextureID(dimension).m_ID) << dimension;
            EXPECT_EQ(0u, GetDefaultTexEnv(dimension, false).textureID.m_ID) << dimension;
        }
        // The second argument picks the alternative value, which is empty for arrays as well.
        EXPECT_EQ(0u, GetDefaultTexEnv(kTexDim2DArray, true).textureID.m_ID);
        const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        const BuiltinTextureValue& lod = values.GetTexParam(BuiltinShaderTexParam(19)); // "_DitherMaskLOD"
        EXPECT_EQ(0u, lod.textureID.m_ID);
        EXPECT_EQ(0, lod.samplingWords[0]);
        const BuiltinTextureValue& lod2D = values.GetTexParam(BuiltinShaderTexParam(20)); // "_DitherMaskLOD2D"
        // The 2D dither mask does not depend on volume support, so its built-in stays bound, and
        // its first sampling word carries the dimension.
        EXPECT_EQ(FindGeneratedTexture("KolviDitherMask2D")->GetTextureID(), lod2D.textureID);
        EXPECT_EQ(int(kTexDim2D), lod2D.samplingWords[0]);

        // Remembered before the cleanup, because the last check compares the value that survives
        // with this id.
        const TextureID default2D = GetDefaultTextureID(kTexDim2D);
        ASSERT_NE(0u, default2D.m_ID);
        // The alternative value for a cube is the 2D default, not the cube's own.
        EXPECT_EQ(default2D, GetDefaultTexEnv(kTexDimCUBE, true).textureID);
        CleanupGeneratedTextures();
        EXPECT_EQ(0u, GetDefaultTexEnv(kTexDim2D, false).textureID.m_ID);
        EXPECT_EQ(0u, GetDefaultTextureID(kTexDimAny).m_ID);
        EXPECT_EQ(default2D, GetDefaultTexEnv(kTexDim2D, true).textureID);
    }

    // The specular lookup is filled from per-column and per-row terms, and each row's dark end
    // is cleared without being worked out; its texels must stay the ones the per-texel formula
    // gave (the checksums were taken from it), in the 16-bit format and in the 8-bit fallback.
    TEST_F(TextureKindsTest, TheSpecularLookupKeepsItsTexels)
    {
        // Expected format, bytes per texel and checksum for the two formats. The 16-bit case has
        // to come first: the second case switches that format off and nothing in the loop switches
        // it on again.
        const struct
        {
            bool sixteenBit;
            GraphicsFormat made;
            size_t texel;
            uint64_t hash;
        } kCases[] = {
            {true, kFormatR16_UNorm, 2, 0xddaf95f2ae61a302ull},
            {false, kFormatR8_UNorm, 1, 0x86cfd7578dcb88e6ull},
        };
        for (const auto& c : kCases)
        {
            if (!c.sixteenBit)
                GetGraphicsCaps().formatUsage[kFormatR16_UNorm] = 0;
            InitializeGeneratedTextures();
            Texture2D* lookup = static_cast<Texture2D*>(FindGeneratedTexture("KolviNHxRoughness"));
            ASSERT_NE(nullptr, lookup);
            ASSERT_EQ(256, lookup->GetDataWidth());
            ASSERT_EQ(64, lookup->GetDataHeight());
            ASSERT_EQ(c.made, lookup->GetGraphicsFormat());
            ASSERT_NE(nullptr, lookup->GetSharedTextureData());
            const uint8_t* data = lookup->GetSharedTextureData()->GetData();
            ASSERT_NE(nullptr, data);
            // Mixes in one byte at a time by xor and multiplication, wrapping at 64 bits, so the
            // order of the bytes counts as well as their values. The table's checksums belong to
            // exactly this start value and multiplier; changing either means taking both again.
            uint64_t hash = 1469598103934665603ull;
            for (size_t i = 0; i < 256 * 64 * c.texel; ++i)
                hash = (hash ^ data[i]) * 1099511628211ull;
            EXPECT_EQ(c.hash, hash) << std::hex << hash << " texel size " << c.texel;
            // No light at a grazing normal; at the smoothest row the brightest column fades to 0.
            for (int y = 0; y < 64; ++y)
                EXPECT_EQ(0, data[size_t(y) * 256 * c.texel]) << y;
            // Row 0 is the exception to the loop below: its last column is dark too.
            EXPECT_EQ(0, data[255 * c.texel]);
            // Light at the brightest column of every other row.
            for (int y = 1; y < 64; ++y)
                EXPECT_NE(0, data[(size_t(y) * 256 + 255) * c.texel + c.texel - 1]) << y;
            // Cleaning up lets the next case generate the lookup again in the other format.
            CleanupGeneratedTextures();
        }
    }

    // Generates the attenuation lookup once per requested format and checks the format made, three
    // samples along the falloff and whether the fallback was logged.
    TEST_F(TextureKindsTest, AttenuationLookupTakesTheDevicesFormatOrFallsBackToAlpha8)
    {
        const float nearest = LightAttenuationFalloff(0.0f);
        // Texel 512 of the 1024 wide lookup stands at half of the range, hence the argument 0.5.
        const float middle = LightAttenuationFalloff(512.0f / 1024.0f);
        // Five requests are met as asked. RGBA8 is the one that is turned into Alpha8, and the one
        // that must log an error about it.
        const struct
        {
            GraphicsFormat asked;
            GraphicsFormat made;
            bool warned;
        } kCases[] = {
            {kFormatR16_UNorm, kFormatR16_UNorm, false},         {kFormatR16_SFloat, kFormatR16_SFloat, false},
            {kFormatRGBA16_SFloat, kFormatRGBA16_SFloat, false}, {kFormatR8_UNorm, kFormatR8_UNorm, false},
            {kFormatAlpha8_UNorm, kFormatAlpha8_UNorm, false},   {kFormatRGBA8_UNorm, kFormatAlpha8_UNorm, true},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(int(c.asked));
            // Cleared per case, so a message from an earlier format cannot satisfy or spoil the
            // count at the end.
            log.Clear();
            GetGraphicsCaps().attenuationFormat = c.asked;
            InitializeGeneratedTextures();
            Texture2D* attenuation = GetAttenuationTexture();
            ASSERT_NE(nullptr, attenuation);
            EXPECT_EQ(c.made, attenuation->GetGraphicsFormat());
            // Alpha8 keeps the value in alpha, the others in red (and, for RGBA, in every channel).
            const auto value = [&](int x)
            {
                const ColorRGBAf p = attenuation->GetPixel(0, x, 0);
                return c.made == kFormatAlpha8_UNorm ? p.a : p.r;
            };
            // One 8-bit step of tolerance covers the coarsest of the formats; the end of the range
            // below must be exactly 0 in all of them.
            EXPECT_NEAR(nearest, value(0), 1.0f / 255.0f);
            EXPECT_NEAR(middle, value(512), 1.0f / 255.0f);
            EXPECT_EQ(0.0f, value(1023));
            if (c.made == kFormatRGBA16_SFloat)
            {
                EXPECT_NEAR(middle, attenuation->GetPixel(0, 512, 0).a, 1.0f / 255.0f);
            }
            EXPECT_EQ(c.warned ? 1 : 0, log.Count("is not supported as attenuation texture, falling back to Alpha8"));
            CleanupGeneratedTextures();
        }
    }

    // Follows the generated defaults through three consumers: the lookup by name, the resolving of
    // a binding and the installed lookup service.
    TEST_F(TextureKindsTest, ShaderLookupsFallBackToTheGeneratedDefaultOfTheirDimension)
    {
        InitializeGeneratedTextures();
        const int kUnset = 12345; // a property name no sheet holds
        // Reads the value behind a reference as a texture value, so it may be given only results
        // of a texture lookup.
        const auto idOf = [](const ShaderPropertyValueRef& ref)
        { return uint32_t(static_cast<const ShaderTextureValue*>(ref.value)->texture.textureID); };
        // The table reads the default ids while it is being built, so it has to come after the
        // textures are generated.
        const struct
        {
            int dimension;
            bool alternative;
            TextureID expected;
        } kCases[] = {
            {kTexDim2D, false, GetDefaultTextureID(kTexDim2D)},
            {kTexDimCUBE, false, GetDefaultTextureID(kTexDimCUBE)},
            {kTexDim3D, false, GetDefaultTextureID(kTexDim3D)},
            {kTexDimAny, false, TextureID()}, // the value of "any" holds no texture
            {kTexDimCUBE, true, GetDefaultTextureID(kTexDim2D)},
        };
        for (const auto& c : kCases)
        {
            // With both sheets null and a name that is not a built-in, the search ends at the
            // generated default of the requested dimension.
            const ShaderPropertyValueRef ref = FindShaderTexture(nullptr, nullptr, kUnset, c.dimension, c.alternative);
            EXPECT_EQ(kValueSourceDefault, ref.source);
            EXPECT_EQ(c.expected.m_ID, idOf(ref)) << c.dimension << (c.alternative ? " alternative" : "");
        }

        // The built-in "white" is a 2D texture: a cube request falls through to the cube default.
        const int white = int(0xC0000000u | uint32_t(kShaderTexWhite));
        EXPECT_EQ(kValueSourceBuiltin, FindShaderTexture(nullptr, nullptr, white, kTexDim2D).source);
        EXPECT_EQ(kValueSourceBuiltin, FindShaderTexture(nullptr, nullptr, white, kTexDimAny).source);
        const ShaderPropertyValueRef cube = FindShaderTexture(nullptr, nullptr, white, kTexDimCUBE);
        EXPECT_EQ(kValueSourceDefault, cube.source);
        EXPECT_EQ(GetDefaultTextureID(kTexDimCUBE).m_ID, idOf(cube));

        // Binding: an empty property and a multisample mismatch both bind the dimension's default.
        ShaderTextureProperty property;
        property.dimension = kTexDimCUBE;
        TextureBinding binding;
        ResolveTextureForBinding(property, 3, 4, false, binding);
        EXPECT_EQ(GetDefaultTextureID(kTexDimCUBE), binding.texture);
        EXPECT_EQ(3, binding.textureUnit);
        // Now the property does name a texture but is multisampled while the sampler is not, so
        // the texture is replaced by the default although the multisampled flag is passed on
        // unchanged.
        property.textureID = 77;
        property.multisampled = 1;
        ResolveTextureForBinding(property, 3, 4, false, binding);
        EXPECT_EQ(GetDefaultTextureID(kTexDimCUBE), binding.texture);
        EXPECT_EQ(1, binding.multisampled);
        EXPECT_EQ(1, log.Count("A multisampled texture being bound to a non-multisampled sampler."));

        // The program path asks the installed sheet lookup for the same defaults.
        ScopedService<ShaderPropertyLookup> previous(&ShaderPropertyLookup::Get());
        ScopedService<ShaderPropertyNameService> previousNames(&ShaderPropertyNameService::Get());
        InstallShaderPropertyLookup();
        EXPECT_EQ(GetDefaultTextureID(kTexDim2D), ShaderPropertyLookup::Get().GetDefaultTexture(kTexDim2D));
    }

    // A copy of the log fields the test checks. The strings are owned here, so they can be read
    // after the callback has returned.
    struct BindingLogEntry
    {
        std::string message, file;
        int mode, instanceID;
    };
    // Lives at namespace scope because the log callback captures nothing and needs a place to
    // write to.
    std::vector<BindingLogEntry> g_BindingLog;

    // A sampler and a texture that disagree on multisampling: each binding logs its error as
    // the texture property's (no object), keeps the texture's flag and binds the default.
    TEST_F(TextureKindsTest, AMultisampleMismatchLogsAsTheTexturePropertyAndBindsTheDefault)
    {
        // Both directions of the disagreement, with the full message for each: the advice differs,
        // depending on whether the shader or the texture has to change.
        const struct
        {
            bool textureMultisampled, samplerMultisampled;
            const char* message;
        } cases[] = {
            {true, false,
             "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid "
             "undefined behavior. Please use Texture2DMS in the shader."},
            {false, true,
             "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid "
             "undefined behavior. Please enable the bindMS flag on the texture."},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.message);
            ShaderTextureProperty property;
            property.dimension = kTexDim2D;
            property.textureID = 77;
            property.multisampled = c.textureMultisampled ? 1 : 0;
            TextureBinding binding;
            g_BindingLog.clear();
            {
                // The inner block limits the callback to the one call under test, so the checks
                // afterwards run without it.
                ScopedLogCallback collect(
                    [](const LogEntry& entry, LogType, bool) {
                        g_BindingLog.push_back({entry.message, entry.file, entry.mode, entry.instanceID});
                    });
                ResolveTextureForBinding(property, 2, 5, c.samplerMultisampled, binding);
            }
            // Has to stop the test on failure, because the checks below index the first entry.
            ASSERT_EQ(1u, g_BindingLog.size());
            EXPECT_EQ(c.message, g_BindingLog[0].message);
            EXPECT_EQ("Runtime/Shaders/ShaderImpl/ShaderTextureProperty", g_BindingLog[0].file);
            // The mode is a set of flags, so the error bit is tested alone and other bits may be
            // set beside it.
            EXPECT_NE(0, g_BindingLog[0].mode & kLogMessageFlagError);
            EXPECT_EQ(0, g_BindingLog[0].instanceID);
            EXPECT_EQ(GetDefaultTextureID(kTexDim2D), binding.texture);
            // The flag comes from the texture and not from the sampler, even though the default
            // texture is what gets bound.
            EXPECT_EQ(c.textureMultisampled ? 1 : 0, binding.multisampled);
            EXPECT_EQ(2, binding.textureUnit);
            EXPECT_EQ(5, binding.samplerUnit);
        }
    }

} // namespace

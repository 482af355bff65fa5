/*
 * Drives the texture internal calls through the same function pointers the scripting runtime would
 * receive, without running managed code. While the registrar runs, an observer copies each name
 * and pointer into a map; the tests look a call up by name, cast it to its signature and invoke it
 * on a wrapper object. The fixture puts a recording device and fixed graphics limits in place
 * before registering, and restores the earlier devices afterwards. The tests cover the pixel round
 * trip, refused arguments, unreadable textures, textures without storage and creations that must
 * leave nothing behind.
 */
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Graphics/TextureScriptBindings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>
#include <map>
#include <string>

namespace
{
    // The functions the texture registrar hands to the runtime, by internal-call name.
    std::map<std::string, const void*>& RegisteredTextureCalls()
    {
        // Being static, the map outlives each test, and every SetUp fills it again.
        static std::map<std::string, const void*> calls;
        return calls;
    }
    void ObserveTextureCall(const char* name, const void* function)
    {
        // Assignment rather than insertion, so a repeated registration in the next test replaces
        // the pointer under the same name.
        RegisteredTextureCalls()[name] = function;
    }

    // Looks up a captured call and casts it to Function. The cast is unchecked, so the type given
    // must match the native signature exactly, arguments and return type included. The name is
    // passed without its "KolviEngine." prefix, which is added here.
    template <class Function> Function TextureCall(const char* name)
    {
        auto it = RegisteredTextureCalls().find(std::string("KolviEngine.") + name);
        // EXPECT does not stop the test, so an unknown name is reported here and a null pointer is
        // returned; calling through it would crash after the message.
        EXPECT_NE(it, RegisteredTextureCalls().end()) << name;
        return it == RegisteredTextureCalls().end() ? nullptr : reinterpret_cast<Function>(it->second);
    }

    using CreateTexture2D = int32_t (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, uint32_t, intptr_t);

    // Each test gets its own recorder as both the current and the real device. Textures made
    // through NewManagedTexture are remembered and destroyed in TearDown.
    class TextureBindingsTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            // Both devices are read before either is replaced, because TearDown has to put back
            // exactly these two.
            m_PreviousDevice = GetGfxDeviceUnchecked();
            m_PreviousReal = GetRealGfxDeviceAlt();
            m_Device = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            // The limits are reset first and then set, as a reset afterwards could undo the two
            // values below.
            ResetGraphicsCaps();
            GetGraphicsCaps().npotSupport = 2;
            // This limit is what the width of 20000 in RefusedCreationsLeaveNoObject exceeds.
            GetGraphicsCaps().maxTextureSize = 4096;
            RegisterTextureClasses();
            // The observer is installed only around the texture registrar, so registrations made
            // elsewhere in the fixture do not reach the map.
            Scripting::AddInternalCallObserver(&ObserveTextureCall);
            RegisterTextureInternalCalls();
            Scripting::ClearInternalCallObservers();
        }
        void TearDown() override
        {
            // Textures go first, while the recorder is still the current device and can take
            // whatever calls their destruction makes.
            for (int32_t id : m_Textures)
                Object::DestroyAndFree(Object::IDToPointer(id));
            // Both globals are cleared before the recorder is deleted, so neither points at freed
            // memory in between.
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            KolviDeleteImpl(m_Device, kMemGfxDevice);
            SetGfxDevice(m_PreviousDevice);
            SetRealGfxDevice(m_PreviousReal);
            ResetGraphicsCaps();
            ScriptingTest::TearDown();
        }
        // A managed object bound to a new texture, as the managed constructor makes it.
        ScriptingObjectPtr NewManagedTexture(int width, int height, GraphicsFormat format, uint32_t flags = 0)
        {
            ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().object);
            // The wrapper starts without a native object; a successful creation returns 1 and
            // binds the new texture to it.
            EXPECT_EQ(1, TextureCall<CreateTexture2D>("Texture2D::Internal_CreateImpl")(wrapper, width, height, -1,
                                                                                        int32_t(format), flags, 0));
            Texture2D* texture = Texture(wrapper);
            // A failed creation has already been reported above, and then there is no texture to
            // remember.
            if (texture != nullptr)
                m_Textures.push_back(texture->GetInstanceID());
            return wrapper;
        }
        // Null when the wrapper has no native object or has one of another type, so callers check
        // the result before using it.
        static Texture2D* Texture(ScriptingObjectPtr wrapper)
        {
            return dynamic_kolvi_object_cast<Texture2D>(Scripting::GetEngineObjectFromWrapper(wrapper));
        }

      private:
        std::vector<int32_t> m_Textures;
        GfxDeviceRecorder* m_Device = nullptr;
        GfxDevice* m_PreviousDevice = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
    };

    // One 4x2 texture is used throughout, so later checks rely on the bytes written near the top.
    TEST_F(TextureBindingsTest, CreateFillApplyAndReadBackThroughTheInternalCalls)
    {
        ScriptingObjectPtr managed = NewManagedTexture(4, 2, kFormatRGBA8_UNorm);
        ASSERT_NE(nullptr, Texture(managed));
        EXPECT_EQ(kTexFormatRGBA32, TextureCall<int32_t (*)(ScriptingObjectPtr)>("Texture2D::get_format")(managed));
        EXPECT_EQ(4, TextureCall<int32_t (*)(ScriptingObjectPtr)>("Texture::GetDataWidth")(managed));

        const CoreScriptingClasses& classes = GetCoreScriptingClasses();
        // Eight elements of four bytes match the 4 * 2 pixels of mip 0, 32 bytes in all.
        ScriptingArrayPtr colors = ScriptingArrayNew(classes.color32, 4, 8);
        // Byte i holds i * 5, at most 31 * 5 = 155, so no value wraps and every byte differs from
        // the others.
        for (int i = 0; i < 32; ++i)
            static_cast<uint8_t*>(ScriptingArrayElementPtr(colors, 0, 4))[i] = uint8_t(i * 5);
        TextureCall<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("Texture2D::SetAllPixels32")(managed,
                                                                                                           colors, 0);
        TextureCall<void (*)(ScriptingObjectPtr, int32_t, int32_t)>("Texture2D::ApplyImpl")(managed, 0, 0);
        ScriptingArrayPtr back =
            TextureCall<ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t)>("Texture2D::GetPixels32")(managed, 0);
        ASSERT_EQ(8, ScriptingArrayLength(back));
        EXPECT_EQ(0, std::memcmp(ScriptingArrayElementPtr(colors, 0, 4), ScriptingArrayElementPtr(back, 0, 4), 32));

        ScriptingArrayPtr raw =
            TextureCall<ScriptingArrayPtr (*)(ScriptingObjectPtr)>("Texture2D::GetRawTextureData")(managed);
        ASSERT_EQ(32, ScriptingArrayLength(raw));
        // Byte 1 is the green channel of the first pixel, written as 1 * 5.
        EXPECT_EQ(5, static_cast<uint8_t*>(ScriptingArrayElementPtr(raw, 0, 1))[1]);

        // A mip past the data's chain is refused with its own message.
        TextureCall<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("Texture2D::SetAllPixels32")(managed,
                                                                                                           colors, 1);
        EXPECT_EQ(1, CountLogsContaining("SetPixels32 failed: invalid miplevel, must be between 0 and 1"));
        // An array too short for the block.
        TextureCall<void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t)>(
            "Texture2D::SetBlockOfPixels32")(managed, 0, 0, 3, 3, colors, 0);
        // A 3x3 block needs 9 colours and the array has 8.
        EXPECT_EQ(1, CountLogsContaining("SetPixels32 failed: array of size 8 cannot contain 3x3 area"));
        // A negative area is no block at all, and says so.
        TextureCall<void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t)>(
            "Texture2D::SetBlockOfPixels32")(managed, 0, 0, -2, 3, colors, 0);
        // The product -2 * 3 is negative and so below any array size; a plain length comparison
        // would let it through.
        EXPECT_EQ(1, CountLogsContaining("SetPixels32 failed: array of size 8 cannot contain -2x3 area"));

        ScriptingArrayPtr floats =
            TextureCall<ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t)>(
                "Texture2D::GetPixels")(managed, 1, 0, 2, 2, 0);
        // The block starts at x = 1, y = 0 and covers 2x2 pixels, so four colours of four floats
        // (16 bytes) each come back.
        ASSERT_EQ(4, ScriptingArrayLength(floats));
        // The first colour is pixel 1 of the first row. Its red channel is byte 4, written as 4 *
        // 5 = 20, and comes back as 20 / 255.
        EXPECT_FLOAT_EQ(20.0f / 255.0f, static_cast<float*>(ScriptingArrayElementPtr(floats, 0, 16))[0]);
    }

    TEST_F(TextureBindingsTest, UnreadableTexturesThrowFromThePixelCalls)
    {
        ScriptingObjectPtr managed = NewManagedTexture(2, 2, kFormatRGBA8_UNorm);
        // The last argument is 1 here and 0 in the round-trip test; it makes the texture give up
        // its readable CPU data.
        TextureCall<void (*)(ScriptingObjectPtr, int32_t, int32_t)>("Texture2D::ApplyImpl")(managed, 0, 1);
        EXPECT_EQ(0, TextureCall<int32_t (*)(ScriptingObjectPtr)>("Texture2D::get_isReadable")(managed));
        // Accepts any exception type, so only the fact of throwing is checked.
        EXPECT_ANY_THROW(
            TextureCall<ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t)>("Texture2D::GetPixels32")(managed, 0));
        // The raw data of a texture without CPU data is empty and says why.
        ScriptingArrayPtr raw =
            TextureCall<ScriptingArrayPtr (*)(ScriptingObjectPtr)>("Texture2D::GetRawTextureData")(managed);
        EXPECT_EQ(0, ScriptingArrayLength(raw));
        EXPECT_EQ(1, CountLogsContaining("Texture needs to be marked as Read/Write"));
    }

    TEST_F(TextureBindingsTest, ATextureWithoutPixelsHasNoRawSizeAndNoAddress)
    {
        ScriptingObjectPtr managed = NewManagedTexture(4, 2, kFormatRGBA8_UNorm);
        Texture2D* texture = Texture(managed);
        ASSERT_NE(nullptr, texture);
        using RawSize = int64_t (*)(ScriptingObjectPtr);
        using Writable = intptr_t (*)(ScriptingObjectPtr, int32_t);
        // With its pixels present the texture reports 4 * 2 * 4 = 32 bytes. This pair of checks
        // shows that the zeros further down come from the swapped data and not from the calls
        // themselves.
        EXPECT_EQ(32, TextureCall<RawSize>("Texture2D::GetRawImageDataSize")(managed));
        EXPECT_NE(0, TextureCall<Writable>("Texture2D::GetWritableImageData")(managed, 0));

        // As a loaded texture that keeps no CPU copy holds it: the layout without the pixels.
        const SharedTextureData* held = texture->GetSharedTextureData();
        // Takes every layout value from the held data, so storage is the only difference. The held
        // pointer is not used after the swap, since the texture may then let go of it.
        SharedTextureData* empty =
            SharedTextureData::Create(kMemTexture, 4, 2, held->GetFormat(), held->GetImageSize(), held->GetImageCount(),
                                      held->GetMipCount(), SharedTextureData::kNoStorage);
        ASSERT_TRUE(texture->SetSharedTextureData(empty));
        // Drops the reference from creation; the calls below rely on the texture holding its own.
        empty->Release();
        EXPECT_EQ(0, TextureCall<Writable>("Texture2D::GetWritableImageData")(managed, 0));
        EXPECT_EQ(0, TextureCall<RawSize>("Texture2D::GetRawImageDataSize")(managed));
    }

    TEST_F(TextureBindingsTest, RefusedCreationsLeaveNoObject)
    {
        // Counted before the attempts, so a native object left over from either refusal would show
        // up in the final comparison.
        const size_t before = Object::GetLiveObjectCount();
        ScriptingObjectPtr wrapper = ScriptingObjectNew(GetCoreScriptingClasses().object);
        EXPECT_EQ(0, TextureCall<CreateTexture2D>("Texture2D::Internal_CreateImpl")(wrapper, 20000, 2, -1,
                                                                                    int32_t(kFormatRGBA8_UNorm), 0, 0));
        // The dimensions are small here; what differs is the block-compressed format asked of a 3D
        // texture.
        EXPECT_EQ(0,
                  TextureCall<int32_t (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t)>(
                      "Texture3D::Internal_CreateImpl")(wrapper, 4, 4, 4, 1, int32_t(kFormatRGBA_DXT1_UNorm), 0));
        EXPECT_EQ(before, Object::GetLiveObjectCount());
        // Both attempts used the same wrapper, so this covers a binding left by either one.
        EXPECT_EQ(nullptr, Scripting::GetEngineObjectFromWrapper(wrapper));
    }

} // namespace

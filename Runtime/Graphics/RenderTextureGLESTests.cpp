// Render textures on the OpenGL ES device over a real context: made active and cleared,
// drawn into, and read back into a Texture2D, at once and asynchronously.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"

#include <cstring>
#include <vector>

namespace
{
    // The base fixture supplies the device, and this class adds the class registrations and
    // process-wide services that render textures need. The two New helpers record each object in
    // m_Objects, so tests never free anything themselves, even when an ASSERT leaves the body
    // early.
    class RenderTextureGLESTest : public glestest::DeviceTest
    {
      protected:
        void SetUp() override
        {
            glestest::DeviceTest::SetUp();
            // A skip or a fatal failure raised in the base SetUp returns only from that function,
            // so it has to be checked again here before anything that relies on the device is
            // started.
            if (IsSkipped() || HasFatalFailure())
                return;
            RegisterObjectModelClasses();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            // The map must be running before the first SetActive creates surfaces, since GetActive
            // finds a bound surface's owner through it.
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
        }
        void TearDown() override
        {
            // The test framework runs TearDown even when SetUp skipped, so there may be no device
            // and nothing to shut down.
            if (m_Device != nullptr)
            {
                // The order matters: readbacks end while the textures they read still exist, the
                // textures go while the surface map is still up, and the base fixture takes the
                // device down last because the surfaces are destroyed through it.
                AsyncGPUReadbackManager::Shutdown();
                RenderBufferManager::Cleanup();
                for (Object* object : m_Objects)
                    Object::DestroyAndFree(object);
                RenderTextureMap::Cleanup();
            }
            glestest::DeviceTest::TearDown();
        }

        // Returns a texture that is configured and listed. SetActive creates its surfaces when
        // needed, so a caller can still change the description before that, as the float test does
        // with the format.
        RenderTexture* NewRenderTexture(int width, int height)
        {
            RenderTexture* texture = Object::Produce<RenderTexture>();
            texture->Reset();
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Objects.push_back(texture);
            return texture;
        }
        // The texture is recorded before InitTexture runs, so it is freed even if that fails. The
        // check is an EXPECT because ASSERT can only be used in functions returning void.
        Texture2D* NewTexture2D(int width, int height)
        {
            Texture2D* texture = Object::Produce<Texture2D>();
            m_Objects.push_back(texture);
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1));
            return texture;
        }
        // Reads mip 0 from the texture's CPU side, so it suits readable textures only. The texel
        // at (x, y) is at index y * width + x.
        std::vector<ColorRGBA32> Pixels(const Texture2D& texture)
        {
            std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()));
            EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), pixels.size()));
            return pixels;
        }

        std::vector<Object*> m_Objects;
    };

    // The comparison is exact, without tolerance, so expected colours must be the rounded 8-bit
    // values.
    bool SameColor(const ColorRGBA32& a, const ColorRGBA32& b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    TEST_F(RenderTextureGLESTest, ClearedRenderTextureReadsBackIntoATexture2D)
    {
        RenderTexture* target = NewRenderTexture(32, 16);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        ASSERT_TRUE(target->IsCreated());
        EXPECT_EQ(RenderTexture::GetActive(0), target);
        // With no activation flags the viewport follows the target; kActivateKeepViewport would
        // leave the previous one in place.
        EXPECT_EQ(m_Device->GetViewport().width, 32);
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);

        Texture2D* copy = NewTexture2D(32, 16);
        // ReadPixels takes its source from the active target, so it has to come before the back
        // buffer is bound again.
        copy->ReadPixels(0, 0, 0, 32, 16, 0, 0, 0);
        // The clear colour scaled by 255 and rounded: 0.25 gives 63.75, so 64; 0.5 gives 127.5, so
        // 128; 0.75 gives 191.25, so 191.
        const ColorRGBA32 expected(64, 128, 191, 255);
        for (const ColorRGBA32& pixel : Pixels(*copy))
            ASSERT_TRUE(SameColor(pixel, expected)) << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A render target of another format than the texture's is read in its own and converted:
    // half floats (an HDR camera's target) and floats clamp into 8 bits.
    TEST_F(RenderTextureGLESTest, FloatRenderTexturesReadBackIntoAn8BitTexture2D)
    {
        const struct
        {
            const char* name;
            GraphicsFormat format;
        } cases[] = {
            {"half float", kFormatRGBA16_SFloat},
            {"float", kFormatRGBA32_SFloat},
            {"8-bit", kFormatRGBA8_UNorm},
        };
        for (const auto& c : cases)
        {
            RenderTexture* target = NewRenderTexture(8, 4);
            // The format has to be set before SetActive, because setters change nothing once the
            // surfaces exist.
            target->SetGraphicsFormat(c.format);
            ASSERT_TRUE(RenderTexture::SetActive(target)) << c.name;
            // Blue is 1.5 on purpose. The float formats can hold it and it is clamped to 255 on
            // the way into 8 bits, while the 8-bit target clamps it when cleared, so all three
            // cases expect the same pixels.
            GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 1.5f, 1.0f), 1.0f, 0);
            // A new destination for each case: the expected colour is the same every time, so a
            // reused one could pass on the previous case's pixels.
            Texture2D* copy = NewTexture2D(8, 4);
            copy->ReadPixels(0, 0, 0, 8, 4, 0, 0, 0);
            for (const ColorRGBA32& pixel : Pixels(*copy))
                ASSERT_TRUE(SameColor(pixel, ColorRGBA32(64, 128, 255, 255)))
                    << c.name << ": " << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b) << ","
                    << int(pixel.a);
            RenderTexture::SetActive(nullptr);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.name;
        }
    }

    TEST_F(RenderTextureGLESTest, TextureDrawnIntoARenderTextureReadsBackItsPixels)
    {
        const int size = 8;
        Texture2D* source = NewTexture2D(size, size);
        std::vector<ColorRGBA32> texels;
        // Red encodes the column and green the row, so a flipped, shifted or transposed image
        // fails. The largest values, at (7, 7), are 211, 212 and 56, so nothing wraps in 8 bits.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                texels.push_back(ColorRGBA32(uint8_t(x * 30 + 1), uint8_t(y * 30 + 2), uint8_t(x * 3 + y * 5), 255));
        source->SetAllPixels32(0, texels.data(), texels.size());
        source->Apply(false, false);

        RenderTexture* target = NewRenderTexture(size, size);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        // Cleared to alpha 0 while every source texel has alpha 255, so a texel the draw misses
        // shows up.
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // Source region and destination rectangle have the same size, so each texel lands on one
        // pixel unscaled and the exact comparison below is valid.
        m_Device->DrawTextureRegion(source->GetTextureID(), size, size, 0, 0, size, size, RectInt(0, 0, size, size));

        Texture2D* copy = NewTexture2D(size, size);
        copy->ReadPixels(0, 0, 0, size, size, 0, 0, 0);
        const std::vector<ColorRGBA32> read = Pixels(*copy);
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_TRUE(SameColor(read[i], texels[i])) << "texel " << i;
        RenderTexture::SetActive(nullptr);
    }

    TEST_F(RenderTextureGLESTest, AsynchronousReadbackCompletesAFrameLaterWithTheSameBytes)
    {
        RenderTexture* target = NewRenderTexture(16, 8);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
        Texture2D* immediate = NewTexture2D(16, 8);
        // The synchronous read serves as the reference and needs the target bound. The request
        // below names its texture instead, so it is made after the back buffer is bound.
        immediate->ReadPixels(0, 0, 0, 16, 8, 0, 0, 0);
        const std::vector<ColorRGBA32> expected = Pixels(*immediate);
        RenderTexture::SetActive(nullptr);

        AsyncGPUReadbackManager& manager = AsyncGPUReadbackManager::GetInstance();
        AsyncGPUReadbackManager::Request request = manager.RequestTexture(target, 0);
        ASSERT_TRUE(request.IsValid());
        // Until an Update finds the copy finished, the request is valid but not done, and its data
        // pointer is null.
        EXPECT_FALSE(request.IsDone());
        EXPECT_EQ(request.GetDataRaw(0), nullptr);

        // The next frame's update finds the copy done (the frame ends as the device's frame end
        // tells the buffer pool).
        DataBufferPoolGLES::Get().AdvanceFrame();
        manager.Update();
        ASSERT_TRUE(request.IsDone());
        ASSERT_FALSE(request.HasError());
        EXPECT_EQ(request.GetLayerCount(), 1);
        // Four bytes for each of 16 x 8 pixels, 512 in all, with no padding between rows, which
        // lets one memcmp cover the layer.
        ASSERT_EQ(request.GetLayerDataSize(), 16u * 8u * 4u);
        const uint8_t* bytes = request.GetDataRaw(0);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(0, std::memcmp(bytes, expected.data(), 16 * 8 * 4));

        // One frame later the request is recycled: its value reads as done and in error.
        manager.Update();
        EXPECT_FALSE(request.IsValid());
        EXPECT_TRUE(request.HasError());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The studio's bake: a rectangle of a drawn render texture copied on the device into a
    // texture with no CPU copy, whose read-back, waited for, has the rectangle's bytes before any
    // frame step and keeps them as long as one that arrived by itself.
    TEST_F(RenderTextureGLESTest, AWaitedReadbackOfADeviceCopyHasTheCopiedBytesAtOnce)
    {
        const int size = 8;
        Texture2D* source = NewTexture2D(size, size);
        std::vector<ColorRGBA32> texels;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                texels.push_back(ColorRGBA32(uint8_t(x * 30 + 1), uint8_t(y * 30 + 2), uint8_t(x * 3 + y * 5), 255));
        source->SetAllPixels32(0, texels.data(), texels.size());
        source->Apply(false, false);
        RenderTexture* target = NewRenderTexture(size, size);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        m_Device->DrawTextureRegion(source->GetTextureID(), size, size, 0, 0, size, size, RectInt(0, 0, size, size));
        RenderTexture::SetActive(nullptr);

        // The 4 x 3 rectangle at (3, 2), bottom row first.
        const int x0 = 3, y0 = 2, w = 4, h = 3;
        // Row y starts at index y * 8 in the source, so the first texel expected is index 2 * 8 +
        // 3 = 19 and the last, at (6, 4), is 38.
        std::vector<ColorRGBA32> expected;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                expected.push_back(texels[size_t(y * size + x)]);
        Texture2D* canvas = NewTexture2D(w, h);
        // The second argument drops the CPU copy, as the next check confirms, so the bytes
        // compared later can only come from the device.
        canvas->Apply(false, true);
        ASSERT_FALSE(canvas->IsReadable());
        ASSERT_TRUE(CopyTexture(target, 0, 0, x0, y0, w, h, canvas, 0, 0, 0, 0));

        AsyncGPUReadbackManager& manager = AsyncGPUReadbackManager::GetInstance();
        AsyncGPUReadbackManager::Request request = manager.RequestTexture(canvas, 0);
        ASSERT_TRUE(request.IsValid());
        // Neither the buffer pool's frame nor the manager has been advanced here, so the wait
        // alone must complete the request.
        request.WaitForCompletion();
        ASSERT_TRUE(request.IsDone());
        ASSERT_FALSE(request.HasError());
        ASSERT_EQ(request.GetLayerDataSize(), uint32_t(w * h * 4));
        ASSERT_EQ(0, std::memcmp(request.GetDataRaw(0), expected.data(), size_t(w * h * 4)));
        request.WaitForCompletion(); // done already: nothing changes

        // The first Update after completion must leave the data readable; the second recycles the
        // request.
        manager.Update();
        ASSERT_TRUE(request.IsValid()) << "kept through the frame step that found it done";
        EXPECT_EQ(0, std::memcmp(request.GetDataRaw(0), expected.data(), size_t(w * h * 4)));
        manager.Update();
        EXPECT_FALSE(request.IsValid());
        request.WaitForCompletion(); // recycled: nothing to wait for
        EXPECT_TRUE(request.HasError());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A rectangle reaching past the active render target reads only the part inside it: what the
    // destination holds beyond that part stays as it was (the guard colour), and nothing past the
    // target is read.
    TEST_F(RenderTextureGLESTest, ReadPixelsClipsItsSourceToTheActiveTarget)
    {
        struct Case
        {
            const char* name;
            int x, y, width, height;
            int readWidth, readHeight; // the part of the destination that takes the target's colour
        };
        // The target is 32 x 16, so the part read is what remains from the start point: "past
        // both" starts at (24, 12) and leaves 32 - 24 = 8 by 16 - 12 = 4. "Wholly outside" starts
        // at x = 40, beyond the width, and leaves nothing.
        const Case cases[] = {
            {"inside", 0, 0, 32, 16, 32, 16},      {"past the right edge", 16, 0, 32, 16, 16, 16},
            {"past the top", 0, 8, 32, 16, 32, 8}, {"past both", 24, 12, 32, 16, 8, 4},
            {"wholly outside", 40, 0, 8, 8, 0, 0},
        };
        RenderTexture* target = NewRenderTexture(32, 16);
        ASSERT_TRUE(RenderTexture::SetActive(target));
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
        // The two colours differ in red, green and blue, so each pixel shows whether the read
        // wrote it.
        const ColorRGBA32 cleared(64, 128, 191, 255), guard(0, 255, 0, 255);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Texture2D* copy = NewTexture2D(32, 16);
            const std::vector<ColorRGBA32> guards(32 * 16, guard);
            // The guard fills the CPU side only. ReadPixels writes there and Pixels reads from
            // there, so no Apply is needed.
            copy->SetAllPixels32(0, guards.data(), guards.size());
            copy->ReadPixels(0, c.x, c.y, c.width, c.height, 0, 0, 0);
            const std::vector<ColorRGBA32> pixels = Pixels(*copy);
            // Mismatches are counted rather than asserted one by one, so a bad case reports once
            // and the remaining cases still run.
            int wrong = 0;
            // The destination offset is (0, 0), so the part read must fill the corner at x <
            // readWidth, y < readHeight, and every other pixel must still be the guard.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 32; ++x)
                    if (!SameColor(pixels[size_t(y * 32 + x)], x < c.readWidth && y < c.readHeight ? cleared : guard))
                        ++wrong;
            EXPECT_EQ(wrong, 0);
        }
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

} // namespace

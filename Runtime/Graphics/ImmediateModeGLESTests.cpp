// The immediate-mode object and the asynchronous read-back on the OpenGL ES device over a
// real context.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/Graphics/ImmediateMode.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"

#include <cstring>
#include <vector>
#include <optional>

namespace
{
    class ImmediateModeGLESTest : public glestest::DeviceTest
    {
      protected:
        void SetUp() override
        {
            // The device makes its immediate-mode object when it is constructed.
            m_SavedServices.emplace();
            InstallDynamicVBOService();
            InstallImmediateModeService();
            glestest::DeviceTest::SetUp();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
                for (TextureID id : m_Textures)
                {
                    m_Device->DeleteTexture(id);
                    m_Device->FreeTextureID(id);
                }
            glestest::DeviceTest::TearDown();
            m_SavedServices.reset();
        }
        TextureID NewTexture()
        {
            TextureID id = m_Device->CreateTextureID();
            m_Textures.push_back(id);
            return id;
        }

        // A texture of `width` x `height` distinct texels, and the texels.
        TextureID NewPatternTexture(int width, int height, std::vector<uint32_t>& texels)
        {
            texels.clear();
            for (int i = 0; i < width * height; ++i)
                texels.push_back(glestest::RGBA(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 255));
            const TextureID id = NewTexture();
            m_Device->UploadTexture2D(id, kTexDim2D, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4,
                                      width, height, kFormatRGBA8_UNorm, 1, 0);
            return id;
        }

        std::vector<TextureID> m_Textures;
        std::optional<ScopedGfxDeviceServices> m_SavedServices;
    };

    TEST_F(ImmediateModeGLESTest, QuadsDrawWithTheBoundProgram)
    {
        static const char* const source = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                                          "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                          "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                          "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n"
                                          "#endif\n";
        const GpuProgramParamRecord* record = nullptr;
        GlslGpuProgramGLES* white = MakeProgram(source, &record);
        ASSERT_NE(white, nullptr);
        ClearBackBuffer(0, 0, 0, 1);
        glestest::TestProperties none;
        UseProgram(white, record, none);
        // The left half of the target in clip space; the corner of an incomplete second quad
        // is dropped.
        static const float corners[5][2] = {{-1, -1}, {-1, 1}, {0, 1}, {0, -1}, {0.5f, 0.5f}};
        m_Device->ImmediateBegin(kPrimitiveQuads, 1);
        for (const auto& corner : corners)
            m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
        m_Device->ImmediateEnd();
        const std::vector<uint32_t> pixels = ReadBackBuffer(0, 0, m_Width, m_Height);
        const int row = m_Height / 2;
        EXPECT_EQ(glestest::RGBA(255, 255, 255, 255), pixels[size_t(row * m_Width + 2)]);
        EXPECT_EQ(glestest::RGBA(0, 0, 0, 255), pixels[size_t(row * m_Width + m_Width - 3)]);
        // Vertices outside a begin/end pair draw nothing.
        m_Device->ImmediateVertex(0, 0, 0);
        m_Device->ImmediateEnd();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // A driver whose fences may be asked about (a GPU's): the software rasteriser's rule is below.
    TEST_F(ImmediateModeGLESTest, AsynchronousReadbackCopiesAfterTheFence)
    {
        GetGraphicsCapsGLES().isSoftwareRasterizer = false;
        const int width = 8, height = 4;
        std::vector<uint32_t> texels;
        for (int i = 0; i < width * height; ++i)
            texels.push_back(glestest::RGBA(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), 255));
        const TextureID id = NewTexture();
        m_Device->UploadTexture2D(id, kTexDim2D, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4,
                                  width, height, kFormatRGBA8_UNorm, 1, 0);

        std::vector<uint32_t> destination(size_t(width * height), 0);
        GfxAsyncReadbackData* data = m_Device->CreateAsyncReadbackData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);
        AsyncReadbackRequest request;
        request.resource = id.m_ID;
        request.destination = destination.data();
        request.format = kFormatRGBA8_UNorm;
        request.kind = 1;
        request.width = width;
        request.height = height;
        m_Device->QueueAsyncReadback(data, &request);
        ASSERT_EQ(data->status, GfxAsyncReadbackData::kStatusPending);
        // Nothing is copied before an update sees the fence.
        EXPECT_EQ(destination[0], 0u);
        m_Device->UpdateAsyncReadbackData(data, true);
        ASSERT_EQ(data->status, GfxAsyncReadbackData::kStatusDone);
        EXPECT_EQ(destination, texels);

        // A region of a texture the device does not know, and a buffer read-back, fail.
        const struct
        {
            uint32_t resource;
            int32_t kind;
        } refused[] = {{9999, 1}, {id.m_ID, 0}, {id.m_ID, 4}};
        for (const auto& r : refused)
        {
            request.resource = r.resource;
            request.kind = r.kind;
            m_Device->QueueAsyncReadback(data, &request);
            EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusNone);
        }
        m_Device->DestroyAsyncReadbackData(data);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    // The software rasteriser (these tests' driver) frees a fence that any query finds
    // signalled without taking the lock its workers signal under, and a worker still inside its
    // signal then writes into freed memory. A read-back there asks no sync object: an update
    // in the frame it was issued in finds it pending; the first one after that frame's end
    // finds it done, with a finish of its own unless the buffer pool's finish at that end
    // covered it; a wait finishes at once.
    TEST_F(ImmediateModeGLESTest, OnTheSoftwareRasteriserAReadbackAsksNoSyncObject)
    {
        ASSERT_TRUE(GetGraphicsCapsGLES().isSoftwareRasterizer) << GetGraphicsCaps().rendererString.c_str();
        const int width = 8, height = 4;
        std::vector<uint32_t> texels;
        const TextureID id = NewPatternTexture(width, height, texels);
        DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
        // The device's frame end, as far as the pool sees it.
        const auto endFrame = [&](bool usesBuffer)
        {
            if (usesBuffer)
            {
                DataBufferGLES* b = pool.Acquire(64, kDataBufferVertexDynamic);
                b->SetLastUse();
                pool.Release(b);
            }
            pool.AdvanceFrame();
        };
        // Every frame end fences; the fourth after a finish finds the oldest fence due and
        // finishes again, standing for its own.
        const auto untilThePoolFinished = [&]
        {
            glestest::GLCallCounter finishes(m_Device->GetApi());
            finishes.InstallAll();
            for (int i = 0; i < 8 && finishes.Count("glFinish") == 0; ++i)
                endFrame(i % 2 == 0);
            ASSERT_EQ(1u, finishes.Count("glFinish"));
        };
        const struct
        {
            const char* name;
            bool wait;
            // The pool's fence of three frames before comes due at the end of the read's frame.
            bool poolFinishes;
            uint64_t ownFinishes;
            // The pool's own fences in the read's frames (the read issues none).
            uint64_t poolFences;
        } cases[] = {
            {"a wait", true, false, 1, 0},
            {"a frame end with nothing of the pool's due", false, false, 1, 1},
            {"a frame end at which the pool finishes", false, true, 0, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            untilThePoolFinished();
            if (c.poolFinishes)
            {
                endFrame(true);
                endFrame(false);
                endFrame(false);
            }
            std::vector<uint32_t> destination(size_t(width * height), 0);
            GfxAsyncReadbackData* data = m_Device->CreateAsyncReadbackData();
            ASSERT_NE(data, nullptr);
            AsyncReadbackRequest request;
            request.resource = id.m_ID;
            request.destination = destination.data();
            request.format = kFormatRGBA8_UNorm;
            request.kind = 1;
            request.width = width;
            request.height = height;
            glestest::GLCallCounter calls(m_Device->GetApi());
            calls.InstallAll();
            m_Device->QueueAsyncReadback(data, &request);
            ASSERT_EQ(data->status, GfxAsyncReadbackData::kStatusPending);
            uint64_t ownFinishes = 0;
            const auto update = [&]
            {
                const uint64_t before = calls.Count("glFinish");
                m_Device->UpdateAsyncReadbackData(data, c.wait);
                ownFinishes += calls.Count("glFinish") - before;
            };
            if (!c.wait)
            {
                update();
                EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusPending) << "in its own frame";
                EXPECT_EQ(destination[0], 0u);
                endFrame(false);
            }
            update();
            EXPECT_EQ(data->status, GfxAsyncReadbackData::kStatusDone);
            EXPECT_EQ(destination, texels);
            EXPECT_EQ(c.ownFinishes, ownFinishes);
            EXPECT_EQ(c.poolFences, calls.Count("glFenceSync"));
            EXPECT_EQ(0u, calls.Count("glClientWaitSync"));
            m_Device->DestroyAsyncReadbackData(data);
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

} // namespace

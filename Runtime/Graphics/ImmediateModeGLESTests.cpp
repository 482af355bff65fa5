// The immediate-mode object and the asynchronous read-back on the OpenGL ES device over a
// real context.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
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

    TEST_F(ImmediateModeGLESTest, AsynchronousReadbackCopiesAfterTheFence)
    {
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

} // namespace

/*
 * Runs a test against a live device and cleans up after it. SetUp builds on the context made by
 * ContextTest: it creates the device, registers it as the global one and then gives it a back
 * buffer, which needs the device to exist. The Make helpers note what they create in the fixture's
 * vectors, and TearDown releases those objects through the device before deleting it, while the
 * context is still there. Shader values travel from a TestProperties object through the program's
 * parameter record into a byte stream that UseProgram hands to the device. The TestProperties
 * object must be alive during that step, because it is also the installed lookup.
 */
#pragma once
// Fixture of the OpenGL ES device tests: a real GL ES context (GLESTestSupport.h), the
// device initialised on it at a context level, and a back buffer the way the application
// shell makes one for a display: colour and depth render buffers in a framebuffer object,
// wrapped as the device's default framebuffer. Also GLSL programs from hand-written text
// and small vertex/index buffers.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Threads/Thread.h"

#include <map>

namespace glestest
{
    // Property values by name as the shader code's property sheets would hold them,
    // answering the device layer's stream writer (installed while alive).
    class TestProperties : public ShaderPropertyLookup
    {
      public:
        // The lookup is a single global slot. The destructor stores null and does not bring back
        // an earlier lookup, so keep one instance alive at a time.
        TestProperties() { ShaderPropertyLookup::Set(this); }
        ~TestProperties() override { ShaderPropertyLookup::Set(nullptr); }
        // A copy's destructor would clear the global slot while the original still expects to be
        // installed.
        TestProperties(const TestProperties&) = delete;
        TestProperties& operator=(const TestProperties&) = delete;

        // Values are stored under the resolved ID, the same key FindValue receives. The length of
        // the stored vector (1, 4 or 16 floats) is the one trace of the kind it was set as.
        void SetFloat(const char* name, float value) { m_Values[ResolveShaderPropertyName(name)] = {value}; }
        void SetVector(const char* name, float x, float y, float z, float w)
        {
            m_Values[ResolveShaderPropertyName(name)] = {x, y, z, w};
        }
        void SetMatrix(const char* name, const Matrix4x4f& m)
        {
            m_Values[ResolveShaderPropertyName(name)] = std::vector<float>(m.m_Data, m.m_Data + 16);
        }
        void SetTexture(const char* name, TextureID texture, int dimension)
        {
            m_Textures[ResolveShaderPropertyName(name)] = {texture, dimension};
        }
        // Passes this object's own address off as a sheet. FindValue and FindTexture cast it back,
        // so the reference is a token for this lookup and must not be read as a real
        // ShaderPropertySheet.
        const ShaderPropertySheet& Sheet() const { return *reinterpret_cast<const ShaderPropertySheet*>(this); }

        bool FindValue(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind kind, const float*& values,
                       int& availableElements, int& offset) const override
        {
            // The data comes from the object behind the sheet, not from this, so the sheet passed
            // in decides whose values are found.
            const TestProperties& self = reinterpret_cast<const TestProperties&>(sheet);
            auto it = self.m_Values.find(nameID);
            if (it == self.m_Values.end())
                return false;
            // The requested kind decides how the floats are counted. A stored matrix asked for as
            // vectors gives 16 / 4 = 4 elements; a stored float asked for as a vector has 1 < 4
            // floats and counts as not found.
            const int per = kind == kPropertyKindFloat ? 1 : kind == kPropertyKindVector ? 4 : 16;
            if (it->second.size() < size_t(per))
                return false;
            // Points into the map's own storage, so it holds until the property is set again or
            // this object is destroyed.
            values = it->second.data();
            availableElements = int(it->second.size()) / per;
            offset = 0;
            return true;
        }
        bool FindTexture(const ShaderPropertySheet& sheet, int nameID, TextureID& texture, int& dimension,
                         int& offset) const override
        {
            const TestProperties& self = reinterpret_cast<const TestProperties&>(sheet);
            auto it = self.m_Textures.find(nameID);
            if (it == self.m_Textures.end())
                return false;
            texture = it->second.first;
            dimension = it->second.second;
            offset = 0;
            return true;
        }
        // Constant buffers and plain buffers are reported as absent, so programs used with this
        // class get their values from the two maps alone.
        bool FindConstantBuffer(const ShaderPropertySheet&, int, uint32_t&, uint64_t&) const override { return false; }
        bool FindBuffer(const ShaderPropertySheet&, int, uint32_t&, int&) const override { return false; }

      private:
        std::map<int, std::vector<float>> m_Values;
        std::map<int, std::pair<TextureID, int>> m_Textures;
    };

    // The device on a context: m_API 3 with m_DeviceLevel kLevelES30 .. kLevelES32, or
    // m_API 2 with kLevelES20. The back buffer is m_Width x m_Height RGBA8 with a
    // 24/8 depth-stencil buffer.
    class DeviceTest : public ContextTest
    {
      protected:
        void SetUp() override
        {
            ContextTest::SetUp();
            // A skip or fatal failure in the base SetUp returns from that function only, so it has
            // to be checked here before any device is made.
            if (IsSkipped() || HasFatalFailure())
                return;
            ResetGraphicsCaps();
            SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
            {
                // The capture lives for this block alone, so m_CreationLog holds what was logged
                // while the device was being created and initialised.
                LogCapture creation;
                m_Device = new GfxDeviceGLES();
                // A failed Init leaves SetUp at once, but m_Device is already set, so TearDown
                // still deletes the device.
                ASSERT_TRUE(m_Device->Init(m_DeviceLevel));
                m_CreationLog = creation.console();
                // glGetError also clears the flag it returns, so the result is kept for tests
                // before the back buffer calls and the draining loop can disturb it.
                m_ErrorAfterInit = glGetError();
            }
            SetRealGfxDevice(m_Device);
            SetGfxDevice(m_Device);
            MakeBackBuffer();
            // GL may hold several error flags and returns one per call. Reading until GL_NO_ERROR
            // lets the test body start without leftovers from the setup.
            while (glGetError() != GL_NO_ERROR)
            {
            }
        }
        void TearDown() override
        {
            // Null when SetUp stopped before creating the device; then there is nothing of this
            // class to release.
            if (m_Device != nullptr)
            {
                for (GpuProgram* p : m_Programs)
                    m_Device->DestroyGpuProgram(p);
                for (GpuProgramParamRecord* r : m_Parameters)
                    m_Device->DestroyGpuProgramParameters(r);
                for (GfxBuffer* b : m_Buffers)
                    m_Device->DeleteBuffer(b);
                for (RenderSurfaceBase* s : {m_BackColor, m_BackDepth})
                    if (s != nullptr)
                    {
                        // The counter is reached through the surface, so it has to go before the
                        // surface itself is released.
                        delete static_cast<RenderSurfaceGLES*>(s)->refCount;
                        m_Device->DeallocRenderSurface(s);
                    }
                // The globals are cleared first so that they never point at a deleted device.
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                delete m_Device;
                m_Device = nullptr;
                GLuint rb[2] = {m_ColorRenderbuffer, m_DepthRenderbuffer};
                // These names were generated by the fixture and not by the device, so they are
                // deleted here, while the context still exists. GL ignores the name 0, which
                // covers a setup that stopped early.
                glDeleteRenderbuffers(2, rb);
                glDeleteFramebuffers(1, &m_Framebuffer);
            }
            ContextTest::TearDown();
        }

        void MakeBackBuffer()
        {
            glGenRenderbuffers(1, &m_ColorRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, m_ColorRenderbuffer);
            // RGBA8 and packed depth-stencil are extensions on ES 2 contexts (Mesa has both).
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_Width, m_Height);
            glGenRenderbuffers(1, &m_DepthRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, m_DepthRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_Width, m_Height);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            glGenFramebuffers(1, &m_Framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ColorRenderbuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthRenderbuffer);
            // One packed buffer serves both depth and stencil. It is attached at the two points
            // separately because the combined attachment point is not part of core ES 2.
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthRenderbuffer);
            ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
            RenderSurfaceBase* color =
                m_Device->SetupExternalSurfaceGLES(nullptr, true, kTexDim2D, TextureID(), m_ColorRenderbuffer,
                                                   kFormatRGBA8_UNorm, 0, m_Width, m_Height, 1, 1, true);
            RenderSurfaceBase* depth =
                m_Device->SetupExternalSurfaceGLES(nullptr, false, kTexDim2D, TextureID(), m_DepthRenderbuffer,
                                                   kFormatD24_UNorm_S8_UInt, 0, m_Width, m_Height, 1, 1, true);
            FrameBufferGLES& fb = m_Device->GetCurrentFrameBuffer();
            // Framebuffer objects belong to one context, so the handle pairs the name with the
            // context it was generated in.
            fb.SetDefaultFramebufferSurfaces(*color, *depth,
                                             HandleGLES{m_Framebuffer, m_Device->GetApi().GetCurrentContext()});
            // The qualified call runs the GfxThreadableDevice version, whatever GfxDeviceGLES may
            // override.
            m_Device->GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
            m_BackColor = color;
            m_BackDepth = depth;
            // Makes the new back buffer the current target and sets the viewport to cover it, so a
            // test can draw straight away.
            fb.SetRenderTargets(fb.GetDefaultSetup());
            m_Device->SetViewport(RectInt(0, 0, m_Width, m_Height));
        }

        // Reads the back buffer (GL origin bottom left) as packed RGBA8.
        std::vector<uint32_t> ReadBackBuffer(int x, int y, int width, int height)
        {
            // One element per pixel, zero-filled. A failed read is reported but does not stop the
            // test, so the caller still gets a vector of the full size. On a little-endian machine
            // opaque red reads as 0xFF0000FF.
            std::vector<uint32_t> pixels(size_t(width) * size_t(height));
            EXPECT_TRUE(m_Device->ReadbackTexture(x, y, width, height, reinterpret_cast<uint8_t*>(pixels.data())));
            return pixels;
        }

        // A GLSL program from combined text (the stages in #ifdef VERTEX / FRAGMENT blocks);
        // freed by the fixture. `parameters` receives its record.
        GlslGpuProgramGLES* MakeProgram(const std::string& text, const GpuProgramParamRecord** parameters = nullptr)
        {
            GpuProgramCreationOutput output;
            output.messageText = "test shader";
            GlslGpuProgramGLES* program = new GlslGpuProgramGLES(m_Device->GetApi(), text, output);
            // Stored before the output is looked at, so the program is freed by TearDown even when
            // it came without a parameter record.
            m_Programs.push_back(program);
            // Without a record the caller's pointer is left untouched, so it should start out as
            // null.
            if (output.parameters != nullptr)
            {
                m_Parameters.push_back(output.parameters);
                if (parameters)
                    *parameters = output.parameters;
                // The record now belongs to m_Parameters; output gives it up so that it has one
                // owner.
                output.parameters = nullptr;
            }
            return program;
        }

        // Makes the program current with the values of `properties` (the device layer's
        // stream writer prepares them from the program's record).
        void UseProgram(GlslGpuProgramGLES* program, const GpuProgramParamRecord* parameters,
                        const TestProperties& properties)
        {
            dynamic_array<uint8_t> stream(kMemTempAlloc);
            // Reads through the record, so parameters must not be null here. The lookup installed
            // by TestProperties answers for the sheet.
            parameters->PrepareValues(*m_Device, &properties.Sheet(), nullptr, stream);
            // The stream is a local, so the values exist only for the length of this call.
            UseProgram(program, parameters, stream.data());
        }

        // Makes the program current with a given value stream (null: none).
        void UseProgram(GlslGpuProgramGLES* program, const GpuProgramParamRecord* parameters,
                        const uint8_t* values = nullptr)
        {
            GpuProgram* programs[kShaderTypeCount] = {};
            const GpuProgramParamRecord* params[kShaderTypeCount] = {};
            const uint8_t* streams[kShaderTypeCount] = {};
            // One GLSL program object carries its stages together, so the vertex slot alone is
            // filled and the others stay null.
            programs[kShaderVertex] = program;
            params[kShaderVertex] = parameters;
            streams[kShaderVertex] = values;
            m_Device->SetShadersThreadable(programs, params, streams);
        }

        // Returns null when the device cannot create the buffer; nothing is recorded then. A
        // buffer that was created belongs to the fixture until DeleteBuffer or TearDown.
        GfxBuffer* MakeBuffer(uint32_t target, const void* data, size_t size, uint32_t stride,
                              uint32_t mode = kGfxBufferModeImmutable, uint32_t bufferID = 0)
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.stride = stride;
            desc.target = target;
            desc.mode = mode;
            desc.bufferID = bufferID;
            GfxBuffer* buffer = m_Device->CreateBuffer(desc);
            if (buffer != nullptr)
            {
                m_Device->InitializeBuffer(buffer, data, 0);
                m_Buffers.push_back(buffer);
            }
            return buffer;
        }
        void DeleteBuffer(GfxBuffer* buffer)
        {
            // Taken off the list before it is deleted, otherwise TearDown would delete it a second
            // time.
            m_Buffers.erase(std::remove(m_Buffers.begin(), m_Buffers.end(), buffer), m_Buffers.end());
            m_Device->DeleteBuffer(buffer);
        }

        // A layout of 2D float positions in stream 0 (and optionally RGBA8 colours after them).
        VertexDeclaration* PositionLayout(int components = 2, bool color = false)
        {
            VertexChannelsInfo channels;
            channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, uint8_t(components)};
            if (color)
                channels.channels[kShaderChannelColor] = ChannelInfo{0, uint8_t(components * 4), 2, 4};
            return m_Device->GetVertexDeclaration(channels);
        }

        void ClearBackBuffer(float r, float g, float b, float a)
        {
            // Clear takes no target, so this acts on whatever is current: the back buffer after
            // SetUp, something else once a test has switched targets.
            m_Device->Clear(kGfxClearAll, ColorRGBAf(r, g, b, a), 1.0f, 0);
        }

        // SetUp reads the level and the size, so a derived fixture has to change them in its
        // constructor; later changes do not reach the device or the back buffer.
        int m_DeviceLevel = kLevelES30;
        int m_Width = 64;
        int m_Height = 48;
        GfxDeviceGLES* m_Device = nullptr;
        std::string m_CreationLog;
        GLenum m_ErrorAfterInit = GL_NO_ERROR;
        RenderSurfaceBase* m_BackColor = nullptr;
        RenderSurfaceBase* m_BackDepth = nullptr;
        GLuint m_ColorRenderbuffer = 0;
        GLuint m_DepthRenderbuffer = 0;
        GLuint m_Framebuffer = 0;
        // Objects owned by the fixture and released by TearDown. Deleting one directly through the
        // device would leave a dead pointer here.
        std::vector<GpuProgram*> m_Programs;
        std::vector<GpuProgramParamRecord*> m_Parameters;
        std::vector<GfxBuffer*> m_Buffers;
    };

    // The same device on an OpenGL ES 2 context (level 1).
    class DeviceTestES2 : public DeviceTest
    {
      protected:
        // The constructor runs before SetUp, in time for the choice of context and device level.
        // The two values belong together and are changed together.
        DeviceTestES2()
        {
            m_API = 2;
            m_DeviceLevel = kLevelES20;
        }
    };
} // namespace glestest

#include "Runtime/GfxDevice/GfxDeviceRecorder.h"

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdio>
#include <type_traits>
#include <cstring>

// One log line, committed before the operation runs so nested operations follow it.
class GfxDeviceRecorder::Record
{
  public:
    Record(GfxDeviceRecorder& recorder, const char* name, bool query) : m_Recorder(recorder)
    {
        if (query)
            m_Text = "?";
        m_Text += name;
        m_Text += "(";
    }

    void Commit()
    {
        m_Text += ")";
        if (m_Recorder.m_Recording)
            m_Recorder.m_Log.push_back(m_Text);
    }

    template <class T> void Arg(const char* name, const T& value)
    {
        Begin(name);
        Write(value);
    }
    template <class T> void Array(const char* name, const T* values, int count)
    {
        Begin(name);
        m_Text += "[";
        for (int i = 0; values != nullptr && i < count; ++i)
        {
            if (i != 0)
                m_Text += " ";
            Write(values[i]);
        }
        m_Text += "]";
    }
    void Out(const char* name)
    {
        Begin(name);
        m_Text += "out";
    }

  private:
    void Begin(const char* name)
    {
        if (!m_First)
            m_Text += ", ";
        m_First = false;
        m_Text += name;
        m_Text += "=";
    }
    void Number(const char* format, double value)
    {
        char buffer[64];
        snprintf(buffer, sizeof(buffer), format, value);
        m_Text += buffer;
    }
    void Integer(long long value) { m_Text += std::to_string(value); }
    void Unsigned(unsigned long long value) { m_Text += std::to_string(value); }

    void Write(bool value) { m_Text += value ? "true" : "false"; }
    void Write(int value) { Integer(value); }
    void Write(long value) { Integer(value); }
    void Write(long long value) { Integer(value); }
    void Write(unsigned value) { Unsigned(value); }
    void Write(unsigned long value) { Unsigned(value); }
    void Write(unsigned long long value) { Unsigned(value); }
    void Write(float value) { Number("%g", value); }
    void Write(double value) { Number("%g", value); }
    template <class E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0> void Write(E value)
    {
        Integer(static_cast<long long>(value));
    }
    void Write(const char* text) { m_Text += text != nullptr ? "\"" + std::string(text) + "\"" : "null"; }
    template <class T, typename std::enable_if<!std::is_function<T>::value, int>::type = 0> void Write(T* pointer)
    {
        m_Text += m_Recorder.NameOf(pointer);
    }
    template <class T, typename std::enable_if<std::is_function<T>::value, int>::type = 0> void Write(T* function)
    {
        m_Text += function != nullptr ? "fn" : "null";
    }
    void Write(const TextureID& texture) { m_Text += "tex" + std::to_string(texture.m_ID); }
    void Write(const RenderSurfaceHandle& surface) { m_Text += m_Recorder.NameOf(surface.object); }
    void Write(const Matrix4x4f& matrix)
    {
        m_Text += "[";
        for (int i = 0; i < 16; ++i)
        {
            if (i != 0)
                m_Text += " ";
            Number("%g", matrix.m_Data[i]);
        }
        m_Text += "]";
    }
    void Write(const RectInt& rect)
    {
        m_Text += "(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
                  std::to_string(rect.height) + ")";
    }
    void Write(const ColorRGBAf& color)
    {
        char buffer[96];
        snprintf(buffer, sizeof(buffer), "(%g,%g,%g,%g)", color.r, color.g, color.b, color.a);
        m_Text += buffer;
    }
    void Bytes(const void* data, size_t size)
    {
        static const char kHex[] = "0123456789abcdef";
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            m_Text += kHex[bytes[i] >> 4];
            m_Text += kHex[bytes[i] & 15];
        }
    }
    void Write(const GfxBlendState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxDepthState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxStencilState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxRasterState& state) { Bytes(&state, sizeof(state)); }
    void Write(const GfxSamplerDesc& sampler) { Bytes(&sampler, sizeof(sampler)); }
    void Write(const VertexChannelsInfo& channels) { Bytes(&channels, sizeof(channels)); }
    void Write(const GfxStereoScissors& scissors) { Bytes(&scissors, sizeof(scissors)); }
    void Write(const FrameTimingScale& scale)
    {
        Number("(%g,", scale.widthScale);
        Number("%g,", scale.heightScale);
        Integer(scale.syncInterval);
        m_Text += ")";
    }
    void Write(const GfxBufferDesc& desc)
    {
        m_Text += "{size=" + std::to_string(desc.size) + " stride=" + std::to_string(desc.stride) +
                  " target=" + std::to_string(desc.target) + " mode=" + std::to_string(desc.mode) + "}";
    }
    void Write(const TextureBinding& binding)
    {
        m_Text += "{unit=" + std::to_string(binding.textureUnit) + " sampler=" + std::to_string(binding.samplerUnit) +
                  " tex" + std::to_string(binding.texture.m_ID) + "}";
    }
    void Write(const DrawBuffersRange& range)
    {
        m_Text += "{top=" + std::to_string(range.topology) + " first=" + std::to_string(range.firstIndexByte) +
                  " indices=" + std::to_string(range.indexCount) + " base=" + std::to_string(range.baseVertex) +
                  " firstVertex=" + std::to_string(range.firstVertex) +
                  " vertices=" + std::to_string(range.vertexCount) +
                  " instances=" + std::to_string(range.instanceCount) + "}";
    }
    void Write(const GeometryBufferRef& ref)
    {
        m_Text += "{" + m_Recorder.NameOf(ref.buffer) + " kind=" + std::to_string(ref.kind) +
                  " offset=" + std::to_string(ref.offset) + "}";
    }
    void Write(const RenderTargetSetup& setup)
    {
        m_Text += "{colors=[";
        for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            if (i != 0)
                m_Text += " ";
            m_Text += m_Recorder.NameOf(setup.color[i].object) + ":" + std::to_string(setup.colorLoadAction[i]) + "/" +
                      std::to_string(setup.colorStoreAction[i]);
        }
        m_Text += "] depth=" + m_Recorder.NameOf(setup.depth.object) + ":" + std::to_string(setup.depthLoadAction) +
                  "/" + std::to_string(setup.depthStoreAction) + " mip=" + std::to_string(setup.mipLevel) +
                  " face=" + std::to_string(setup.cubemapFace) + " slice=" + std::to_string(setup.depthSlice) +
                  " flags=" + std::to_string(setup.flags) + "}";
    }
    void Write(const RenderPassSetup& setup)
    {
        m_Text += "{attachments=[";
        for (size_t i = 0; i < setup.attachments.size(); ++i)
        {
            const RenderPassSetup::Attachment& attachment = setup.attachments[i];
            if (i != 0)
                m_Text += " ";
            m_Text += m_Recorder.NameOf(attachment.surface) + ":" + std::to_string(attachment.loadAction) + "/" +
                      std::to_string(attachment.storeAction);
        }
        m_Text += "] subpasses=" + std::to_string(setup.subPasses.size()) +
                  " depth=" + std::to_string(setup.depthAttachment) + "}";
    }
    void Write(const JobFence& fence) { m_Text += fence.IsNull() ? "none" : "fence"; }
    template <class T, typename std::enable_if<!std::is_enum<T>::value, int>::type = 0> void Write(const T&)
    {
        m_Text += "{...}";
    }

    GfxDeviceRecorder& m_Recorder;
    std::string m_Text;
    bool m_First = true;
};

GfxDeviceRecorder::GfxDeviceRecorder(MemLabelId label) : GfxDeviceNull(label) {}

std::vector<std::string> GfxDeviceRecorder::GetOperations() const
{
    std::vector<std::string> operations;
    for (const std::string& line : m_Log)
        if (line.empty() || line[0] != '?')
            operations.push_back(line);
    return operations;
}

std::string GfxDeviceRecorder::NameOf(const void* pointer)
{
    if (pointer == nullptr)
        return "null";
    auto inserted = m_Names.emplace(pointer, static_cast<int>(m_Names.size()) + 1);
    return "p" + std::to_string(inserted.first->second);
}

void GfxDeviceRecorder::InvalidateState()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "InvalidateState", false);
    entry.Commit();
    GfxDeviceNull::InvalidateState();
}

void GfxDeviceRecorder::BeforePluginRender()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeforePluginRender", false);
    entry.Commit();
    GfxDeviceNull::BeforePluginRender();
}

void GfxDeviceRecorder::AfterPluginRender()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AfterPluginRender", false);
    entry.Commit();
    GfxDeviceNull::AfterPluginRender();
}

void* GfxDeviceRecorder::GetNativeDevicePointer()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetNativeDevicePointer", false);
    entry.Commit();
    return GfxDeviceNull::GetNativeDevicePointer();
}

void GfxDeviceRecorder::SetGraphicsCapsInt(int value)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetGraphicsCapsInt", false);
    entry.Arg("value", value);
    entry.Commit();
    GfxDeviceNull::SetGraphicsCapsInt(value);
}

void GfxDeviceRecorder::SetMaxBufferedFrames(int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetMaxBufferedFrames", false);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::SetMaxBufferedFrames(count);
}

void GfxDeviceRecorder::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "Clear", false);
    entry.Arg("clearFlags", clearFlags);
    entry.Arg("color", color);
    entry.Arg("depth", depth);
    entry.Arg("stencil", stencil);
    entry.Commit();
    GfxDeviceNull::Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceRecorder::SetInvertProjectionMatrix(bool invert)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetInvertProjectionMatrix", false);
    entry.Arg("invert", invert);
    entry.Commit();
    GfxDeviceNull::SetInvertProjectionMatrix(invert);
}

void GfxDeviceRecorder::BlendBarrier()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BlendBarrier", false);
    entry.Commit();
    GfxDeviceNull::BlendBarrier();
}

int GfxDeviceRecorder::GetRenderJobCount() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetRenderJobCount", true);
    entry.Commit();
    return GfxDeviceNull::GetRenderJobCount();
}

int GfxDeviceRecorder::GetRenderJobMinBatch() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetRenderJobMinBatch", true);
    entry.Commit();
    return GfxDeviceNull::GetRenderJobMinBatch();
}

DeviceBlendState* GfxDeviceRecorder::CreateBlendState(const GfxBlendState& state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateBlendState", false);
    entry.Arg("state", state);
    entry.Commit();
    return GfxDeviceNull::CreateBlendState(state);
}

DeviceDepthState* GfxDeviceRecorder::CreateDepthState(const GfxDepthState& state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateDepthState", false);
    entry.Arg("state", state);
    entry.Commit();
    return GfxDeviceNull::CreateDepthState(state);
}

DeviceStencilState* GfxDeviceRecorder::CreateStencilState(const GfxStencilState& state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateStencilState", false);
    entry.Arg("state", state);
    entry.Commit();
    return GfxDeviceNull::CreateStencilState(state);
}

DeviceRasterState* GfxDeviceRecorder::CreateRasterState(const GfxRasterState& state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateRasterState", false);
    entry.Arg("state", state);
    entry.Commit();
    return GfxDeviceNull::CreateRasterState(state);
}

void GfxDeviceRecorder::SetBlendState(const DeviceBlendState* state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetBlendState", false);
    entry.Arg("state", state);
    entry.Commit();
    GfxDeviceNull::SetBlendState(state);
}

void GfxDeviceRecorder::SetRasterState(const DeviceRasterState* state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetRasterState", false);
    entry.Arg("state", state);
    entry.Commit();
    GfxDeviceNull::SetRasterState(state);
}

void GfxDeviceRecorder::SetDepthState(const DeviceDepthState* state)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetDepthState", false);
    entry.Arg("state", state);
    entry.Commit();
    GfxDeviceNull::SetDepthState(state);
}

void GfxDeviceRecorder::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetStencilState", false);
    entry.Arg("state", state);
    entry.Arg("stencilRef", stencilRef);
    entry.Commit();
    GfxDeviceNull::SetStencilState(state, stencilRef);
}

void GfxDeviceRecorder::SetStencilReference(int stencilRef)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetStencilReference", false);
    entry.Arg("stencilRef", stencilRef);
    entry.Commit();
    GfxDeviceNull::SetStencilReference(stencilRef);
}

void GfxDeviceRecorder::SetSRGBWrite(bool enable)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetSRGBWrite", false);
    entry.Arg("enable", enable);
    entry.Commit();
    GfxDeviceNull::SetSRGBWrite(enable);
}

bool GfxDeviceRecorder::GetSRGBWrite()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetSRGBWrite", false);
    entry.Commit();
    return GfxDeviceNull::GetSRGBWrite();
}

void GfxDeviceRecorder::SetUserBackfaceMode(bool enable)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetUserBackfaceMode", false);
    entry.Arg("enable", enable);
    entry.Commit();
    GfxDeviceNull::SetUserBackfaceMode(enable);
}

void GfxDeviceRecorder::SetForceCullMode(int cullMode)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetForceCullMode", false);
    entry.Arg("cullMode", cullMode);
    entry.Commit();
    GfxDeviceNull::SetForceCullMode(cullMode);
}

void GfxDeviceRecorder::SetWireframe(bool wire)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetWireframe", false);
    entry.Arg("wire", wire);
    entry.Commit();
    GfxDeviceNull::SetWireframe(wire);
}

bool GfxDeviceRecorder::GetWireframe() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetWireframe", true);
    entry.Commit();
    return GfxDeviceNull::GetWireframe();
}

void GfxDeviceRecorder::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformTypeBits)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetWorldMatrixAndType", false);
    entry.Arg("matrix", matrix);
    entry.Arg("transformTypeBits", transformTypeBits);
    entry.Commit();
    GfxDeviceNull::SetWorldMatrixAndType(matrix, transformTypeBits);
}

void GfxDeviceRecorder::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetWorldMatrix", false);
    entry.Arg("matrix", matrix);
    entry.Commit();
    GfxDeviceNull::SetWorldMatrix(matrix);
}

void GfxDeviceRecorder::SetViewMatrix(const Matrix4x4f& matrix)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetViewMatrix", false);
    entry.Arg("matrix", matrix);
    entry.Commit();
    GfxDeviceNull::SetViewMatrix(matrix);
}

void GfxDeviceRecorder::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetProjectionMatrix", false);
    entry.Arg("matrix", matrix);
    entry.Commit();
    GfxDeviceNull::SetProjectionMatrix(matrix);
}

void GfxDeviceRecorder::UpdateViewProjectionMatrix()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateViewProjectionMatrix", false);
    entry.Commit();
    GfxDeviceNull::UpdateViewProjectionMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetStereoViewProjectionMatrix(int eye)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetStereoViewProjectionMatrix", false);
    entry.Arg("eye", eye);
    entry.Commit();
    return GfxDeviceNull::GetStereoViewProjectionMatrix(eye);
}

void GfxDeviceRecorder::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetStereoMatrix", false);
    entry.Arg("eye", eye);
    entry.Arg("kind", kind);
    entry.Arg("matrix", matrix);
    entry.Commit();
    GfxDeviceNull::SetStereoMatrix(eye, kind, matrix);
}

bool GfxDeviceRecorder::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetStereoMatrix", true);
    entry.Arg("eye", eye);
    entry.Arg("kind", kind);
    entry.Out("out");
    entry.Commit();
    return GfxDeviceNull::GetStereoMatrix(eye, kind, out);
}

void GfxDeviceRecorder::SetStereoViewport(int eye, const RectInt& rect)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetStereoViewport", false);
    entry.Arg("eye", eye);
    entry.Arg("rect", rect);
    entry.Commit();
    GfxDeviceNull::SetStereoViewport(eye, rect);
}

void GfxDeviceRecorder::SetStereoConstants(const GfxStereoScissors& scissors)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetStereoConstants", false);
    entry.Arg("scissors", scissors);
    entry.Commit();
    GfxDeviceNull::SetStereoConstants(scissors);
}

void GfxDeviceRecorder::SetViewportArray(uint32_t first, uint32_t second, uint32_t third, uint64_t fourth)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetViewportArray", false);
    entry.Arg("first", first);
    entry.Arg("second", second);
    entry.Arg("third", third);
    entry.Arg("fourth", fourth);
    entry.Commit();
    GfxDeviceNull::SetViewportArray(first, second, third, fourth);
}

void GfxDeviceRecorder::SetStereoActiveEye(int eyeMask)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetStereoActiveEye", false);
    entry.Arg("eyeMask", eyeMask);
    entry.Commit();
    GfxDeviceNull::SetStereoActiveEye(eyeMask);
}

void GfxDeviceRecorder::PushStereoMatrices()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "PushStereoMatrices", false);
    entry.Commit();
    GfxDeviceNull::PushStereoMatrices();
}

void GfxDeviceRecorder::PopStereoMatrices()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "PopStereoMatrices", false);
    entry.Commit();
    GfxDeviceNull::PopStereoMatrices();
}

const Matrix4x4f& GfxDeviceRecorder::GetWorldViewMatrix() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetWorldViewMatrix", true);
    entry.Commit();
    return GfxDeviceNull::GetWorldViewMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetWorldMatrix() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetWorldMatrix", true);
    entry.Commit();
    return GfxDeviceNull::GetWorldMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetViewMatrix() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetViewMatrix", true);
    entry.Commit();
    return GfxDeviceNull::GetViewMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetProjectionMatrix() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetProjectionMatrix", true);
    entry.Commit();
    return GfxDeviceNull::GetProjectionMatrix();
}

const Matrix4x4f& GfxDeviceRecorder::GetDeviceProjectionMatrix() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetDeviceProjectionMatrix", true);
    entry.Commit();
    return GfxDeviceNull::GetDeviceProjectionMatrix();
}

void GfxDeviceRecorder::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool clipDepthMinusOneToOne,
                                                        bool invertY) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CalculateDeviceProjectionMatrix", true);
    entry.Out("matrix");
    entry.Arg("clipDepthMinusOneToOne", clipDepthMinusOneToOne);
    entry.Arg("invertY", invertY);
    entry.Commit();
    GfxDeviceNull::CalculateDeviceProjectionMatrix(matrix, clipDepthMinusOneToOne, invertY);
}

void GfxDeviceRecorder::SetFrontFaceFlip(bool flip)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetFrontFaceFlip", false);
    entry.Arg("flip", flip);
    entry.Commit();
    GfxDeviceNull::SetFrontFaceFlip(flip);
}

void GfxDeviceRecorder::SetViewport(const RectInt& rect)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetViewport", false);
    entry.Arg("rect", rect);
    entry.Commit();
    GfxDeviceNull::SetViewport(rect);
}

RectInt GfxDeviceRecorder::GetViewport() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetViewport", true);
    entry.Commit();
    return GfxDeviceNull::GetViewport();
}

RectInt GfxDeviceRecorder::GetViewportForRendering() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetViewportForRendering", true);
    entry.Commit();
    return GfxDeviceNull::GetViewportForRendering();
}

void GfxDeviceRecorder::SetScissorRect(const RectInt& rect)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetScissorRect", false);
    entry.Arg("rect", rect);
    entry.Commit();
    GfxDeviceNull::SetScissorRect(rect);
}

void GfxDeviceRecorder::DisableScissor()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DisableScissor", false);
    entry.Commit();
    GfxDeviceNull::DisableScissor();
}

bool GfxDeviceRecorder::IsScissorEnabled() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsScissorEnabled", true);
    entry.Commit();
    return GfxDeviceNull::IsScissorEnabled();
}

RectInt GfxDeviceRecorder::GetScissorRect() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetScissorRect", true);
    entry.Commit();
    return GfxDeviceNull::GetScissorRect();
}

void GfxDeviceRecorder::SetTextures(ShaderType stage, int count, const TextureBinding* textures)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetTextures", false);
    entry.Arg("stage", stage);
    entry.Arg("count", count);
    entry.Array("textures", textures, count);
    entry.Commit();
    GfxDeviceNull::SetTextures(stage, count, textures);
}

void GfxDeviceRecorder::SetInlineSamplers(ShaderType stage, int count, const uint64_t* samplers)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetInlineSamplers", false);
    entry.Arg("stage", stage);
    entry.Arg("count", count);
    entry.Array("samplers", samplers, count);
    entry.Commit();
    GfxDeviceNull::SetInlineSamplers(stage, count, samplers);
}

void GfxDeviceRecorder::SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetTextureParams", false);
    entry.Arg("texture", texture);
    entry.Arg("sampler", sampler);
    entry.Commit();
    GfxDeviceNull::SetTextureParams(texture, sampler);
}

void GfxDeviceRecorder::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetShaderPropertiesCopied", false);
    entry.Arg("properties", properties);
    entry.Commit();
    GfxDeviceNull::SetShaderPropertiesCopied(properties);
}

void GfxDeviceRecorder::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetShaderPropertiesShared", false);
    entry.Arg("properties", properties);
    entry.Commit();
    GfxDeviceNull::SetShaderPropertiesShared(properties);
}

GpuProgram* GfxDeviceRecorder::CreateGpuProgram(int programType, const uint8_t* data, size_t size,
                                                GpuProgramCreationOutput& output)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateGpuProgram", false);
    entry.Arg("programType", programType);
    entry.Arg("data", data);
    entry.Arg("size", size);
    entry.Out("output");
    entry.Commit();
    return GfxDeviceNull::CreateGpuProgram(programType, data, size, output);
}

void GfxDeviceRecorder::SetShadersMainThread(ShaderSubProgram* const programs[kShaderTypeCount],
                                             const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetShadersMainThread", false);
    entry.Array("programs", programs, kShaderTypeCount);
    entry.Arg("material", material);
    entry.Arg("context", context);
    entry.Commit();
    GfxDeviceNull::SetShadersMainThread(programs, material, context);
}

bool GfxDeviceRecorder::IsShaderActive(ShaderType stage) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsShaderActive", true);
    entry.Arg("stage", stage);
    entry.Commit();
    return GfxDeviceNull::IsShaderActive(stage);
}

void GfxDeviceRecorder::DestroyGpuProgramParameters(GpuProgramParamRecord* parameters)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyGpuProgramParameters", false);
    entry.Arg("parameters", parameters);
    entry.Commit();
    GfxDeviceNull::DestroyGpuProgramParameters(parameters);
}

void GfxDeviceRecorder::DestroyGpuProgram(GpuProgram* program)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyGpuProgram", false);
    entry.Arg("program", program);
    entry.Commit();
    GfxDeviceNull::DestroyGpuProgram(program);
}

void GfxDeviceRecorder::UpdateConstantBuffer(int32_t id, const void* data, uint32_t size)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateConstantBuffer", false);
    entry.Arg("id", id);
    entry.Arg("data", data);
    entry.Arg("size", size);
    entry.Commit();
    GfxDeviceNull::UpdateConstantBuffer(id, data, size);
}

void GfxDeviceRecorder::SetConstantBufferBindings(const int32_t* bufferIds, const int32_t* bindings, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetConstantBufferBindings", false);
    entry.Array("bufferIds", bufferIds, count);
    entry.Array("bindings", bindings, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::SetConstantBufferBindings(bufferIds, bindings, count);
}

void GfxDeviceRecorder::AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AllocateScratchConstantBuffers", false);
    entry.Out("outBlocks");
    entry.Array("sizes", sizes, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::AllocateScratchConstantBuffers(outBlocks, sizes, count);
}

void GfxDeviceRecorder::ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                                      const uint32_t* sizes, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseScratchConstantBuffers", false);
    entry.Arg("fence", fence);
    entry.Array("blocks", blocks, count);
    entry.Array("ids", ids, count);
    entry.Array("sizes", sizes, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::ReleaseScratchConstantBuffers(fence, blocks, ids, sizes, count);
}

GfxBuffer* GfxDeviceRecorder::CreateBuffer(const GfxBufferDesc& desc)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateBuffer", false);
    entry.Arg("desc", desc);
    entry.Commit();
    return GfxDeviceNull::CreateBuffer(desc);
}

void GfxDeviceRecorder::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "InitializeBuffer", false);
    entry.Arg("buffer", buffer);
    entry.Arg("data", data);
    entry.Arg("flags", flags);
    entry.Commit();
    GfxDeviceNull::InitializeBuffer(buffer, data, flags);
}

GfxBuffer* GfxDeviceRecorder::CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                                 uint32_t mode)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateBufferSimple", false);
    entry.Out("outScratch");
    entry.Arg("size", size);
    entry.Arg("target", target);
    entry.Arg("mode", mode);
    entry.Commit();
    return GfxDeviceNull::CreateBufferSimple(outScratch, size, target, mode);
}

void* GfxDeviceRecorder::RebindScratchMemoryBuffer(DynamicVBOScratchMemory* scratch, GfxBuffer* buffer, uint64_t size)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "RebindScratchMemoryBuffer", false);
    entry.Arg("scratch", scratch);
    entry.Arg("buffer", buffer);
    entry.Arg("size", size);
    entry.Commit();
    return GfxDeviceNull::RebindScratchMemoryBuffer(scratch, buffer, size);
}

void* GfxDeviceRecorder::BeginBufferWriteWhole(GfxBuffer* buffer)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginBufferWriteWhole", false);
    entry.Arg("buffer", buffer);
    entry.Commit();
    return GfxDeviceNull::BeginBufferWriteWhole(buffer);
}

void GfxDeviceRecorder::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateBuffer", false);
    entry.Arg("buffer", buffer);
    entry.Arg("data", data);
    entry.Arg("flags", flags);
    entry.Commit();
    GfxDeviceNull::UpdateBuffer(buffer, data, flags);
}

void GfxDeviceRecorder::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferUpdateRange* ranges, int rangeCount,
                                           uint32_t first, uint32_t end)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateBufferRanges", false);
    entry.Arg("buffer", buffer);
    entry.Array("ranges", ranges, rangeCount);
    entry.Arg("rangeCount", rangeCount);
    entry.Arg("first", first);
    entry.Arg("end", end);
    entry.Commit();
    GfxDeviceNull::UpdateBufferRanges(buffer, ranges, rangeCount, first, end);
}

void* GfxDeviceRecorder::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginBufferWrite", false);
    entry.Arg("buffer", buffer);
    entry.Arg("offset", offset);
    entry.Arg("size", size);
    entry.Commit();
    return GfxDeviceNull::BeginBufferWrite(buffer, offset, size);
}

void GfxDeviceRecorder::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndBufferWrite", false);
    entry.Arg("buffer", buffer);
    entry.Arg("bytesWritten", bytesWritten);
    entry.Commit();
    GfxDeviceNull::EndBufferWrite(buffer, bytesWritten);
}

void GfxDeviceRecorder::DeleteBuffer(GfxBuffer* buffer)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DeleteBuffer", false);
    entry.Arg("buffer", buffer);
    entry.Commit();
    GfxDeviceNull::DeleteBuffer(buffer);
}

void GfxDeviceRecorder::DrawBuffersBatch(const GfxDrawBuffersBatch& batch)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawBuffersBatch", false);
    entry.Arg("batch", batch);
    entry.Commit();
    GfxDeviceNull::DrawBuffersBatch(batch);
}

VertexDeclaration* GfxDeviceRecorder::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetVertexDeclaration", false);
    entry.Arg("channels", channels);
    entry.Commit();
    return GfxDeviceNull::GetVertexDeclaration(channels);
}

GfxBuffer* GfxDeviceRecorder::GetDefaultVertexBuffer(int kind, uint32_t vertexCount)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetDefaultVertexBuffer", false);
    entry.Arg("kind", kind);
    entry.Arg("vertexCount", vertexCount);
    entry.Commit();
    return GfxDeviceNull::GetDefaultVertexBuffer(kind, vertexCount);
}

void GfxDeviceRecorder::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                    const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges,
                                    int rangeCount, VertexDeclaration* vertexDecl)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawBuffers", false);
    entry.Arg("indexBuffer", indexBuffer);
    entry.Arg("indexStride", indexStride);
    entry.Array("vertexBuffers", vertexBuffers, streamCount);
    entry.Array("vertexStrides", vertexStrides, streamCount);
    entry.Arg("streamCount", streamCount);
    entry.Array("ranges", ranges, rangeCount);
    entry.Arg("rangeCount", rangeCount);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Commit();
    GfxDeviceNull::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges, rangeCount,
                               vertexDecl);
}

void GfxDeviceRecorder::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                            const uint32_t* vertexStrides, int streamCount, int topology,
                                            GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration* vertexDecl)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawBuffersIndirect", false);
    entry.Arg("indexBuffer", indexBuffer);
    entry.Array("vertexBuffers", vertexBuffers, streamCount);
    entry.Array("vertexStrides", vertexStrides, streamCount);
    entry.Arg("streamCount", streamCount);
    entry.Arg("topology", topology);
    entry.Arg("argsBuffer", argsBuffer);
    entry.Arg("argsOffset", argsOffset);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Commit();
    GfxDeviceNull::DrawBuffersIndirect(indexBuffer, vertexBuffers, vertexStrides, streamCount, topology, argsBuffer,
                                       argsOffset, vertexDecl);
}

GeometryBufferRef GfxDeviceRecorder::AllocateDynamicGeometrySpace(int kind, uint32_t elementCount, uint32_t elementSize)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AllocateDynamicGeometrySpace", false);
    entry.Arg("kind", kind);
    entry.Arg("elementCount", elementCount);
    entry.Arg("elementSize", elementSize);
    entry.Commit();
    return GfxDeviceNull::AllocateDynamicGeometrySpace(kind, elementCount, elementSize);
}

void GfxDeviceRecorder::DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                               const GeometryBufferRef& indexRef, uint32_t indexSize,
                                               GeometryJobFenceNumber fence, const DrawBuffersRange* ranges,
                                               int rangeCount, VertexDeclaration* vertexDecl)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawGeometryJobBuffers", false);
    entry.Arg("vertexRef", vertexRef);
    entry.Arg("vertexStride", vertexStride);
    entry.Arg("indexRef", indexRef);
    entry.Arg("indexSize", indexSize);
    entry.Arg("fence", fence);
    entry.Array("ranges", ranges, rangeCount);
    entry.Arg("rangeCount", rangeCount);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Commit();
    GfxDeviceNull::DrawGeometryJobBuffers(vertexRef, vertexStride, indexRef, indexSize, fence, ranges, rangeCount,
                                          vertexDecl);
}

void GfxDeviceRecorder::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ScheduleGeometryJobs", false);
    entry.Arg("jobFunction", jobFunction);
    entry.Arg("requests", requests);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::ScheduleGeometryJobs(jobFunction, requests, count);
}

void GfxDeviceRecorder::ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                                       JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                                       uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                                       const GeometryBufferRef* indexRef)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ScheduleDynamicVBOGeometryJobs", false);
    entry.Arg("fence", fence);
    entry.Arg("itemFunction", itemFunction);
    entry.Arg("releaseFunction", releaseFunction);
    entry.Arg("jobData", jobData);
    entry.Arg("itemCount", itemCount);
    entry.Arg("vertexRef", vertexRef);
    entry.Arg("indexRef", indexRef);
    entry.Commit();
    GfxDeviceNull::ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData, itemCount, vertexRef,
                                                  indexRef);
}

void GfxDeviceRecorder::WaitOnGeometryJob(GeometryJobFenceNumber& fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnGeometryJob", false);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::WaitOnGeometryJob(fence);
}

void GfxDeviceRecorder::FinishPendingGeometryJobs()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FinishPendingGeometryJobs", false);
    entry.Commit();
    GfxDeviceNull::FinishPendingGeometryJobs();
}

void GfxDeviceRecorder::WaitOnAllGeometryJobs(uint32_t count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnAllGeometryJobs", false);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::WaitOnAllGeometryJobs(count);
}

bool GfxDeviceRecorder::BeginDynamicBatching(uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride,
                                             VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                             int topology)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginDynamicBatching", false);
    entry.Arg("shaderChannels", shaderChannels);
    entry.Arg("callerValue", callerValue);
    entry.Arg("vertexStride", vertexStride);
    entry.Arg("vertexDecl", vertexDecl);
    entry.Arg("vertexCount", vertexCount);
    entry.Arg("indexCount", indexCount);
    entry.Arg("topology", topology);
    entry.Commit();
    return GfxDeviceNull::BeginDynamicBatching(shaderChannels, callerValue, vertexStride, vertexDecl, vertexCount,
                                               indexCount, topology);
}

void GfxDeviceRecorder::DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex,
                                         uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                         const VertexChannelsInfo& sourceChannels, uint32_t transformFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DynamicBatchMesh", false);
    entry.Arg("matrix", matrix);
    entry.Arg("vertexData", vertexData);
    entry.Arg("firstVertex", firstVertex);
    entry.Arg("vertexCount", vertexCount);
    entry.Arg("indices", indices);
    entry.Arg("indexCount", indexCount);
    entry.Arg("sourceChannels", sourceChannels);
    entry.Arg("transformFlags", transformFlags);
    entry.Commit();
    GfxDeviceNull::DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount, sourceChannels,
                                    transformFlags);
}

void GfxDeviceRecorder::EndDynamicBatching(int transformType)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndDynamicBatching", false);
    entry.Arg("transformType", transformType);
    entry.Commit();
    GfxDeviceNull::EndDynamicBatching(transformType);
}

void GfxDeviceRecorder::AddSetPassCallStat()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AddSetPassCallStat", false);
    entry.Commit();
    GfxDeviceNull::AddSetPassCallStat();
}

void GfxDeviceRecorder::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseSharedMeshData", false);
    entry.Arg("data", data);
    entry.Commit();
    GfxDeviceNull::ReleaseSharedMeshData(data);
}

void GfxDeviceRecorder::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseSharedTextureData", false);
    entry.Arg("data", data);
    entry.Commit();
    GfxDeviceNull::ReleaseSharedTextureData(data);
}

void GfxDeviceRecorder::ReleaseThreadSharedObject(ThreadSharedObject* object)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseThreadSharedObject", false);
    entry.Arg("object", object);
    entry.Commit();
    GfxDeviceNull::ReleaseThreadSharedObject(object);
}

GfxGPUFence* GfxDeviceRecorder::CreateGPUFence()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateGPUFence", false);
    entry.Commit();
    return GfxDeviceNull::CreateGPUFence();
}

void GfxDeviceRecorder::InsertGPUFence(GfxGPUFence* fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "InsertGPUFence", false);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::InsertGPUFence(fence);
}

GfxGPUFence* GfxDeviceRecorder::CreateAndInsertGPUFence()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateAndInsertGPUFence", false);
    entry.Commit();
    return GfxDeviceNull::CreateAndInsertGPUFence();
}

void GfxDeviceRecorder::WaitOnGPUFence(GfxGPUFence* fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnGPUFence", false);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::WaitOnGPUFence(fence);
}

void GfxDeviceRecorder::WaitOnGPUFenceStage(GfxGPUFence* fence, int stage)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnGPUFenceStage", false);
    entry.Arg("fence", fence);
    entry.Arg("stage", stage);
    entry.Commit();
    GfxDeviceNull::WaitOnGPUFenceStage(fence, stage);
}

void GfxDeviceRecorder::WaitOnGPUFences(GfxGPUFence* const* fences, int count)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnGPUFences", false);
    entry.Array("fences", fences, count);
    entry.Arg("count", count);
    entry.Commit();
    GfxDeviceNull::WaitOnGPUFences(fences, count);
}

void GfxDeviceRecorder::SkinOnGPU(const GpuSkinningRequest& request)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SkinOnGPU", false);
    entry.Arg("request", request);
    entry.Commit();
    GfxDeviceNull::SkinOnGPU(request);
}

void GfxDeviceRecorder::ApplyBlendShape(const GpuBlendShapeRequest& request)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ApplyBlendShape", false);
    entry.Arg("request", request);
    entry.Commit();
    GfxDeviceNull::ApplyBlendShape(request);
}

void GfxDeviceRecorder::ReleaseSkinningData(GpuSkinningData* data)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseSkinningData", false);
    entry.Arg("data", data);
    entry.Commit();
    GfxDeviceNull::ReleaseSkinningData(data);
}

RenderSurfaceHandle GfxDeviceRecorder::CreateRenderColorSurfaceSimple(TextureID texture, int width, int height,
                                                                      int samples, int depth, int dim, uint32_t flags,
                                                                      GraphicsFormat format)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateRenderColorSurfaceSimple", false);
    entry.Arg("texture", texture);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("samples", samples);
    entry.Arg("depth", depth);
    entry.Arg("dim", dim);
    entry.Arg("flags", flags);
    entry.Arg("format", format);
    entry.Commit();
    return GfxDeviceNull::CreateRenderColorSurfaceSimple(texture, width, height, samples, depth, dim, flags, format);
}

RenderSurfaceHandle GfxDeviceRecorder::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                                int depth, int mipCount, int dim, uint32_t flags,
                                                                GraphicsFormat format)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateRenderColorSurface", false);
    entry.Arg("texture", texture);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("samples", samples);
    entry.Arg("depth", depth);
    entry.Arg("mipCount", mipCount);
    entry.Arg("dim", dim);
    entry.Arg("flags", flags);
    entry.Arg("format", format);
    entry.Commit();
    return GfxDeviceNull::CreateRenderColorSurface(texture, width, height, samples, depth, mipCount, dim, flags,
                                                   format);
}

RenderSurfaceHandle GfxDeviceRecorder::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                                int depth, int dim, DepthBufferFormat depthFormat,
                                                                uint32_t flags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateRenderDepthSurface", false);
    entry.Arg("texture", texture);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("samples", samples);
    entry.Arg("depth", depth);
    entry.Arg("dim", dim);
    entry.Arg("depthFormat", depthFormat);
    entry.Arg("flags", flags);
    entry.Commit();
    return GfxDeviceNull::CreateRenderDepthSurface(texture, width, height, samples, depth, dim, depthFormat, flags);
}

void GfxDeviceRecorder::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyRenderSurface", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::DestroyRenderSurface(surface);
}

void GfxDeviceRecorder::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ResolveColorSurface", false);
    entry.Arg("source", source);
    entry.Arg("destination", destination);
    entry.Commit();
    GfxDeviceNull::ResolveColorSurface(source, destination);
}

void GfxDeviceRecorder::ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ResolveDepthIntoTexture", false);
    entry.Arg("source", source);
    entry.Arg("destination", destination);
    entry.Commit();
    GfxDeviceNull::ResolveDepthIntoTexture(source, destination);
}

void GfxDeviceRecorder::SetSurfaceFlags(RenderSurfaceHandle surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetSurfaceFlags", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::SetSurfaceFlags(surface);
}

void GfxDeviceRecorder::SkipNextRestoreOnActiveTargets()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SkipNextRestoreOnActiveTargets", false);
    entry.Commit();
    GfxDeviceNull::SkipNextRestoreOnActiveTargets();
}

void GfxDeviceRecorder::SkipNextRestoreOnSurface(RenderSurfaceHandle surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SkipNextRestoreOnSurface", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::SkipNextRestoreOnSurface(surface);
}

RenderSurfaceHandle GfxDeviceRecorder::GetActiveRenderColorSurface(int index) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetActiveRenderColorSurface", true);
    entry.Arg("index", index);
    entry.Commit();
    return GfxDeviceNull::GetActiveRenderColorSurface(index);
}

RenderSurfaceHandle GfxDeviceRecorder::GetActiveRenderDepthSurface() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetActiveRenderDepthSurface", true);
    entry.Commit();
    return GfxDeviceNull::GetActiveRenderDepthSurface();
}

int GfxDeviceRecorder::GetActiveRenderTargetCount() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetActiveRenderTargetCount", true);
    entry.Commit();
    return GfxDeviceNull::GetActiveRenderTargetCount();
}

int GfxDeviceRecorder::GetActiveRenderSurfaces(RenderSurfaceHandle* outColor, RenderSurfaceHandle* outDepth) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetActiveRenderSurfaces", true);
    entry.Arg("outColor", outColor);
    entry.Arg("outDepth", outDepth);
    entry.Commit();
    return GfxDeviceNull::GetActiveRenderSurfaces(outColor, outDepth);
}

int GfxDeviceRecorder::GetActiveRenderSurfaceWidth() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetActiveRenderSurfaceWidth", true);
    entry.Commit();
    return GfxDeviceNull::GetActiveRenderSurfaceWidth();
}

int GfxDeviceRecorder::GetActiveRenderSurfaceHeight() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetActiveRenderSurfaceHeight", true);
    entry.Commit();
    return GfxDeviceNull::GetActiveRenderSurfaceHeight();
}

bool GfxDeviceRecorder::IsActiveRenderTargetBackBuffer() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsActiveRenderTargetBackBuffer", true);
    entry.Commit();
    return GfxDeviceNull::IsActiveRenderTargetBackBuffer();
}

RenderSurfaceHandle GfxDeviceRecorder::GetBackBufferColorSurface() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetBackBufferColorSurface", true);
    entry.Commit();
    return GfxDeviceNull::GetBackBufferColorSurface();
}

RenderSurfaceHandle GfxDeviceRecorder::GetBackBufferDepthSurface() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetBackBufferDepthSurface", true);
    entry.Commit();
    return GfxDeviceNull::GetBackBufferDepthSurface();
}

void GfxDeviceRecorder::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetBackBufferColorDepthSurface", false);
    entry.Arg("color", color);
    entry.Arg("depth", depth);
    entry.Commit();
    GfxDeviceNull::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceRecorder::UpdateFrameTimingScale(const FrameTimingScale& scale)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateFrameTimingScale", false);
    entry.Arg("scale", scale);
    entry.Commit();
    GfxDeviceNull::UpdateFrameTimingScale(scale);
}

size_t GfxDeviceRecorder::GetRenderSurfaceRecordSize(bool isColor) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetRenderSurfaceRecordSize", true);
    entry.Arg("isColor", isColor);
    entry.Commit();
    return GfxDeviceNull::GetRenderSurfaceRecordSize(isColor);
}

RenderSurfaceBase* GfxDeviceRecorder::AllocRenderSurface(bool isColor)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AllocRenderSurface", false);
    entry.Arg("isColor", isColor);
    entry.Commit();
    return GfxDeviceNull::AllocRenderSurface(isColor);
}

void GfxDeviceRecorder::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DeallocRenderSurface", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::DeallocRenderSurface(surface);
}

bool GfxDeviceRecorder::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount,
                                                         GraphicsFormat format)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateColorRenderSurfacePlatform", false);
    entry.Arg("surface", surface);
    entry.Arg("mipCount", mipCount);
    entry.Arg("format", format);
    entry.Commit();
    return GfxDeviceNull::CreateColorRenderSurfacePlatform(surface, mipCount, format);
}

bool GfxDeviceRecorder::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateDepthRenderSurfacePlatform", false);
    entry.Arg("surface", surface);
    entry.Arg("depthFormat", depthFormat);
    entry.Commit();
    return GfxDeviceNull::CreateDepthRenderSurfacePlatform(surface, depthFormat);
}

void GfxDeviceRecorder::DiscardColorSurfaceContents(RenderSurfaceHandle surface, bool flag)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DiscardColorSurfaceContents", false);
    entry.Arg("surface", surface);
    entry.Arg("flag", flag);
    entry.Commit();
    GfxDeviceNull::DiscardColorSurfaceContents(surface, flag);
}

void GfxDeviceRecorder::DiscardDepthSurfaceContents(RenderSurfaceHandle surface, bool flag)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DiscardDepthSurfaceContents", false);
    entry.Arg("surface", surface);
    entry.Arg("flag", flag);
    entry.Commit();
    GfxDeviceNull::DiscardDepthSurfaceContents(surface, flag);
}

void GfxDeviceRecorder::UpdateColorSurfaceUsage(RenderSurfaceHandle surface, int a, int b, int c, float d)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateColorSurfaceUsage", false);
    entry.Arg("surface", surface);
    entry.Arg("a", a);
    entry.Arg("b", b);
    entry.Arg("c", c);
    entry.Arg("d", d);
    entry.Commit();
    GfxDeviceNull::UpdateColorSurfaceUsage(surface, a, b, c, d);
}

void GfxDeviceRecorder::UpdateDepthSurfaceUsage(RenderSurfaceHandle surface, int depthOrStencil, int a, int b, int c,
                                                float d)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateDepthSurfaceUsage", false);
    entry.Arg("surface", surface);
    entry.Arg("depthOrStencil", depthOrStencil);
    entry.Arg("a", a);
    entry.Arg("b", b);
    entry.Arg("c", c);
    entry.Arg("d", d);
    entry.Commit();
    GfxDeviceNull::UpdateDepthSurfaceUsage(surface, depthOrStencil, a, b, c, d);
}

void GfxDeviceRecorder::ScaleRenderSurface(RenderSurfaceHandle surface, float widthScale, float heightScale)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ScaleRenderSurface", false);
    entry.Arg("surface", surface);
    entry.Arg("widthScale", widthScale);
    entry.Arg("heightScale", heightScale);
    entry.Commit();
    GfxDeviceNull::ScaleRenderSurface(surface, widthScale, heightScale);
}

void GfxDeviceRecorder::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyRenderSurfacePlatform", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::DestroyRenderSurfacePlatform(surface);
}

void GfxDeviceRecorder::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyRenderSurfaceDesc", false);
    entry.Arg("destination", destination);
    entry.Arg("source", source);
    entry.Commit();
    GfxDeviceNull::CopyRenderSurfaceDesc(destination, source);
}

void GfxDeviceRecorder::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previousTexture)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AliasRenderSurfacePlatform", false);
    entry.Arg("surface", surface);
    entry.Arg("previousTexture", previousTexture);
    entry.Commit();
    GfxDeviceNull::AliasRenderSurfacePlatform(surface, previousTexture);
}

void GfxDeviceRecorder::PrepareSurfaceForUse(RenderSurfaceHandle surface, uint32_t useFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "PrepareSurfaceForUse", false);
    entry.Arg("surface", surface);
    entry.Arg("useFlags", useFlags);
    entry.Commit();
    GfxDeviceNull::PrepareSurfaceForUse(surface, useFlags);
}

TextureID GfxDeviceRecorder::CreateTextureID()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateTextureID", false);
    entry.Commit();
    return GfxDeviceNull::CreateTextureID();
}

void GfxDeviceRecorder::CreateSurfaceResolveTarget(RenderSurfaceBase* surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateSurfaceResolveTarget", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::CreateSurfaceResolveTarget(surface);
}

void GfxDeviceRecorder::FreeTextureID(TextureID texture)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FreeTextureID", false);
    entry.Arg("texture", texture);
    entry.Commit();
    GfxDeviceNull::FreeTextureID(texture);
}

void GfxDeviceRecorder::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "RegisterNativeTexture", false);
    entry.Arg("texture", texture);
    entry.Arg("nativeTexture", nativeTexture);
    entry.Arg("dim", dim);
    entry.Commit();
    GfxDeviceNull::RegisterNativeTexture(texture, nativeTexture, dim);
}

void GfxDeviceRecorder::UnregisterNativeTexture(TextureID texture)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UnregisterNativeTexture", false);
    entry.Arg("texture", texture);
    entry.Commit();
    GfxDeviceNull::UnregisterNativeTexture(texture);
}

void GfxDeviceRecorder::RenameTexture(TextureID oldID, TextureID newID)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "RenameTexture", false);
    entry.Arg("oldID", oldID);
    entry.Arg("newID", newID);
    entry.Commit();
    GfxDeviceNull::RenameTexture(oldID, newID);
}

bool GfxDeviceRecorder::IsTextureCreated(TextureID texture, TextureDimension dim) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsTextureCreated", true);
    entry.Arg("texture", texture);
    entry.Arg("dim", dim);
    entry.Commit();
    return GfxDeviceNull::IsTextureCreated(texture, dim);
}

GfxAsyncTextureRequest* GfxDeviceRecorder::CreateAsyncTextureRequest(TextureID texture, TextureDimension dim,
                                                                     const uint8_t* pixels, int width, int height,
                                                                     GraphicsFormat format, size_t dataSize,
                                                                     uint32_t mipCountAndFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateAsyncTextureRequest", false);
    entry.Arg("texture", texture);
    entry.Arg("dim", dim);
    entry.Arg("pixels", pixels);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("format", format);
    entry.Arg("dataSize", dataSize);
    entry.Arg("mipCountAndFlags", mipCountAndFlags);
    entry.Commit();
    return GfxDeviceNull::CreateAsyncTextureRequest(texture, dim, pixels, width, height, format, dataSize,
                                                    mipCountAndFlags);
}

bool GfxDeviceRecorder::CreateTextureFromRequest(GfxAsyncTextureRequest* request, void** outHandle)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateTextureFromRequest", false);
    entry.Arg("request", request);
    entry.Out("outHandle");
    entry.Commit();
    return GfxDeviceNull::CreateTextureFromRequest(request, outHandle);
}

void GfxDeviceRecorder::FinishAsyncTextureRequest(GfxAsyncTextureRequest* request, void* handle)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FinishAsyncTextureRequest", false);
    entry.Arg("request", request);
    entry.Arg("handle", handle);
    entry.Commit();
    GfxDeviceNull::FinishAsyncTextureRequest(request, handle);
}

void GfxDeviceRecorder::ReleaseAsyncTextureHandle(void*& handle)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseAsyncTextureHandle", false);
    entry.Out("handle");
    entry.Commit();
    GfxDeviceNull::ReleaseAsyncTextureHandle(handle);
}

void GfxDeviceRecorder::ReleaseAsyncTextureRequest(GfxAsyncTextureRequest* request)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseAsyncTextureRequest", false);
    entry.Arg("request", request);
    entry.Commit();
    GfxDeviceNull::ReleaseAsyncTextureRequest(request);
}

void GfxDeviceRecorder::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size,
                                        int width, int height, GraphicsFormat format, int mipCount,
                                        uint32_t uploadFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UploadTexture2D", false);
    entry.Arg("texture", texture);
    entry.Arg("dim", dim);
    entry.Arg("pixels", pixels);
    entry.Arg("size", size);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("format", format);
    entry.Arg("mipCount", mipCount);
    entry.Arg("uploadFlags", uploadFlags);
    entry.Commit();
    GfxDeviceNull::UploadTexture2D(texture, dim, pixels, size, width, height, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x,
                                               int y, int width, int height, GraphicsFormat format)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UploadTextureSubData2D", false);
    entry.Arg("texture", texture);
    entry.Arg("pixels", pixels);
    entry.Arg("size", size);
    entry.Arg("mip", mip);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("format", format);
    entry.Commit();
    GfxDeviceNull::UploadTextureSubData2D(texture, pixels, size, mip, x, y, width, height, format);
}

void GfxDeviceRecorder::UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                                          GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UploadTextureCube", false);
    entry.Arg("texture", texture);
    entry.Arg("pixels", pixels);
    entry.Arg("faceDataSize", faceDataSize);
    entry.Arg("edge", edge);
    entry.Arg("format", format);
    entry.Arg("mipCount", mipCount);
    entry.Arg("uploadFlags", uploadFlags);
    entry.Commit();
    GfxDeviceNull::UploadTextureCube(texture, pixels, faceDataSize, edge, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height,
                                        int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UploadTexture3D", false);
    entry.Arg("texture", texture);
    entry.Arg("pixels", pixels);
    entry.Arg("size", size);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("depth", depth);
    entry.Arg("format", format);
    entry.Arg("mipCount", mipCount);
    entry.Arg("uploadFlags", uploadFlags);
    entry.Commit();
    GfxDeviceNull::UploadTexture3D(texture, pixels, size, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::DeleteTexture(TextureID texture)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DeleteTexture", false);
    entry.Arg("texture", texture);
    entry.Commit();
    GfxDeviceNull::DeleteTexture(texture);
}

void GfxDeviceRecorder::UploadTexture2DArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int width,
                                             int height, int depth, GraphicsFormat format, int mipCount,
                                             uint32_t uploadFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UploadTexture2DArray", false);
    entry.Arg("texture", texture);
    entry.Arg("pixels", pixels);
    entry.Arg("elementSize", elementSize);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("depth", depth);
    entry.Arg("format", format);
    entry.Arg("mipCount", mipCount);
    entry.Arg("uploadFlags", uploadFlags);
    entry.Commit();
    GfxDeviceNull::UploadTexture2DArray(texture, pixels, elementSize, width, height, depth, format, mipCount,
                                        uploadFlags);
}

void GfxDeviceRecorder::UploadTextureCubeArray(TextureID texture, const uint8_t* pixels, size_t elementSize, int edge,
                                               int count, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UploadTextureCubeArray", false);
    entry.Arg("texture", texture);
    entry.Arg("pixels", pixels);
    entry.Arg("elementSize", elementSize);
    entry.Arg("edge", edge);
    entry.Arg("count", count);
    entry.Arg("format", format);
    entry.Arg("mipCount", mipCount);
    entry.Arg("uploadFlags", uploadFlags);
    entry.Commit();
    GfxDeviceNull::UploadTextureCubeArray(texture, pixels, elementSize, edge, count, format, mipCount, uploadFlags);
}

void GfxDeviceRecorder::GenerateMips(RenderSurfaceHandle surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GenerateMips", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::GenerateMips(surface);
}

void GfxDeviceRecorder::CopyTexture(TextureID source, TextureID destination)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyTexture", false);
    entry.Arg("source", source);
    entry.Arg("destination", destination);
    entry.Commit();
    GfxDeviceNull::CopyTexture(source, destination);
}

void GfxDeviceRecorder::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                           int destinationElement, int destinationMip)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyTextureElement", false);
    entry.Arg("source", source);
    entry.Arg("sourceElement", sourceElement);
    entry.Arg("sourceMip", sourceMip);
    entry.Arg("destination", destination);
    entry.Arg("destinationElement", destinationElement);
    entry.Arg("destinationMip", destinationMip);
    entry.Commit();
    GfxDeviceNull::CopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement,
                                      destinationMip);
}

void GfxDeviceRecorder::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                          int width, int height, TextureID destination, int destinationElement,
                                          int destinationMip, int destinationX, int destinationY)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyTextureRegion", false);
    entry.Arg("source", source);
    entry.Arg("sourceElement", sourceElement);
    entry.Arg("sourceMip", sourceMip);
    entry.Arg("sourceX", sourceX);
    entry.Arg("sourceY", sourceY);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("destination", destination);
    entry.Arg("destinationElement", destinationElement);
    entry.Arg("destinationMip", destinationMip);
    entry.Arg("destinationX", destinationX);
    entry.Arg("destinationY", destinationY);
    entry.Commit();
    GfxDeviceNull::CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                                     destinationElement, destinationMip, destinationX, destinationY);
}

GfxFormatSamples GfxDeviceRecorder::QueryTextureFormatSamples(GraphicsFormat format, int samples)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "QueryTextureFormatSamples", false);
    entry.Arg("format", format);
    entry.Arg("samples", samples);
    entry.Commit();
    return GfxDeviceNull::QueryTextureFormatSamples(format, samples);
}

void GfxDeviceRecorder::SetTextureSamplerState(TextureID texture, const GfxSamplerDesc& sampler)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetTextureSamplerState", false);
    entry.Arg("texture", texture);
    entry.Arg("sampler", sampler);
    entry.Commit();
    GfxDeviceNull::SetTextureSamplerState(texture, sampler);
}

bool GfxDeviceRecorder::IsValid() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsValid", true);
    entry.Commit();
    return GfxDeviceNull::IsValid();
}

void GfxDeviceRecorder::FlushCommands()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FlushCommands", false);
    entry.Commit();
    GfxDeviceNull::FlushCommands();
}

void GfxDeviceRecorder::BeginFrame()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginFrame", false);
    entry.Commit();
    GfxDeviceNull::BeginFrame();
}

void GfxDeviceRecorder::EndFrame()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndFrame", false);
    entry.Commit();
    GfxDeviceNull::EndFrame();
}

void GfxDeviceRecorder::InvokeWithDevice(GfxDeviceInvokeFunc function)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "InvokeWithDevice", false);
    entry.Arg("function", function);
    entry.Commit();
    GfxDeviceNull::InvokeWithDevice(function);
}

void GfxDeviceRecorder::PresentFrame()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "PresentFrame", false);
    entry.Commit();
    GfxDeviceNull::PresentFrame();
}

void GfxDeviceRecorder::PresentFrameAlt(int value)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "PresentFrameAlt", false);
    entry.Arg("value", value);
    entry.Commit();
    GfxDeviceNull::PresentFrameAlt(value);
}

bool GfxDeviceRecorder::IsValidState()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsValidState", false);
    entry.Commit();
    return GfxDeviceNull::IsValidState();
}

bool GfxDeviceRecorder::HandleInvalidState()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "HandleInvalidState", false);
    entry.Commit();
    return GfxDeviceNull::HandleInvalidState();
}

void GfxDeviceRecorder::FinishRendering()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FinishRendering", false);
    entry.Commit();
    GfxDeviceNull::FinishRendering();
}

void GfxDeviceRecorder::FlushRendering()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FlushRendering", false);
    entry.Commit();
    GfxDeviceNull::FlushRendering();
}

uint32_t GfxDeviceRecorder::InsertCPUFence()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "InsertCPUFence", false);
    entry.Commit();
    return GfxDeviceNull::InsertCPUFence();
}

bool GfxDeviceRecorder::IsCPUFencePassed(uint32_t fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsCPUFencePassed", false);
    entry.Arg("fence", fence);
    entry.Commit();
    return GfxDeviceNull::IsCPUFencePassed(fence);
}

void GfxDeviceRecorder::WaitOnCPUFence(uint32_t fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnCPUFence", false);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::WaitOnCPUFence(fence);
}

void GfxDeviceRecorder::AcquireThreadOwnership()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AcquireThreadOwnership", false);
    entry.Commit();
    GfxDeviceNull::AcquireThreadOwnership();
}

void GfxDeviceRecorder::ReleaseThreadOwnership()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseThreadOwnership", false);
    entry.Commit();
    GfxDeviceNull::ReleaseThreadOwnership();
}

void GfxDeviceRecorder::ImmediateVertex(float x, float y, float z)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateVertex", false);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("z", z);
    entry.Commit();
    GfxDeviceNull::ImmediateVertex(x, y, z);
}

void GfxDeviceRecorder::ImmediateNormal(float x, float y, float z)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateNormal", false);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("z", z);
    entry.Commit();
    GfxDeviceNull::ImmediateNormal(x, y, z);
}

void GfxDeviceRecorder::ImmediateColor(float r, float g, float b, float a)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateColor", false);
    entry.Arg("r", r);
    entry.Arg("g", g);
    entry.Arg("b", b);
    entry.Arg("a", a);
    entry.Commit();
    GfxDeviceNull::ImmediateColor(r, g, b, a);
}

void GfxDeviceRecorder::ImmediateTexCoordAll(float x, float y, float z)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateTexCoordAll", false);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("z", z);
    entry.Commit();
    GfxDeviceNull::ImmediateTexCoordAll(x, y, z);
}

void GfxDeviceRecorder::ImmediateTexCoord(int unit, float x, float y, float z)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateTexCoord", false);
    entry.Arg("unit", unit);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("z", z);
    entry.Commit();
    GfxDeviceNull::ImmediateTexCoord(unit, x, y, z);
}

void GfxDeviceRecorder::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateBegin", false);
    entry.Arg("type", type);
    entry.Arg("channelMask", channelMask);
    entry.Commit();
    GfxDeviceNull::ImmediateBegin(type, channelMask);
}

void GfxDeviceRecorder::ImmediateEnd()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ImmediateEnd", false);
    entry.Commit();
    GfxDeviceNull::ImmediateEnd();
}

bool GfxDeviceRecorder::ReadbackTexture(int x, int y, int width, int height, uint8_t* destination)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReadbackTexture", false);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("destination", destination);
    entry.Commit();
    return GfxDeviceNull::ReadbackTexture(x, y, width, height, destination);
}

bool GfxDeviceRecorder::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                      int destinationY)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReadbackImage", false);
    entry.Out("image");
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Arg("destinationX", destinationX);
    entry.Arg("destinationY", destinationY);
    entry.Commit();
    return GfxDeviceNull::ReadbackImage(image, x, y, width, height, destinationX, destinationY);
}

void GfxDeviceRecorder::GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x,
                                              int y, int width, int height)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GrabIntoRenderTexture", false);
    entry.Arg("surface", surface);
    entry.Arg("resolveSurface", resolveSurface);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("width", width);
    entry.Arg("height", height);
    entry.Commit();
    GfxDeviceNull::GrabIntoRenderTexture(surface, resolveSurface, x, y, width, height);
}

void GfxDeviceRecorder::BeforeDrawCall()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeforeDrawCall", false);
    entry.Commit();
    GfxDeviceNull::BeforeDrawCall();
}

void GfxDeviceRecorder::BeforeStereoDraw(const GfxStereoDrawRecord* record)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeforeStereoDraw", false);
    entry.Arg("record", record);
    entry.Commit();
    GfxDeviceNull::BeforeStereoDraw(record);
}

void GfxDeviceRecorder::GenerateRenderSurfaceMips(RenderSurfaceHandle surface)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GenerateRenderSurfaceMips", false);
    entry.Arg("surface", surface);
    entry.Commit();
    GfxDeviceNull::GenerateRenderSurfaceMips(surface);
}

void GfxDeviceRecorder::ResetFrameStats()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ResetFrameStats", false);
    entry.Commit();
    GfxDeviceNull::ResetFrameStats();
}

void GfxDeviceRecorder::BeginFrameStats()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginFrameStats", false);
    entry.Commit();
    GfxDeviceNull::BeginFrameStats();
}

void GfxDeviceRecorder::EndFrameStats()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndFrameStats", false);
    entry.Commit();
    GfxDeviceNull::EndFrameStats();
}

void GfxDeviceRecorder::SaveStats()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SaveStats", false);
    entry.Commit();
    GfxDeviceNull::SaveStats();
}

void GfxDeviceRecorder::RestoreStats()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "RestoreStats", false);
    entry.Commit();
    GfxDeviceNull::RestoreStats();
}

void GfxDeviceRecorder::SyncStats()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SyncStats", false);
    entry.Commit();
    GfxDeviceNull::SyncStats();
}

void GfxDeviceRecorder::SetGlobalDepthBias(float bias, float slopeBias)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetGlobalDepthBias", false);
    entry.Arg("bias", bias);
    entry.Arg("slopeBias", slopeBias);
    entry.Commit();
    GfxDeviceNull::SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceRecorder::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetGlobalDepthBias", true);
    entry.Out("bias");
    entry.Out("slopeBias");
    entry.Commit();
    GfxDeviceNull::GetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceRecorder::BeginProfileEvent(const ProfilerMarker* marker)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginProfileEvent", false);
    entry.Arg("marker", marker);
    entry.Commit();
    GfxDeviceNull::BeginProfileEvent(marker);
}

void GfxDeviceRecorder::EndProfileEvent()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndProfileEvent", false);
    entry.Commit();
    GfxDeviceNull::EndProfileEvent();
}

void GfxDeviceRecorder::ReservedTimerOperation1()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation1", false);
    entry.Commit();
    GfxDeviceNull::ReservedTimerOperation1();
}

void GfxDeviceRecorder::ReservedTimerOperation2()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation2", false);
    entry.Commit();
    GfxDeviceNull::ReservedTimerOperation2();
}

void* GfxDeviceRecorder::ReservedTimerOperation3()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation3", false);
    entry.Commit();
    return GfxDeviceNull::ReservedTimerOperation3();
}

void GfxDeviceRecorder::ReservedTimerOperation4()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation4", false);
    entry.Commit();
    GfxDeviceNull::ReservedTimerOperation4();
}

void GfxDeviceRecorder::ReservedTimerOperation5()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation5", false);
    entry.Commit();
    GfxDeviceNull::ReservedTimerOperation5();
}

void GfxDeviceRecorder::ReservedTimerOperation6()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation6", false);
    entry.Commit();
    GfxDeviceNull::ReservedTimerOperation6();
}

uint32_t GfxDeviceRecorder::ReservedTimerOperation7()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReservedTimerOperation7", false);
    entry.Commit();
    return GfxDeviceNull::ReservedTimerOperation7();
}

void GfxDeviceRecorder::SetTextureName(TextureID texture, const char* name)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetTextureName", false);
    entry.Arg("texture", texture);
    entry.Arg("name", name);
    entry.Commit();
    GfxDeviceNull::SetTextureName(texture, name);
}

void GfxDeviceRecorder::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetRenderSurfaceName", false);
    entry.Arg("surface", surface);
    entry.Arg("name", name);
    entry.Commit();
    GfxDeviceNull::SetRenderSurfaceName(surface, name);
}

void GfxDeviceRecorder::SetBufferName(GfxBuffer* buffer, const char* name)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetBufferName", false);
    entry.Arg("buffer", buffer);
    entry.Arg("name", name);
    entry.Commit();
    GfxDeviceNull::SetBufferName(buffer, name);
}

void GfxDeviceRecorder::SetGpuProgramName(GpuProgram* program, const char* name)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetGpuProgramName", false);
    entry.Arg("program", program);
    entry.Arg("name", name);
    entry.Commit();
    GfxDeviceNull::SetGpuProgramName(program, name);
}

void* GfxDeviceRecorder::GetNativeRenderingDevice()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetNativeRenderingDevice", false);
    entry.Commit();
    return GfxDeviceNull::GetNativeRenderingDevice();
}

intptr_t GfxDeviceRecorder::GetNativeTexturePointer(TextureID texture)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetNativeTexturePointer", false);
    entry.Arg("texture", texture);
    entry.Commit();
    return GfxDeviceNull::GetNativeTexturePointer(texture);
}

void* GfxDeviceRecorder::GetNativeBufferPointer(GfxBuffer* buffer)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetNativeBufferPointer", false);
    entry.Arg("buffer", buffer);
    entry.Commit();
    return GfxDeviceNull::GetNativeBufferPointer(buffer);
}

void GfxDeviceRecorder::IssuePluginEventAndData(GfxPluginEventAndDataFunc callback, int eventId, void* data)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IssuePluginEventAndData", false);
    entry.Arg("callback", callback);
    entry.Arg("eventId", eventId);
    entry.Arg("data", data);
    entry.Commit();
    GfxDeviceNull::IssuePluginEventAndData(callback, eventId, data);
}

void GfxDeviceRecorder::IssuePluginCustomBlit(GfxPluginEventAndDataFunc callback, void* blitData)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IssuePluginCustomBlit", false);
    entry.Arg("callback", callback);
    entry.Arg("blitData", blitData);
    entry.Commit();
    GfxDeviceNull::IssuePluginCustomBlit(callback, blitData);
}

void GfxDeviceRecorder::IssuePluginCustomTextureUpdate(GfxPluginEventAndDataFunc callback, void* updateRecord)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IssuePluginCustomTextureUpdate", false);
    entry.Arg("callback", callback);
    entry.Arg("updateRecord", updateRecord);
    entry.Commit();
    GfxDeviceNull::IssuePluginCustomTextureUpdate(callback, updateRecord);
}

void GfxDeviceRecorder::ExecuteCommandBufferHook(void* commandBuffer)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ExecuteCommandBufferHook", false);
    entry.Arg("commandBuffer", commandBuffer);
    entry.Commit();
    GfxDeviceNull::ExecuteCommandBufferHook(commandBuffer);
}

void GfxDeviceRecorder::IssuePluginEvent(GfxPluginEventFunc callback, int eventId)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IssuePluginEvent", false);
    entry.Arg("callback", callback);
    entry.Arg("eventId", eventId);
    entry.Commit();
    GfxDeviceNull::IssuePluginEvent(callback, eventId);
}

uint32_t GfxDeviceRecorder::AllocateUniqueId()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "AllocateUniqueId", false);
    entry.Commit();
    return GfxDeviceNull::AllocateUniqueId();
}

void GfxDeviceRecorder::ReleaseUniqueId(uint32_t id)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseUniqueId", false);
    entry.Arg("id", id);
    entry.Commit();
    GfxDeviceNull::ReleaseUniqueId(id);
}

void GfxDeviceRecorder::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetComputeBufferData", false);
    entry.Arg("buffer", buffer);
    entry.Arg("data", data);
    entry.Arg("size", size);
    entry.Arg("offset", offset);
    entry.Commit();
    GfxDeviceNull::SetComputeBufferData(buffer, data, size, offset);
}

void GfxDeviceRecorder::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetComputeBufferData", false);
    entry.Arg("buffer", buffer);
    entry.Arg("destination", destination);
    entry.Arg("size", size);
    entry.Arg("offset", offset);
    entry.Commit();
    GfxDeviceNull::GetComputeBufferData(buffer, destination, size, offset);
}

void GfxDeviceRecorder::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetComputeBufferCounterValue", false);
    entry.Arg("buffer", buffer);
    entry.Arg("value", value);
    entry.Commit();
    GfxDeviceNull::SetComputeBufferCounterValue(buffer, value);
}

void GfxDeviceRecorder::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyComputeBufferCount", false);
    entry.Arg("source", source);
    entry.Arg("destination", destination);
    entry.Arg("offset", offset);
    entry.Commit();
    GfxDeviceNull::CopyComputeBufferCount(source, destination, offset);
}

void GfxDeviceRecorder::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyBuffer", false);
    entry.Arg("source", source);
    entry.Arg("destination", destination);
    entry.Commit();
    GfxDeviceNull::CopyBuffer(source, destination);
}

GfxAsyncReadbackData* GfxDeviceRecorder::CreateAsyncReadbackData()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateAsyncReadbackData", false);
    entry.Commit();
    return GfxDeviceNull::CreateAsyncReadbackData();
}

void GfxDeviceRecorder::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyAsyncReadbackData", false);
    entry.Arg("data", data);
    entry.Commit();
    GfxDeviceNull::DestroyAsyncReadbackData(data);
}

void GfxDeviceRecorder::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "QueueAsyncReadback", false);
    entry.Arg("data", data);
    entry.Arg("request", request);
    entry.Commit();
    GfxDeviceNull::QueueAsyncReadback(data, request);
}

void GfxDeviceRecorder::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateAsyncReadbackData", false);
    entry.Arg("data", data);
    entry.Arg("wait", wait);
    entry.Commit();
    GfxDeviceNull::UpdateAsyncReadbackData(data, wait);
}

void GfxDeviceRecorder::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetRandomWriteTargetTexture", false);
    entry.Arg("index", index);
    entry.Arg("texture", texture);
    entry.Commit();
    GfxDeviceNull::SetRandomWriteTargetTexture(index, texture);
}

void GfxDeviceRecorder::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetRandomWriteTargetBuffer", false);
    entry.Arg("index", index);
    entry.Arg("buffer", buffer);
    entry.Commit();
    GfxDeviceNull::SetRandomWriteTargetBuffer(index, buffer);
}

void GfxDeviceRecorder::ClearRandomWriteTargets()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ClearRandomWriteTargets", false);
    entry.Commit();
    GfxDeviceNull::ClearRandomWriteTargets();
}

bool GfxDeviceRecorder::HasActiveRandomWriteTarget() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "HasActiveRandomWriteTarget", true);
    entry.Commit();
    return GfxDeviceNull::HasActiveRandomWriteTarget();
}

GfxComputeProgram* GfxDeviceRecorder::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateComputeProgram", false);
    entry.Arg("code", code);
    entry.Arg("size", size);
    entry.Arg("name", name);
    entry.Commit();
    return GfxDeviceNull::CreateComputeProgram(code, size, name);
}

void GfxDeviceRecorder::DestroyComputeProgram(GfxComputeProgram*& program)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyComputeProgram", false);
    entry.Out("program");
    entry.Commit();
    GfxDeviceNull::DestroyComputeProgram(program);
}

void GfxDeviceRecorder::ResolveComputeProgramResources(GfxComputeProgram* program, ComputeProgramResources& resources)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ResolveComputeProgramResources", false);
    entry.Arg("program", program);
    entry.Out("resources");
    entry.Commit();
    GfxDeviceNull::ResolveComputeProgramResources(program, resources);
}

void GfxDeviceRecorder::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIds)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateComputeConstantBuffers", false);
    entry.Arg("count", count);
    entry.Array("sizes", sizes, count);
    entry.Arg("outIds", outIds);
    entry.Commit();
    GfxDeviceNull::CreateComputeConstantBuffers(count, sizes, outIds);
}

void GfxDeviceRecorder::DestroyComputeConstantBuffers(int count, const uint32_t* ids)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DestroyComputeConstantBuffers", false);
    entry.Arg("count", count);
    entry.Array("ids", ids, count);
    entry.Commit();
    GfxDeviceNull::DestroyComputeConstantBuffers(count, ids);
}

void GfxDeviceRecorder::SetComputeUniform(GfxComputeProgram* program, const ComputeShaderParam& param, size_t size,
                                          const void* data)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetComputeUniform", false);
    entry.Arg("program", program);
    entry.Arg("param", param);
    entry.Arg("size", size);
    entry.Arg("data", data);
    entry.Commit();
    GfxDeviceNull::SetComputeUniform(program, param, size, data);
}

void GfxDeviceRecorder::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
                                                     const uint8_t* data, const uint32_t* sizes,
                                                     const uint32_t* offsets, const int32_t* bindPoints)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateComputeConstantBuffers", false);
    entry.Arg("count", count);
    entry.Array("ids", ids, count);
    entry.Arg("dirtyMask", dirtyMask);
    entry.Arg("data", data);
    entry.Array("sizes", sizes, count);
    entry.Arg("offsets", offsets);
    entry.Arg("bindPoints", bindPoints);
    entry.Commit();
    GfxDeviceNull::UpdateComputeConstantBuffers(count, ids, dirtyMask, data, sizes, offsets, bindPoints);
}

void GfxDeviceRecorder::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "UpdateComputeResources", false);
    entry.Arg("bindings", bindings);
    entry.Commit();
    GfxDeviceNull::UpdateComputeResources(bindings);
}

void GfxDeviceRecorder::SetComputeProgram(GfxComputeProgram* program)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetComputeProgram", false);
    entry.Arg("program", program);
    entry.Commit();
    GfxDeviceNull::SetComputeProgram(program);
}

void GfxDeviceRecorder::DispatchComputeProgram(GfxComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DispatchComputeProgram", false);
    entry.Arg("program", program);
    entry.Arg("x", x);
    entry.Arg("y", y);
    entry.Arg("z", z);
    entry.Commit();
    GfxDeviceNull::DispatchComputeProgram(program, x, y, z);
}

void GfxDeviceRecorder::DispatchComputeProgramIndirect(GfxComputeProgram* program, GfxBuffer* argsBuffer,
                                                       uint32_t offset)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DispatchComputeProgramIndirect", false);
    entry.Arg("program", program);
    entry.Arg("argsBuffer", argsBuffer);
    entry.Arg("offset", offset);
    entry.Commit();
    GfxDeviceNull::DispatchComputeProgramIndirect(program, argsBuffer, offset);
}

void GfxDeviceRecorder::SetCommandQueueType(int queueType)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetCommandQueueType", false);
    entry.Arg("queueType", queueType);
    entry.Commit();
    GfxDeviceNull::SetCommandQueueType(queueType);
}

void GfxDeviceRecorder::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawNullGeometry", false);
    entry.Arg("topology", topology);
    entry.Arg("vertexCount", vertexCount);
    entry.Arg("instanceCount", instanceCount);
    entry.Commit();
    GfxDeviceNull::DrawNullGeometry(topology, vertexCount, instanceCount);
}

void GfxDeviceRecorder::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* argsBuffer, uint32_t offset)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawNullGeometryIndirect", false);
    entry.Arg("topology", topology);
    entry.Arg("argsBuffer", argsBuffer);
    entry.Arg("offset", offset);
    entry.Commit();
    GfxDeviceNull::DrawNullGeometryIndirect(topology, argsBuffer, offset);
}

void GfxDeviceRecorder::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                                int instanceCount, int baseVertex)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawIndexedNullGeometry", false);
    entry.Arg("topology", topology);
    entry.Arg("indexBuffer", indexBuffer);
    entry.Arg("indexCount", indexCount);
    entry.Arg("instanceCount", instanceCount);
    entry.Arg("baseVertex", baseVertex);
    entry.Commit();
    GfxDeviceNull::DrawIndexedNullGeometry(topology, indexBuffer, indexCount, instanceCount, baseVertex);
}

void GfxDeviceRecorder::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                                        GfxBuffer* argsBuffer, uint32_t offset)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "DrawIndexedNullGeometryIndirect", false);
    entry.Arg("topology", topology);
    entry.Arg("indexBuffer", indexBuffer);
    entry.Arg("argsBuffer", argsBuffer);
    entry.Arg("offset", offset);
    entry.Commit();
    GfxDeviceNull::DrawIndexedNullGeometryIndirect(topology, indexBuffer, argsBuffer, offset);
}

void GfxDeviceRecorder::SetDrawBuffer(int eye)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetDrawBuffer", false);
    entry.Arg("eye", eye);
    entry.Commit();
    GfxDeviceNull::SetDrawBuffer(eye);
}

void GfxDeviceRecorder::BindDefaultFramebuffer(bool flag)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BindDefaultFramebuffer", false);
    entry.Arg("flag", flag);
    entry.Commit();
    GfxDeviceNull::BindDefaultFramebuffer(flag);
}

void GfxDeviceRecorder::SetSinglePassStereo(int mode)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetSinglePassStereo", false);
    entry.Arg("mode", mode);
    entry.Commit();
    GfxDeviceNull::SetSinglePassStereo(mode);
}

RenderSurfaceHandle GfxDeviceRecorder::GetStereoTarget(int eye)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetStereoTarget", false);
    entry.Arg("eye", eye);
    entry.Commit();
    return GfxDeviceNull::GetStereoTarget(eye);
}

bool GfxDeviceRecorder::QueryCapability1() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "QueryCapability1", true);
    entry.Commit();
    return GfxDeviceNull::QueryCapability1();
}

int GfxDeviceRecorder::GetFrameStateToken() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetFrameStateToken", true);
    entry.Commit();
    return GfxDeviceNull::GetFrameStateToken();
}

bool GfxDeviceRecorder::QueryCapability2() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "QueryCapability2", true);
    entry.Commit();
    return GfxDeviceNull::QueryCapability2();
}

void GfxDeviceRecorder::SetRenderingDisplay(int displayIndex)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetRenderingDisplay", false);
    entry.Arg("displayIndex", displayIndex);
    entry.Commit();
    GfxDeviceNull::SetRenderingDisplay(displayIndex);
}

void GfxDeviceRecorder::ProcessAsyncUploads(int timeSliceMs, void* settings)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ProcessAsyncUploads", false);
    entry.Arg("timeSliceMs", timeSliceMs);
    entry.Arg("settings", settings);
    entry.Commit();
    GfxDeviceNull::ProcessAsyncUploads(timeSliceMs, settings);
}

void GfxDeviceRecorder::QueueAsyncTextureUpload(void* texture, void* data, void* settings)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "QueueAsyncTextureUpload", false);
    entry.Arg("texture", texture);
    entry.Arg("data", data);
    entry.Arg("settings", settings);
    entry.Commit();
    GfxDeviceNull::QueueAsyncTextureUpload(texture, data, settings);
}

void GfxDeviceRecorder::SaveDeviceState(GfxDeviceStateSnapshot& out) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SaveDeviceState", true);
    entry.Out("out");
    entry.Commit();
    GfxDeviceNull::SaveDeviceState(out);
}

void GfxDeviceRecorder::RestoreDeviceState(const GfxDeviceStateSnapshot& snapshot)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "RestoreDeviceState", false);
    entry.Arg("snapshot", snapshot);
    entry.Commit();
    GfxDeviceNull::RestoreDeviceState(snapshot);
}

void GfxDeviceRecorder::CopyDeviceStateFrom(const GfxDevice& other)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyDeviceStateFrom", false);
    entry.Arg("other", other);
    entry.Commit();
    GfxDeviceNull::CopyDeviceStateFrom(other);
}

void GfxDeviceRecorder::OnRenderThreadChanged(ThreadId thread)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "OnRenderThreadChanged", false);
    entry.Arg("thread", thread);
    entry.Commit();
    GfxDeviceNull::OnRenderThreadChanged(thread);
}

void GfxDeviceRecorder::ExecuteAsync(int count, GfxDeviceAsyncFunction function, GfxDeviceAsyncCommand* const* commands,
                                     void* userData, const JobFence& fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ExecuteAsync", false);
    entry.Arg("count", count);
    entry.Arg("function", function);
    entry.Array("commands", commands, count);
    entry.Arg("userData", userData);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::ExecuteAsync(count, function, commands, userData, fence);
}

bool GfxDeviceRecorder::QueryCapability3() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "QueryCapability3", true);
    entry.Commit();
    return GfxDeviceNull::QueryCapability3();
}

GfxDevice* GfxDeviceRecorder::GetPreparedThreadedDeviceClient()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetPreparedThreadedDeviceClient", false);
    entry.Commit();
    return GfxDeviceNull::GetPreparedThreadedDeviceClient();
}

int GfxDeviceRecorder::GetDefaultFrameSyncPoint() const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "GetDefaultFrameSyncPoint", true);
    entry.Commit();
    return GfxDeviceNull::GetDefaultFrameSyncPoint();
}

void GfxDeviceRecorder::SetFrameContext(void* context)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetFrameContext", false);
    entry.Arg("context", context);
    entry.Commit();
    GfxDeviceNull::SetFrameContext(context);
}

void* GfxDeviceRecorder::CreateFrameContext()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CreateFrameContext", false);
    entry.Commit();
    return GfxDeviceNull::CreateFrameContext();
}

void GfxDeviceRecorder::CopyFrameContext(void*& out, void* context, int value)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "CopyFrameContext", false);
    entry.Out("out");
    entry.Arg("context", context);
    entry.Arg("value", value);
    entry.Commit();
    GfxDeviceNull::CopyFrameContext(out, context, value);
}

void GfxDeviceRecorder::ReleaseFrameContext(void*& context)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseFrameContext", false);
    entry.Out("context");
    entry.Commit();
    GfxDeviceNull::ReleaseFrameContext(context);
}

void GfxDeviceRecorder::InsertGraphicsFence(GfxGPUFence* fence, int stage, uint32_t flags)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "InsertGraphicsFence", false);
    entry.Arg("fence", fence);
    entry.Arg("stage", stage);
    entry.Arg("flags", flags);
    entry.Commit();
    GfxDeviceNull::InsertGraphicsFence(fence, stage, flags);
}

void GfxDeviceRecorder::WaitOnGraphicsFence(GfxGPUFence* fence, int stage)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "WaitOnGraphicsFence", false);
    entry.Arg("fence", fence);
    entry.Arg("stage", stage);
    entry.Commit();
    GfxDeviceNull::WaitOnGraphicsFence(fence, stage);
}

void GfxDeviceRecorder::ProcessEndOfFrameTasks()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ProcessEndOfFrameTasks", false);
    entry.Commit();
    GfxDeviceNull::ProcessEndOfFrameTasks();
}

void GfxDeviceRecorder::SetRenderTargets(const RenderTargetSetup& setup)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetRenderTargets", false);
    entry.Arg("setup", setup);
    entry.Commit();
    GfxDeviceNull::SetRenderTargets(setup);
}

bool GfxDeviceRecorder::IsFencePassed(uint64_t fence) const
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "IsFencePassed", true);
    entry.Arg("fence", fence);
    entry.Commit();
    return GfxDeviceNull::IsFencePassed(fence);
}

void GfxDeviceRecorder::ReleaseFence(uint64_t fence)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "ReleaseFence", false);
    entry.Arg("fence", fence);
    entry.Commit();
    GfxDeviceNull::ReleaseFence(fence);
}

void GfxDeviceRecorder::BeginRenderPass(const RenderPassSetup& setup)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginRenderPass", false);
    entry.Arg("setup", setup);
    entry.Commit();
    GfxDeviceNull::BeginRenderPass(setup);
}

void GfxDeviceRecorder::NextSubPass()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "NextSubPass", false);
    entry.Commit();
    GfxDeviceNull::NextSubPass();
}

void GfxDeviceRecorder::EndRenderPass()
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndRenderPass", false);
    entry.Commit();
    GfxDeviceNull::EndRenderPass();
}

void GfxDeviceRecorder::FinishThreadedInitialization(bool drivenByWorkerThread)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "FinishThreadedInitialization", false);
    entry.Arg("drivenByWorkerThread", drivenByWorkerThread);
    entry.Commit();
    GfxDeviceNull::FinishThreadedInitialization(drivenByWorkerThread);
}

void GfxDeviceRecorder::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                             const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                                             const uint8_t* const values[kShaderTypeCount])
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "SetShadersThreadable", false);
    entry.Array("programs", programs, kShaderTypeCount);
    entry.Array("parameters", parameters, kShaderTypeCount);
    entry.Array("values", values, kShaderTypeCount);
    entry.Commit();
    GfxDeviceNull::SetShadersThreadable(programs, parameters, values);
}

void* GfxDeviceRecorder::BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "BeginBufferWriteThreadable", false);
    entry.Arg("buffer", buffer);
    entry.Arg("offset", offset);
    entry.Arg("size", size);
    entry.Commit();
    return GfxDeviceNull::BeginBufferWriteThreadable(buffer, offset, size);
}

void GfxDeviceRecorder::EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten)
{
    Record entry(const_cast<GfxDeviceRecorder&>(*this), "EndBufferWriteThreadable", false);
    entry.Arg("buffer", buffer);
    entry.Arg("bytesWritten", bytesWritten);
    entry.Commit();
    GfxDeviceNull::EndBufferWriteThreadable(buffer, bytesWritten);
}

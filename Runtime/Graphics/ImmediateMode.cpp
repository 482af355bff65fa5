#include "Runtime/Graphics/ImmediateMode.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

#include <cstring>
#include <vector>

namespace
{
    struct ImmediateVertexRecord
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float texCoord0[3];
        float texCoord1[3];
    };
    static_assert(sizeof(ImmediateVertexRecord) == 52, "the layout below describes 52-byte vertices");

    struct ImmediateModeState
    {
        GfxDevice* device = nullptr;
        bool active = false;
        int primitive = kPrimitiveTriangles;
        ImmediateVertexRecord current{};
        std::vector<ImmediateVertexRecord> vertices;
    };

    uint8_t ImmediateColorByte(float v)
    {
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        return uint8_t(v * 255.0f + 0.5f);
    }

    void* CreateImmediateMode(GfxDevice& device)
    {
        ImmediateModeState* state = new ImmediateModeState();
        state->device = &device;
        state->current.color[0] = state->current.color[1] = state->current.color[2] = state->current.color[3] = 255;
        return state;
    }

    void DestroyImmediateMode(void* immediate)
    {
        delete static_cast<ImmediateModeState*>(immediate);
    }

    void ResetImmediateMode(void* immediate)
    {
        ImmediateModeState& state = *static_cast<ImmediateModeState*>(immediate);
        state.active = false;
        state.vertices.clear();
    }

    void ImmediateAttribute(void* immediate, int op, int unit, float x, float y, float z, float w)
    {
        ImmediateModeState& state = *static_cast<ImmediateModeState*>(immediate);
        ImmediateVertexRecord& v = state.current;
        switch (op)
        {
        case 0:
            v.position[0] = x;
            v.position[1] = y;
            v.position[2] = z;
            if (state.active)
                state.vertices.push_back(v);
            break;
        case 1:
            v.normal[0] = x;
            v.normal[1] = y;
            v.normal[2] = z;
            break;
        case 2:
            v.color[0] = ImmediateColorByte(x);
            v.color[1] = ImmediateColorByte(y);
            v.color[2] = ImmediateColorByte(z);
            v.color[3] = ImmediateColorByte(w);
            break;
        case 3:
            for (float* uv : {v.texCoord0, v.texCoord1})
            {
                uv[0] = x;
                uv[1] = y;
                uv[2] = z;
            }
            break;
        case 4:
            if (unit == 0 || unit == 1)
            {
                float* uv = unit == 0 ? v.texCoord0 : v.texCoord1;
                uv[0] = x;
                uv[1] = y;
                uv[2] = z;
            }
            break;
        default:
            break;
        }
    }

    void ImmediateBeginHook(void* immediate, int primitiveType, uint32_t channelMask)
    {
        ImmediateModeState& state = *static_cast<ImmediateModeState*>(immediate);
        state.active = true;
        state.primitive = primitiveType;
        state.vertices.clear();
    }

    void ImmediateEndHook(void* immediate, GfxDevice& device)
    {
        ImmediateModeState& state = *static_cast<ImmediateModeState*>(immediate);
        if (!state.active)
            return;
        state.active = false;
        std::vector<ImmediateVertexRecord> vertices;
        int topology = state.primitive;
        if (state.primitive == kPrimitiveQuads)
        {
            // Whole quads only; each becomes the triangles (0, 1, 2) and (0, 2, 3).
            const size_t quads = state.vertices.size() / 4;
            for (size_t q = 0; q < quads; ++q)
                for (int corner : {0, 1, 2, 0, 2, 3})
                    vertices.push_back(state.vertices[q * 4 + size_t(corner)]);
            topology = kPrimitiveTriangles;
        }
        else
        {
            vertices.swap(state.vertices);
        }
        state.vertices.clear();
        if (vertices.empty())
            return;

        GfxBufferDesc desc;
        desc.size = vertices.size() * sizeof(ImmediateVertexRecord);
        desc.stride = sizeof(ImmediateVertexRecord);
        desc.target = kGfxBufferTargetVertex;
        desc.mode = kGfxBufferModeImmutable;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer == nullptr)
            return;
        device.InitializeBuffer(buffer, vertices.data(), 0);

        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        channels.channels[kShaderChannelNormal] = ChannelInfo{0, 12, 0, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 24, 2, 4};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 28, 0, 3};
        channels.channels[kShaderChannelTexCoord0 + 1] = ChannelInfo{0, 40, 0, 3};
        VertexDeclaration* declaration = device.GetVertexDeclaration(channels);

        DrawBuffersRange range;
        range.topology = topology;
        range.vertexCount = uint32_t(vertices.size());
        range.instanceCount = 1;
        const uint32_t stride = sizeof(ImmediateVertexRecord);
        device.DrawBuffers(nullptr, 0, &buffer, &stride, 1, &range, 1, declaration);
        device.DeleteBuffer(buffer);
    }
} // namespace

void InstallImmediateModeHooks()
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    hooks.createImmediateMode = &CreateImmediateMode;
    hooks.destroyImmediateMode = &DestroyImmediateMode;
    hooks.resetImmediateMode = &ResetImmediateMode;
    hooks.immediateAttribute = &ImmediateAttribute;
    hooks.immediateBegin = &ImmediateBeginHook;
    hooks.immediateEnd = &ImmediateEndHook;
}

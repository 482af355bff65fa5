/*
 * Streams vertices given one at a time into dynamic vertex-buffer chunks and draws them with
 * whatever the device has bound. Begin takes a chunk, attribute calls change a current vertex, a
 * position call copies that vertex into the chunk, and End draws what is left. A non-null write
 * position is the sign of an open primitive that these steps share: without it, positions and End
 * do nothing. The device reaches the code through a service object whose calls carry the
 * per-device state as an opaque pointer.
 */
#include "Runtime/Graphics/ImmediateMode.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <memory>

namespace
{
    // What the GPU reads: one stream, every attribute as floats.
    struct ImmediateVertex
    {
        float position[3];
        float normal[3];
        float color[4];
        float texCoord[4][3];
    };
    // 3 + 3 + 4 + 4 * 3 = 22 floats of 4 bytes. A member added, resized or moved also needs new
    // offsets in ImmediateChannels, and the assert notices only a change of total size.
    static_assert(sizeof(ImmediateVertex) == 88, "the channel layout below describes 88-byte vertices");

    // Divisible by 2, 3 and 4, so a full chunk ends on a whole line, triangle or quad (384, 256 or
    // 192 of them) and those lists need no vertices carried over. Being even also matters to
    // triangle strips, whose winding alternates.
    constexpr uint32_t kChunkVertices = 768;
    constexpr int kGLEndLogLine = 172;

    // White, with every other attribute zero: what a vertex gets for attributes the caller doesn't
    // set.
    ImmediateVertex DefaultVertex()
    {
        ImmediateVertex v{};
        v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1.0f;
        return v;
    }

    VertexChannelsInfo ImmediateChannels()
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        channels.channels[kShaderChannelNormal] = ChannelInfo{0, 12, 0, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 24, 0, 4};
        // Texture coordinates follow the color at bytes 40, 52, 64 and 76; the last ends at 88,
        // the vertex size.
        for (int unit = 0; unit < 4; ++unit)
            channels.channels[kShaderChannelTexCoord0 + unit] = ChannelInfo{0, uint8_t(40 + unit * 12), 0, 3};
        return channels;
    }

    // Primitives drawn by n vertices of a topology.
    uint32_t PrimitiveCount(int topology, uint32_t n)
    {
        switch (topology)
        {
        case kPrimitiveTriangles:
            return n / 3;
        case kPrimitiveTriangleStrip:
            // The guard keeps the unsigned subtraction from wrapping: one vertex would otherwise
            // count as 4294967295 triangles.
            return n < 2 ? 0 : n - 2;
        case kPrimitiveQuads:
            return n / 4;
        case kPrimitiveLines:
            return n / 2;
        case kPrimitiveLineStrip:
            return n == 0 ? 0 : n - 1;
        case kPrimitivePoints:
            return n;
        default:
            return 0;
        }
    }

    struct ImmediateModeData
    {
        explicit ImmediateModeData(GfxDevice& owner) : device(owner), format(ImmediateChannels()) {}

        // Held by reference, so this object must not outlive its device.
        GfxDevice& device;
        uint32_t channelMask = 0;
        VertexFormat format;
        // Next vertex to write in the current chunk; null while no primitive is open.
        ImmediateVertex* writePosition = nullptr;
        ImmediateVertex current = DefaultVertex();
        // The 767th vertex of a strip: with the 768th it starts the next chunk.
        ImmediateVertex saved = DefaultVertex();
        int primitive = kPrimitiveTriangles;
        uint32_t vertexCount = 0;
        bool skipShaderTest = false;

        // Needs the primitive type set beforehand, as the chunk is requested for it. On failure
        // the write position stays null, so later vertices are ignored until another Begin
        // succeeds.
        void AcquireChunk()
        {
            writePosition = nullptr;
            vertexCount = 0;
            DynamicVBO* vbo = device.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            if (vbo != nullptr &&
                vbo->GetChunkIndex16(sizeof(ImmediateVertex), kChunkVertices, 0, primitive, &vertices, &indices))
                writePosition = static_cast<ImmediateVertex*>(vertices);
        }

        // Does no bounds or null check; EmitVertex makes sure a chunk is open and replaces it once
        // full.
        void Write(const ImmediateVertex& vertex)
        {
            std::memcpy(writePosition, &vertex, sizeof(ImmediateVertex));
            ++writePosition;
            ++vertexCount;
        }

        // Draws the chunk's vertices (unless no shader is bound) and closes the primitive.
        void Flush()
        {
            const uint32_t primitives = PrimitiveCount(primitive, vertexCount);
            bool shaderMissing = false;
            if (!skipShaderTest && !device.IsShaderActive(kShaderVertex))
            {
                // Scripts' log readers know this message by the position of the immediate-mode code.
                DebugStringToFile("GL.End requires material.SetPass before!", "Runtime/GfxDevice/DrawImmediate",
                                  kGLEndLogLine, kLogMessageFlagError);
                shaderMissing = true;
            }
            VertexDeclaration* declaration = format.GetVertexDeclaration(device, channelMask);
            if (DynamicVBO* vbo = device.GetDynamicVBO())
            {
                // Released even when nothing will be drawn, so a missing shader or an incomplete
                // primitive doesn't leave the chunk held. The draw comes after the release, which
                // tells the buffer how many vertices were written.
                vbo->ReleaseChunk(vertexCount, 0);
                if (primitives != 0 && !shaderMissing)
                    vbo->DrawChunk(declaration);
            }
            writePosition = nullptr;
            vertexCount = 0;
        }
    };

    ImmediateModeData& Data(void* immediate)
    {
        return *static_cast<ImmediateModeData*>(immediate);
    }

    // Counted with the device that owns it, so the device's memory report includes it.
    void* CreateImmediateMode(GfxDevice& device)
    {
        return KOLVI_NEW(ImmediateModeData, kMemGfxDevice)(device);
    }

    void DestroyImmediateMode(void* immediate)
    {
        KolviDeleteImpl(static_cast<ImmediateModeData*>(immediate), kMemGfxDevice);
    }

    void ResetImmediateMode(void* immediate)
    {
        ImmediateModeData& data = Data(immediate);
        data.current = DefaultVertex();
        // The chunk's memory lasts only for the frame: a primitive left open is closed
        // without drawing, so no later vertex is written into a recycled buffer.
        if (data.writePosition != nullptr)
        {
            if (DynamicVBO* vbo = data.device.GetDynamicVBO())
                vbo->ReleaseChunk(0, 0);
            data.writePosition = nullptr;
            data.vertexCount = 0;
        }
    }

    // Completes the current vertex with a position and appends it. The other attributes stay in
    // the current vertex, so one color call serves all following vertices until it is changed.
    void EmitVertex(ImmediateModeData& data, float x, float y, float z)
    {
        if (data.writePosition == nullptr)
            return;
        data.current.position[0] = x;
        data.current.position[1] = y;
        data.current.position[2] = z;
        data.Write(data.current);
        const bool strip = data.primitive == kPrimitiveTriangleStrip;
        if (data.vertexCount == kChunkVertices - 1 && strip)
        {
            data.saved = data.current;
            return;
        }
        if (data.vertexCount < kChunkVertices)
            return;
        // Flush leaves the current vertex alone, so it still holds the 768th vertex for the strip
        // code below.
        data.Flush();
        data.AcquireChunk();
        // A strip goes on from the last edge of the chunk it filled.
        if (data.writePosition != nullptr && strip)
        {
            // The order keeps the strip's winding: the first chunk draws triangles 0 to 765, and
            // the new one starts with triangle 766, also even, from vertices 766, 767 and the
            // next. If the primitive ends right here, two vertices make no triangle and nothing
            // more is drawn.
            data.Write(data.saved);
            data.Write(data.current);
        }
    }

    void ImmediateAttribute(void* immediate, ImmediateAttributeKind kind, int unit, float x, float y, float z, float w)
    {
        ImmediateModeData& data = Data(immediate);
        ImmediateVertex& v = data.current;
        const float xyz[3] = {x, y, z};
        switch (kind)
        {
        case ImmediateAttributeKind::kVertex:
            EmitVertex(data, x, y, z);
            break;
        case ImmediateAttributeKind::kNormal:
            std::memcpy(v.normal, xyz, sizeof(xyz));
            break;
        case ImmediateAttributeKind::kColor:
            v.color[0] = x;
            v.color[1] = y;
            v.color[2] = z;
            v.color[3] = w;
            break;
        case ImmediateAttributeKind::kTexCoordAll:
            for (float* uv : v.texCoord)
                std::memcpy(uv, xyz, sizeof(xyz));
            break;
        case ImmediateAttributeKind::kTexCoord:
            // A unit outside 0 to 3 is ignored, which keeps the copy inside the vertex.
            if (unit >= 0 && unit < 4)
                std::memcpy(v.texCoord[unit], xyz, sizeof(xyz));
            break;
        }
    }

    // A Begin inside an open primitive is ignored, keeping the first one's type, channels and
    // vertices. A successful Begin also resets the current vertex, so attributes must be set after
    // it, not before.
    void ImmediateBeginHook(void* immediate, int primitiveType, uint32_t channelMask)
    {
        ImmediateModeData& data = Data(immediate);
        if (data.writePosition != nullptr)
            return;
        data.channelMask = channelMask;
        data.primitive = primitiveType;
        data.skipShaderTest = false;
        data.AcquireChunk();
        data.current = DefaultVertex();
    }

    void ImmediateEndHook(void* immediate, GfxDevice&)
    {
        // A null write position covers an End without a Begin, a second End and a chunk that could
        // not be had.
        ImmediateModeData& data = Data(immediate);
        if (data.writePosition != nullptr)
            data.Flush();
    }

    // Holds no state of its own, so one instance can serve several devices.
    class DeviceImmediateMode : public ImmediateModeService
    {
      public:
        // The :: picks the free function; without it the name would find this member and call
        // itself forever.
        void* CreateImmediateMode(GfxDevice& device) override { return ::CreateImmediateMode(device); }
        void DestroyImmediateMode(void* immediate) override { ::DestroyImmediateMode(immediate); }
        void ResetImmediateMode(void* immediate) override { ::ResetImmediateMode(immediate); }
        void SetAttribute(void* immediate, ImmediateAttributeKind kind, int unit, float x, float y, float z,
                          float w) override
        {
            ImmediateAttribute(immediate, kind, unit, x, y, z, w);
        }
        void Begin(void* immediate, int primitiveType, uint32_t channelMask) override
        {
            ImmediateBeginHook(immediate, primitiveType, channelMask);
        }
        void End(void* immediate, GfxDevice& device) override { ImmediateEndHook(immediate, device); }
    };
    DeviceImmediateMode s_DeviceImmediateMode;
} // namespace

void InstallImmediateModeService()
{
    // The service keeps a pointer to an object of static storage, so there is nothing to free.
    ImmediateModeService::Set(&s_DeviceImmediateMode);
}

#pragma once
// VertexFormat: one shared object per distinct vertex layout (VertexChannelsInfo), with a
// cache of the device declarations a draw needs when a shader reads channels the layout
// lacks (those read a substitute texture coordinate or the device's default vertex stream).
// MeshVertexFormatManager hands out one VertexFormat per layout and keeps every one until
// the engine's runtime clean-ups destroy it (made again on a later use). Static formats are declared by engine units
// before start-up (at most 20; a further registration is refused with an error) and resolved when graphics start.
//
// Threading: the manager and the registry are used on the main thread; a format's cache
// slot is one atomic pointer, filled from the device's thread-safe declaration cache.
// Ownership: declarations belong to the device; a format releases nothing.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class VertexDeclaration;
struct MeshDrawBuffers;

class VertexFormat
{
  public:
    explicit VertexFormat(const VertexChannelsInfo& channels);

    // The declaration for a shader that reads `requestedMask`; with `additionalStreams` the
    // other format's channels come after this one's streams and nothing is cached.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requestedMask,
                                            const VertexFormat* additionalStreams = nullptr);
    // Drops the cached declarations (their device is about to destroy them).
    void ForgetDeclarations();

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    uint32_t GetAvailableChannels() const { return m_AvailableMask; }
    int GetStreamCount() const { return m_StreamCount; }

    // Slot of the cache a request uses, and the mask the slot's declaration is built for.
    static int GetCacheSlot(uint32_t availableMask, uint32_t requestedMask);
    static uint32_t GetSlotMask(uint32_t availableMask, int slot);
    // The 14 records a declaration for `mask` uses (see the file comment).
    VertexChannelsInfo BuildDeclarationChannels(uint32_t mask, const VertexFormat* additionalStreams) const;

  private:
    VertexChannelsInfo m_Channels;
    std::atomic<VertexDeclaration*> m_Cache[16];
    uint32_t m_AvailableMask = 0;
    int m_StreamCount = 0;
};

class MeshVertexFormatManager
{
  public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    VertexFormat* GetVertexFormat(const VertexChannelsInfo& channels);
    // Every format drops the declarations it cached (their device destroys them).
    void ForgetDeclarations();

  private:
    struct Impl;
    Impl* m_Impl = nullptr;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// The missing channels among normal, tangent and colour, plus texture coordinate 0 when some
// texture coordinate is missing and texture coordinate 0 is not available.
uint32_t DefaultedChannels(uint32_t requestedMask, uint32_t availableMask);
bool NeedsDefaultVertexStream(uint32_t requestedMask, uint32_t availableMask);
// Appends the device's default stream (kind 0) for `vertexCount` vertices when needed.
void AppendDefaultVertexStream(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount,
                               uint32_t requestedMask, uint32_t availableMask);

// Per-frame geometry (not cached): present records are copied, missing requested channels
// read default streams numbered from firstFreeStream in order of first use.
VertexDeclaration* BuildDeclarationFromLayout(GfxDevice& device, const ChannelInfo* layout, uint32_t requestedMask,
                                              int firstFreeStream, bool floatDefaults);
void AppendDefaultVertexStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount,
                                uint32_t requestedMask, uint32_t availableMask, bool floatDefaults);

class StaticVertexFormat
{
  public:
    enum
    {
        kMaxStaticFormats = 20
    };
    explicit StaticVertexFormat(uint32_t channelMask);
    explicit StaticVertexFormat(const VertexChannelsInfo& channels);
    // Null before ResolveStaticVertexFormats and after ClearStaticVertexFormats.
    VertexFormat* Get() const;

  private:
    int m_Index = -1;
};

void ResolveStaticVertexFormats();
void ClearStaticVertexFormats();

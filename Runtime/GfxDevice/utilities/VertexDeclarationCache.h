#pragma once
// Vertex declarations: the device object that says how the vertex streams of a draw map
// to shader channels, one per distinct channel layout (VertexChannelsInfo), shared by
// every caller so that devices can compare declarations by pointer.
//
// VertexDeclarationCache is the base of the back ends' caches: it owns the lookup and the
// sharing; a subclass only creates and destroys declarations. In the threaded graphics
// modes (2 to 5) any thread may ask (a GfxDoubleCache: lock-free hits, creation
// serialised); otherwise only the device's thread asks and an ordered map serves.
// Declarations live as long as the cache; callers never free them.
//
// VertexDeclarationMRUCache: four most-recently-used layouts in front of a device, for
// one caller context (no lock).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

#include <cstdint>

class GfxDevice;

class VertexDeclaration
{
  public:
    explicit VertexDeclaration(const VertexChannelsInfo& channels) : m_StreamMask(ComputeStreamMask(channels)) {}
    virtual ~VertexDeclaration() {}

    // Bit s set when a present channel uses stream s (mod 32).
    uint32_t GetStreamMask() const { return m_StreamMask; }
    static uint32_t ComputeStreamMask(const VertexChannelsInfo& channels);

  private:
    uint32_t m_StreamMask;
};

// Ordering of the single-threaded map: the key as seven 64-bit words, last word first.
struct VertexChannelsInfoLess
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
};

class VertexDeclarationCache
{
  public:
    // `threaded`: the graphics threading mode is 2, 3, 4 or 5.
    explicit VertexDeclarationCache(bool threaded);
    virtual ~VertexDeclarationCache();
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // Never returns a different object for an equal layout while the cache lives.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels);
    // Forgets every entry without destroying the declarations.
    void Clear();
    // Destroys every cached declaration (DestroyVertexDeclaration) and forgets them; the
    // subclass's destructor calls it, while no other thread uses the cache.
    void DestroyAllDeclarations();
    bool IsThreaded() const { return m_Threaded; }

  protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

  private:
    struct MapStorage;
    MapStorage* m_Map; // ordered map, label VertexData
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*> m_DoubleCache;
    bool m_Threaded;
};

class VertexDeclarationMRUCache
{
  public:
    VertexDeclarationMRUCache();
    VertexDeclaration* Get(GfxDevice& device, const VertexChannelsInfo& channels);
    // Slot at rank 0..3 (0xFF: free).
    uint8_t GetOrder(int rank) const { return m_Order[rank]; }

  private:
    VertexDeclaration* m_Declarations[4];
    VertexChannelsInfo m_Keys[4];
    uint8_t m_Order[4];
};

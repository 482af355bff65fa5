#pragma once
// The OpenGL ES device's vertex declarations: the channel layout a draw's vertex streams
// map to (the attribute setup reads it), made once per distinct layout by the device
// layer's shared cache.
//
// Ownership: the cache owns its declarations. Threading: see VertexDeclarationCache.
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"

class VertexDeclarationGLES : public VertexDeclaration
{
  public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& channels)
        : VertexDeclaration(channels), m_Channels(channels)
    {
    }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }

  private:
    VertexChannelsInfo m_Channels;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
  public:
    explicit VertexDeclarationCacheGLES(bool threaded) : VertexDeclarationCache(threaded) {}
    ~VertexDeclarationCacheGLES() override { DestroyAllDeclarations(); }

  protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        return KOLVI_NEW(VertexDeclarationGLES, kMemGfxDevice)(channels);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { KOLVI_DELETE(declaration, kMemGfxDevice); }
};

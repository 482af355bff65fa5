#pragma once
// On Metal a vertex declaration is only an interned copy of the channel layout: the
// pointer is unique per layout (the cache guarantees it), so it stands in the render-
// pipeline key, and the pipeline creation builds the Metal vertex descriptor from the
// copied channels. The cache is the device member m_VertexDeclarationCache.
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"

class VertexDeclarationMetal : public VertexDeclaration
{
  public:
    explicit VertexDeclarationMetal(const VertexChannelsInfo& channels)
        : VertexDeclaration(channels), m_Channels(channels)
    {
    }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }

  private:
    VertexChannelsInfo m_Channels;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
  public:
    explicit VertexDeclarationCacheMetal(bool threaded) : VertexDeclarationCache(threaded) {}
    ~VertexDeclarationCacheMetal() override { DestroyAllDeclarations(); }

  protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        return KOLVI_NEW(VertexDeclarationMetal, kMemGfxDevice)(channels);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        if (declaration != nullptr)
            KolviDeleteImpl(static_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
    }
};

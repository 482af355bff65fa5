#pragma once
// RenderBufferManager: hands out render textures and GPU buffers for short-lived use and
// takes them back, so that blits, conversions and script code do not create and destroy
// device surfaces every frame. Textures are matched by their whole description; a
// returned one waits in a most-recent-first free list and is destroyed once it has not
// been asked for during more than `maxAge` collections. It also holds the stereo mode
// the cameras write while they render (read when targets are bound).
//
// Storage: one manager per graphics device lifetime (Initialize / Cleanup). Pooled render
// textures are engine objects (hide flags 0x7D, named "TempBuffer <n> <w>x<h>") owned by
// the manager until destroyed by GarbageCollect or ReleaseAll.
// Threading: main thread only.

#include "Runtime/Graphics/RenderTexture.h"

#include <cstdint>

class GfxBuffer;

class RenderBufferManager
{
  public:
    struct TextureEntry;
    struct BufferEntry;

    class Textures
    {
      public:
        Textures();
        ~Textures();
        // Null on a failed request (non-positive size without a rendering camera, a bad
        // cube, anti-aliasing below 1); a description that fails validation still gives
        // a texture (without surfaces when it comes from script).
        RenderTexture* GetTempBuffer(RenderTextureDesc desc);
        // `slices` above 1 asks for a two-dimensional array of that many slices.
        RenderTexture* GetTempBuffer(int width, int height, int depthFormat, GraphicsFormat colorFormat,
                                     uint32_t legacyFlags, int antiAliasing, uint32_t memoryless, int slices = 1);
        void ReleaseTempBuffer(RenderTexture* texture);
        void GarbageCollect(int maxAge);
        void ReleaseAll();
        int GetFreeCount() const;
        int GetTakenCount() const;
        // Puts the collection counter anywhere, so a test can reach the point where it wraps.
        void SetFrameCounterForTesting(int32_t frame);

      private:
        struct Impl;
        Impl* m_Impl;
    };

    class Buffers
    {
      public:
        Buffers();
        ~Buffers();
        GfxBuffer* GetTempBuffer(uint64_t size, uint32_t usageFlags, uint32_t stride);
        void ReleaseTempBuffer(GfxBuffer* buffer);
        void GarbageCollect(int maxAge);
        void ReleaseAll();
        int GetFreeCount() const;
        void SetFrameCounterForTesting(int32_t frame);

      private:
        struct Impl;
        Impl* m_Impl;
    };

    Textures& GetTextures() { return m_Textures; }
    Buffers& GetBuffers() { return m_Buffers; }
    void GarbageCollect(int maxAge);
    void ReleaseAll();

    static void Initialize();
    static void Cleanup();

    // Written by the cameras around their image effects (0: not stereo; ScopedStereoMode).
    int32_t stereoMode = 0;

  private:
    Textures m_Textures;
    Buffers m_Buffers;
};

// Null before Initialize and after Cleanup.
RenderBufferManager* GetRenderBufferManager();

// The pool's stereo mode for the life of the scope, 0 again after it (the pool may come or
// go meanwhile: each end finds it anew).
class ScopedRenderBufferStereoMode
{
  public:
    explicit ScopedRenderBufferStereoMode(int32_t mode)
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->stereoMode = mode;
    }
    ~ScopedRenderBufferStereoMode()
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->stereoMode = 0;
    }
    ScopedRenderBufferStereoMode(const ScopedRenderBufferStereoMode&) = delete;
    ScopedRenderBufferStereoMode& operator=(const ScopedRenderBufferStereoMode&) = delete;
};

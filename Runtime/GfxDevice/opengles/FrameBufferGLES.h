#pragma once
// FrameBufferGLES: turns the engine's render-target setups into GL framebuffer objects and
// keeps them bound correctly for one GL context: a cache of framebuffers keyed by their
// attachments, the default (screen) framebuffer and its surface records, the pending and
// the active setup with their viewport and scissor, load and store actions (contents not
// needed are cleared or invalidated), resolves, copies into textures and pixel reads.
//
// GL does not share framebuffers and vertex arrays between contexts, so each context has
// its own FrameBufferGLES and default vertex array in a ContextStateGLES record;
// ContextManagerGLES maps contexts to records and makes one current. Framebuffers of a
// context that is not current are deleted only at its next activation.
//
// Ownership: the device owns its ContextManagerGLES, which owns the records.
// Threading: the thread that owns the GL contexts; no locks.
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

// What the framebuffer layer needs of the device (GfxDeviceGLES implements it).
class FrameBufferClientGLES
{
  public:
    virtual ~FrameBufferClientGLES() {}
    // The device clear (write masks opened for what is cleared).
    virtual void ClearBuffers(bool color, bool depth, bool stencil, const float rgba[4], int stencilValue,
                              float depthValue, int colorCount) = 0;
    // The same clear with the blend, depth and stencil states as they were before it (a
    // clear the target owed, done just before a draw that set its own).
    virtual void ClearBuffersKeepingState(bool color, bool depth, bool stencil, const float rgba[4], int stencilValue,
                                          float depthValue, int colorCount) = 0;
    // A colour surface becomes a render target (mip generation is queued for it).
    virtual void SettleSurface(RenderSurfaceBase* surface) = 0;
    // The device drops its own references to a surface that is being destroyed.
    virtual void ForgetSurface(RenderSurfaceBase* surface) = 0;
    // Releases the surface's GL objects (last reference) or its record (alias).
    virtual void ReleaseSurfaceStorage(RenderSurfaceBase* surface) = 0;
    // Draws a region of a texture into the bound framebuffer's rectangle (the blit program).
    virtual void DrawTextureRegion(TextureID texture, int textureWidth, int textureHeight, int x, int y, int width,
                                   int height, const RectInt& destination) = 0;
};

// The cache key of a setup. Depth values take part only when a depth surface is present.
struct RenderTargetKeyGLES
{
    int32_t colorCount = 0;
    uint32_t colorTexture[kMaxSupportedRenderTargets] = {};
    uint32_t colorRenderbuffer[kMaxSupportedRenderTargets] = {};
    uint32_t depthTexture = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t stencilRenderbuffer = 0;
    int32_t mipLevel = 0;
    int32_t depthSlice = 0;
    int32_t cubemapFace = 0;
    bool hasDepth = false;

    explicit RenderTargetKeyGLES(const RenderTargetSetup& setup);
    bool operator<(const RenderTargetKeyGLES& o) const;
    bool operator==(const RenderTargetKeyGLES& o) const { return !(*this < o) && !(o < *this); }
    // Whether the keys of two setups are equal, read straight from the setups (a frame sets
    // the target it already has several times, through other surface records of the same
    // storage).
    static bool SameKey(const RenderTargetSetup& a, const RenderTargetSetup& b);
    bool References(uint32_t texture, uint32_t renderbuffer) const;
};

class ContextStateGLES;
class ContextManagerGLES;

class FrameBufferGLES
{
  public:
    FrameBufferGLES(ContextStateGLES& owner, ApiGLES& api, FrameBufferClientGLES& client);
    ~FrameBufferGLES();
    FrameBufferGLES(const FrameBufferGLES&) = delete;
    FrameBufferGLES& operator=(const FrameBufferGLES&) = delete;

    HandleGLES GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    // A framebuffer made outside the device (the shell's display framebuffers): the cache
    // uses it for the setup and forgets it with its surfaces, but never deletes it.
    void RegisterFramebuffer(const RenderTargetSetup& setup, const HandleGLES& framebuffer);
    // Drops the cached framebuffers that use the surface's storage (those the device made
    // are deleted); the surface itself stays as it is.
    void ForgetFramebuffersOf(const RenderSurfaceBase* surface);
    bool IsExternalFramebuffer(const HandleGLES& framebuffer) const { return m_External.count(framebuffer.name) != 0; }
    // Makes `framebuffer` the default framebuffer with the stored default records.
    void SetupDefaultFramebuffer(const HandleGLES& framebuffer);
    // The platform layer's screen records and framebuffer.
    void SetDefaultFramebufferSurfaces(const RenderSurfaceBase& color, const RenderSurfaceBase& depth,
                                       const HandleGLES& framebuffer);
    // The device's back buffer: its framebuffer becomes the default one.
    void SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);

    void SetRenderTargets(const RenderTargetSetup& setup);
    void BindPending();
    void BindDefault();
    void EnsureBound();
    // fullClearFollows: a clear of the whole viewport's colour, depth and stencil comes next.
    // clearCoversTarget: that clear reaches every pixel of the target (viewport and scissor
    // both the whole target), so a clear still owed to it is not needed.
    void PrepareForDraw(bool fullClearFollows = false, bool clearCoversTarget = false);
    // The pending target is cleared (colour black, depth 1, stencil 0) where it is first
    // drawn, read, copied or presented, unless that first use is a clear of all of it, which
    // then is the only clear. A change to another target clears it first. False (nothing owed)
    // when no target was chosen.
    bool ClearAtFirstUse();
    bool OwesClear() const { return m_OwedClear; }
    // Does a clear still owed (before a present, which is no draw of the device's).
    void SettleOwedClear();
    void ApplyStoreActions();
    // colorFlags bit i = colour attachment i.
    void InvalidateAttachments(uint32_t colorFlags, bool depth, bool stencilSeparately);
    void InvalidateDefaultDepth(bool onlyWhenDefault);
    // flags: bit 0 colour, bit 1 depth, bit 2 stencil. scissorOn: the device's scissor test
    // is on (the pending scissor rectangle then limits the clear).
    void Clear(uint32_t flags, const float rgba[4], float depth, int stencil, bool scissorOn);
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    void BeginFrame();
    void InvalidateState();
    void Activate();
    void DiscardContents(RenderSurfaceBase* surface);
    void DestroyRenderSurface(RenderSurfaceBase* surface, ContextManagerGLES* manager);
    void ProcessDeferredDeletes();
    void Resolve(RenderSurfaceBase* destination, RenderSurfaceBase* source);
    void ResolveDepth(RenderSurfaceBase* destination);
    void GrabIntoTexture(TextureID texture, int x, int y, int width, int height);
    // Reads a rectangle of the current target into `pixels` (rows of `rowBytes`, GL origin
    // bottom left, image format `format`) at (dstX, dstY). False when the format cannot be
    // produced.
    bool ReadPixels(uint32_t format, uint8_t* pixels, int rowBytes, int x, int y, int width, int height, int dstX,
                    int dstY);

    const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
    const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    const RenderTargetSetup& GetDefaultSetup() const { return m_DefaultSetup; }
    HandleGLES GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    HandleGLES GetBoundFramebuffer() const { return m_Bound; }
    HandleGLES GetPendingFramebuffer() const { return m_PendingFramebuffer; }
    bool HasPending() const { return m_HasPending; }
    RectInt GetPendingViewport() const { return m_PendingViewport; }
    size_t CachedFramebufferCount() const { return m_Cache.size(); }
    // The cached framebuffer of a key, or a name-0 handle.
    HandleGLES FindCached(const RenderTargetSetup& setup) const;
    // Forgets the cache without deleting (the context died); queues nothing.
    void ForgetAll();
    RenderSurfaceBase& GetDefaultColor() { return *m_DefaultColor; }
    RenderSurfaceBase& GetDefaultDepth() { return *m_DefaultDepth; }
    // The framebuffer deletions queued for this context (tests).
    size_t DeferredDeleteCount() const { return m_DeletedTextures.size() + m_DeletedRenderbuffers.size(); }

  private:
    void RefreshDefaultTargets();
    void AttachTexture(uint32_t attachment, const RenderSurfaceBase* surface, uint32_t name, uint32_t target,
                       uint32_t mipCount, const RenderTargetSetup& setup);
    void ApplyViewportAndScissor();
    void DeleteFramebuffersReferencing(uint32_t texture, uint32_t renderbuffer);
    bool SurfaceHasStencil(const RenderSurfaceBase* surface) const;
    bool SurfaceHasDepth(const RenderSurfaceBase* surface) const;
    // A single-sample copy of the bound read framebuffer's target, bound as read framebuffer;
    // released by ReleaseTemporary.
    void ResolveIntoTemporary(int width, int height, uint32_t format);
    void ReleaseTemporary();
    HandleGLES FramebufferFor(RenderSurfaceBase* color, RenderSurfaceBase* depth);

    ContextStateGLES& m_Owner;
    ApiGLES& m_Api;
    FrameBufferClientGLES& m_Client;
    std::map<RenderTargetKeyGLES, HandleGLES> m_Cache;
    std::set<uint32_t> m_External;
    RenderTargetSetup m_Active;
    HandleGLES m_Bound;
    RectInt m_AppliedViewport;
    RectInt m_AppliedScissor;
    bool m_ActiveIsBound = false;
    RenderTargetSetup m_Pending;
    HandleGLES m_PendingFramebuffer;
    RectInt m_PendingViewport;
    RectInt m_PendingScissor;
    bool m_PendingIsCurrent = false;
    bool m_HasPending = true;
    bool m_OwedClear = false;
    uint8_t m_ColorLoad[kMaxSupportedRenderTargets] = {};
    uint8_t m_DepthLoad = 0;
    uint8_t m_ColorStore[kMaxSupportedRenderTargets] = {};
    uint8_t m_DepthStore = 0;
    HandleGLES m_DefaultFramebuffer;
    std::unique_ptr<RenderSurfaceGLES> m_DefaultColor;
    std::unique_ptr<RenderSurfaceGLES> m_DefaultDepth;
    RenderTargetSetup m_DefaultSetup;
    HandleGLES m_LayeredResolveFramebuffer;
    std::vector<uint32_t> m_DeletedTextures;
    std::vector<uint32_t> m_DeletedRenderbuffers;
    struct Temporary
    {
        HandleGLES framebuffer;
        uint32_t renderbuffer = 0;
        HandleGLES previousRead;
        bool active = false;
    };
    Temporary m_Temporary;
};

class ContextStateGLES
{
  public:
    ContextStateGLES(ContextHandleGLES context, ApiGLES& api, FrameBufferClientGLES& client);
    ~ContextStateGLES();
    ContextHandleGLES context;
    ApiGLES& api;
    std::unique_ptr<FrameBufferGLES> frameBuffer;
    HandleGLES defaultVertexArray;
};

class ContextManagerGLES
{
  public:
    ContextManagerGLES(ApiGLES& api, FrameBufferClientGLES& client);
    ~ContextManagerGLES();

    // kPlatformContext stands for the platform's current context.
    static constexpr ContextHandleGLES kPlatformContext = 1;
    // Makes a context current (creating its record) and resets the GL state every time.
    ContextStateGLES* MakeCurrent(ContextHandleGLES context);
    FrameBufferGLES* GetCurrentFrameBuffer() const;
    HandleGLES GetDefaultFramebuffer() const;
    HandleGLES GetDefaultVertexArray();
    // The GL context was recreated: every record forgets its framebuffers without GL calls.
    void ReleaseAll();
    ContextStateGLES* GetCurrent() const { return m_Current; }
    ContextStateGLES* GetMain() const { return m_Main; }
    // Every record but `except` (framebuffer clean-up across contexts).
    template <class F> void ForEachOther(const ContextStateGLES* except, F f)
    {
        for (auto& entry : m_States)
            if (entry.second.get() != except)
                f(*entry.second);
    }
    size_t ContextCount() const { return m_States.size(); }

  private:
    ApiGLES& m_Api;
    FrameBufferClientGLES& m_Client;
    std::map<ContextHandleGLES, std::unique_ptr<ContextStateGLES>> m_States;
    ContextHandleGLES m_CurrentContext = kDeletedContextGLES;
    ContextStateGLES* m_Current = nullptr;
    ContextHandleGLES m_MainContext = kDeletedContextGLES;
    ContextStateGLES* m_Main = nullptr;
};

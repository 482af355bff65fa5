/*
 * Keeps the GL framebuffers of a context, decides when a render target is really bound, and keeps
 * one such record for each GL context. A target choice is first only stored as pending; the next
 * draw or clear goes through PrepareForDraw, which binds it, settles its load actions and makes it
 * the active one. Framebuffers are found through a cache keyed by the IDs and names of the
 * attached surfaces, so before a surface's storage goes, the entries that reference it must go
 * too. Clears, resolves and pixel reads work on the active setup and its bound framebuffer, while
 * surface storage, clears and textured draws are handed to a client object. ContextManagerGLES
 * picks the state of the current context, and deletions that concern another context are queued
 * until that context is activated.
 */
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace
{
    // The cast is unchecked: each surface passed in must really be a RenderSurfaceGLES. A null
    // pointer stays null, so callers test for null before reading a member.
    const RenderSurfaceGLES* AsGLES(const RenderSurfaceBase* s)
    {
        return static_cast<const RenderSurfaceGLES*>(s);
    }

    uint32_t SurfaceFormat(const RenderSurfaceBase* s)
    {
        return s ? AsGLES(s)->format : 0;
    }

    // Zero stands for no renderbuffer, and the searches in this code skip zero, so a null surface
    // and a surface backed by a texture alone are treated alike.
    uint32_t SurfaceRenderbuffer(const RenderSurfaceBase* s)
    {
        return s ? AsGLES(s)->renderBuffer : 0;
    }

    // The texture record of a surface, without creating one; out-of-range IDs log.
    TextureGLES* SurfaceTexture(const RenderSurfaceBase* s)
    {
        if (s == nullptr || !s->textureID.IsValid())
            return nullptr;
        return TextureIdMapGLES::Query(s->textureID.m_ID);
    }

    // A depth of 0 counts as one layer, so a record that was only zeroed still behaves as a plain
    // 2D surface. A null surface gives 1 as well.
    int SurfaceLayers(const RenderSurfaceBase* s)
    {
        return s ? std::max<int>(s->depth, 1) : 1;
    }

    // Despite the name, this is the engine's texture ID, the number TextureIdMapGLES is queried
    // with, and not the GL object name, which is TextureGLES::name. The keys and
    // DeleteFramebuffersReferencing use this ID, so passing them a GL name would match the wrong
    // entries.
    uint32_t SurfaceTextureName(const RenderSurfaceBase* s)
    {
        return s ? s->textureID.m_ID : 0;
    }

    // The colour targets a key names: one placeholder alone is none.
    int32_t KeyColorCount(const RenderTargetSetup& setup)
    {
        // With a count of 1 and a placeholder in slot 0 the result is 0, so such a setup shares
        // its key with one that names no colour at all. Two placeholders still count as 2, because
        // only a lone one is dropped. Negative counts become 0.
        const int32_t count = std::clamp<int32_t>(setup.colorCount, 0, kMaxSupportedRenderTargets);
        return count == 1 && IsPlaceholderSurfaceGLES(setup.color[0].object) ? 0 : count;
    }
} // namespace

// ---------------------------------------------------------------------------------
// RenderTargetKeyGLES

RenderTargetKeyGLES::RenderTargetKeyGLES(const RenderTargetSetup& setup)
{
    // The slots are filled from the clamped count and not from KeyColorCount. A lone placeholder
    // may therefore leave values in slot 0, but colorCount is then 0 and neither the ordering nor
    // References looks at that slot.
    const int32_t named = std::clamp<int32_t>(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < named; ++i)
    {
        const RenderSurfaceBase* s = setup.color[i].object;
        colorTexture[i] = SurfaceTextureName(s);
        colorRenderbuffer[i] = SurfaceRenderbuffer(s);
    }
    colorCount = KeyColorCount(setup);
    const RenderSurfaceBase* d = setup.depth.object;
    // Without a real depth surface the three depth names are not filled in, and the comparisons
    // read them only when hasDepth is set.
    hasDepth = d != nullptr && !IsPlaceholderSurfaceGLES(d);
    if (hasDepth)
    {
        // Copying IDs and names, not the surface pointer, lets a key outlive the surface record.
        // GrabIntoTexture depends on this when it caches a framebuffer for a record on its own
        // stack.
        depthTexture = d->textureID.m_ID;
        depthRenderbuffer = SurfaceRenderbuffer(d);
        stencilRenderbuffer = AsGLES(d)->stencilBuffer;
    }
    mipLevel = setup.mipLevel;
    depthSlice = setup.depthSlice;
    cubemapFace = setup.cubemapFace;
}

// Gives the cache its strict ordering: colour count first, then the used colour slots, then depth,
// then level, slice and face. A field that is unused in both keys must stay out of the comparison,
// or two equal targets would get two framebuffers.
bool RenderTargetKeyGLES::operator<(const RenderTargetKeyGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    for (int i = 0; i < colorCount; ++i)
    {
        if (colorTexture[i] != o.colorTexture[i])
            return colorTexture[i] < o.colorTexture[i];
        if (colorRenderbuffer[i] != o.colorRenderbuffer[i])
            return colorRenderbuffer[i] < o.colorRenderbuffer[i];
    }
    // After this test both keys agree on hasDepth, so the block below compares depth names only
    // when both keys have them.
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    if (hasDepth)
    {
        if (depthRenderbuffer != o.depthRenderbuffer)
            return depthRenderbuffer < o.depthRenderbuffer;
        if (depthTexture != o.depthTexture)
            return depthTexture < o.depthTexture;
        if (stencilRenderbuffer != o.stencilRenderbuffer)
            return stencilRenderbuffer < o.stencilRenderbuffer;
    }
    // The three values are compared in turn: {0, 1, 5} sorts before {0, 2, 0} because 1 < 2
    // settles it before the face is reached. Each slice, level or face of one texture thus has its
    // own cache entry.
    return std::tie(mipLevel, depthSlice, cubemapFace) < std::tie(o.mipLevel, o.depthSlice, o.cubemapFace);
}

// Answers whether two setups would give equal keys, without building either key. It must stay in
// step with the constructor and operator<: a field added to the key has to be compared here too.
bool RenderTargetKeyGLES::SameKey(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    if (a.mipLevel != b.mipLevel || a.depthSlice != b.depthSlice || a.cubemapFace != b.cubemapFace)
        return false;
    const int32_t count = KeyColorCount(a);
    if (count != KeyColorCount(b))
        return false;
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceBase* sa = a.color[i].object;
        const RenderSurfaceBase* sb = b.color[i].object;
        // The same pointer settles a slot at once. Two different records still match when they
        // share both the texture ID and the renderbuffer, as copies of one surface do.
        if (sa != sb &&
            (SurfaceTextureName(sa) != SurfaceTextureName(sb) || SurfaceRenderbuffer(sa) != SurfaceRenderbuffer(sb)))
            return false;
    }
    const RenderSurfaceBase* da = a.depth.object;
    const RenderSurfaceBase* db = b.depth.object;
    const bool depth = !IsPlaceholderSurfaceGLES(da);
    if (depth != !IsPlaceholderSurfaceGLES(db))
        return false;
    // Both setups agree at this point on having a depth target. Two without one are equal whatever
    // their pointers, and two with the same record need no look at its names.
    if (!depth || da == db)
        return true;
    return da->textureID.m_ID == db->textureID.m_ID && SurfaceRenderbuffer(da) == SurfaceRenderbuffer(db) &&
           AsGLES(da)->stencilBuffer == AsGLES(db)->stencilBuffer;
}

// Tells whether a framebuffer of this key has the texture or renderbuffer attached. Zero in an
// argument means not searching by that kind; without the zero tests, each slot lacking a texture
// or renderbuffer would match.
bool RenderTargetKeyGLES::References(uint32_t texture, uint32_t renderbuffer) const
{
    for (int i = 0; i < colorCount; ++i)
        if ((texture != 0 && colorTexture[i] == texture) || (renderbuffer != 0 && colorRenderbuffer[i] == renderbuffer))
            return true;
    // The separate stencil buffer is searched as well as the depth one, since a surface may keep
    // its stencil in a renderbuffer of its own.
    if (hasDepth)
        return (texture != 0 && depthTexture == texture) ||
               (renderbuffer != 0 && (depthRenderbuffer == renderbuffer || stencilRenderbuffer == renderbuffer));
    return false;
}

// ---------------------------------------------------------------------------------
// FrameBufferGLES

FrameBufferGLES::FrameBufferGLES(ContextStateGLES& owner, ApiGLES& api, FrameBufferClientGLES& client)
    : m_Owner(owner), m_Api(api), m_Client(client), m_DefaultColor(new RenderSurfaceGLES()),
      m_DefaultDepth(new RenderSurfaceGLES())
{
    // The engine's part of a surface starts as all zero bytes, as the device's records expect.
    static_assert(std::is_trivially_copyable_v<RenderSurfaceBase>, "a surface's engine part is plain bytes");
    // Only the base part is cleared by bytes. The members that RenderSurfaceGLES adds are set by
    // assignment in the loop below.
    std::memset(static_cast<void*>(static_cast<RenderSurfaceBase*>(m_DefaultColor.get())), 0,
                sizeof(RenderSurfaceBase));
    std::memset(static_cast<void*>(static_cast<RenderSurfaceBase*>(m_DefaultDepth.get())), 0,
                sizeof(RenderSurfaceBase));
    // Until real surfaces are supplied, both records describe a single-sampled 2D back buffer
    // without GL names.
    for (RenderSurfaceGLES* s : {m_DefaultColor.get(), m_DefaultDepth.get()})
    {
        s->refCount = nullptr;
        s->renderBuffer = s->format = s->stencilBuffer = 0;
        s->samples = 1;
        s->dim = kTexDim2D;
        s->backBuffer = true;
    }
    m_DefaultColor->colorSurface = true;
    m_DefaultSetup.color[0] = RenderSurfaceHandle(m_DefaultColor.get());
    m_DefaultSetup.depth = RenderSurfaceHandle(m_DefaultDepth.get());
    m_DefaultSetup.colorCount = 1;
    m_DefaultSetup.depthSlice = 0;
    // Active and pending both start as the default setup, so code that reads either before the
    // first SetRenderTargets finds valid surface pointers.
    m_Active = m_DefaultSetup;
    m_Pending = m_DefaultSetup;
}

FrameBufferGLES::~FrameBufferGLES() = default;

// Looks only in the cache and never creates. An unknown setup gives an empty handle, while
// GetOrCreateFramebuffer would build one.
HandleGLES FrameBufferGLES::FindCached(const RenderTargetSetup& setup) const
{
    auto it = m_Cache.find(RenderTargetKeyGLES(setup));
    return it != m_Cache.end() ? it->second : HandleGLES();
}

// Attaches one texture to the framebuffer now bound for drawing, choosing the GL call by the
// surface's dimension, the slice asked for and the entry points that exist. A depthSlice of -1
// asks for all layers at once; other values pick one layer. The caller must have bound the
// framebuffer already.
void FrameBufferGLES::AttachTexture(uint32_t attachment, const RenderSurfaceBase* surface, uint32_t name,
                                    uint32_t target, uint32_t mipCount, const RenderTargetSetup& setup)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLFunctionsGLES& gl = m_Api.gl;
    const GLenum fbTarget = caps.drawFramebufferTarget;
    int level = setup.mipLevel;
    if (level != 0 && !caps.canRenderToMipLevels)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // The level is held to the last one the texture has: with 5 mip levels a request for level 7
    // attaches level 4. A mipCount of 0 leaves the level as it was asked for.
    if (mipCount > 0 && level >= int(mipCount))
        level = int(mipCount) - 1;
    const int dim = surface->dim;
    if (dim == kTexDimCUBE)
    {
        // All six faces are attached together as a layered target, which needs
        // glFramebufferTexture. Without that entry point the code falls through to a single face.
        if (setup.depthSlice == -1 && gl.glFramebufferTexture)
        {
            gl.glFramebufferTexture(fbTarget, attachment, name, level);
            return;
        }
        // The face is clamped because a setup may carry -1 for no face, as the default setup does.
        // Here -1 gives face 0, the positive X side, and 3 gives the negative Y side, following
        // GL's order of the cube map constants.
        const int face = std::clamp(setup.cubemapFace, 0, 5);
        gl.glFramebufferTexture2D(fbTarget, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), name, level);
        return;
    }
    // Multiview must be tested before the general array case below, which would otherwise attach
    // the same surface as an ordinary layered target.
    if (dim == kTexDim2DArray && setup.depthSlice == -1 && (surface->flags & kSurfaceFlagMultiview) &&
        gl.glFramebufferTextureMultiviewOVR)
    {
        // Each layer becomes one view, starting at layer 0, so an array of depth 2 gives two
        // views.
        const int views = SurfaceLayers(surface);
        if (surface->samples > 1 && gl.glFramebufferTextureMultisampleMultiviewOVR)
            gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, attachment, name, level,
                                                           surface->samples, 0, views);
        else
            gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, attachment, name, level, 0, views);
        return;
    }
    // When all layers are wanted but glFramebufferTexture does not exist, -1 becomes layer 0
    // through std::max, so one layer is attached instead of a negative index reaching GL.
    if (dim == kTexDim3D || dim == kTexDim2DArray || dim == kTexDimCubeArray)
    {
        if (setup.depthSlice == -1 && gl.glFramebufferTexture)
            gl.glFramebufferTexture(fbTarget, attachment, name, level);
        else
            gl.glFramebufferTextureLayer(fbTarget, attachment, name, level, std::max(setup.depthSlice, 0));
        return;
    }
    const GLenum texTarget = target == GL_TEXTURE_2D_MULTISAMPLE ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    // With this extension the texture itself stays single-sampled and the driver resolves the
    // samples into it. A texture that is already a multisample target takes the plain call below,
    // keeping its own sample count.
    if (surface->samples > 1 && GetGraphicsCaps().hasMultisampledRenderToTexture &&
        gl.glFramebufferTexture2DMultisampleEXT && texTarget == GL_TEXTURE_2D)
    {
        gl.glFramebufferTexture2DMultisampleEXT(fbTarget, attachment, texTarget, name, level, surface->samples);
        return;
    }
    gl.glFramebufferTexture2D(fbTarget, attachment, texTarget, name, level);
}

// A back buffer counts as having stencil whatever its format says. Other surfaces are judged by
// their format.
bool FrameBufferGLES::SurfaceHasStencil(const RenderSurfaceBase* surface) const
{
    if (surface == nullptr)
        return false;
    if (surface->backBuffer)
        return true;
    return IsStencilFormat(GraphicsFormat(SurfaceFormat(surface)));
}

// Unlike SurfaceHasStencil there is no exception for the back buffer: a format that is not a depth
// format gives false, and InvalidateAttachments uses that for the window's framebuffer.
bool FrameBufferGLES::SurfaceHasDepth(const RenderSurfaceBase* surface) const
{
    return surface != nullptr && IsDepthFormat(GraphicsFormat(SurfaceFormat(surface)));
}

// Returns the cached framebuffer of a setup, or builds one: create, bind, attach colours and
// depth, choose draw buffers, copy a debug label, restore the old binding and store the result.
// The caller's draw binding is the same afterwards, so this may be called in the middle of other
// work.
HandleGLES FrameBufferGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    const RenderTargetKeyGLES key(setup);
    auto it = m_Cache.find(key);
    if (it != m_Cache.end())
        return it->second;

    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GLFunctionsGLES& gl = m_Api.gl;
    const HandleGLES framebuffer = m_Api.CreateFramebuffer();
    // Saved before the new framebuffer is bound, because the attachment calls below act on
    // whatever is bound for drawing.
    const HandleGLES previousDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    m_Api.BindFramebuffer(kFramebufferDraw, framebuffer);
    const GLenum fbTarget = caps.drawFramebufferTarget;

    uint32_t drawBuffers[kMaxSupportedRenderTargets] = {};
    // Here a lone placeholder still counts as one target and yields the single draw buffer
    // GL_NONE, although the key counts it as none.
    const int colorCount = std::clamp<int32_t>(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceBase* s = setup.color[i].object;
        if (IsPlaceholderSurfaceGLES(s))
        {
            // A placeholder keeps its position in the list so that later shader outputs still
            // reach their own attachment. Colours {A, placeholder, B} give {attachment 0, GL_NONE,
            // attachment 2}.
            drawBuffers[i] = GL_NONE;
            continue;
        }
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + uint32_t(i);
        const TextureGLES* texture = SurfaceTexture(s);
        // A surface whose format is 0 takes the renderbuffer path even when it has a texture. A
        // record made for a texture must therefore carry the texture's format, as
        // TextureTargetRecordGLES sees to.
        if (texture != nullptr && texture->name != 0 && SurfaceFormat(s) != 0)
            AttachTexture(GL_COLOR_ATTACHMENT0 + uint32_t(i), s, texture->name, texture->target, texture->mipCount,
                          setup);
        else
            gl.glFramebufferRenderbuffer(fbTarget, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_RENDERBUFFER,
                                         SurfaceRenderbuffer(s));
    }

    const RenderSurfaceBase* d = setup.depth.object;
    if (d != nullptr && !IsPlaceholderSurfaceGLES(d))
    {
        const RenderSurfaceGLES* depth = AsGLES(d);
        const bool stencilFormat = IsStencilFormat(GraphicsFormat(depth->format));
        const TextureGLES* texture = SurfaceTexture(d);
        if (texture != nullptr && texture->name != 0)
        {
            AttachTexture(GL_DEPTH_ATTACHMENT, d, texture->name, texture->target, texture->mipCount, setup);
            // A device that cannot take a depth-stencil texture as its stencil attachment
            // (the legacy Adreno drivers) would leave the framebuffer incomplete.
            if (!stencilFormat || !GetGraphicsCaps().hasDepthStencilTextures)
                gl.glFramebufferTexture2D(fbTarget, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            else if (depth->stencilBuffer != 0)
                gl.glFramebufferRenderbuffer(fbTarget, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilBuffer);
            else
                AttachTexture(GL_STENCIL_ATTACHMENT, d, texture->name, texture->target, texture->mipCount, setup);
        }
        else
        {
            gl.glFramebufferRenderbuffer(fbTarget, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderBuffer);
            // Without a separate stencil buffer, a depth-stencil format keeps both in one
            // renderbuffer, which is then attached at both points. A format without stencil gives
            // 0, which leaves the stencil point empty.
            const uint32_t stencil =
                stencilFormat ? (depth->stencilBuffer != 0 ? depth->stencilBuffer : depth->renderBuffer) : 0;
            gl.glFramebufferRenderbuffer(fbTarget, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    // The draw buffer list belongs to the framebuffer object, so setting it once at creation is
    // enough. A new framebuffer draws only to attachment 0 by default, so further colour targets
    // would get nothing without this call.
    if (colorCount > 0 && caps.needsExplicitDrawBuffers)
        m_Api.DrawBuffers(colorCount, drawBuffers);
    else if (colorCount == 0 && caps.needsDrawBufferNone)
    {
        const uint32_t none = GL_NONE;
        m_Api.DrawBuffers(1, &none);
    }

    if (caps.hasDebugLabel)
    {
        // The framebuffer takes over the label of its attachments when all that are looked at
        // share the same non-empty one. One differing label clears same and ends the search.
        std::string common;
        bool same = true, any = false;
        auto consider = [&](const RenderSurfaceBase* s)
        {
            if (IsPlaceholderSurfaceGLES(s) || !same)
                return;
            // Room for 128 characters and the closing zero. The array starts as zeros, so it reads
            // as an empty string if nothing is written.
            char label[129] = {};
            int length = 0;
            if (const TextureGLES* t = SurfaceTexture(s); t && t->name)
                m_Api.GetObjectLabel(kObjectTexture, t->name, sizeof(label), &length, label);
            else
                m_Api.GetObjectLabel(kObjectRenderbuffer, SurfaceRenderbuffer(s), sizeof(label), &length, label);
            if (!any)
            {
                common = label;
                any = true;
            }
            else if (common != label)
                same = false;
        };
        for (int i = 0; i < colorCount; ++i)
            consider(setup.color[i].object);
        consider(d);
        if (any && same && !common.empty())
            m_Api.SetObjectLabel(kObjectFramebuffer, framebuffer.name, common.c_str());
    }

    m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
    // The key was built from the setup before any GL work, so this entry is the one the next
    // identical setup will find.
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

// Puts a framebuffer made elsewhere under the key of a setup, replacing an entry already there.
// Its name goes into m_External, which keeps DeleteFramebuffersReferencing from deleting it. Name
// 0 is not recorded, since the deletion code already leaves 0 alone.
void FrameBufferGLES::RegisterFramebuffer(const RenderTargetSetup& setup, const HandleGLES& framebuffer)
{
    m_Cache[RenderTargetKeyGLES(setup)] = framebuffer;
    if (framebuffer.name != 0)
        m_External.insert(framebuffer.name);
}

// Drops the cached framebuffers that use the surface's texture or renderbuffer, while the surface
// itself stays. The two searches are separate, each with 0 for the kind it does not look for.
void FrameBufferGLES::ForgetFramebuffersOf(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    const uint32_t renderbuffer = static_cast<const RenderSurfaceGLES*>(surface)->renderBuffer;
    if (surface->textureID.m_ID != 0)
        DeleteFramebuffersReferencing(surface->textureID.m_ID, 0);
    if (renderbuffer != 0)
        DeleteFramebuffersReferencing(0, renderbuffer);
}

// Makes the given framebuffer the default one for the surface records as they stand, so those must
// be filled in first. The argument may be m_DefaultFramebuffer itself, as in Activate, which then
// only registers it again.
void FrameBufferGLES::SetupDefaultFramebuffer(const HandleGLES& framebuffer)
{
    for (RenderSurfaceGLES* s : {m_DefaultColor.get(), m_DefaultDepth.get()})
    {
        s->dim = kTexDim2D;
        s->samples = std::max<uint8_t>(s->samples, 1);
        s->backBuffer = true;
    }
    m_DefaultColor->colorSurface = true;
    m_DefaultDepth->colorSurface = false;
    m_DefaultSetup = RenderTargetSetup();
    m_DefaultSetup.color[0] = RenderSurfaceHandle(m_DefaultColor.get());
    m_DefaultSetup.depth = RenderSurfaceHandle(m_DefaultDepth.get());
    m_DefaultSetup.colorCount = 1;
    // Level, face and slice are part of the cache key. A setup that names the default surfaces but
    // differs in one of these values does not find the framebuffer registered below.
    m_DefaultSetup.mipLevel = 0;
    m_DefaultSetup.cubemapFace = -1;
    m_DefaultSetup.depthSlice = 0;
    RegisterFramebuffer(m_DefaultSetup, framebuffer);
    m_DefaultFramebuffer = framebuffer;
    RefreshDefaultTargets();
}

void FrameBufferGLES::RefreshDefaultTargets()
{
    // The default records changed in place: a pending or bound setup made of them now
    // means the new default framebuffer.
    const auto usesDefault = [&](const RenderTargetSetup& setup)
    {
        return (setup.colorCount > 0 && setup.color[0].object == m_DefaultColor.get()) ||
               setup.depth.object == m_DefaultDepth.get();
    };
    // Only the handle is replaced; nothing is bound here. A pending target is bound later by
    // PrepareForDraw or EnsureBound.
    if (usesDefault(m_Pending))
        m_PendingFramebuffer = GetOrCreateFramebuffer(m_Pending);
    // Clearing the flag makes the next EnsureBound bind again. If the framebuffer is still the one
    // that is bound, nothing changes.
    if (usesDefault(m_Active) && m_Bound != GetOrCreateFramebuffer(m_Active))
        m_ActiveIsBound = false;
}

// Copies the contents of the given surfaces into the two records this object owns. The records
// keep their addresses, so setups already pointing at them stay valid and RefreshDefaultTargets
// can recognise them by pointer.
void FrameBufferGLES::SetDefaultFramebufferSurfaces(const RenderSurfaceBase& color, const RenderSurfaceBase& depth,
                                                    const HandleGLES& framebuffer)
{
    *m_DefaultColor = *static_cast<const RenderSurfaceGLES*>(&color);
    *m_DefaultDepth = *static_cast<const RenderSurfaceGLES*>(&depth);
    SetupDefaultFramebuffer(framebuffer);
}

// Here the default framebuffer is built from the surfaces, or found in the cache, whereas
// SetDefaultFramebufferSurfaces is handed one ready made. A null argument leaves that record as it
// was.
void FrameBufferGLES::SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    if (color != nullptr)
        *m_DefaultColor = *static_cast<const RenderSurfaceGLES*>(color);
    if (depth != nullptr)
        *m_DefaultDepth = *static_cast<const RenderSurfaceGLES*>(depth);
    m_DefaultColor->backBuffer = m_DefaultDepth->backBuffer = true;
    m_DefaultColor->colorSurface = true;
    m_DefaultDepth->colorSurface = false;
    m_DefaultSetup = RenderTargetSetup();
    m_DefaultSetup.color[0] = RenderSurfaceHandle(m_DefaultColor.get());
    m_DefaultSetup.depth = RenderSurfaceHandle(m_DefaultDepth.get());
    m_DefaultSetup.colorCount = 1;
    m_DefaultSetup.depthSlice = 0;
    m_DefaultFramebuffer = GetOrCreateFramebuffer(m_DefaultSetup);
    RefreshDefaultTargets();
    // The back buffer's storage is new (the screen turned or was resized, and the shell made
    // its buffers again): the back buffer chosen as the target before, still waiting for a draw
    // or bound, has the framebuffer of the old storage, which is gone. It takes the framebuffer
    // of its surfaces as they are now; a bound one is bound again, keeping what it holds.
    const RenderSurfaceBase* pendingColor = m_Pending.colorCount > 0 ? m_Pending.color[0].object : nullptr;
    const RenderSurfaceBase* pendingDepth = m_Pending.depth.object;
    // The pending setup counts as the back buffer if it names this object's own records or the
    // very surfaces passed in, since callers may have chosen either. The null tests keep an empty
    // slot from matching a null argument.
    const bool pendingIsBackBuffer =
        (pendingColor != nullptr && (pendingColor == m_DefaultColor.get() || pendingColor == color)) ||
        (pendingDepth != nullptr && (pendingDepth == m_DefaultDepth.get() || pendingDepth == depth));
    if (!pendingIsBackBuffer)
        return;
    const HandleGLES pending = GetOrCreateFramebuffer(m_Pending);
    // If a target is still waiting, its load actions have not been applied yet, so changing the
    // handle is enough.
    if (m_HasPending)
        m_PendingFramebuffer = pending;
    else if (pending != m_Bound)
    {
        m_PendingFramebuffer = pending;
        // The actions are set to load so that the rebinding done by the next PrepareForDraw does
        // not discard or clear what the new buffers hold.
        std::memset(m_ColorLoad, kLoadActionLoad, sizeof(m_ColorLoad));
        m_DepthLoad = kLoadActionLoad;
        m_HasPending = true;
    }
}

// Chooses the next target without binding it. The framebuffer is looked up now, but binding, load
// actions and viewport wait for PrepareForDraw, so a target that is chosen and replaced before any
// draw costs no bind.
void FrameBufferGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    const HandleGLES framebuffer = GetOrCreateFramebuffer(setup);
    // A clear owed to the target being left is done before it is left; the same target
    // chosen again still owes it.
    if (m_OwedClear && framebuffer != m_PendingFramebuffer)
        PrepareForDraw();
    // Store actions belong to the target being left, which is still m_Active and m_Bound at this
    // point. They must be applied before a later bind replaces both.
    ApplyStoreActions();
    m_Pending = setup;
    m_PendingIsCurrent = true;
    m_HasPending = true;
    // The first colour surface gives the size, or the depth surface when slot 0 is empty. With
    // neither, the viewport and scissor become 0 by 0.
    const RenderSurfaceBase* first =
        setup.colorCount > 0 && setup.color[0].object ? setup.color[0].object : setup.depth.object;
    const int width = first ? first->width : 0, height = first ? first->height : 0;
    // Choosing a target resets viewport and scissor to the whole surface, so a caller that wants a
    // smaller area has to set it after this call.
    m_PendingViewport = RectInt(0, 0, width, height);
    m_PendingScissor = RectInt(0, 0, width, height);
    m_PendingFramebuffer = framebuffer;
    std::memcpy(m_ColorLoad, setup.colorLoadAction, sizeof(m_ColorLoad));
    m_DepthLoad = setup.depthLoadAction;
    const RenderSurfaceBase* c0 = setup.colorCount > 0 ? setup.color[0].object : nullptr;
    // A layered multisampled colour target will need this framebuffer when it is resolved layer by
    // layer. Resolve also creates it on demand if it is missing by then.
    if (c0 != nullptr && c0->depth > 1 && c0->samples > 1 && m_LayeredResolveFramebuffer.name == 0)
        m_LayeredResolveFramebuffer = m_Api.CreateFramebuffer();
}

// Sends the two rectangles to GL only where they differ from what was last sent. Code that calls
// glViewport or glScissor directly must update the applied value or restore the old rectangle, or
// this comparison goes wrong.
void FrameBufferGLES::ApplyViewportAndScissor()
{
    if (m_AppliedViewport != m_PendingViewport)
    {
        m_Api.gl.glViewport(m_PendingViewport.x, m_PendingViewport.y, m_PendingViewport.width,
                            m_PendingViewport.height);
        m_AppliedViewport = m_PendingViewport;
    }
    if (m_AppliedScissor != m_PendingScissor)
    {
        m_Api.gl.glScissor(m_PendingScissor.x, m_PendingScissor.y, m_PendingScissor.width, m_PendingScissor.height);
        m_AppliedScissor = m_PendingScissor;
    }
}

// The one place where the pending setup becomes the active one. It leaves m_HasPending alone, so
// load actions are still handled when PrepareForDraw runs afterwards.
void FrameBufferGLES::BindPending()
{
    m_Active = m_Pending;
    m_Bound = m_PendingFramebuffer;
    m_Api.BindFramebuffer(kFramebufferDraw, m_Bound);
    m_ActiveIsBound = true;
    ApplyViewportAndScissor();
}

// Binds the default target without touching m_Pending. The viewport and scissor applied are still
// the pending ones.
void FrameBufferGLES::BindDefault()
{
    m_Active = m_DefaultSetup;
    m_Bound = m_DefaultFramebuffer;
    m_Api.BindFramebuffer(kFramebufferDraw, m_Bound);
    m_ActiveIsBound = true;
    ApplyViewportAndScissor();
}

// Gets a valid target bound after a surface was removed or the context changed. If nothing valid
// is bound, it binds the pending setup when that is still usable, else the default. If the bound
// target is fine but the pending one is not, the default is chosen as the next target.
void FrameBufferGLES::EnsureBound()
{
    if (!m_ActiveIsBound)
    {
        if (m_PendingIsCurrent)
            BindPending();
        else
            BindDefault();
    }
    else if (!m_PendingIsCurrent)
        SetRenderTargets(m_DefaultSetup);
}

// Promises a full clear of the pending target before its first use. It returns false, and promises
// nothing, when the pending setup is no longer usable. Setting m_HasPending keeps PrepareForDraw
// from returning early, even if the target is already bound.
bool FrameBufferGLES::ClearAtFirstUse()
{
    if (!m_PendingIsCurrent)
        return false;
    m_OwedClear = true;
    m_HasPending = true;
    return true;
}

void FrameBufferGLES::SettleOwedClear()
{
    if (m_OwedClear)
        PrepareForDraw();
}

// Every draw or clear has to pass here before it reaches GL; with nothing pending it returns at
// once. fullClearFollows says the caller's own clear makes a don't-care clear needless, and
// clearCoversTarget says it can stand in for the clear owed by ClearAtFirstUse.
void FrameBufferGLES::PrepareForDraw(bool fullClearFollows, bool clearCoversTarget)
{
    if (!m_HasPending)
        return;
    const int colorCount = std::clamp<int32_t>(m_Pending.colorCount, 0, kMaxSupportedRenderTargets);
    uint32_t dontCare = 0;
    int dontCareCount = 0;
    for (int i = 0; i < colorCount; ++i)
        if (m_ColorLoad[i] == kLoadActionDontCare)
        {
            // One bit per colour slot: with slots 0 and 2 set to don't care the mask is 5 and the
            // count is 2.
            dontCare |= 1u << i;
            ++dontCareCount;
        }
    BindPending();
    // The store actions are taken over together with the bind, so that m_ColorStore and
    // m_DepthStore describe m_Active, which is what ApplyStoreActions pairs them with.
    std::memcpy(m_ColorStore, m_Pending.colorStoreAction, sizeof(m_ColorStore));
    m_DepthStore = m_Pending.depthStoreAction;
    for (int i = 0; i < colorCount; ++i)
        if (RenderSurfaceBase* s = m_Pending.color[i].object)
            m_Client.SettleSurface(s);

    if (m_OwedClear)
    {
        m_OwedClear = false;
        m_HasPending = false;
        // The caller's clear will write every pixel, so clearing here as well would do the same
        // work twice. The target is bound and no longer pending at this point.
        if (clearCoversTarget)
            return;
        // Every pixel, whatever the scissor: glClear follows the scissor rectangle, which this
        // object sets. The clear defines the whole target, so nothing is left to load or discard.
        const RenderSurfaceBase* c0 = colorCount > 0 ? m_Pending.color[0].object : nullptr;
        const RenderSurfaceBase* d = m_Pending.depth.object;
        const RenderSurfaceBase* sized = c0 != nullptr ? c0 : d;
        // With no surface to give a size, the pending scissor is used. BindPending has just
        // applied that one, so the two comparisons around the clear find no difference and leave
        // the scissor alone.
        const RectInt whole = sized != nullptr ? RectInt(0, 0, sized->width, sized->height) : m_PendingScissor;
        if (m_AppliedScissor != whole)
            m_Api.gl.glScissor(whole.x, whole.y, whole.width, whole.height);
        static const float kBlack[4] = {0, 0, 0, 1};
        const bool color = c0 != nullptr && !IsPlaceholderSurfaceGLES(c0);
        const bool depth = d != nullptr && !IsPlaceholderSurfaceGLES(d);
        m_Client.ClearBuffersKeepingState(color, depth, depth && SurfaceHasStencil(d), kBlack, 0, 1.0f, colorCount);
        // m_AppliedScissor was not changed for the temporary rectangle, so it still holds the one
        // to put back.
        if (m_AppliedScissor != whole)
            m_Api.gl.glScissor(m_AppliedScissor.x, m_AppliedScissor.y, m_AppliedScissor.width, m_AppliedScissor.height);
        return;
    }
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool depthDontCare = m_DepthLoad == kLoadActionDontCare;
    // Don't-care contents are handled in one of two ways, by capability: told to the driver as
    // invalid, or overwritten by a clear. With neither capability the old contents are simply
    // left.
    if (caps.invalidateDontCareAttachments)
        InvalidateAttachments(dontCare, depthDontCare, false);
    else if (caps.clearAllDontCareAttachments && !fullClearFollows)
    {
        // ClearBuffers takes a single colour flag for all targets, so clearing is possible only
        // when every colour is don't care. With two out of three, the code invalidates those two
        // instead. If only the depth is don't care and colours are loaded, nothing is done here.
        const bool allColors = colorCount > 0 && dontCareCount == colorCount;
        if (allColors || (colorCount == 0 && depthDontCare))
        {
            static const float kBlack[4] = {0, 0, 0, 1};
            const RenderSurfaceBase* d = m_Pending.depth.object;
            const bool hasDepth = depthDontCare && d != nullptr && !IsPlaceholderSurfaceGLES(d);
            m_Client.ClearBuffers(allColors, hasDepth, hasDepth && SurfaceHasStencil(d), kBlack, 0, 1.0f, colorCount);
        }
        else if (dontCareCount > 0)
            InvalidateAttachments(dontCare, depthDontCare, false);
    }
    m_HasPending = false;
}

// Tells the driver which attachments of the active target need not be written back. It must run
// while m_Bound is still the framebuffer bound for drawing, because the invalidation acts on the
// binding.
void FrameBufferGLES::ApplyStoreActions()
{
    uint32_t colors = 0;
    const int colorCount = std::clamp<int32_t>(m_Active.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceBase* s = m_Active.color[i].object;
        // A multisampled surface with the implicit-resolve flag is left out even when its store
        // action is don't care, so this function does not discard its contents.
        if (IsPlaceholderSurfaceGLES(s) || (s->samples > 1 && (s->flags & kSurfaceFlagImplicitResolve)))
            continue;
        if (m_ColorStore[i] == kStoreActionDontCare)
            colors |= 1u << i;
    }
    const bool depth = m_DepthStore == kStoreActionDontCare && m_Active.depth.object != nullptr &&
                       !IsPlaceholderSurfaceGLES(m_Active.depth.object);
    if (colors == 0 && !depth)
        return;
    InvalidateAttachments(colors, depth, false);
}

// Builds the list of attachments to discard and passes it on in one call. On a framebuffer object,
// colorFlags 5 with depth gives colour 0, colour 2, depth and stencil, so count is 4. Without the
// GL entry point it does nothing, which callers rely on, since discarding is only a hint.
void FrameBufferGLES::InvalidateAttachments(uint32_t colorFlags, bool depth, bool stencilSeparately)
{
    if (!GetGraphicsCapsGLES().hasInvalidateFramebuffer || m_Api.gl.glInvalidateFramebuffer == nullptr)
        return;
    // GL wants other constants for the window's framebuffer, name 0, than for framebuffer objects.
    // The test is on the name and not on m_DefaultFramebuffer, because a default framebuffer with
    // a non-zero name takes the attachment constants.
    const bool isDefault = m_Bound.name == 0;
    // Two extra places leave room for depth and stencil next to a full set of colours.
    GLenum list[kMaxSupportedRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (colorFlags & (1u << i))
            list[count++] = isDefault ? GLenum(0x1800 /* GL_COLOR */) : GL_COLOR_ATTACHMENT0 + GLenum(i);
    bool addDepth = depth;
    // The window's framebuffer may have no depth, so the format of the default depth record
    // decides whether depth and stencil are listed.
    if (isDefault && depth)
        addDepth = SurfaceHasDepth(m_DefaultDepth.get());
    if (addDepth)
    {
        list[count++] = isDefault ? GLenum(0x1801 /* GL_DEPTH */) : GL_DEPTH_ATTACHMENT;
        const GLenum stencil = isDefault ? GLenum(0x1802 /* GL_STENCIL */) : GL_STENCIL_ATTACHMENT;
        if (stencilSeparately)
            m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
        else
            list[count++] = stencil;
    }
    if (count > 0)
        m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

// Discards depth and stencil of the bound framebuffer. With onlyWhenDefault set, it returns unless
// that framebuffer is name 0 or the default one, so a texture target keeps its depth.
void FrameBufferGLES::InvalidateDefaultDepth(bool onlyWhenDefault)
{
    if (!GetGraphicsCapsGLES().hasInvalidateFramebuffer)
        return;
    if (onlyWhenDefault && m_Bound.name != 0 && m_Bound != m_DefaultFramebuffer)
        return;
    InvalidateAttachments(0, true, false);
}

// In flags, 1 is colour, 2 is depth and 4 is stencil. The function first works out whether this
// clear makes the pending load work needless, then has PrepareForDraw bind the target, and then
// clears what the target really has.
void FrameBufferGLES::Clear(uint32_t flags, const float rgba[4], float depth, int stencil, bool scissorOn)
{
    const RenderSurfaceBase* color0 = m_Pending.colorCount > 0 ? m_Pending.color[0].object : nullptr;
    bool fullClear = false;
    bool coversTarget = false;
    const bool dontCareClears = GetGraphicsCapsGLES().clearAllDontCareAttachments;
    // This must be worked out before PrepareForDraw, which resets both m_HasPending and
    // m_OwedClear.
    if ((dontCareClears || m_OwedClear) && m_HasPending)
    {
        const RenderSurfaceBase* d = m_Pending.depth.object;
        const RenderSurfaceBase* sized = color0 ? color0 : d;
        const bool fullViewport = sized != nullptr && m_PendingViewport == RectInt(0, 0, sized->width, sized->height);
        const bool colorCovered = (flags & 1) != 0 || IsPlaceholderSurfaceGLES(color0);
        const bool hasDepth = d != nullptr && !IsPlaceholderSurfaceGLES(d);
        // A depth target with stencil counts as covered only if both are cleared: flags 3 leaves
        // the stencil out and so does not cover it, while flags 7 does. Without a depth target
        // there is nothing to cover.
        const bool depthCovered = !hasDepth || ((flags & 2) != 0 && (!SurfaceHasStencil(d) || (flags & 4) != 0));
        fullClear = dontCareClears && fullViewport && colorCovered && depthCovered;
        const RectInt& s = m_PendingScissor;
        // A scissor larger than the target also counts as full. On a target 1920 wide, x = 0 with
        // width 1920 passes and width 1919 does not.
        const bool fullScissor =
            !scissorOn || (sized != nullptr && s.x <= 0 && s.y <= 0 && s.x + s.width >= int(sized->width) &&
                           s.y + s.height >= int(sized->height));
        coversTarget = m_OwedClear && fullViewport && fullScissor && colorCovered && depthCovered;
    }
    PrepareForDraw(fullClear, coversTarget);
    // Read after PrepareForDraw, because only then does m_Active describe the target that is
    // bound.
    const RenderSurfaceBase* c0 = m_Active.colorCount > 0 ? m_Active.color[0].object : nullptr;
    const RenderSurfaceBase* d = m_Active.depth.object;
    const bool clearColor = (flags & 1) != 0 && !IsPlaceholderSurfaceGLES(c0);
    const bool clearDepth = (flags & 2) != 0 && !IsPlaceholderSurfaceGLES(d);
    const bool clearStencil = (flags & 4) != 0 && SurfaceHasStencil(d) && !IsPlaceholderSurfaceGLES(d);
    m_Client.ClearBuffers(clearColor, clearDepth, clearStencil, rgba, stencil, depth, m_Active.colorCount);
}

// The rectangle is stored in any case, since the next bind applies the stored one. GL is called
// now only when no target is waiting; otherwise the new viewport would hit the target that is
// being left.
void FrameBufferGLES::SetViewport(const RectInt& rect)
{
    m_PendingViewport = rect;
    if (!m_HasPending && m_AppliedViewport != rect)
    {
        m_Api.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
        m_AppliedViewport = rect;
    }
}

// Follows the same rule as SetViewport: a rectangle set while a target waits takes effect when
// that target is bound.
void FrameBufferGLES::SetScissor(const RectInt& rect)
{
    m_PendingScissor = rect;
    if (!m_HasPending && m_AppliedScissor != rect)
    {
        m_Api.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
        m_AppliedScissor = rect;
    }
}

void FrameBufferGLES::BeginFrame()
{
    SetRenderTargets(m_DefaultSetup);
    // These lines must follow SetRenderTargets, which copies the load actions from the setup and
    // would overwrite them. As a result the back buffer's contents from the previous frame are not
    // kept.
    std::memset(m_ColorLoad, kLoadActionDontCare, sizeof(m_ColorLoad));
    m_DepthLoad = kLoadActionDontCare;
}

// For use after something else may have changed the GL state. It marks the target as pending
// again, asks GL what is really bound and forgets the applied rectangles, so the next bind sends
// everything anew.
void FrameBufferGLES::InvalidateState()
{
    m_HasPending = true;
    std::memset(m_ColorLoad, 0, sizeof(m_ColorLoad));
    if (m_Pending.depth.object != nullptr)
        m_DepthLoad = 0;
    m_Bound = m_Api.GetFramebufferBinding(kFramebufferDraw);
    // No real viewport or scissor has a negative size, so this value differs from whatever comes
    // next and forces both GL calls.
    m_AppliedViewport = RectInt(-1, -1, -1, -1);
    m_AppliedScissor = RectInt(-1, -1, -1, -1);
}

// Brings the object back to work when its context has become current. The default target is
// registered first, because EnsureBound may have to fall back on it. The queued deletions run last
// and need this context current, as framebuffer objects are not shared between contexts.
void FrameBufferGLES::Activate()
{
    SetupDefaultFramebuffer(m_DefaultFramebuffer);
    InvalidateState();
    EnsureBound();
    ProcessDeferredDeletes();
}

// Marks a surface's contents as no longer needed. If it is part of the bound target, its store
// action becomes don't care, and the next ApplyStoreActions invalidates it.
void FrameBufferGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kLoadActionDontCare;
    // While a target waits, m_ColorStore and m_DepthStore still describe the previous one, and
    // PrepareForDraw will overwrite them, so a change made here would be lost.
    if (m_HasPending)
        return;
    const int colorCount = std::clamp<int32_t>(m_Active.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (m_Active.color[i].object == surface)
            m_ColorStore[i] = kStoreActionDontCare;
    if (m_Active.depth.object == surface)
        m_DepthStore = kStoreActionDontCare;
}

// Removes each cache entry that uses the given texture ID or renderbuffer and deletes its
// framebuffer, except external ones and the default, which lose only the entry. It may change the
// draw binding but does not update m_Bound, so a caller whose bound target could be hit has to
// read the binding again.
void FrameBufferGLES::DeleteFramebuffersReferencing(uint32_t texture, uint32_t renderbuffer)
{
    const HandleGLES previousDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    bool previousDeleted = false;
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        if (!it->first.References(texture, renderbuffer))
        {
            ++it;
            continue;
        }
        HandleGLES fb = it->second;
        if (fb.name != 0 && m_External.count(fb.name) != 0)
        {
            // Not ours to delete.
        }
        else if (fb.name != 0 && fb != m_DefaultFramebuffer)
        {
            m_Api.BindFramebuffer(kFramebufferDraw, fb);
            const GLenum target = GetGraphicsCapsGLES().drawFramebufferTarget;
            // The attachments are taken off while the framebuffer is bound, before it is deleted.
            for (int i = 0; i < it->first.colorCount; ++i)
                m_Api.gl.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_TEXTURE_2D, 0, 0);
            if (it->first.hasDepth)
            {
                m_Api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
                m_Api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            }
            // Remembers whether the framebuffer that was bound on entry is among the deleted ones.
            // If so, the binding is not restored below, since GL no longer has that object.
            previousDeleted = previousDeleted || fb == previousDraw;
            m_Api.DeleteFramebuffer(fb, m_DefaultFramebuffer);
        }
        // erase returns the following entry, so the loop must not advance the iterator itself in
        // this branch.
        it = m_Cache.erase(it);
    }
    if (!previousDeleted)
        m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
    // External names that no entry uses any more are dropped. GL may hand out a freed name again,
    // and a framebuffer created here under such a name would otherwise be taken for an external
    // one and not deleted.
    for (auto ext = m_External.begin(); ext != m_External.end();)
    {
        bool used = false;
        for (const auto& entry : m_Cache)
            used = used || entry.second.name == *ext;
        ext = used ? std::next(ext) : m_External.erase(ext);
    }
}

namespace
{
    // The surface must not be null, because an empty colour or depth slot would then count as a
    // reference. DestroyRenderSurface returns early on null for that reason.
    bool SetupReferences(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
    {
        for (int i = 0; i < std::clamp<int32_t>(setup.colorCount, 0, kMaxSupportedRenderTargets); ++i)
            if (setup.color[i].object == surface)
                return true;
        return setup.depth.object == surface;
    }

    // Removes a surface from a setup (colour list compacted, depth cleared).
    void RemoveFromSetup(RenderTargetSetup& setup, const RenderSurfaceBase* surface)
    {
        int out = 0;
        const int count = std::clamp<int32_t>(setup.colorCount, 0, kMaxSupportedRenderTargets);
        // The colours that stay move down over the gap: {A, B, C} without B becomes {A, C} with a
        // count of 2, and the loop after this one resets slot 2. Since out never passes i, no
        // unread slot is overwritten.
        for (int i = 0; i < count; ++i)
            if (setup.color[i].object != surface)
                setup.color[out++] = setup.color[i];
        for (int i = out; i < count; ++i)
            setup.color[i].Reset();
        setup.colorCount = out;
        if (setup.depth.object == surface)
            setup.depth.Reset();
    }
} // namespace

// Takes a surface out of all contexts and then releases its storage. The order matters: names are
// read first, framebuffers that use them go next, another target is bound if needed, and the
// storage goes last, when this context no longer draws to it.
void FrameBufferGLES::DestroyRenderSurface(RenderSurfaceBase* surface, ContextManagerGLES* manager)
{
    if (surface == nullptr)
        return;
    // The layered resolve framebuffer may still have a layer of this surface attached. It is not
    // in the cache, so the search below would miss it; Resolve and ResolveDepth create it again
    // when needed.
    if (m_LayeredResolveFramebuffer.name != 0 && !m_LayeredResolveFramebuffer.IsDeleted())
        m_Api.DeleteFramebuffer(m_LayeredResolveFramebuffer, m_DefaultFramebuffer);
    m_LayeredResolveFramebuffer = HandleGLES();

    const uint32_t texture = surface->textureID.m_ID;
    const uint32_t renderbuffer = SurfaceRenderbuffer(surface);
    const uint32_t stencil = AsGLES(surface)->stencilBuffer;
    if (manager != nullptr)
    {
        // Framebuffers of another context cannot be deleted while this one is current. Their IDs
        // are queued for ProcessDeferredDeletes, but the surface pointer is removed from their
        // setups at once, because the record may not exist by then.
        manager->ForEachOther(&m_Owner,
                              [&](ContextStateGLES& other)
                              {
                                  FrameBufferGLES& fb = *other.frameBuffer;
                                  if (SetupReferences(fb.m_Pending, surface))
                                  {
                                      RemoveFromSetup(fb.m_Pending, surface);
                                      // With this flag cleared, the other context's next
                                      // EnsureBound turns to its default target instead of the
                                      // reduced setup.
                                      fb.m_PendingIsCurrent = false;
                                  }
                                  if (SetupReferences(fb.m_Active, surface))
                                  {
                                      RemoveFromSetup(fb.m_Active, surface);
                                      fb.m_ActiveIsBound = false;
                                  }
                                  if (texture != 0)
                                      fb.m_DeletedTextures.push_back(texture);
                                  for (uint32_t rb : {renderbuffer, stencil})
                                      if (rb != 0)
                                          fb.m_DeletedRenderbuffers.push_back(rb);
                              });
    }
    m_Client.ForgetSurface(surface);
    DeleteFramebuffersReferencing(texture, renderbuffer);
    // References takes one renderbuffer at a time, so a separate stencil buffer needs a search of
    // its own.
    if (stencil != 0)
        DeleteFramebuffersReferencing(0, stencil);

    // The deletions above may have changed what is bound, so the record is taken from GL again
    // before EnsureBound relies on it.
    m_Bound = m_Api.GetFramebufferBinding(kFramebufferDraw);
    const bool pendingReferenced = SetupReferences(m_Pending, surface);
    m_PendingIsCurrent = !pendingReferenced;
    m_ActiveIsBound = !SetupReferences(m_Active, surface);
    if (pendingReferenced)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    // What happens depends on which setup held the surface. Active only: the pending target is
    // bound. Pending only: the default becomes the next target. Both: the default is bound
    // directly.
    EnsureBound();
    m_Client.ReleaseSurfaceStorage(surface);
}

// Does the framebuffer deletions that other contexts queued for this one. This object's context
// must be current. The lists hold texture IDs and renderbuffer names, and an ID that no longer
// matches an entry does no harm.
void FrameBufferGLES::ProcessDeferredDeletes()
{
    for (uint32_t t : m_DeletedTextures)
        DeleteFramebuffersReferencing(t, 0);
    for (uint32_t r : m_DeletedRenderbuffers)
        DeleteFramebuffersReferencing(0, r);
    m_DeletedTextures.clear();
    m_DeletedRenderbuffers.clear();
}

// Drops all records of GL objects without deleting the objects, for when they go away with their
// context. The two flags at the end make the next use bind its target again instead of trusting
// the old state.
void FrameBufferGLES::ForgetAll()
{
    m_OwedClear = false;
    m_Cache.clear();
    m_External.clear();
    m_DeletedTextures.clear();
    m_DeletedRenderbuffers.clear();
    m_LayeredResolveFramebuffer = HandleGLES();
    m_Temporary = Temporary();
    m_ActiveIsBound = false;
    m_HasPending = true;
}

// Gives a framebuffer with just these surfaces, either of which may be null; with a null colour it
// is a depth-only target. It goes through the cache, so a caller using a short-lived record must
// remove the entry afterwards.
HandleGLES FrameBufferGLES::FramebufferFor(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    setup.colorCount = color ? 1 : 0;
    setup.depth = RenderSurfaceHandle(depth);
    return GetOrCreateFramebuffer(setup);
}

// Copies colour from source to destination, resolving samples on the way. A source in the active
// target is read straight from the bound framebuffer; any other gets one of its own. Depending on
// the device this is done by Apple's resolve call, a blit per layer or a single blit.
void FrameBufferGLES::Resolve(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!GetGraphicsCaps().hasMSAA && !caps.hasBlitFramebuffer)
        return;
    // Only colour is copied here, so a depth that will not be stored can be discarded before the
    // resolve.
    if (m_DepthStore == kStoreActionDontCare)
        InvalidateAttachments(0, true, false);
    int index = -1;
    for (int i = 0; i < std::clamp<int32_t>(m_Active.colorCount, 0, kMaxSupportedRenderTargets); ++i)
        if (m_Active.color[i].object == source)
            index = i;
    const HandleGLES sourceFramebuffer = index >= 0 ? m_Bound : FramebufferFor(source, nullptr);
    // A framebuffer from FramebufferFor has the source in colour slot 0, whatever slot it had
    // elsewhere. The slot goes to Blit as index + 3, so slot 0 is passed as 3 and slot 2 as 5.
    if (index < 0)
        index = 0;
    const HandleGLES destinationFramebuffer = FramebufferFor(destination, nullptr);
    // This call takes no rectangles: it resolves from the framebuffer bound for reading into the
    // one bound for drawing. The read binding is restored here, and the draw binding at the end of
    // the function.
    if (caps.level == kLevelES20 && source->samples > 1 && m_Api.gl.glResolveMultisampleFramebufferAPPLE)
    {
        const HandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
        m_Api.BindFramebuffer(kFramebufferRead, sourceFramebuffer);
        m_Api.BindFramebuffer(kFramebufferDraw, destinationFramebuffer);
        m_Api.gl.glResolveMultisampleFramebufferAPPLE();
        m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    }
    else if (caps.hasBlitFramebuffer)
    {
        // A framebuffer blit reads one layer: an array is copied layer by layer when it is
        // multisampled or goes into another array (a single-sampled array's copy into an
        // array otherwise took only the bound layer).
        const int layers = SurfaceLayers(source);
        // A source of 2 layers with 4 samples is copied by layer, and so is a single-sampled array
        // going into another array. A single-sampled array going into a plain 2D surface takes the
        // single blit.
        const bool layered = layers > 1 && (source->samples > 1 || SurfaceLayers(destination) > 1);
        if (layered && m_LayeredResolveFramebuffer.name == 0)
            m_LayeredResolveFramebuffer = m_Api.CreateFramebuffer();
        if (layered)
        {
            const TextureGLES* texture = SurfaceTexture(source);
            for (int layer = 0; layer < layers && texture; ++layer)
            {
                // Bound again for every layer, because the attachment call on the next line works
                // on the read binding and the blit of the previous layer may have changed it.
                m_Api.BindFramebuffer(kFramebufferRead, m_LayeredResolveFramebuffer);
                m_Api.gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->name, 0, layer);
                RenderTargetSetup slice;
                slice.color[0] = RenderSurfaceHandle(destination);
                slice.colorCount = 1;
                // The slice is part of the key, so each destination layer gets its own cached
                // framebuffer, which later resolves use again.
                slice.depthSlice = layer;
                m_Api.Blit(m_LayeredResolveFramebuffer, 3, GetOrCreateFramebuffer(slice), destination->width,
                           destination->height, 0);
            }
        }
        else
            m_Api.Blit(sourceFramebuffer, index + 3, destinationFramebuffer, destination->width, destination->height,
                       0);
    }
    // The active framebuffer must be bound again before the store actions, or they would
    // invalidate attachments of the destination.
    m_Api.BindFramebuffer(kFramebufferDraw, m_Bound);
    ApplyStoreActions();
}

// Copies the depth of the active target into another surface. PrepareForDraw runs first, so a
// target that was just chosen is the one being read.
void FrameBufferGLES::ResolveDepth(RenderSurfaceBase* destination)
{
    if (destination == nullptr || !GetGraphicsCapsGLES().hasBlitFramebuffer)
        return;
    PrepareForDraw();
    // A framebuffer blit reads one layer: a layered depth goes into an array layer by layer.
    RenderSurfaceBase* source = m_Active.depth.object;
    // The smaller count limits the copy: a source of 4 layers and a destination of 2 copies 2. A
    // null source counts as one layer, so the test for more than one layer also guards the read of
    // source->samples on the next line.
    const int layers = std::min(SurfaceLayers(source), SurfaceLayers(destination));
    const TextureGLES* texture = layers > 1 && source->samples <= 1 ? SurfaceTexture(source) : nullptr;
    if (texture != nullptr)
    {
        if (m_LayeredResolveFramebuffer.name == 0)
            m_LayeredResolveFramebuffer = m_Api.CreateFramebuffer();
        // Only the depth is copied: the layer goes in as the depth attachment alone.
        const GLenum attachment = GL_DEPTH_ATTACHMENT;
        for (int layer = 0; layer < layers; ++layer)
        {
            m_Api.BindFramebuffer(kFramebufferRead, m_LayeredResolveFramebuffer);
            m_Api.gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, attachment, texture->name, 0, layer);
            RenderTargetSetup slice;
            slice.depth = RenderSurfaceHandle(destination);
            slice.depthSlice = layer;
            m_Api.Blit(m_LayeredResolveFramebuffer, 3, GetOrCreateFramebuffer(slice), destination->width,
                       destination->height, 1);
        }
        // The colour resolves share the framebuffer: it keeps no depth of its own.
        m_Api.BindFramebuffer(kFramebufferRead, m_LayeredResolveFramebuffer);
        m_Api.gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, attachment, 0, 0, 0);
        m_Api.BindFramebuffer(kFramebufferDraw, m_Bound);
        return;
    }
    // The plain case, also taken by layered sources that are multisampled or have no texture
    // record: one blit from the bound framebuffer.
    const HandleGLES target = FramebufferFor(nullptr, destination);
    m_Api.Blit(m_Bound, 3, target, destination->width, destination->height, 1);
}

// Resolves the bound framebuffer into a single-sampled renderbuffer and leaves that bound for
// reading. GL does not allow glReadPixels on a multisampled framebuffer, so the read functions
// call this first and ReleaseTemporary at the end.
void FrameBufferGLES::ResolveIntoTemporary(int width, int height, uint32_t format)
{
    // Must come before the read binding is saved: releasing an earlier temporary restores the
    // binding that one had replaced.
    ReleaseTemporary();
    m_Temporary.previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    m_Temporary.framebuffer = m_Api.CreateFramebuffer();
    m_Temporary.renderbuffer = m_Api.CreateRenderbuffer(1, format, width, height);
    const HandleGLES previousDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    m_Api.BindFramebuffer(kFramebufferDraw, m_Temporary.framebuffer);
    m_Api.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       m_Temporary.renderbuffer);
    const int rect[4] = {0, 0, width, height};
    m_Api.BlitFramebuffer(m_Bound, 3, m_Temporary.framebuffer, HandleGLES(), rect, rect, 0);
    m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
    m_Api.BindFramebuffer(kFramebufferRead, m_Temporary.framebuffer);
    m_Temporary.active = true;
}

// Undoes ResolveIntoTemporary, and does nothing if none is active, so callers may call it in any
// case. The read binding goes back first, so the framebuffer is no longer bound for reading when
// it is deleted.
void FrameBufferGLES::ReleaseTemporary()
{
    if (!m_Temporary.active)
        return;
    m_Api.BindFramebuffer(kFramebufferRead, m_Temporary.previousRead);
    m_Api.DeleteFramebuffer(m_Temporary.framebuffer, m_Bound);
    m_Api.DeleteRenderbuffer(m_Temporary.renderbuffer);
    m_Temporary = Temporary();
}

namespace
{
    // A colour surface record over a texture, for binding it as a framebuffer target.
    RenderSurfaceGLES TextureTargetRecordGLES(TextureID textureID, const TextureGLES& texture)
    {
        RenderSurfaceGLES target;
        std::memset(static_cast<void*>(static_cast<RenderSurfaceBase*>(&target)), 0, sizeof(RenderSurfaceBase));
        target.textureID = textureID;
        // The record keeps its size in 16 bits, so the texture must be at most 65535 texels on a
        // side.
        target.width = uint16_t(texture.width);
        target.height = uint16_t(texture.height);
        target.samples = 1;
        target.dim = kTexDim2D;
        target.colorSurface = true;
        target.refCount = nullptr;
        target.renderBuffer = target.stencilBuffer = 0;
        // The format has to be set: GetOrCreateFramebuffer attaches the texture only when the
        // surface format is not 0.
        target.format = texture.format;
        return target;
    }
} // namespace

// Copies a rectangle of the active colour target into level 0 of a texture, starting at its
// corner. A source that is no texture, was just resolved or has an integer format is copied by GL,
// blitted, or read back and uploaded, in that order of preference. Another texture source is drawn
// into the destination. Both bindings are restored at the end.
void FrameBufferGLES::GrabIntoTexture(TextureID textureID, int x, int y, int width, int height)
{
    TextureGLES* destination = TextureIdMapGLES::Query(textureID.m_ID);
    if (destination == nullptr || destination->name == 0)
        return;
    const HandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    const HandleGLES previousDraw = m_Api.GetFramebufferBinding(kFramebufferDraw);
    m_Api.BindFramebuffer(kFramebufferRead, m_Bound);

    const RenderSurfaceBase* source = m_Active.colorCount > 0 ? m_Active.color[0].object : nullptr;
    uint32_t sourceFormat = SurfaceFormat(source);
    // A format of 0, as in a default record that was never filled in, is treated as RGBA8.
    if (sourceFormat == 0)
        sourceFormat = kFormatRGBA8_UNorm;
    const GraphicsFormat src = GraphicsFormat(sourceFormat), dst = GraphicsFormat(destination->format);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    bool sourceIsTexture = source != nullptr && SurfaceTexture(source) != nullptr && SurfaceTexture(source)->name != 0;
    if (source != nullptr && source->samples > 1)
    {
        ResolveIntoTemporary(source->width, source->height, sourceFormat);
        // After the resolve the pixels to read are in the temporary renderbuffer, so sampling the
        // source's texture is no longer the right way.
        sourceIsTexture = false;
    }
    // glCopyTexSubImage2D writes to the bound texture and takes no name, so the destination must
    // be bound first.
    m_Api.BindTexture(0, destination->name, destination->target);
    // GL refuses to copy or blit between integer and other formats, so both fast ways need the two
    // sides to agree on this.
    const bool integerAgrees = IsIntegerFormat(src) == IsIntegerFormat(dst);
    if (!sourceIsTexture || IsIntegerFormat(src))
    {
        bool copy = src == dst;
        if (!copy && integerAgrees)
        {
            if (IsDesktopLevelGLES(caps.level))
                copy = true;
            else
                copy = !IsFloatFormat(src) && !IsDepthFormat(src) && !IsStencilFormat(src) && !IsDepthFormat(dst) &&
                       !IsStencilFormat(dst) && GetComponentCount(src) >= GetComponentCount(dst);
        }
        if (copy)
            m_Api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (caps.hasBlitFramebuffer && integerAgrees)
        {
            RenderSurfaceGLES target = TextureTargetRecordGLES(textureID, *destination);
            const HandleGLES destinationFramebuffer = FramebufferFor(&target, nullptr);
            const int srcRect[4] = {x, y, width, height}, dstRect[4] = {0, 0, width, height};
            // The read binding is asked for instead of using m_Bound, since it is the temporary
            // framebuffer when the source was multisampled.
            m_Api.BlitFramebuffer(m_Api.GetFramebufferBinding(kFramebufferRead), 3, destinationFramebuffer,
                                  HandleGLES(), srcRect, dstRect, 0);
            // The target record lives only in this block. Its cache entry is removed with the
            // framebuffer, along with any others that use this texture.
            DeleteFramebuffersReferencing(textureID.m_ID, 0);
        }
        else
        {
            // Four bytes per pixel: a 256 by 128 area needs 131072 bytes. The upload below is told
            // the same RGBA8 layout.
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_Api.UploadTextureImage(destination->name, destination->target, 0, kFormatRGBA8_UNorm, 0, width, height, 1,
                                     uint32_t(pixels.size()), pixels.data());
        }
    }
    else
    {
        const TextureGLES* sourceTexture = SurfaceTexture(source);
        RenderSurfaceGLES target = TextureTargetRecordGLES(textureID, *destination);
        const HandleGLES destinationFramebuffer = FramebufferFor(&target, nullptr);
        m_Api.BindFramebuffer(kFramebufferDraw, destinationFramebuffer);
        m_Api.gl.glViewport(0, 0, width, height);
        // Records the direct glViewport call. Otherwise a later comparison would still see the old
        // rectangle as applied and could skip a call that is needed.
        m_AppliedViewport = RectInt(0, 0, width, height);
        m_Client.DrawTextureRegion(source->textureID, int(sourceTexture->width), int(sourceTexture->height), x, y,
                                   width, height, RectInt(0, 0, width, height));
        DeleteFramebuffersReferencing(textureID.m_ID, 0);
    }
    // ReleaseTemporary restores the read binding it found, which was set inside this function. The
    // caller's own binding therefore has to be restored after it and not before.
    ReleaseTemporary();
    m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    m_Api.BindFramebuffer(kFramebufferDraw, previousDraw);
}

// Reads a rectangle of the active colour target into the caller's memory at (dstX, dstY), with
// rowBytes from one row to the next. The buffer must hold the whole rectangle at that offset. The
// result is false only when the format conversion fails.
bool FrameBufferGLES::ReadPixels(uint32_t format, uint8_t* pixels, int rowBytes, int x, int y, int width, int height,
                                 int dstX, int dstY)
{
    const HandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    m_Api.BindFramebuffer(kFramebufferRead, m_Bound);
    const RenderSurfaceBase* source = m_Active.colorCount > 0 ? m_Active.color[0].object : nullptr;
    uint32_t sourceFormat = SurfaceFormat(source);
    if (sourceFormat == 0)
        sourceFormat = kFormatRGBA8_UNorm;
    if (source != nullptr && source->samples > 1)
        ResolveIntoTemporary(source->width, source->height, sourceFormat);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GraphicsFormat image = GraphicsFormat(format), src = GraphicsFormat(sourceFormat);
    const uint32_t components = GetComponentCount(image);
    // GL can write straight into the caller's memory when the formats are equal and have four
    // components, or one on desktop GL. Anything else is read in a common format and converted.
    const bool direct = image == src && (components == 4 || (IsDesktopLevelGLES(caps.level) && components == 1));
    bool ok = true;
    // With the default alignment of 4, a row of 3 one-byte pixels would be padded to 4 bytes and
    // the rows would no longer lie where they are computed to be.
    m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (direct)
    {
        const GLFormatDescGLES& desc = m_Api.translate().GetFormatDesc(format);
        const int pixelBytes = int(GetBlockSize(image));
        // With dstY 2, rowBytes 256, dstX 3 and 4 bytes per pixel, the first pixel is at 2 * 256 +
        // 3 * 4 = 524. The size_t casts keep the product from overflowing an int.
        uint8_t* first = pixels + size_t(dstY) * size_t(rowBytes) + size_t(dstX) * size_t(pixelBytes);
        // One read where GL can lay the rows out itself: packed rows, or (above level 1) a
        // pack row length of whole pixels; else row by row.
        const bool packed = rowBytes == width * pixelBytes;
        // GL counts the row length in pixels, so rowBytes must divide evenly. For a width of 200
        // at 4 bytes, rowBytes 1024 gives a row length of 256, while 1022 cannot be expressed and
        // is read row by row. OpenGL ES 2.0 has no such setting.
        const bool rowLength = !packed && caps.level != kLevelES20 && pixelBytes > 0 && rowBytes % pixelBytes == 0;
        if (packed || rowLength)
        {
            if (rowLength)
                m_Api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, rowBytes / pixelBytes);
            m_Api.gl.glReadPixels(x, y, width, height, desc.format, desc.type, first);
            // The row length is GL state that outlives this call, so it goes back to 0, or later
            // reads would space their rows by it.
            if (rowLength)
                m_Api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        }
        else
            for (int row = 0; row < height; ++row)
                m_Api.gl.glReadPixels(x, y + row, width, 1, desc.format, desc.type,
                                      first + size_t(row) * size_t(rowBytes));
    }
    else
    {
        // A float source is read as 32-bit floats, so values outside 0 to 1 survive until the
        // conversion; other sources are read as RGBA8.
        const GraphicsFormat readAs = IsFloatFormat(src) ? kFormatRGBA32_SFloat : kFormatRGBA8_UNorm;
        const GLFormatDescGLES& desc = m_Api.translate().GetFormatDesc(readAs);
        std::vector<uint8_t> temporary(size_t(ComputeTextureSize(width, height, readAs)));
        m_Api.gl.glReadPixels(x, y, width, height, desc.format, desc.type, temporary.data());
        ok = ConvertImage(readAs, temporary.data(), image,
                          pixels + size_t(dstY) * size_t(rowBytes) + size_t(dstX) * GetBlockSize(image), rowBytes,
                          width, height, 1);
    }
    ReleaseTemporary();
    m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    return ok;
}

// ---------------------------------------------------------------------------------
// Contexts

ContextStateGLES::ContextStateGLES(ContextHandleGLES contextHandle, ApiGLES& apiObject, FrameBufferClientGLES& client)
    : context(contextHandle), api(apiObject)
{
    // The new object is given a reference to this state before the constructor has finished. That
    // works because the FrameBufferGLES constructor only stores it.
    frameBuffer.reset(new FrameBufferGLES(*this, apiObject, client));
    // The context's own vertex array (indirect draws and core contexts need a non-zero one);
    // binding it once makes the name an object.
    if (apiObject.gl.glGenVertexArrays != nullptr)
    {
        defaultVertexArray = apiObject.CreateVertexArray();
        apiObject.gl.glBindVertexArray(defaultVertexArray.name);
    }
}

// Vertex array names belong to one context. The delete is therefore done only while this state's
// own context is current; in another context the same number could name a different object.
ContextStateGLES::~ContextStateGLES()
{
    frameBuffer.reset();
    if (defaultVertexArray.name != 0 && api.GetCurrentContext() == context && api.gl.glDeleteVertexArrays)
    {
        api.BindVertexArray(HandleGLES());
        api.gl.glDeleteVertexArrays(1, &defaultVertexArray.name);
    }
}

ContextManagerGLES::ContextManagerGLES(ApiGLES& api, FrameBufferClientGLES& client) : m_Api(api), m_Client(client) {}

ContextManagerGLES::~ContextManagerGLES() = default;

// Makes a context current and returns its state, creating it on first sight. The first state made
// becomes the main one, and once it exists, kPlatformContext leads to it whatever context the
// platform reports.
ContextStateGLES* ContextManagerGLES::MakeCurrent(ContextHandleGLES context)
{
    bool resolved = false;
    if (context == kPlatformContext)
    {
        context = QueryPlatformCurrentContextGLES();
        m_Api.SetCurrentContext(context);
        if (m_Main != nullptr)
        {
            m_Current = m_Main;
            m_CurrentContext = m_MainContext;
            resolved = true;
        }
    }
    else
        m_Api.SetCurrentContext(context);
    // Also true when m_Current is null, as after ReleaseAll, so the state is looked up again even
    // for the same context.
    if (!resolved && (context != m_CurrentContext || m_Current == nullptr))
    {
        auto it = m_States.find(context);
        if (it == m_States.end())
        {
            // The context was made current above, which this needs: the constructor of
            // ContextStateGLES creates and binds a vertex array in it.
            it = m_States.emplace(context, std::make_unique<ContextStateGLES>(context, m_Api, m_Client)).first;
            if (m_Main == nullptr)
            {
                m_Main = it->second.get();
                m_MainContext = context;
            }
        }
        m_Current = it->second.get();
        m_CurrentContext = context;
    }
    // Done on every call, even when the context did not change, with the default framebuffer and
    // vertex array of the state chosen above.
    m_Api.ResetState(GetDefaultFramebuffer(), GetDefaultVertexArray());
    return m_Current;
}

FrameBufferGLES* ContextManagerGLES::GetCurrentFrameBuffer() const
{
    return m_Current ? m_Current->frameBuffer.get() : nullptr;
}

HandleGLES ContextManagerGLES::GetDefaultFramebuffer() const
{
    return m_Current ? m_Current->frameBuffer->GetDefaultFramebuffer() : HandleGLES();
}

// Checks that GL still knows the vertex array and makes a new one if it does not, as after the
// context was lost. The reference writes the new name back into the state, so the next call finds
// it.
HandleGLES ContextManagerGLES::GetDefaultVertexArray()
{
    if (m_Current == nullptr)
        return HandleGLES();
    HandleGLES& vertexArray = m_Current->defaultVertexArray;
    if (vertexArray.name != 0 && !m_Api.IsVertexArray(vertexArray))
    {
        vertexArray = m_Api.CreateVertexArray();
        m_Api.gl.glBindVertexArray(vertexArray.name);
    }
    return vertexArray;
}

// Makes every state forget its GL objects but keeps the states and the main one, so a later
// MakeCurrent can use them again. Until then there is no current state, and the getters above
// return null or empty handles.
void ContextManagerGLES::ReleaseAll()
{
    for (auto& entry : m_States)
        entry.second->frameBuffer->ForgetAll();
    m_Current = nullptr;
    m_CurrentContext = kDeletedContextGLES;
}

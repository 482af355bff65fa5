/*
 * Remembers what is bound in GL so that repeated binds can be skipped, and builds the surface
 * records that stand for a display's colour and depth buffers. Binding calls go one of two ways:
 * through the device's GL layer when the real device works on the calling thread's current
 * context, otherwise through a per-context record kept in one process-wide StateCache. That record
 * is right only as long as bindings are changed through these functions, since a raw GL call would
 * leave it stale. Display surfaces are set up by the device if there is one and filled in by hand
 * if not. Registered framebuffers refer to surfaces and contexts by address, so both must be
 * forgotten here when they go away.
 */
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include "platform/eagl/Context.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    const int kMaxCachedTextureUnits = 32;

    // The last texture bound on a unit and the target it was bound to; one target is remembered at
    // a time.
    struct TextureUnitRecord
    {
        GLenum target = GL_TEXTURE_2D;
        GLuint texture = 0;
    };

    // The starting values are those of a new GL context: nothing bound and unit 0 active.
    struct ContextRecord
    {
        GLuint drawFramebuffer = 0;
        GLuint readFramebuffer = 0;
        int activeUnit = 0;
        TextureUnitRecord units[kMaxCachedTextureUnits];
    };

    struct StateCache
    {
        eagl::Context* current = nullptr;
        // Map nodes do not move, so a ContextRecord pointer stays valid while records for other
        // contexts are added.
        std::map<eagl::Context*, ContextRecord> contexts;
        // Owns its records; they are deleted when one of their surfaces or their context is
        // forgotten.
        std::vector<GLESFramebufferRecord*> framebuffers;
        uint64_t issuedBinds = 0;
        uint32_t nextLocalTextureID = 0xF0000; // IDs of display textures made without a device
    };

    StateCache& GetStateCache()
    {
        static StateCache cache;
        return cache;
    }

    // The address serves as the handle, so two handles are equal exactly when they mean the same
    // context object.
    ContextHandleGLES HandleOf(eagl::Context* context)
    {
        return ContextHandleGLES(reinterpret_cast<uintptr_t>(context));
    }

    // The OpenGL ES device when it is the real device and its GL layer works on the
    // calling thread's current context; null otherwise.
    GfxDeviceGLES* DeviceOnCurrentContext()
    {
        GfxDeviceGLES* device = GetRealGfxDeviceGLES();
        eagl::Context* context = eagl::Context::Current();
        if (device == nullptr || context == nullptr)
            return nullptr;
        // A device working on another context has cached that context's bindings, and these say
        // nothing about the one current here.
        return device->GetApi().GetCurrentContext() == HandleOf(context) ? device : nullptr;
    }

    // The record of the context current on this thread; null without one. The cache
    // follows eagl's own notion of the current context when nobody told it.
    ContextRecord* CurrentRecord()
    {
        StateCache& c = GetStateCache();
        eagl::Context* context = eagl::Context::Current();
        if (context == nullptr)
            return nullptr;
        c.current = context;
        // A context seen for the first time gets a fresh record at this point.
        return &c.contexts[context];
    }

    bool ExtensionListHasWord(const char* list, const char* name)
    {
        // An empty name has to be refused: strstr would match it in place and the loop would
        // advance by 0.
        if (list == nullptr || name == nullptr || *name == '\0')
            return false;
        const size_t len = std::strlen(name);
        // A hit counts only as a whole word. Looking for GL_EXT_texture in "GL_EXT_texture_storage
        // GL_EXT_texture", the first hit is followed by an underscore and passed over; the search
        // moves on 14 characters and accepts the second, which ends the string.
        for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len)
        {
            const bool start = p == list || p[-1] == ' ';
            const bool end = p[len] == '\0' || p[len] == ' ';
            if (start && end)
                return true;
        }
        return false;
    }

    HandleGLES FramebufferHandle(GfxDeviceGLES& device, uint32_t framebuffer)
    {
        // Framebuffer 0 becomes the default handle without a context, so unbinding compares the
        // same way whichever context is current.
        return framebuffer == 0 ? HandleGLES() : HandleGLES{framebuffer, device.GetApi().GetCurrentContext()};
    }

    RenderSurfaceGLES* AllocDisplaySurfaceRecord(bool isColor)
    {
        void* memory = MemAlloc(sizeof(RenderSurfaceGLES), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
        // Zeroing leaves refCount null, which is how FillDisplaySurfaceRecord knows that a counter
        // has still to be made.
        std::memset(memory, 0, sizeof(RenderSurfaceGLES));
        RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(memory);
        surface->samples = 1;
        surface->colorSurface = isColor;
        return surface;
    }

    TextureID NewDisplayTextureID()
    {
        // The device hands out the ID if it exists, so that display textures share its numbering;
        // the local counter serves the time before there is one.
        if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
            return device->CreateTextureID();
        return TextureID(GetStateCache().nextLocalTextureID++);
    }

    void FillDisplaySurfaceRecord(RenderSurfaceGLES* s, bool isColor, TextureID texture, uint32_t renderbuffer,
                                  uint32_t format, uint32_t flags, const DisplaySurfaceDescGLES& desc)
    {
        s->colorSurface = isColor;
        s->textureID = texture;
        // Sizes are stored in 16 bits, so they must not exceed 65535; a width of 70000 would be
        // stored as 4464.
        s->width = s->scaledWidth = uint16_t(desc.width);
        s->height = s->scaledHeight = uint16_t(desc.height);
        s->depth = 1;
        // A sample count of 0 or less is stored as 1, meaning no multisampling.
        s->samples = uint8_t(std::max(desc.samples, 1));
        s->flags = flags;
        s->dim = kTexDim2D;
        s->backBuffer = true;
        // A reused record keeps its counter, so references already taken on it are not lost.
        if (s->refCount == nullptr)
            s->refCount = new std::atomic<int32_t>(1);
        s->renderBuffer = renderbuffer;
        s->format = format;
        s->stencilBuffer = 0;
    }
} // namespace

// False without a current context, and also when the device's options turn extensions off,
// whatever the driver offers.
bool KolviGLESHasExtension(const char* name)
{
    const ApiGLES* api = GetCurrentApiGLES();
    if (api != nullptr && api->GetOptions().noExtensions)
        return false;
    eagl::Context* context = eagl::Context::Current();
    if (context == nullptr || name == nullptr)
        return false;
    // The indexed query came with ES 3, so an ES 2 context is searched through its one
    // space-separated string.
    if (context->api() == eagl::API::GLES2)
        return ExtensionListHasWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

GLESFramebufferRecord* KolviGLESRegisterFramebuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                                    uint32_t framebuffer)
{
    // The shell registers from its own thread: while a render thread owns a threaded device,
    // the call borrows it, so that the device's framebuffer cache is not changed under it.
    const GfxRealDeviceScope borrow;
    eagl::Context* context = eagl::Context::Current();
    if (context == nullptr)
        return nullptr;
    // Registering the same pair again updates its record with the new framebuffer and context
    // instead of adding a second one.
    GLESFramebufferRecord* record = gles::FindRegisteredFramebuffer(color, depth);
    if (record == nullptr)
    {
        record = new GLESFramebufferRecord();
        GetStateCache().framebuffers.push_back(record);
    }
    record->color = color;
    record->depth = depth;
    record->framebuffer = framebuffer;
    record->context = context;
    // The device's framebuffer cache is told only when the device works on this context, since the
    // framebuffer name means nothing in another.
    if (GfxDeviceGLES* device = DeviceOnCurrentContext())
    {
        RenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(color);
        // A null colour gives a count of 0, which describes a depth-only target.
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = RenderSurfaceHandle(depth);
        device->GetCurrentFrameBuffer().RegisterFramebuffer(setup, FramebufferHandle(*device, framebuffer));
    }
    // The record stays owned by the cache; the pointer is good until ForgetSurface or
    // ForgetContext removes it.
    return record;
}

void KolviGLESBindFramebuffer(GLESFramebufferBinding binding, uint32_t framebuffer)
{
    const bool draw = binding == kGLESDrawFramebuffer || binding == kGLESFramebuffer;
    const bool read = binding == kGLESReadFramebuffer || binding == kGLESFramebuffer;
    if (GfxDeviceGLES* device = DeviceOnCurrentContext())
    {
        // The device's GL layer is the one cache of bindings while it runs.
        ApiGLES& api = device->GetApi();
        const HandleGLES handle = FramebufferHandle(*device, framebuffer);
        // The two binding points are checked separately. With 5 bound for drawing and 0 for
        // reading, a request for 5 on both issues the read bind alone.
        const bool drawDue = draw && api.GetFramebufferBinding(kFramebufferDraw) != handle;
        const bool readDue = read && api.GetFramebufferBinding(kFramebufferRead) != handle;
        if (drawDue)
            api.BindFramebuffer(kFramebufferDraw, handle);
        if (readDue)
            api.BindFramebuffer(kFramebufferRead, handle);
        // Counts once per request, even when both points had to be bound.
        if (drawDue || readDue)
            ++GetStateCache().issuedBinds;
        return;
    }
    ContextRecord* s = CurrentRecord();
    if (s == nullptr)
        return;
    const bool drawDue = draw && s->drawFramebuffer != framebuffer;
    const bool readDue = read && s->readFramebuffer != framebuffer;
    if (!drawDue && !readDue)
        return;
    // When both points are due a single GL_FRAMEBUFFER bind sets them together; otherwise the one
    // that differs is named, and the other is left as it is.
    const GLenum target = drawDue && readDue ? GL_FRAMEBUFFER : drawDue ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    glBindFramebuffer(target, framebuffer);
    ++GetStateCache().issuedBinds;
    if (drawDue)
        s->drawFramebuffer = framebuffer;
    if (readDue)
        s->readFramebuffer = framebuffer;
}

bool KolviGLESSetCurrentContext(eagl::Context* context)
{
    // This one pointer value is refused before anything changes, so the cached context and the
    // device stay as they were.
    if (reinterpret_cast<uintptr_t>(context) == uintptr_t(0xdeaddeaddeaddeadull))
        return false;
    GetStateCache().current = context;
    // The device follows: its framebuffers and vertex arrays belong to the context now
    // current, and the GL state it cached is unknown there.
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    // Activation is skipped if the device is already on this context, which spares its cached
    // state. A null context clears the cached pointer above but leaves the device where it was.
    if (device != nullptr && context != nullptr && device->GetApi().GetCurrentContext() != HandleOf(context))
        device->ActivateGraphicsContext(HandleOf(context));
    return true;
}

void KolviGLESUnbindTexture(uint32_t texture)
{
    // 0 stands for an empty unit, so without this check every idle unit would match below.
    if (texture == 0)
        return;
    if (GfxDeviceGLES* device = DeviceOnCurrentContext())
    {
        // The GL layer and the device state keep separate records of bound textures, and both have
        // to drop the name.
        device->GetApi().UnbindTexture(texture);
        device->GetState().ForgetTexture(texture);
        return;
    }
    ContextRecord* s = CurrentRecord();
    if (s == nullptr)
        return;
    // Unbinding needs the unit to be active, so the active one is remembered and selected again
    // afterwards. A texture bound on units 0 and 3 causes two switches and one return; a texture
    // bound nowhere causes no GL call.
    const int active = s->activeUnit;
    bool switched = false;
    for (int unit = 0; unit < kMaxCachedTextureUnits; ++unit)
    {
        TextureUnitRecord& u = s->units[unit];
        if (u.texture != texture)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        switched = true;
        glBindTexture(u.target, 0);
        u.texture = 0;
    }
    if (switched)
        glActiveTexture(GL_TEXTURE0 + active);
}

namespace gles
{
    GLESFramebufferRecord* FindRegisteredFramebuffer(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth)
    {
        // Both pointers must match exactly, null included: a pair registered without depth is
        // found by passing a null depth.
        for (GLESFramebufferRecord* r : GetStateCache().framebuffers)
            if (r->color == color && r->depth == depth)
                return r;
        return nullptr;
    }

    void ForgetSurface(const RenderSurfaceGLES* surface)
    {
        // A null surface would otherwise match records that were registered without a colour or a
        // depth.
        if (surface == nullptr)
            return;
        auto& list = GetStateCache().framebuffers;
        // The index moves on only when nothing was erased, because erasing shifts the next record
        // into the current place.
        for (size_t i = 0; i < list.size();)
        {
            if (list[i]->color == surface || list[i]->depth == surface)
            {
                delete list[i];
                list.erase(list.begin() + long(i));
            }
            else
                ++i;
        }
    }

    // Returns the texture that was bound before, so that the caller can put it back.
    uint32_t BindTexture(uint32_t target, uint32_t texture)
    {
        if (GfxDeviceGLES* device = DeviceOnCurrentContext())
        {
            ApiGLES& api = device->GetApi();
            const uint32_t unit =
                api.GetActiveTextureUnit() < ApiGLES::kMaxTextureUnits ? api.GetActiveTextureUnit() : 0;
            const uint32_t previous = api.GetTextureOnUnit(unit);
            api.BindTextureOnActiveUnit(texture, target);
            // The device's own record of the unit no longer says what is bound there.
            if (unit < 64)
                device->GetState().textureUnits[unit].name = 0xFFFFFFFFu;
            return previous;
        }
        ContextRecord* s = CurrentRecord();
        if (s == nullptr)
            return 0;
        TextureUnitRecord& u = s->units[s->activeUnit];
        // If the unit's record is for another target, what was bound to this one is not known and
        // 0 is returned.
        const GLuint previous = u.target == target ? u.texture : 0;
        if (u.texture != texture || u.target != target)
        {
            glBindTexture(target, texture);
            u.target = target;
            u.texture = texture;
        }
        return previous;
    }

    uint32_t CachedFramebuffer(GLESFramebufferBinding binding)
    {
        // A request for kGLESFramebuffer is answered with the draw binding, on both paths.
        if (GfxDeviceGLES* device = DeviceOnCurrentContext())
            return device->GetApi()
                .GetFramebufferBinding(binding == kGLESReadFramebuffer ? kFramebufferRead : kFramebufferDraw)
                .name;
        ContextRecord* s = CurrentRecord();
        if (s == nullptr)
            return 0;
        return binding == kGLESReadFramebuffer ? s->readFramebuffer : s->drawFramebuffer;
    }

    void ForgetContext(eagl::Context* context)
    {
        StateCache& c = GetStateCache();
        // A later context may be allocated at the same address; a record left behind would make it
        // inherit bindings it does not have.
        c.contexts.erase(context);
        if (c.current == context)
            c.current = nullptr;
        auto& list = c.framebuffers;
        for (size_t i = 0; i < list.size();)
        {
            if (list[i]->context == context)
            {
                delete list[i];
                list.erase(list.begin() + long(i));
            }
            else
                ++i;
        }
    }

    uint64_t IssuedFramebufferBinds()
    {
        // Skipped binds are not counted, so the difference between two readings tells how many
        // requests really reached GL.
        return GetStateCache().issuedBinds;
    }

    eagl::Context* CachedCurrentContext()
    {
        // The context last stored by KolviGLESSetCurrentContext or seen by CurrentRecord, which
        // can differ from what eagl reports at this moment.
        return GetStateCache().current;
    }
} // namespace gles

// ---------------------------------------------------------------------------------
// Display render surfaces

uint32_t GraphicsFormatForGLInternalFormatGLES(uint32_t glInternalFormat)
{
    switch (glInternalFormat)
    {
    case GL_DEPTH24_STENCIL8:
        return kFormatD24_UNorm_S8_UInt;
    case GL_DEPTH_COMPONENT24:
        return kFormatD24_UNorm;
    case GL_DEPTH_COMPONENT16:
        return kFormatD16_UNorm;
    case GL_RGB565:
        return kFormatR5G6B5_UNorm;
    case GL_RGBA4:
        return kFormatRGBA4_UNorm;
    case GL_SRGB8_ALPHA8:
        return kFormatRGBA8_SRGB;
    // An unlisted format, GL_RGBA8 among them, is taken as linear RGBA8, so the result does not
    // show whether the value was recognised.
    default:
        return kFormatRGBA8_UNorm;
    }
}

RenderSurfaceGLES* WrapDisplaySurfaceGLES(RenderSurfaceGLES* surface, bool isColor, uint32_t glTexture,
                                          uint32_t glRenderbuffer, uint32_t glInternalFormat,
                                          const DisplaySurfaceDescGLES& desc)
{
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    TextureID texture = surface != nullptr ? surface->textureID : TextureID();
    // The surface had a texture and is now backed by a render buffer alone, so its map entry and
    // ID are dropped.
    if (glTexture == 0 && texture.IsValid())
    {
        TextureIdMapGLES::Remove(texture.m_ID);
        texture = TextureID();
    }
    if (glTexture != 0)
    {
        // A surface that already has an ID keeps it, and only the GL name behind it changes. After
        // a display is rebuilt, holders of the ID reach the new texture.
        if (!texture.IsValid())
            texture = NewDisplayTextureID();
        if (TextureGLES* record = TextureIdMapGLES::GetOrCreate(texture.m_ID))
        {
            record->name = glTexture;
            record->target = GL_TEXTURE_2D;
            record->width = uint32_t(desc.width);
            record->height = uint32_t(desc.height);
        }
    }
    if (device != nullptr)
    {
        // The reused surface is given the ID before the device sees it, so that the record and the
        // texture argument agree.
        if (surface != nullptr)
            surface->textureID = texture;
        return static_cast<RenderSurfaceGLES*>(device->SetupExternalSurfaceFromGLFormatGLES(
            surface, isColor, kTexDim2D, texture, glRenderbuffer, glInternalFormat, 0, desc.width, desc.height, 1,
            desc.samples, true));
    }
    RenderSurfaceGLES* s = surface != nullptr ? surface : AllocDisplaySurfaceRecord(isColor);
    const uint32_t format = GraphicsFormatForGLInternalFormatGLES(glInternalFormat);
    FillDisplaySurfaceRecord(s, isColor, texture, glRenderbuffer, format, 0, desc);
    // The format is worked out on this path after the map entry was filled, so it is added here;
    // surfaces without a texture have no entry.
    if (TextureGLES* record = texture.IsValid() ? TextureIdMapGLES::Query(texture.m_ID) : nullptr)
        record->format = format;
    return s;
}

RenderSurfaceGLES* PlaceholderDisplaySurfaceGLES(RenderSurfaceGLES* surface, bool isColor,
                                                 const DisplaySurfaceDescGLES& desc)
{
    // A placeholder has no storage, so a texture left from earlier use is removed from the map
    // first.
    if (surface != nullptr && surface->textureID.IsValid())
    {
        TextureIdMapGLES::Remove(surface->textureID.m_ID);
        surface->textureID = TextureID();
    }
    if (GfxDeviceGLES* device = GetRealGfxDeviceGLES())
        return static_cast<RenderSurfaceGLES*>(
            device->SetupExternalSurfaceGLES(surface, isColor, kTexDim2D, TextureID(), 0, 0, kSurfaceFlagNoStorage,
                                             desc.width, desc.height, 1, 1, true));
    RenderSurfaceGLES* s = surface != nullptr ? surface : AllocDisplaySurfaceRecord(isColor);
    // A placeholder is single-sampled whatever the description asks for, matching the 1 passed to
    // the device above.
    DisplaySurfaceDescGLES one = desc;
    one.samples = 1;
    FillDisplaySurfaceRecord(s, isColor, TextureID(), 0, 0, kSurfaceFlagNoStorage, one);
    return s;
}

void DestroyDisplaySurfaceGLES(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // Registered framebuffers point at this surface, so they go before its memory does.
    gles::ForgetSurface(surface);
    if (GfxDeviceGLES* device = DeviceOnCurrentContext())
    {
        // The display's framebuffers live in the context of its display (the device's).
        device->GetCurrentFrameBuffer().ForgetFramebuffersOf(surface);
        // The GL name is found through the map, so this has to happen before the entry is removed
        // below.
        if (const TextureGLES* record =
                surface->textureID.IsValid() ? TextureIdMapGLES::Query(surface->textureID.m_ID) : nullptr)
            device->GetState().ForgetTexture(record->name);
    }
    if (surface->textureID.IsValid())
        TextureIdMapGLES::Remove(surface->textureID.m_ID);
    // The counter is deleted whatever its value, so nobody may hold a reference to the surface by
    // now.
    delete surface->refCount;
    // Same memory label as in AllocDisplaySurfaceRecord. The record was not made with new, so
    // delete would be wrong here.
    MemFree(surface, kMemGfxDevice);
}

uint32_t DisplaySurfaceTextureGLES(const RenderSurfaceGLES* surface)
{
    if (surface == nullptr || !surface->textureID.IsValid())
        return 0;
    const TextureGLES* record = TextureIdMapGLES::Query(surface->textureID.m_ID);
    // 0 covers a null surface, one backed by a render buffer alone and an ID whose map entry is
    // gone.
    return record != nullptr ? record->name : 0;
}

bool IsPlaceholderDisplaySurfaceGLES(const RenderSurfaceGLES* surface)
{
    // A null surface is not a placeholder, so callers have to test for null separately if it
    // matters to them.
    return surface != nullptr && (surface->flags & kSurfaceFlagNoStorage) != 0;
}

/*
 * Keeps a copy of each context's framebuffer and texture bindings, so that a bind the context
 * already has is not sent to GL again. The functions that touch GL first ask eagl for the current
 * context and do nothing without one. They share one process-wide cache without a lock, which ties
 * them to a single thread. The copy is right only while binds go through it: a direct GL call
 * leaves it stale. Framebuffer records live beside the bindings and have to be forgotten when
 * their surface or context dies.
 */
#include "PlatformDependent/iPhonePlayer/GLESStateCache.h"

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"

#include "Runtime/Misc/CommandLine.h"

#include "platform/eagl/Context.h"
#include "platform/hostkit/MotionManager.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
    const int kMaxTextureUnits = 32;

    struct TextureUnit
    {
        GLenum target = GL_TEXTURE_2D;
        GLuint texture = 0;
    };

    // The defaults are those of a new GL context: unit 0 active, framebuffer 0 on both bindings
    // and no textures. A context that was bound to directly before the cache first saw it would
    // not match them.
    struct ContextState
    {
        GLuint drawFramebuffer = 0;
        GLuint readFramebuffer = 0;
        int activeUnit = 0;
        TextureUnit units[kMaxTextureUnits];
    };

    struct Cache
    {
        eagl::Context* current = nullptr;
        std::map<eagl::Context*, ContextState> contexts;
        // The cache owns these records. ForgetSurface and ForgetContext delete them, so a pointer
        // handed out by registration is valid only until then.
        std::vector<GLESFramebufferRecord*> framebuffers;
        uint64_t issuedBinds = 0;
    };

    Cache& GetCache()
    {
        static Cache cache;
        return cache;
    }

    // The state of the context that is current on this thread; null without one. The
    // cache follows eagl's own notion of the current context when nobody told it.
    ContextState* CurrentState()
    {
        Cache& c = GetCache();
        eagl::Context* ctx = eagl::Context::Current();
        if (ctx == nullptr)
            return nullptr;
        c.current = ctx;
        // The first sight of a context creates its state. std::map keeps the address when other
        // contexts are added, so the pointer holds until ForgetContext.
        return &c.contexts[ctx];
    }

    bool ListHasWord(const char* list, const char* name)
    {
        if (list == nullptr || name == nullptr || *name == '\0')
            return false;
        const size_t len = std::strlen(name);
        // A hit inside a longer word is passed over and the search goes on. Looking for
        // "GL_EXT_foo" in "GL_EXT_foo_bar GL_EXT_foo", the first hit is followed by '_' and
        // rejected, the second ends the list and counts.
        for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len)
        {
            const bool start = p == list || p[-1] == ' ';
            const bool end = p[len] == '\0' || p[len] == ' ';
            if (start && end)
                return true;
        }
        return false;
    }
} // namespace

bool KolviGLESHasExtension(const char* name)
{
    if (CommandLineHasOption("no-extensions"))
        return false;
    eagl::Context* ctx = eagl::Context::Current();
    if (ctx == nullptr || name == nullptr)
        return false;
    if (ctx->api() == eagl::API::GLES2)
        return ListHasWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (ext != nullptr && std::strcmp(ext, name) == 0)
            return true;
    }
    return false;
}

GLESFramebufferRecord* KolviGLESRegisterFramebuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                                    uint32_t framebuffer)
{
    eagl::Context* ctx = eagl::Context::Current();
    if (ctx == nullptr)
        return nullptr;
    // Registering a pair again updates its record in place, so a pointer handed out earlier stays
    // valid and shows the new framebuffer and context. A pair has one record, whichever context it
    // was registered in.
    GLESFramebufferRecord* record = gles::FindRegisteredFramebuffer(color, depth);
    if (record == nullptr)
    {
        record = new GLESFramebufferRecord();
        GetCache().framebuffers.push_back(record);
    }
    record->color = color;
    record->depth = depth;
    record->framebuffer = framebuffer;
    record->context = ctx;
    return record;
}

void KolviGLESBindFramebuffer(GLESFramebufferBinding binding, uint32_t framebuffer)
{
    ContextState* s = CurrentState();
    if (s == nullptr)
        return;
    const bool draw = binding == kGLESDrawFramebuffer || binding == kGLESFramebuffer;
    const bool read = binding == kGLESReadFramebuffer || binding == kGLESFramebuffer;
    // With draw at 5 and read at 0, a request for kGLESFramebuffer 5 finds only read due:
    // GL_READ_FRAMEBUFFER is bound alone and both end at 5.
    const bool drawDue = draw && s->drawFramebuffer != framebuffer;
    const bool readDue = read && s->readFramebuffer != framebuffer;
    if (!drawDue && !readDue)
        return;
    GLenum target = drawDue && readDue ? GL_FRAMEBUFFER : drawDue ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    glBindFramebuffer(target, framebuffer);
    ++GetCache().issuedBinds;
    if (drawDue)
        s->drawFramebuffer = framebuffer;
    if (readDue)
        s->readFramebuffer = framebuffer;
}

bool KolviGLESSetCurrentContext(eagl::Context* context)
{
    if (reinterpret_cast<uintptr_t>(context) == uintptr_t(0xdeaddeaddeaddeadull))
        return false;
    // Null is accepted and means that no context is current. CurrentState overwrites this value
    // with eagl's own answer whenever it finds a context.
    GetCache().current = context;
    return true;
}

void KolviGLESUnbindTexture(uint32_t texture)
{
    ContextState* s = CurrentState();
    if (s == nullptr || texture == 0)
        return;
    const int active = s->activeUnit;
    bool switched = false;
    for (int unit = 0; unit < kMaxTextureUnits; ++unit)
    {
        TextureUnit& u = s->units[unit];
        if (u.texture != texture)
            continue;
        // glBindTexture acts on the active unit only, so each unit that holds the texture is made
        // active in turn. The unit that was active before is restored once, after the loop, and
        // only if the loop switched.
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
        for (GLESFramebufferRecord* r : GetCache().framebuffers)
            if (r->color == color && r->depth == depth)
                return r;
        return nullptr;
    }

    void ForgetSurface(const RenderSurfaceGLES* surface)
    {
        if (surface == nullptr)
            return;
        auto& list = GetCache().framebuffers;
        for (size_t i = 0; i < list.size();)
        {
            // The index moves on only when nothing was erased: erase shifts the next record into
            // slot i, and stepping past it would leave it unchecked.
            if (list[i]->color == surface || list[i]->depth == surface)
            {
                delete list[i];
                list.erase(list.begin() + long(i));
            }
            else
                ++i;
        }
    }

    uint32_t BindTexture(uint32_t target, uint32_t texture)
    {
        ContextState* s = CurrentState();
        if (s == nullptr)
            return 0;
        TextureUnit& u = s->units[s->activeUnit];
        // Only a texture on the same target counts as the previous one. With texture 7 remembered
        // on GL_TEXTURE_2D, a bind to another target returns 0.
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
        ContextState* s = CurrentState();
        if (s == nullptr)
            return 0;
        return binding == kGLESReadFramebuffer ? s->readFramebuffer : s->drawFramebuffer;
    }

    void ForgetContext(eagl::Context* context)
    {
        Cache& c = GetCache();
        // The map is keyed by address, so an entry left behind would be taken up by a new context
        // allocated at the same place.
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
        return GetCache().issuedBinds;
    }

    eagl::Context* CachedCurrentContext()
    {
        return GetCache().current;
    }
} // namespace gles

namespace iphone
{
    int GetSelectedRenderingAPI()
    {
        return KolviSelectedRenderingAPI();
    }

    int GetSelectedRenderingAPIForFactory()
    {
        return KolviSelectedRenderingAPI();
    }

    bool IsGyroscopeAvailable()
    {
        return hk::MotionManager::Shared().gyroAvailable();
    }

    int GetRelativeMousePosition(int* x, int* y)
    {
        if (x != nullptr)
            *x = 0;
        if (y != nullptr)
            *y = 0;
        return 0;
    }

    int PlatformFlagTrue()
    {
        return 1;
    }
} // namespace iphone

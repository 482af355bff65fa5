// ApiGLES initialisation: the native context, the extension list and sets, the entry
// points with their fallbacks, the capability detection and the translation tables; and
// the small operations beside the loader (error check, labels, texture-target queries,
// DrawArrays and the dispatches).
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "platform/eagl/GLLoader.h"

#include <cstring>
#include <string>

namespace
{
    // Not owned. Init stores its own object here, so the most recently initialised ApiGLES
    // replaces the one before it.
    ApiGLES* s_CurrentApi = nullptr;
} // namespace

ApiGLES* GetCurrentApiGLES()
{
    return s_CurrentApi;
}

void SetCurrentApiGLES(ApiGLES* api)
{
    s_CurrentApi = api;
}

void* GetProcAddressGLES(const char* name)
{
    // The platform layer's rule: the GL library's own symbol, or for an extension name,
    // the driver's entry point only when the context advertises that extension.
    return eagl::GetGLProcAddress(name);
}

ContextHandleGLES QueryPlatformCurrentContextGLES()
{
    // The shell reports "no context" as 0. It becomes the deleted sentinel here because
    // SetCurrentContext refuses that value, whereas 0 would look like an ordinary context handle.
    const ContextHandleGLES c = ShellServices::Get().CurrentContextGLES();
    return c != 0 ? c : kDeletedContextGLES;
}

// Fills one GLFunctionsGLES table and lives only for the LoadEntryPoints call. A slot is mostly
// settled by order: the core name is looked up first, then extension names in order of preference,
// each of which counts only while the slot is still empty. Moving a line in LoadAll can therefore
// change which driver function is called.
struct ApiGLESLoader
{
    ApiGLES& api;
    GLFunctionsGLES& gl;

    // Writes the lookup result even when it is null, so a pointer from an earlier initialisation
    // is cleared. Placed after a Fallback for the same slot, it would discard what that found.
    template <class T> void Load(T& slot, const char* name) { slot = reinterpret_cast<T>(GetProcAddressGLES(name)); }
    // Looked up only while the slot is empty; stored only when found.
    template <class T> void Fallback(T& slot, const char* name)
    {
        if (slot != nullptr)
            return;
        if (void* p = GetProcAddressGLES(name))
            slot = reinterpret_cast<T>(p);
    }
    // Stored whenever found, replacing what the slot holds.
    template <class T> void Replace(T& slot, const char* name)
    {
        // A failed lookup leaves the slot alone, so the function already loaded stays usable.
        if (void* p = GetProcAddressGLES(name))
            slot = reinterpret_cast<T>(p);
    }

    void LoadAll(int level)
    {
// The list macro is expanded with two handlers. The first loads a slot from the symbol of the same
// name, so glFoo comes from "glFoo". The second expands to nothing, so entries with an explicit
// type need a Load, a Fallback or a null assignment of their own below.
#define KOLVI_LOAD_X(name) Load(gl.name, #name);
#define KOLVI_LOAD_T(name, type)
        KOLVI_GLES_ENTRY_POINTS(KOLVI_LOAD_X, KOLVI_LOAD_T)
#undef KOLVI_LOAD_X
#undef KOLVI_LOAD_T
        // The desktop names of the unconditional list, and those typed explicitly.
        Load(gl.glFramebufferTexture3D, "glFramebufferTexture3D");
        Load(gl.glTexImage2DMultisample, "glTexImage2DMultisample");
        // Cleared first because Fallback skips a filled slot: a pointer kept from an earlier Init
        // would block the KHR and NV names tried further down. Only ES 3.2 has the unsuffixed
        // function in its core. The group of null assignments below needs to come before the
        // fallbacks for the same reason.
        gl.glBlendBarrier = nullptr;
        if (level == kLevelES32)
            Load(gl.glBlendBarrier, "glBlendBarrier");
        Load(gl.glGetQueryObjectui64v, "glGetQueryObjectui64v");
        Load(gl.glDrawBuffer, "glDrawBuffer");
        Load(gl.glPolygonMode, "glPolygonMode");
        Load(gl.glClearDepth, "glClearDepth");
        // Slots filled only by the fallbacks below start empty.
        gl.glGetTextureParameteriv = nullptr;
        gl.glGetTextureLevelParameteriv = nullptr;
        gl.glFramebufferTexture2DMultisampleEXT = nullptr;
        gl.glResolveMultisampleFramebufferAPPLE = nullptr;
        gl.glDebugMessageControl = nullptr;
        gl.glDebugMessageCallback = nullptr;
        gl.glDebugMessageInsert = nullptr;
        gl.glObjectLabel = nullptr;
        gl.glGetObjectLabel = nullptr;
        gl.glPushDebugGroup = nullptr;
        gl.glPopDebugGroup = nullptr;
        gl.glPushGroupMarkerEXT = nullptr;
        gl.glPopGroupMarkerEXT = nullptr;
        gl.glLabelObjectEXT = nullptr;
        gl.glGetObjectLabelEXT = nullptr;
        gl.glTexBuffer = nullptr;
        gl.glTextureView = nullptr;
        gl.glMapBufferOES = nullptr;
        gl.glEGLImageTargetTexture2DOES = nullptr;
        gl.glTexPageCommitment = nullptr;
        gl.glFramebufferTextureMultiviewOVR = nullptr;
        gl.glFramebufferTextureMultisampleMultiviewOVR = nullptr;
        gl.glTexStorage2DMultisample = nullptr;

        // These fill the per-target blend slots from the ARB names only where the unsuffixed
        // lookups found nothing.
        if (HasExtension(kGL_ARB_draw_buffers_blend))
        {
            Fallback(gl.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
            Fallback(gl.glBlendEquationi, "glBlendEquationiARB");
            Fallback(gl.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
        }
        Load(gl.glGetTextureParameteriv, "glGetTextureParameteriv");
        Load(gl.glGetTextureLevelParameteriv, "glGetTextureLevelParameteriv");
        // The EXT function is preferred even over one already in the slot. The IMG, APPLE and NV
        // names that follow are plain fallbacks, so they matter only when neither the list nor EXT
        // supplied a function.
        Replace(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
        Fallback(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
        Fallback(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        Fallback(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
        Fallback(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        Fallback(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
        Fallback(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
        // The debug functions carry the KHR suffix as an OpenGL ES extension and lose it in core
        // ES 3.2, so the level picks the spelling. Both branches fill the same slots, and callers
        // need not know which name was found.
        if (level >= kLevelES20 && level <= kLevelES31AEP)
        {
            Fallback(gl.glDebugMessageControl, "glDebugMessageControlKHR");
            Fallback(gl.glDebugMessageCallback, "glDebugMessageCallbackKHR");
            Fallback(gl.glDebugMessageInsert, "glDebugMessageInsertKHR");
            Fallback(gl.glObjectLabel, "glObjectLabelKHR");
            Fallback(gl.glGetObjectLabel, "glGetObjectLabelKHR");
            Fallback(gl.glPushDebugGroup, "glPushDebugGroupKHR");
            Fallback(gl.glPopDebugGroup, "glPopDebugGroupKHR");
        }
        else if (level >= kLevelES32)
        {
            Fallback(gl.glDebugMessageControl, "glDebugMessageControl");
            Fallback(gl.glDebugMessageCallback, "glDebugMessageCallback");
            Fallback(gl.glDebugMessageInsert, "glDebugMessageInsert");
            Fallback(gl.glObjectLabel, "glObjectLabel");
            Fallback(gl.glGetObjectLabel, "glGetObjectLabel");
            Fallback(gl.glPushDebugGroup, "glPushDebugGroup");
            Fallback(gl.glPopDebugGroup, "glPopDebugGroup");
        }
        // These are looked up without an extension test. The slots stay null when the platform
        // layer finds nothing, which is why SetObjectLabel and GetObjectLabel check their pointer
        // before calling.
        Fallback(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
        Fallback(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
        Fallback(gl.glLabelObjectEXT, "glLabelObjectEXT");
        Fallback(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT");
        for (int pass = 0; pass < 2; ++pass)
        {
            Fallback(gl.glGenQueries, "glGenQueriesEXT");
            Fallback(gl.glDeleteQueries, "glDeleteQueriesEXT");
            Fallback(gl.glBeginQuery, "glBeginQueryEXT");
            Fallback(gl.glEndQuery, "glEndQueryEXT");
            if (pass == 0)
                Fallback(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
        }
        Fallback(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
        // Means that the level has texture views in core and the core name was tried. The
        // extension names are then skipped, whatever that lookup returned.
        bool viewTaken = false;
        if (level == kLevelES32 || (level >= kLevelCore43 && level <= kLevelCore45))
        {
            Fallback(gl.glTexBuffer, "glTexBuffer");
            if (level >= kLevelCore43)
            {
                Fallback(gl.glTextureView, "glTextureView");
                viewTaken = true;
            }
        }
        // Buffer textures are core only from ES 3.2. On ES 3.1 the same slot takes the EXT entry
        // point, which has the same parameters.
        if (level == kLevelES31 || level == kLevelES31AEP)
            Fallback(gl.glTexBuffer, "glTexBufferEXT");
        // The ARB extension uses the unsuffixed core name, while OES and EXT add their suffix. The
        // first advertised extension decides, and the others are not tried.
        if (!viewTaken)
        {
            if (HasExtension(kGL_ARB_texture_view))
                Fallback(gl.glTextureView, "glTextureView");
            else if (HasExtension(kGL_OES_texture_view))
                Fallback(gl.glTextureView, "glTextureViewOES");
            else if (HasExtension(kGL_EXT_texture_view))
                Fallback(gl.glTextureView, "glTextureViewEXT");
        }
        if (HasExtension(kGL_OES_texture_3D))
        {
            Fallback(gl.glTexImage3D, "glTexImage3DOES");
            Fallback(gl.glTexSubImage3D, "glTexSubImage3DOES");
        }
        // The three functions are taken together under one extension test, because names made by
        // one set must be bound and deleted by the same set.
        if (HasExtension(kGL_OES_vertex_array_object))
        {
            Fallback(gl.glBindVertexArray, "glBindVertexArrayOES");
            Fallback(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
            Fallback(gl.glGenVertexArrays, "glGenVertexArraysOES");
        }
        if (HasExtension(kGL_EXT_draw_buffers))
            Fallback(gl.glDrawBuffers, "glDrawBuffersEXT");
        else if (HasExtension(kGL_NV_draw_buffers))
            Fallback(gl.glDrawBuffers, "glDrawBuffersNV");
        if (HasExtension(kGL_NV_read_buffer))
            Fallback(gl.glReadBuffer, "glReadBufferNV");
        if (HasExtension(kGL_NV_framebuffer_blit))
            Fallback(gl.glBlitFramebuffer, "glBlitFramebufferNV");
        // The discard call takes the same target, count and attachment list as
        // glInvalidateFramebuffer, so it can stand in that slot.
        if (HasExtension(kGL_EXT_discard_framebuffer))
            Fallback(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
        if (HasExtension(kGL_EXT_map_buffer_range))
        {
            Fallback(gl.glMapBufferRange, "glMapBufferRangeEXT");
            Fallback(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
            // Two spellings are tried in turn for unmapping, and the first one found is kept. The
            // OES_mapbuffer block below then changes this slot only if both failed.
            Fallback(gl.glUnmapBuffer, "glUnmapBufferOES");
            Fallback(gl.glUnmapBuffer, "glUnmapBufferEXT");
        }
        if (HasExtension(kGL_OES_mapbuffer))
        {
            // Kept in its own slot because it maps the whole buffer and takes only a target and an
            // access mode. It cannot replace glMapBufferRange, which also takes an offset and a
            // length.
            Fallback(gl.glMapBufferOES, "glMapBufferOES");
            Fallback(gl.glUnmapBuffer, "glUnmapBufferOES");
        }
        if (HasExtension(kGL_OES_get_program_binary))
        {
            Fallback(gl.glGetProgramBinary, "glGetProgramBinaryOES");
            Fallback(gl.glProgramBinary, "glProgramBinaryOES");
        }
        if (HasExtension(kGL_OES_EGL_image))
            Fallback(gl.glEGLImageTargetTexture2DOES, "glEGLImageTargetTexture2DOES");
        // In this and the following OES and EXT pairs, the extension tested first wins when both
        // are advertised. The second name is not a retry for a failed lookup of the first.
        if (HasExtension(kGL_OES_copy_image))
            Fallback(gl.glCopyImageSubData, "glCopyImageSubDataOES");
        else if (HasExtension(kGL_EXT_copy_image))
            Fallback(gl.glCopyImageSubData, "glCopyImageSubDataEXT");
        if (HasExtension(kGL_OES_tessellation_shader))
            Fallback(gl.glPatchParameteri, "glPatchParameteriOES");
        else if (HasExtension(kGL_EXT_tessellation_shader))
            Fallback(gl.glPatchParameteri, "glPatchParameteriEXT");
        if (HasExtension(kGL_OES_draw_elements_base_vertex))
        {
            Fallback(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
            Fallback(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
        }
        else if (HasExtension(kGL_EXT_draw_elements_base_vertex))
        {
            Fallback(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
            Fallback(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
        }
        if (HasExtension(kGL_ARB_sparse_texture))
            Fallback(gl.glTexPageCommitment, "glTexPageCommitmentARB");
        else if (HasExtension(kGL_EXT_sparse_texture))
            Fallback(gl.glTexPageCommitment, "glTexPageCommitmentEXT");
        if (HasExtension(kGL_EXT_texture_storage))
        {
            Fallback(gl.glTexStorage2D, "glTexStorage2DEXT");
            Fallback(gl.glTexStorage3D, "glTexStorage3DEXT");
        }
        // On ES 3.2 the slot normally holds the core function by now, and these lookups then do
        // nothing.
        if (HasExtension(kGL_KHR_blend_equation_advanced))
            Fallback(gl.glBlendBarrier, "glBlendBarrierKHR");
        else if (HasExtension(kGL_NV_blend_equation_advanced))
            Fallback(gl.glBlendBarrier, "glBlendBarrierNV");
        // The multisampled variant is nested because it extends multiview: without OVR_multiview,
        // or outside ES 3.0 to 3.2, both slots stay null.
        if (level >= kLevelES30 && level <= kLevelES32 && HasExtension(kGL_OVR_multiview))
        {
            Fallback(gl.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
            if (HasExtension(kGL_OVR_multiview_multisampled_render_to_texture))
                Fallback(gl.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
        }
        Fallback(gl.glTexImage2DMultisample, "glTexImage2DMultisample");
        Fallback(gl.glTexStorage2DMultisample, "glTexStorage2DMultisample");
        if (HasExtension(kGL_ARB_direct_state_access))
            Fallback(gl.glGetTextureParameteriv, "glGetTextureParameteriv");
    }
};

void ApiGLES::LoadEntryPoints(int level)
{
    ApiGLESLoader loader{*this, gl};
    loader.LoadAll(level);
}

// The single string on OpenGL ES 2 contexts and on the Adreno 3xx drivers, the indexed list
// elsewhere.
std::vector<std::string_view> ReadDriverExtensionsGLES(const GLFunctionsGLES& gl, int level)
{
    std::vector<std::string_view> extensions;
    // OpenGL ES 2 has no glGetStringi, so the indexed list cannot be read there.
    bool single = level == kLevelES20;
    if (!single && IsESLevelGLES(level) && gl.glGetString)
    {
        const char* renderer = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER));
        // Matches any renderer string containing this text, for example "Adreno (TM) 330". A null
        // renderer string leaves the indexed list in use.
        single = renderer && std::strstr(renderer, "Adreno (TM) 3") != nullptr;
    }
    if (single)
    {
        const char* all = gl.glGetString ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
        if (all)
        {
            std::string_view text(all);
            size_t start = 0;
            for (;;)
            {
                // Splits at each single blank and keeps empty pieces. "a b " gives "a" (blank at
                // 1), "b" (blank at 3) and then "" from position 4, where no blank is left and the
                // loop ends. Code that reads the list must accept empty entries.
                const size_t blank = text.find(' ', start);
                extensions.push_back(text.substr(start, blank == std::string_view::npos ? blank : blank - start));
                if (blank == std::string_view::npos)
                    break;
                start = blank + 1;
            }
        }
    }
    else if (gl.glGetIntegerv && gl.glGetStringi)
    {
        // Stays 0 if the driver does not write it, for instance on a GL error, and the result is
        // then an empty list.
        GLint count = 0;
        gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        extensions.reserve(size_t(count > 0 ? count : 0));
        for (GLint i = 0; i < count; ++i)
        {
            const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
            // A null string is kept as an empty view, so the list has one entry per index the
            // driver reported.
            extensions.push_back(e ? std::string_view(e) : std::string_view());
        }
    }
    return extensions;
}

// Breaks a circular need: the extension list decides which fallbacks LoadEntryPoints may use, but
// reading that list already takes these three functions.
void ApiGLES::LoadDriverInspection()
{
    gl.glGetString = reinterpret_cast<decltype(gl.glGetString)>(GetProcAddressGLES("glGetString"));
    gl.glGetIntegerv = reinterpret_cast<decltype(gl.glGetIntegerv)>(GetProcAddressGLES("glGetIntegerv"));
    gl.glGetStringi = reinterpret_cast<decltype(gl.glGetStringi)>(GetProcAddressGLES("glGetStringi"));
}

// The steps depend on each other: inspection functions, extension list, extension sets, entry
// points, capabilities, then tables. The GL context must be current before the call, since both
// the native handle and the driver strings are read from it.
void ApiGLES::Init(int& level, const GfxDeviceOptions& options)
{
    m_Options = options;
    m_NativeContext = QueryPlatformCurrentContextGLES();
    SetCurrentApiGLES(this);
    GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    gles.level = level;
    LoadDriverInspection();
    // With noExtensions the empty list switches off the fallbacks guarded by HasExtension. Lookups
    // without such a guard still run.
    const std::vector<std::string_view> extensions =
        options.noExtensions ? std::vector<std::string_view>() : ReadDriverExtensionsGLES(gl, level);
    // Has to precede LoadEntryPoints, which asks HasExtension before many of its lookups.
    RebuildExtensionSets(extensions);
    LoadEntryPoints(level);
    // May lower the level.
    InitGraphicsCapsGLES(*this, GetGraphicsCaps(), gles, level, extensions);
    // Uses the level as detection left it, whereas the entry points were loaded for the level
    // requested. A filled slot alone therefore does not show that a feature may be used.
    m_Translate->Init(gles, GetGraphicsCaps(), level);
    AddMultisampleUsage(*this, GetGraphicsCaps());
    // The target queries restore a unit with glBindTexture(cached target, cached name). Target 0
    // is not a valid enum, so each unit needs a real target before its first bind.
    for (uint32_t i = 0; i < kMaxTextureUnits; ++i)
        m_UnitTarget[i] = GL_TEXTURE_2D;
}

bool CheckErrorGLES(ApiGLES* api, const char* prefix, const char* file, int line)
{
    // True here means that nothing could be checked, not that GL was asked and had no error.
    if (api == nullptr || api->gl.glGetError == nullptr)
        return true;
    // Serves as both limit and result. The limit ends the loop even if glGetError keeps returning
    // errors, and the function returns true only if this is still 0.
    int reported = 0;
    for (;;)
    {
        // Further errors stay queued in GL until the next check.
        if (reported == 11)
        {
            LogPrintf("GLES: error count exceeds %i, stop reporting errors\n", 10);
            return false;
        }
        // Each call returns one recorded error and clears it, so a single call could leave others
        // behind to be blamed on a later check.
        const GLenum error = api->gl.glGetError();
        if (error == GL_NO_ERROR)
            break;
        // Kept for codes outside the switch, such as GL_CONTEXT_LOST (0x0507).
        const char* text = "Unknown error";
        switch (error)
        {
        case 0x0500:
            text = "GL_INVALID_ENUM: enum argument out of range";
            break;
        case 0x0501:
            text = "GL_INVALID_VALUE: Numeric argument out of range";
            break;
        case 0x0502:
            text = "GL_INVALID_OPERATION: Operation illegal in current state";
            break;
        case 0x0503:
            text = "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
            break;
        case 0x0504:
            text = "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
            break;
        case 0x0505:
            text = "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
            break;
        case 0x0506:
            text = "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
            break;
        default:
            break;
        }
        // With prefix "Draw" and error 0x0502 this gives "Draw: GL_INVALID_OPERATION: Operation
        // illegal in current state". The entry below only points into this string, so the string
        // must live until PostLogEntry returns.
        std::string message = prefix ? std::string(prefix) + ": " + text : std::string(text);
        LogEntry entry;
        entry.message = message.c_str();
        entry.file = file ? file : "";
        entry.line = line;
        entry.column = -1;
        entry.mode = kLogMessageFlagAssert;
        entry.forwardToLogCallbacks = true;
        PostLogEntry(entry);
        ++reported;
    }
    return reported == 0;
}

void ApiGLES::SetObjectLabel(ObjectKindGLES kind, uint32_t name, const char* label)
{
    if (!GetGraphicsCapsGLES().hasDebugLabel || gl.glLabelObjectEXT == nullptr)
        return;
    // In the EXT function a length of 0 means that the label is null-terminated. The KHR_debug
    // function expects a negative length for that, so the argument cannot be carried over
    // unchanged.
    gl.glLabelObjectEXT(m_Translate->GetObjectTypeEnum(kind), name, 0, label);
}

void ApiGLES::GetObjectLabel(ObjectKindGLES kind, uint32_t name, int bufferSize, int* length, char* buffer)
{
    // Without label support the caller still gets a valid empty string and length 0, and need not
    // test the capability first.
    if (!GetGraphicsCapsGLES().hasDebugLabel || gl.glGetObjectLabelEXT == nullptr)
    {
        if (length)
            *length = 0;
        if (buffer && bufferSize > 0)
            buffer[0] = '\0';
        return;
    }
    // A local receives the length because the caller may pass null for it.
    GLsizei written = 0;
    gl.glGetObjectLabelEXT(m_Translate->GetObjectTypeEnum(kind), name, bufferSize, &written, buffer);
    if (length)
        *length = written;
}

void ApiGLES::DrawArrays(int topology, int firstVertex, int vertexCount, int instanceCount)
{
    // A program with tessellation stages accepts only GL_PATCHES, so the requested topology is
    // ignored while one is in use.
    const GLenum mode = m_ProgramTessellated ? GL_PATCHES : TranslateTopologyGLES(topology);
    // Counts of 1 or less take the plain call, which draws once. So does a larger count when the
    // capability bit or the entry point is absent, and then only one instance appears.
    if (instanceCount > 1 && (GetGraphicsCaps().shaderCaps & 0x800) != 0 && gl.glDrawArraysInstanced)
        gl.glDrawArraysInstanced(mode, firstVertex, vertexCount, instanceCount);
    else
        gl.glDrawArrays(mode, firstVertex, vertexCount);
}

void ApiGLES::DispatchCompute(uint32_t x, uint32_t y, uint32_t z)
{
    gl.glDispatchCompute(x, y, z);
}

void ApiGLES::DispatchComputeIndirect(uint32_t buffer, intptr_t offset)
{
    // The offset passed to GL is relative to the buffer bound at this target, so the binding must
    // be right before the dispatch. While caching is off the stored name cannot be relied on, and
    // the bind is issued each time.
    if (!Cached() || m_Buffer[kBufferTargetDispatchIndirect] != buffer)
    {
        m_Buffer[kBufferTargetDispatchIndirect] = buffer;
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
    }
    gl.glDispatchComputeIndirect(offset);
}

// ---- Texture-target queries ----

uint32_t ApiGLES::QueryTextureTarget(int dimension, uint32_t name)
{
    if (dimension < kTexDim2D || dimension > kTexDimBuffer)
        return 0;
    // Maps dimensions 2 to 7 onto the six slots 0 to 5. The first query for a dimension calibrates
    // it, and later ones reuse the stored strategy.
    const int index = dimension - kTexDim2D;
    if (m_TargetQuery[index] == kTargetQueryCalibrate)
        CalibrateTargetQuery(dimension);
    return RunTargetQuery(m_TargetQuery[index], dimension, name);
}

// The strategy is a parameter, not read from m_TargetQuery, so that CalibrateTargetQuery can try
// each one on textures of known target before storing a choice.
uint32_t ApiGLES::RunTargetQuery(TargetQuery query, int dimension, uint32_t name)
{
    const uint32_t primary = GetTextureTargetForDimensionGLES(dimension);
    switch (query)
    {
    case kTargetQueryParameter:
    {
        // 0 matches no real target, so calibration rejects this strategy and moves on to the next.
        if (gl.glGetTextureParameteriv == nullptr)
            return 0;
        GLint target = 0;
        gl.glGetTextureParameteriv(name, 0x1006 /* GL_TEXTURE_TARGET */, &target);
        // An answer that does not belong to the requested dimension is replaced by that
        // dimension's primary target.
        return m_Translate->GetTextureDimension(uint32_t(target)) == dimension ? uint32_t(target) : primary;
    }
    // Relies on GL fixing a texture's target at its first bind: binding it to another target
    // raises an error, so the candidate that binds without one is the answer. The name must have
    // been bound before, or the first candidate would succeed and become its target.
    case kTargetQueryBinding:
    {
        const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
        const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
        // An error left over from earlier calls would be mistaken for a failed bind and reject the
        // right candidate.
        while (gl.glGetError() != GL_NO_ERROR)
        {
        }
        uint32_t result = 0;
        for (int i = 0; i < m_Translate->GetTargetCount(dimension); ++i)
        {
            const uint32_t candidate = m_Translate->GetTarget(dimension, i);
            gl.glBindTexture(candidate, name);
            if (gl.glGetError() == GL_NO_ERROR)
            {
                result = candidate;
                break;
            }
        }
        // The trial binds went straight to GL and left the cache untouched, so the cached name and
        // target are bound again for the two to agree.
        gl.glBindTexture(previousTarget, previousName);
        return result;
    }
    // Attaches the texture to a private framebuffer under each candidate target. A wrong target is
    // refused by GL, which leaves the framebuffer without an attachment and so incomplete.
    case kTargetQueryCompleteness:
    {
        if (dimension != kTexDim2D && dimension != kTexDim3D)
            return 0;
        // Created on first use and kept in the member for later queries.
        if (m_ProbeFramebuffer.IsDeleted())
            m_ProbeFramebuffer = CreateFramebuffer();
        const HandleGLES previousRead = m_Framebuffer[kFramebufferRead];
        BindFramebuffer(kFramebufferRead, m_ProbeFramebuffer);
        uint32_t result = 0;
        for (int i = 0; i < m_Translate->GetTargetCount(dimension) && result == 0; ++i)
        {
            const uint32_t candidate = m_Translate->GetTarget(dimension, i);
            // The 3D call takes a depth slice as an extra last argument, here slice 0. When the
            // entry point is null, the 2D call is tried for 3D textures as well.
            if (dimension == kTexDim3D && gl.glFramebufferTexture3D)
                gl.glFramebufferTexture3D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, name, 0, 0);
            else
                gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, candidate, name, 0);
            if (gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
                result = candidate;
            // Detaches the texture so that the next candidate is not judged by this one's
            // attachment, and so that the probe framebuffer does not hold on to the texture after
            // a match. Name 0 detaches whatever the target was.
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        }
        // Goes through the wrapper, as the bind above did, so the cached read binding follows GL.
        BindFramebuffer(kFramebufferRead, previousRead);
        return result;
    }
    case kTargetQueryDefault:
    case kTargetQueryCalibrate:
    default:
        return primary;
    }
}

void ApiGLES::CalibrateTargetQuery(int dimension)
{
    const int index = dimension - kTexDim2D;
    const int count = m_Translate->GetTargetCount(dimension);
    // With at most one possible target there is nothing to tell apart, and the primary target is
    // the answer without any test textures.
    if (count <= 1)
    {
        m_TargetQuery[index] = kTargetQueryDefault;
        return;
    }
    const uint32_t unit = m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
    const uint32_t previousName = m_UnitTexture[unit], previousTarget = m_UnitTarget[unit];
    std::vector<uint32_t> names(size_t(count), 0);
    for (int i = 0; i < count; ++i)
    {
        const uint32_t target = m_Translate->GetTarget(dimension, i);
        gl.glGenTextures(1, &names[size_t(i)]);
        // The first bind gives the new name its target, which is the property the strategies must
        // detect.
        gl.glBindTexture(target, names[size_t(i)]);
        // External textures get their image from outside GL and cannot be given storage here, so
        // this one is only bound.
        if (target != 0x8D65 /* GL_TEXTURE_EXTERNAL_OES */)
            CreateTexture(names[size_t(i)], target, 7 /* RGB8 */, 1, 1, 1, 1, 1);
    }
    TargetQuery chosen = kTargetQueryDefault;
    // Tried in order, starting with the direct query, which changes no bindings. If none passes,
    // the default stays and queries return the primary target.
    for (TargetQuery strategy : {kTargetQueryParameter, kTargetQueryBinding, kTargetQueryCompleteness})
    {
        bool all = true;
        // All targets must be recognised, because a strategy that merely falls back to the primary
        // target would be right for that one and wrong for the rest.
        for (int i = 0; i < count && all; ++i)
            all = RunTargetQuery(strategy, dimension, names[size_t(i)]) == m_Translate->GetTarget(dimension, i);
        if (all)
        {
            chosen = strategy;
            break;
        }
    }
    for (int i = 0; i < count; ++i)
    {
        // Mirrors the creation above: the external texture did not go through CreateTexture, so
        // its name is deleted directly.
        if (m_Translate->GetTarget(dimension, i) == 0x8D65)
            gl.glDeleteTextures(1, &names[size_t(i)]);
        else
            DeleteTexture(names[size_t(i)]);
    }
    // Needed after the deletions, since deleting a bound texture resets its binding to 0.
    gl.glBindTexture(previousTarget, previousName);
    m_TargetQuery[index] = chosen;
}

/*
 * Resolves OpenGL ES function names to addresses. A name is first looked up among the symbols the
 * GLES library exports. Only a vendor-suffixed name that is not exported goes further: the table
 * gives the extension it belongs to, the current context is asked for that extension, and only
 * then does EGL supply the pointer. The library handle is opened once and shared by all lookups,
 * while the extension answer is asked afresh each time and depends on the context current on the
 * calling thread.
 */
#include "platform/eagl/GLLoader.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <dlfcn.h>

namespace eagl
{
    namespace
    {
        // Ties a suffixed function to the extension that must be present before its pointer is
        // handed out. The same base name may need different extensions: glGetQueryObjectui64vEXT
        // and glGetQueryObjectui64vNV have separate rows.
        struct EntryPointExtension
        {
            const char* name;
            // Compared as a whole, case-sensitive word with the driver's list, so the spelling
            // must be exact, GL_ prefix included.
            const char* extension;
        };

        // Only entry points that a device may look up by their suffixed name.
        const EntryPointExtension kTable[] = {
            {"glLabelObjectEXT", "GL_EXT_debug_label"},
            {"glGetObjectLabelEXT", "GL_EXT_debug_label"},
            {"glInsertEventMarkerEXT", "GL_EXT_debug_marker"},
            {"glPushGroupMarkerEXT", "GL_EXT_debug_marker"},
            {"glPopGroupMarkerEXT", "GL_EXT_debug_marker"},
            {"glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"},
            {"glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
            {"glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
            {"glRenderbufferStorageMultisampleIMG", "GL_IMG_multisampled_render_to_texture"},
            {"glFramebufferTexture2DMultisampleIMG", "GL_IMG_multisampled_render_to_texture"},
            {"glRenderbufferStorageMultisampleAPPLE", "GL_APPLE_framebuffer_multisample"},
            {"glResolveMultisampleFramebufferAPPLE", "GL_APPLE_framebuffer_multisample"},
            {"glRenderbufferStorageMultisampleNV", "GL_NV_framebuffer_multisample"},
            {"glDebugMessageCallbackKHR", "GL_KHR_debug"},
            {"glDebugMessageControlKHR", "GL_KHR_debug"},
            {"glDebugMessageInsertKHR", "GL_KHR_debug"},
            {"glObjectLabelKHR", "GL_KHR_debug"},
            {"glGetObjectLabelKHR", "GL_KHR_debug"},
            {"glPushDebugGroupKHR", "GL_KHR_debug"},
            {"glPopDebugGroupKHR", "GL_KHR_debug"},
            {"glGenQueriesEXT", "GL_EXT_disjoint_timer_query"},
            {"glDeleteQueriesEXT", "GL_EXT_disjoint_timer_query"},
            {"glBeginQueryEXT", "GL_EXT_disjoint_timer_query"},
            {"glEndQueryEXT", "GL_EXT_disjoint_timer_query"},
            {"glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"},
            {"glGetQueryObjectui64vNV", "GL_NV_timer_query"},
            {"glBlendFuncSeparateiARB", "GL_ARB_draw_buffers_blend"},
            {"glBlendEquationiARB", "GL_ARB_draw_buffers_blend"},
            {"glBlendEquationSeparateiARB", "GL_ARB_draw_buffers_blend"},
            {"glTexBufferEXT", "GL_EXT_texture_buffer"},
            {"glCopyImageSubDataEXT", "GL_EXT_copy_image"},
            {"glCopyImageSubDataOES", "GL_OES_copy_image"},
            {"glTextureViewOES", "GL_OES_texture_view"},
            {"glTextureViewEXT", "GL_EXT_texture_view"},
            {"glMapBufferOES", "GL_OES_mapbuffer"},
            {"glUnmapBufferOES", "GL_OES_mapbuffer"},
            {"glMapBufferRangeEXT", "GL_EXT_map_buffer_range"},
            {"glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"},
            {"glUnmapBufferEXT", "GL_EXT_map_buffer_range"},
            {"glBindVertexArrayOES", "GL_OES_vertex_array_object"},
            {"glGenVertexArraysOES", "GL_OES_vertex_array_object"},
            {"glDeleteVertexArraysOES", "GL_OES_vertex_array_object"},
            {"glGetProgramBinaryOES", "GL_OES_get_program_binary"},
            {"glProgramBinaryOES", "GL_OES_get_program_binary"},
            {"glTexStorage2DEXT", "GL_EXT_texture_storage"},
            {"glTexStorage3DEXT", "GL_EXT_texture_storage"},
            {"glDrawBuffersEXT", "GL_EXT_draw_buffers"},
            {"glDrawBuffersNV", "GL_NV_draw_buffers"},
            {"glReadBufferNV", "GL_NV_read_buffer"},
            {"glBlitFramebufferNV", "GL_NV_framebuffer_blit"},
            {"glBlitFramebufferANGLE", "GL_ANGLE_framebuffer_blit"},
            {"glFramebufferFetchBarrierEXT", "GL_EXT_shader_framebuffer_fetch_non_coherent"},
            {"glTexImage3DOES", "GL_OES_texture_3D"},
            {"glTexSubImage3DOES", "GL_OES_texture_3D"},
            {"glEGLImageTargetTexture2DOES", "GL_OES_EGL_image"},
            {"glPatchParameteriOES", "GL_OES_tessellation_shader"},
            {"glPatchParameteriEXT", "GL_EXT_tessellation_shader"},
            {"glDrawElementsBaseVertexOES", "GL_OES_draw_elements_base_vertex"},
            {"glDrawElementsInstancedBaseVertexOES", "GL_OES_draw_elements_base_vertex"},
            {"glDrawElementsBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"},
            {"glDrawElementsInstancedBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"},
            {"glTexPageCommitmentARB", "GL_ARB_sparse_texture"},
            {"glTexPageCommitmentEXT", "GL_EXT_sparse_texture"},
            {"glBlendBarrierKHR", "GL_KHR_blend_equation_advanced"},
            {"glBlendBarrierNV", "GL_NV_blend_equation_advanced"},
            {"glFramebufferTextureMultiviewOVR", "GL_OVR_multiview"},
            {"glFramebufferTextureMultisampleMultiviewOVR", "GL_OVR_multiview_multisampled_render_to_texture"},
        };

        // GetGLProcAddress tests these endings before it reads kTable, so a table row whose name
        // ends in none of them would never be reached.
        const char* const kSuffixes[] = {"EXT", "OES",  "KHR", "APPLE", "ANGLE", "ARB", "NV",
                                         "AMD", "QCOM", "IMG", "INTEL", "MESA",  "ARM", "OVR"};

        bool HasSuffix(const char* name)
        {
            size_t n = std::strlen(name);
            for (const char* s : kSuffixes)
            {
                size_t k = std::strlen(s);
                // Compares the last k characters: for glMapBufferOES n is 14 and k is 3, so the
                // comparison starts at offset 11. With n > k a name consisting of the suffix alone
                // does not count.
                if (n > k && std::strcmp(name + n - k, s) == 0)
                    return true;
            }
            return false;
        }

        void* Library()
        {
            // The initialiser runs once, even when several threads arrive together. A failed load
            // is remembered too: the null handle stays and the library is not looked for again.
            // The handle is never closed, so addresses taken from it stay valid.
            static void* lib = []
            {
                void* h = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_GLOBAL);
                // The unversioned name is tried only when the versioned one cannot be opened.
                if (!h)
                    h = dlopen("libGLESv2.so", RTLD_NOW | RTLD_GLOBAL);
                return h;
            }();
            return lib;
        }
    } // namespace

    // May be called repeatedly; only the first use of the library, here or in GetGLProcAddress,
    // does the loading.
    bool LoadGLLibrary()
    {
        return Library() != nullptr;
    }

    // Returns a string literal from the table, which the caller must not free, or null for a name
    // without a row. GetGLProcAddress takes that null as a refusal, so a new suffixed entry point
    // needs its row here.
    const char* ExtensionForEntryPoint(const char* name)
    {
        if (!name)
            return nullptr;
        for (const auto& e : kTable)
            if (std::strcmp(e.name, name) == 0)
                return e.extension;
        return nullptr;
    }

    bool CurrentContextHasExtension(const char* extension)
    {
        // Extensions are a property of the context, so with none current on this thread the answer
        // is false. The same question may be answered differently once a context is current.
        if (!extension || eglGetCurrentContext() == EGL_NO_CONTEXT)
            return false;
        // The whole list in one string, which the driver keeps: the loader asks about a score
        // of extensions, and walking the indexed list costs the driver a walk of its own
        // table for every index.
        if (const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)))
        {
            const size_t len = std::strlen(extension);
            // An empty name would be found at every position and the step of len would never move
            // p forward.
            if (len == 0)
                return false;
            // Searches for whole words, since one extension's name may begin another's. For
            // GL_OVR_multiview in "GL_OVR_multiview2 GL_OVR_multiview" the first hit is followed
            // by '2' and is skipped; p moves on 16 characters and the second hit matches.
            for (const char* p = all; (p = std::strstr(p, extension)) != nullptr; p += len)
                if ((p == all || p[-1] == ' ') && (p[len] == '\0' || p[len] == ' '))
                    return true;
            return false;
        }
        // Contexts without the string (core profiles) list their extensions by index.
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        if (glGetError() != GL_NO_ERROR)
            return false;
        for (GLint i = 0; i < count; ++i)
        {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (e && std::strcmp(e, extension) == 0)
                return true;
        }
        return false;
    }

    // Null means the function must not be called. For a suffixed name that the library does not
    // export, null may only mean that no suitable context is current yet.
    void* GetGLProcAddress(const char* name)
    {
        // Other names are turned away early because dlsym on a handle also searches the libraries
        // it depends on.
        if (!name || std::strncmp(name, "gl", 2) != 0)
            return nullptr;
        if (void* lib = Library())
        {
            // An exported symbol is returned as it is, suffixed or not, without asking for a
            // context or an extension.
            if (void* p = dlsym(lib, name))
                return p;
        }
        // An unsuffixed name that is not exported ends here; it has no extension to check it
        // against.
        if (!HasSuffix(name))
            return nullptr;
        const char* ext = ExtensionForEntryPoint(name);
        // eglGetProcAddress may return a non-null pointer even for a function the context does not
        // support, so its answer proves nothing. The extension has to be confirmed first.
        if (!ext || !CurrentContextHasExtension(ext))
            return nullptr;
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }
} // namespace eagl

#pragma once
// The back buffer of the benchmarks that draw through the OpenGL ES device: colour and depth
// render buffers in a framebuffer object, wrapped as the device's default framebuffer the way
// the application shell wraps a display's.
//
// Ownership: the benchmark's scene owns it. ReleaseSurfaces gives the two surface records back
// while the device lives; DeleteBuffers deletes the GL objects afterwards, with the context
// still current. Main thread only.

#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <GLES3/gl3.h>

struct GlesBenchBackBuffer
{
    GLuint color = 0, depth = 0, framebuffer = 0;
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;

    // Makes the buffers, binds them as the device's default target and sets the viewport.
    void Create(GfxDeviceGLES& device, int width, int height, ContextHandleGLES context)
    {
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        backColor = device.SetupExternalSurfaceGLES(nullptr, true, kTexDim2D, TextureID(), color, kFormatRGBA8_UNorm, 0,
                                                    width, height, 1, 1, true);
        backDepth = device.SetupExternalSurfaceGLES(nullptr, false, kTexDim2D, TextureID(), depth,
                                                    kFormatD24_UNorm_S8_UInt, 0, width, height, 1, 1, true);
        FrameBufferGLES& fb = device.GetCurrentFrameBuffer();
        fb.SetDefaultFramebufferSurfaces(*backColor, *backDepth, HandleGLES{framebuffer, context});
        fb.SetRenderTargets(fb.GetDefaultSetup());
        device.SetViewport(RectInt(0, 0, width, height));
    }

    void ReleaseSurfaces(GfxDeviceGLES& device)
    {
        for (RenderSurfaceBase* s : {backColor, backDepth})
            if (s != nullptr)
            {
                delete static_cast<RenderSurfaceGLES*>(s)->refCount;
                device.DeallocRenderSurface(s);
            }
        backColor = backDepth = nullptr;
    }

    void DeleteBuffers()
    {
        GLuint rb[2] = {color, depth};
        glDeleteRenderbuffers(2, rb);
        glDeleteFramebuffers(1, &framebuffer);
        color = depth = framebuffer = 0;
    }
};

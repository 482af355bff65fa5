#pragma once
// The shell of the benchmarks that draw through the OpenGL ES device: the thread's current
// EGL context is the one the device asks for, and while a render thread owns the device the
// benchmark's context moves to it and back. Install it for the benchmark's scene with
// ShellServices::Set(&GlesBenchShell()) and put the null shell back after. Main thread.

#include "Runtime/Core/Services/ShellServices.h"
#include "platform/eagl/Context.h"

#include <cstdint>

struct GlesBenchShellServices : NullShellServices
{
    // The context the render thread takes (null: the device stays on this thread).
    eagl::Context* threadedContext = nullptr;

    uint64_t CurrentContextGLES() override { return uint64_t(reinterpret_cast<uintptr_t>(eagl::Context::Current())); }
    void AcquireThreadOwnershipGLES() override
    {
        if (threadedContext != nullptr)
            eagl::Context::SetCurrent(threadedContext);
    }
    void ReleaseThreadOwnershipGLES() override
    {
        if (threadedContext != nullptr)
            eagl::Context::SetCurrent(nullptr);
    }
};

inline GlesBenchShellServices& GlesBenchShell()
{
    static GlesBenchShellServices shell;
    return shell;
}

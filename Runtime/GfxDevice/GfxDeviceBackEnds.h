#pragma once
// The two device back ends as the device set-up and the program loader reach them: each
// makes its device and its GPU programs. The OpenGL ES back end installs its service when
// it registers (InstallGLESDeviceHooks), the Metal one when the shell registers it
// (RegisterMetalGfxDevice); the null services make nothing. Main thread, before the
// device is made; the program entries on the device's thread.

#include "Runtime/Core/Services/Service.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class GpuProgram;
struct GfxDeviceOptions;
struct GpuProgramCreationOutput;

class GLESBackEndService
{
  public:
    KOLVI_SERVICE_ACCESS(GLESBackEndService)
    virtual ~GLESBackEndService() = default;
    // The device of an OpenGL renderer (8, 11, 17); null when it cannot be made.
    virtual GfxDevice* CreateDevice(int renderer, const GfxDeviceOptions& options) = 0;
    // A GLSL program (types 2..8 that AcceptsProgramType accepts); null: none.
    virtual GpuProgram* CreateProgram(int programType, const uint8_t* data, size_t size,
                                      GpuProgramCreationOutput& output) = 0;
    // Whether the context accepts a GLSL program type (its capability list).
    virtual bool AcceptsProgramType(int programType) = 0;
};

class NullGLESBackEndService : public GLESBackEndService
{
  public:
    GfxDevice* CreateDevice(int, const GfxDeviceOptions&) override { return nullptr; }
    GpuProgram* CreateProgram(int, const uint8_t*, size_t, GpuProgramCreationOutput&) override { return nullptr; }
    bool AcceptsProgramType(int) override { return false; }
};

class MetalBackEndService
{
  public:
    KOLVI_SERVICE_ACCESS(MetalBackEndService)
    virtual ~MetalBackEndService() = default;
    // The Metal device (renderer 16); null when it cannot be made.
    virtual GfxDevice* CreateDevice(const GfxDeviceOptions& options) = 0;
    // A Metal program, types 23 and 24 with a non-empty blob; null: none.
    virtual GpuProgram* CreateProgram(int programType, const uint8_t* data, size_t size) = 0;
};

class NullMetalBackEndService : public MetalBackEndService
{
  public:
    GfxDevice* CreateDevice(const GfxDeviceOptions&) override { return nullptr; }
    GpuProgram* CreateProgram(int, const uint8_t*, size_t) override { return nullptr; }
};

// The back ends installed when it is made, to put back later (tests).
struct InstalledGfxBackEnds
{
    GLESBackEndService* gles = &GLESBackEndService::Get();
    MetalBackEndService* metal = &MetalBackEndService::Get();
    void Reinstall() const
    {
        GLESBackEndService::Set(gles);
        MetalBackEndService::Set(metal);
    }
};

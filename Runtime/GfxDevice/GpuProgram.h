#pragma once
// GpuProgram: the device's object for one compiled shader stage (or, on OpenGL ES, one
// linked program) of one shader variant, and the rules that choose the back end's
// program class by program type and renderer.
//
// The shader code asks CheckGpuProgramType first and then calls the device's
// CreateGpuProgram with a GpuProgramCreationOutput it owns; a back end that reads the
// program's own parameters creates the parameter record with CreateGpuProgramParameters.
// Programs are destroyed through GfxDevice::DestroyGpuProgram (virtual destructor).
//
// Back ends make their programs through their services (GfxDeviceBackEnds.h): the OpenGL
// ES device its GLSL program class, the Metal device its two. Without the back end a type
// of that family creates nothing.
//
// Threading: created and destroyed on the thread that owns the real device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// Serialised program types (m_GpuProgramType).
enum ShaderGpuProgramType : int32_t
{
    kShaderGpuProgramUnknown = 0,
    kShaderGpuProgramGLLegacy = 1,
    kShaderGpuProgramGLES31AEP = 2,
    kShaderGpuProgramGLES31 = 3,
    kShaderGpuProgramGLES3 = 4,
    kShaderGpuProgramGLES = 5,
    kShaderGpuProgramGLCore32 = 6,
    kShaderGpuProgramGLCore41 = 7,
    kShaderGpuProgramGLCore43 = 8,
    kShaderGpuProgramMetalVS = 23,
    kShaderGpuProgramMetalFS = 24,
    kShaderGpuProgramTypeCount = 26,
};

// GpuProgram::GetKind values.
enum GpuProgramKind : int32_t
{
    kGpuProgramKindBase = 1,
    kGpuProgramKindMetal = 2,
    kGpuProgramKindGLSL = 6,
};

class GpuProgram
{
  public:
    GpuProgram();
    virtual ~GpuProgram() {}
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // True unless the back end marked the program unusable.
    virtual bool IsSupported() const { return !m_Unsupported; }

    int GetStage() const { return m_Stage; }
    int GetKind() const { return m_Kind; }
    int GetVertexInputChannelMask() const { return m_VertexInputChannelMask; }
    int GetAttributeLocation(int channel) const { return m_AttributeLocations[channel]; }
    void SetUnsupported(bool unsupported) { m_Unsupported = unsupported; }

    // Public so that back ends and the creation rules fill them in.
    int32_t m_Stage;
    bool m_Unsupported;
    int32_t m_Kind;
    int32_t m_VertexInputChannelMask;
    int32_t m_AttributeLocations[kShaderChannelCount];
};

// The empty Metal vertex program that stands for a variant whose blob is empty.
class GpuProgramDummyMetal : public GpuProgram
{
  public:
    ~GpuProgramDummyMetal() override {}
};

// The caller's record of one program creation. The back end creates `parameters`
// (CreateGpuProgramParameters) and fills the channel mask; `usedPropertyNames` collects
// the non-built-in property IDs the program reads.
struct GpuProgramCreationOutput
{
    GpuProgramCreationOutput();
    ~GpuProgramCreationOutput();
    GpuProgramCreationOutput(const GpuProgramCreationOutput&) = delete;
    GpuProgramCreationOutput& operator=(const GpuProgramCreationOutput&) = delete;

    GpuProgramParamRecord* parameters;         // owned; null until created
    dynamic_array<int32_t>* usedPropertyNames; // set by the caller
    const char* messageText;                   // for the back end's log lines
    int32_t vertexInputChannelMask;            // -1 until set
    int32_t attributeLocations[kShaderChannelCount];
    GpuProgramParamRecord serializedParameters; // built by the caller from the serialised data
};

// Allocates an empty parameter record into the output (replacing one already there).
GpuProgramParamRecord* CreateGpuProgramParameters(GpuProgramCreationOutput& output);

// 0 when a program of the type can be created on the current device, 1 when the type
// belongs to another renderer.
int CheckGpuProgramType(int programType);

// The base creation rules of GfxDevice::CreateGpuProgram, on the real device's renderer.
GpuProgram* CreateGpuProgramForType(int renderer, int programType, const uint8_t* data, size_t size,
                                    GpuProgramCreationOutput& output);

/*
 * Decides by program type and renderer which back end service makes a program, and sets up the
 * output structure that carries data between caller and back end. The check and the creation
 * function sort types by the same number ranges, so a change to one usually needs the other looked
 * at too.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    bool IsOpenGLRenderer(int renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
               renderer == kGfxRendererOpenGLCore;
    }

    bool IsAcceptedGLSLType(int programType)
    {
        return GLESBackEndService::Get().AcceptsProgramType(programType);
    }
} // namespace

GpuProgram::GpuProgram() : m_Stage(-1), m_Unsupported(false), m_Kind(kGpuProgramKindBase), m_VertexInputChannelMask(-1)
{
    for (int32_t& location : m_AttributeLocations)
        location = -1;
}

GpuProgramCreationOutput::GpuProgramCreationOutput()
    : parameters(nullptr), usedPropertyNames(nullptr), messageText(nullptr), vertexInputChannelMask(-1)
{
    for (int32_t& location : attributeLocations)
        location = -1;
}

GpuProgramCreationOutput::~GpuProgramCreationOutput()
{
    KOLVI_DELETE(parameters, kMemGfxDevice);
}

GpuProgramParamRecord* CreateGpuProgramParameters(GpuProgramCreationOutput& output)
{
    // The output owns the record; a pointer from an earlier call is dead after this.
    KOLVI_DELETE(output.parameters, kMemGfxDevice);
    output.parameters = KOLVI_NEW(GpuProgramParamRecord, kMemGfxDevice)();
    return output.parameters;
}

int CheckGpuProgramType(int programType)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    // With no device or the null renderer, no type is reported as foreign.
    if (renderer == kGfxRendererNull)
        return 0;
    if (programType >= 2 && programType <= 8)
        return IsOpenGLRenderer(renderer) && IsAcceptedGLSLType(programType) ? 0 : 1;
    if (programType >= 15 && programType <= 22)
        return 1;
    if (programType == kShaderGpuProgramMetalVS || programType == kShaderGpuProgramMetalFS)
        return renderer == kGfxRendererMetal ? 0 : 1;
    if (programType == 1 || (programType >= 9 && programType <= 14) || programType == 25)
        return 1;
    return 0;
}

GpuProgram* CreateGpuProgramForType(int renderer, int programType, const uint8_t* data, size_t size,
                                    GpuProgramCreationOutput& output)
{
    if (programType >= 2 && programType <= 8)
    {
        // Both must hold: an OpenGL renderer and a type the service accepts. Otherwise the caller
        // gets null without a log line.
        if (IsOpenGLRenderer(renderer) && IsAcceptedGLSLType(programType))
            return GLESBackEndService::Get().CreateProgram(programType, data, size, output);
        return nullptr;
    }
    if (programType >= 15 && programType <= 22)
        return nullptr;
    if (programType == kShaderGpuProgramMetalVS || programType == kShaderGpuProgramMetalFS)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = nullptr;
        // Only an empty vertex program gets the dummy; an empty fragment program still goes to the
        // service.
        if (programType == kShaderGpuProgramMetalVS && size == 0)
            program = new GpuProgramDummyMetal();
        else
            program = MetalBackEndService::Get().CreateProgram(programType, data, size);
        if (program == nullptr)
            return nullptr;
        // Metal programs take the channel mask and locations from the output here. The GLSL branch
        // returns the service's program as it is.
        program->m_VertexInputChannelMask = output.vertexInputChannelMask;
        std::memcpy(program->m_AttributeLocations, output.attributeLocations, sizeof(output.attributeLocations));
        return program;
    }
    if (programType == 1 || (programType >= 9 && programType <= 12) || programType == 25)
        return nullptr;
    // Reached by types outside the ranges above, such as 0; known types of other renderers have
    // already returned null quietly.
    WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                  "shader asset from an old Kolvi version.");
    return nullptr;
}

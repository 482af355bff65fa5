#pragma once
// The OpenGL ES device's translation tables: engine graphics formats, vertex formats,
// texture dimensions, object kinds and framebuffer roles to GL enumerants, for the context
// level and capabilities the device runs with. Built once per ApiGLES::Init, after the
// capability detection, and read-only afterwards.
//
// Ownership: one per ApiGLES. Threading: built and read on the device thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>
#include <vector>

struct GraphicsCapsGLES;
struct GraphicsCaps;

// One row of GLFormatTable. A "none" row is all zero; compressed rows have format and
// type 0. Flag bit 0 asks for immutable storage.
struct GLFormatDescGLES
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t flags;
};
const uint32_t kGLFormatFlagImmutableStorage = 0x1;

// Vertex format kinds: 0 plain float, 1 integer attribute, 2 normalised.
struct GLVertexFormatDescGLES
{
    uint32_t type;
    uint32_t kind;
};

// Engine render-state enumerations to GL.
uint32_t TranslateCompareFunctionGLES(int function); // 0..8
uint32_t TranslateStencilOpGLES(int op);             // 0..7
uint32_t TranslateBlendFactorGLES(int factor);       // 0..10
uint32_t TranslateBlendOpGLES(int op);               // 0..35
uint32_t TranslateCapabilityGLES(uint32_t index);    // 0..17
uint32_t TranslateTopologyGLES(int topology);        // 0..5 (quads give 0)
// The primary GL target of a dimension (0 for other values).
uint32_t GetTextureTargetForDimensionGLES(int dimension);

class TranslateGLES
{
  public:
    TranslateGLES();
    void Init(const GraphicsCapsGLES& gles, const GraphicsCaps& caps, int level);

    const GLFormatDescGLES& GetFormatDesc(uint32_t graphicsFormat) const;
    const GLVertexFormatDescGLES& GetVertexFormatDesc(uint32_t vertexFormat) const;
    uint32_t GetObjectTypeEnum(int objectKind) const;
    // role: 0 draw, 1 read.
    uint32_t GetFramebufferTarget(int role) const { return m_FramebufferTarget[role & 1]; }
    int GetTargetCount(int dimension) const;
    uint32_t GetTarget(int dimension, int index) const;
    // Accepts targets and sampler types; -1 for an enumerant found nowhere.
    int GetTextureDimension(uint32_t glEnum) const;
    // Adds a further candidate target for a dimension (none are added by default).
    void AddTargetCandidate(int dimension, uint32_t target);

  private:
    uint32_t m_FramebufferTarget[2] = {};
    std::vector<uint32_t> m_ExtraTargets[6];
    std::map<uint32_t, int> m_SamplerTypes;
    GLFormatDescGLES m_Formats[151] = {};
    GLVertexFormatDescGLES m_VertexFormats[12] = {};
    uint32_t m_ObjectTypes[10] = {};
};

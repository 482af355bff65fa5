#pragma once
// BlitProgramGLES: a small built-in program that draws a texture into the current render
// target with one full-screen triangle, with fixed render states. The framebuffer code uses
// it where a framebuffer blit cannot do the job, and the shell uses it to copy the rendered
// image to the display. The output can keep or drop alpha, and can convert linear colour
// to sRGB (through a sampler that skips sRGB decoding, or in the shader).
//
// Ownership: the device owns one per configuration; GL objects live until Destroy.
// Threading: the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <string>

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

class BlitProgramGLES
{
  public:
    BlitProgramGLES() = default;
    ~BlitProgramGLES() = default;
    BlitProgramGLES(const BlitProgramGLES&) = delete;
    BlitProgramGLES& operator=(const BlitProgramGLES&) = delete;

    // alphaMode 0 drops alpha, 1 keeps it. Builds once; later calls report whether the
    // program exists.
    bool Create(GfxDeviceGLES& device, int alphaMode, bool convertToSRGB);
    // Draws the texture into the current target with the current viewport. Nothing for a
    // texture ID without a record (an ID beyond the map's range logs and draws nothing).
    void Blit(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4]);
    void BlitWhole(GfxDeviceGLES& device, TextureID texture);
    // A source rectangle of a texture of the given size into a destination rectangle;
    // viewport and scissor are restored afterwards.
    void BlitRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, TextureID texture, int x, int y,
                  int width, int height, const RectInt& destination);
    void Destroy(GfxDeviceGLES& device);

    uint32_t GetProgram() const { return m_Program; }
    // The texts of the last Create (tests).
    const std::string& GetVertexText() const { return m_VertexText; }
    const std::string& GetFragmentText() const { return m_FragmentText; }
    uint32_t GetSampler() const { return m_Sampler; }

    // The stage texts for a context level (0 drops alpha, 1 keeps it).
    static std::string VertexText(int level);
    static std::string FragmentText(int level, int alphaMode, bool sRGBInShader);

  private:
    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    uint32_t m_Sampler = 0;
    int m_TexLocation = -1;
    int m_UVLocation = -1;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    std::string m_VertexText;
    std::string m_FragmentText;
};

#pragma once
// Texture3D: the volume texture: width x height x depth texels of one GraphicsFormat with an
// optional mip chain in which every level halves all three sides, kept on the CPU as one
// block (with one spare block of the format behind it) and uploaded as a 3D texture.
// Storage, threading, ownership and failures: as CPUStorageTexture.

#include "Runtime/Graphics/CPUStorageTexture.h"

class Texture3D : public CPUStorageTexture
{
    DECLARE_OBJECT_CLASS(Texture3D, Texture)
    DECLARE_OBJECT_SERIALIZE()

  public:
    static constexpr int kMaxSide = 2048;

    Texture3D(MemLabelId label, ObjectCreationMode mode);

    int GetImageCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim3D; }
    void RebuildMipMaps() override;
    // flags bit 0 builds a mip chain; a requested count outside 1 .. full gives the full chain.
    bool InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount);

    static void RegisterClass();

  protected:
    ~Texture3D() override;
    bool UploadToDevice(GfxDevice& device) override;
};

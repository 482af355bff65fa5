#pragma once
// CubemapArray: count x 6 square faces of one size and GraphicsFormat, each face with the
// same mip chain, kept on the CPU as one block (cube 0 faces 0..5, then cube 1, ...) and
// uploaded as one device cube-map array.
// Storage, threading, ownership and failures: as CPUStorageTexture (depth = count x 6).

#include "Runtime/Graphics/CPUStorageTexture.h"

class CubemapArray : public CPUStorageTexture
{
    DECLARE_OBJECT_CLASS(CubemapArray, Texture)
    DECLARE_OBJECT_SERIALIZE()

  public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode);

    int GetDataHeight() const override { return m_Width; }
    int GetImageCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDimCubeArray; }
    void RebuildMipMaps() override;
    // The faces take the width; the height is only checked.
    bool InitTexture(int width, int height, int cubemapCount, GraphicsFormat format, uint32_t flags, int mipCount);
    int GetCubemapCount() const { return m_Depth / 6; }

    static void RegisterClass();

  protected:
    ~CubemapArray() override;
    bool UploadToDevice(GfxDevice& device) override;
};

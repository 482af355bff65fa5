#pragma once
// Texture2DArray: equally sized 2D layers of one GraphicsFormat, each with the same mip
// chain, kept on the CPU as one block (layer after layer, each with its whole chain) and
// uploaded as one device texture array. Block-compressed formats are allowed.
// Storage, threading, ownership and failures: as CPUStorageTexture.

#include "Runtime/Graphics/CPUStorageTexture.h"

class Texture2DArray : public CPUStorageTexture
{
    DECLARE_OBJECT_CLASS(Texture2DArray, Texture)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode);

    int GetImageCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim2DArray; }
    void RebuildMipMaps() override;
    bool InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount);

    static void RegisterClass();

  protected:
    ~Texture2DArray() override;
    bool UploadToDevice(GfxDevice& device) override;
};

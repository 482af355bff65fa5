#pragma once
// Cubemap: a Texture2D whose data block holds six square faces (images 0..5), each with its
// own mip chain. It reuses Texture2D's initialisation, pixel access (the face is the image
// index), Apply, device life cycle and stored fields, and changes the creation checks, the
// six-face upload, per-face mip rebuilding and one extra stored field, the list of source
// textures.
//
// Storage, threading and ownership: as Texture2D. The source-texture list holds persistent
// references (instance IDs), not owners.

#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

class Cubemap : public Texture2D
{
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);

    int GetImageCount() const override { return 6; }
    TextureDimension GetDimension() const override { return kTexDimCUBE; }
    void UploadTexture(bool unused) override;
    // Six faces of the stored size, each with its whole chain (no mips are dropped).
    bool FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip) override;
    void RebuildMipMap() override;

    // Faces must be square; NPOT faces with mips need full NPOT support.
    bool InitTextureFromGraphicsFormat(int width, int height, GraphicsFormat format, uint32_t flags, int mipCount = -1,
                                       intptr_t nativeTexture = 0, int nativeDimension = kTexDimCUBE);

    const std::vector<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }

    // Registers the class (persistent type 89). Idempotent.
    static void RegisterClass();

  protected:
    ~Cubemap() override;

  private:
    std::vector<PPtr<Texture2D>> m_SourceTextures;
};

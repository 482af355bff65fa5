#pragma once
// LowerResBlitTexture: a texture object without pixels of its own that stands for the
// frame the platform copies to the screen. The screen manager makes one on first use
// (ScreenManager::GetLowerResBlitTexture); the platform's final copy points the device's
// record for this texture's ID at the rendered frame and sets the size before it samples.
// Thread: main thread. Ownership: the screen manager (a hidden engine object).

#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    DECLARE_OBJECT_CLASS(LowerResBlitTexture, Texture)

  public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);

    // Forgets the device's record for this ID (the record belongs to the platform's copy).
    void MainThreadCleanup() override;
    void ApplySettings() override {}
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    // The frame's size; the texel size is (1/width, texelSignY/height) (Metal samples the
    // frame upside down).
    void SetSize(int width, int height, float texelSignY = 1.0f);

    static void RegisterClass();

  protected:
    ~LowerResBlitTexture() override;

  private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

#pragma once
// BaseVideoTexture: a texture whose pictures come from a live source rather than an asset
// (the camera texture is the one kind here). It keeps a CPU pixel buffer of its picture (one
// spare row ahead of the image, opaque black when made), uploads it into its own device
// texture, and answers pixel reads from it. Every video texture registers with the audio
// module, in the order they woke: its video-textures step updates the playing ones once a
// frame, a scene load pauses them all and shutdown stops them all.
//
// The device texture is the Texture2D this class derives from; the buffer's rows run top
// first, as pictures arrive, and are turned over on upload.
//
// Lifetime: listed from its awake until its clean-up. Thread: main.
#include "Modules/Audio/Public/AudioVideoTexture.h"
#include "Runtime/Graphics/Texture2D.h"

#include <cstdint>
#include <memory>
#include <vector>

class ColorRGBA32;

class BaseVideoTexture : public Texture2D, public AudioVideoTexture
{
    DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture2D)

  public:
    BaseVideoTexture(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Copies the buffer (rows top first) into `out`; false without a buffer or when `count`
    // is not width x height.
    virtual bool ReadPixelsToImage(ColorRGBA32* out, size_t count);
    // A buffer of width x height opaque black pixels (with the spare row) and a device
    // texture of that size; false (after the error) when the sizes overflow.
    virtual bool InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    // The current picture (null without one).
    virtual const uint8_t* GetImageBuffer() { return m_Pixels; }
    // The buffer's format: four bytes a pixel.
    virtual TextureFormat GetBufferTextureFormat() const { return kTexFormatRGBA32; }
    // The current picture (GetImageBuffer) into a texture image of this size, turned over and
    // converted to its format; false without a picture or when the sizes differ.
    bool IsLivePictureSource() const override { return true; }
    bool WriteLivePicture(ImageReference& destination) override;
    // The whole buffer into the device texture; updated this frame with a buffer.
    virtual void UploadTextureData();

    void Update() override {}
    virtual void Play() { m_Playing = true; }
    void Pause() override { m_Playing = false; }
    void Stop() override { m_Playing = false; }
    bool IsPlaying() const override { return m_Playing; }
    virtual int32_t GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }

    bool DidUpdateThisFrame() const { return m_UpdatedThisFrame; }
    void ClearUpdatedThisFrame() override { m_UpdatedThisFrame = false; }
    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }

  protected:
    ~BaseVideoTexture() override;
    void CreateDeviceTexture();

    uint8_t* m_Pixels = nullptr; // the image, one row past the start of the storage
    std::unique_ptr<uint32_t[]> m_PixelStorage;
    int m_VideoWidth = 16, m_VideoHeight = 16;
    bool m_Playing = false;
    bool m_UpdatedThisFrame = false;
    bool m_UsesPixelBuffer = true;
};

DECLARE_REGISTER_CLASS(BaseVideoTexture)

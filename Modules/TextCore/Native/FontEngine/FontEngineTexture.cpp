/*
 * Gives the font engine direct access to the texture's CPU pixels: Begin checks the format, makes
 * the texture readable if needed and hands out the image's pointer and layout. Apply then uploads,
 * but only if the latest Begin succeeded.
 */
#include "Modules/TextCore/Native/FontEngine/FontEngineTexture.h"

#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/Texture2D.h"

namespace TextCore
{
    bool Texture2DAtlas::Begin(uint8_t*& texels, int32_t& width, int32_t& height, int32_t& rowBytes)
    {
        // Cleared before the checks, so a Begin that fails after an earlier success also turns
        // Apply into a no-op.
        m_Began = false;
        if (m_Texture == nullptr)
            return false;
        const TextureFormat format = m_Texture->GetTextureFormat();
        if (format != kTexFormatAlpha8 && format != kTexFormatR8)
            return false;
        if (!m_Texture->IsReadable())
            m_Texture->SetIsReadable(true);
        ImageReference image;
        if (!m_Texture->GetImageReference(image, 0, 0) || image.GetImageData() == nullptr)
            return false;
        texels = image.GetImageData();
        width = image.GetWidth();
        height = image.GetHeight();
        rowBytes = image.GetRowBytes();
        m_Began = true;
        return true;
    }

    void Texture2DAtlas::Apply()
    {
        if (m_Began && m_Texture != nullptr)
            m_Texture->Apply(false, false);
    }
} // namespace TextCore

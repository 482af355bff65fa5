/*
 * Registers the texture class once, with its base class first, and keeps the size and texel size
 * of a frame whose pixels live elsewhere.
 */
#include "Runtime/Graphics/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxResourceIDMap.h"

IMPLEMENT_REGISTER_CLASS(LowerResBlitTexture, "LowerResBlitTexture", 1480428607)

void LowerResBlitTexture::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_LowerResBlitTexture();
}

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

LowerResBlitTexture::~LowerResBlitTexture() = default;

void LowerResBlitTexture::MainThreadCleanup()
{
    if (m_TexID.IsValid())
        GetTextureIdMap().SetResource(m_TexID.m_ID, nullptr);
    Super::MainThreadCleanup();
}

void LowerResBlitTexture::SetSize(int width, int height, float texelSignY)
{
    m_Width = width;
    m_Height = height;
    // A zero or negative size is stored but leaves the texel size as it was, avoiding a division
    // by zero; 200 by 100 with sign -1 gives (0.005, -0.01).
    if (width > 0 && height > 0)
        m_TexelSize = Vector2f(1.0f / float(width), texelSignY / float(height));
}

#pragma once
// Attributes on OnRenderImage methods that tell cameras where an image effect
// runs: before transparent geometry (ImageEffectOpaque), after the dynamic
// resolution scale (ImageEffectAfterScale), whether it converts to LDR and
// whether it only uses command buffers.

#include "xk/attributes.h"

namespace KolviEngine
{
    class ImageEffectOpaque : public System::Attribute
    {
        XK_CLASS(ImageEffectOpaque, System::Attribute)
    };

    class ImageEffectAfterScale : public System::Attribute
    {
        XK_CLASS(ImageEffectAfterScale, System::Attribute)
    };

    class ImageEffectTransformsToLDR : public System::Attribute
    {
        XK_CLASS(ImageEffectTransformsToLDR, System::Attribute)
    };

    class ImageEffectUsesCommandBuffer : public System::Attribute
    {
        XK_CLASS(ImageEffectUsesCommandBuffer, System::Attribute)
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.UI.RawImage: shows any texture on a UI rectangle as one quad, with a UV
// rectangle to show a part of it or to tile it through the texture's wrap mode. Without
// a texture it shows its material's main texture, else the white texture. Main thread.

#include "ui/MaskableGraphic.h"

namespace KolviEngine::UI
{
    class RawImage : public MaskableGraphic
    {
        XK_CLASS(RawImage, MaskableGraphic)
      public:
        Ref<Texture> m_Texture;
        Rect m_UVRect{0.0f, 0.0f, 1.0f, 1.0f};

        void ctor();
        Ref<Texture> get_mainTexture() override;
        Ref<Texture> get_texture() { return m_Texture; }
        void set_texture(Ref<Texture> value);
        Rect get_uvRect() { return m_UVRect; }
        void set_uvRect(Rect value);
        void SetNativeSize() override;
        void OnPopulateMesh(Ref<VertexHelper> vh) override;
        void OnPopulateMesh(Ref<Mesh> m) override { Graphic::OnPopulateMesh(m); }
        void OnDidApplyAnimationProperties() override;
    };
} // namespace KolviEngine::UI

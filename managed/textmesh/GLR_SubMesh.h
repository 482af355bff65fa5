#pragma once
// Zavazozizu.GLR_SubMesh: the child that draws one further material of a 3-D text component
// (a fallback font's atlas, a sprite sheet, a material chosen by markup) through a mesh filter
// and mesh renderer of its own. The owner makes it with AddSubTextObject, writes its geometry
// into the child's mesh and drives its material and padding; the child owns its mesh, picks
// the material actually drawn, holds one reference on a shared fallback material and forwards
// any geometry change of its own to the owner. Disabling detaches the mesh from the filter,
// enabling attaches it again; destroying destroys the mesh. Main thread.

#include "GLR_MaterialReference.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Renderer.h"

namespace Zavazozizu
{
    class GLR_SceneText;

    class GLR_SubMesh : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GLR_SubMesh, KolviEngine::MonoBehaviour)
      public:
        Ref<GLR_FontAsset> m_fontAsset;
        Ref<GLR_SpriteAsset> m_spriteAsset;
        Ref<Material> m_material;
        Ref<Material> m_sharedMaterial;
        Ref<Material> m_fallbackMaterial;
        Ref<Material> m_fallbackSourceMaterial;
        bool m_isDefaultMaterial = false;
        float m_padding = 0;
        Ref<KolviEngine::Renderer> m_renderer;
        Ref<KolviEngine::MeshFilter> m_meshFilter;
        Ref<KolviEngine::Mesh> m_mesh;
        Ref<GLR_SceneText> m_TextComponent;
        bool m_perFrameRegistered = false;

        void ctor() {}
        // A new child of `textComponent` drawing `materialReference`, at the owner's origin and
        // layer, with the owner's renderer sorting (copied once).
        static Ref<GLR_SubMesh> AddSubTextObject(Ref<GLR_SceneText> textComponent, MaterialReference materialReference);

        Ref<GLR_FontAsset> get_fontAsset() { return m_fontAsset; }
        void set_fontAsset(Ref<GLR_FontAsset> value) { m_fontAsset = value; }
        Ref<GLR_SpriteAsset> get_spriteAsset() { return m_spriteAsset; }
        void set_spriteAsset(Ref<GLR_SpriteAsset> value) { m_spriteAsset = value; }
        // The object's own instance of its material (made on first request; from then on it
        // draws that copy).
        Ref<Material> get_material() { return GetMaterial(m_sharedMaterial); }
        void set_material(Ref<Material> value);
        Ref<Material> get_sharedMaterial() { return m_sharedMaterial; }
        void set_sharedMaterial(Ref<Material> value) { SetSharedMaterial(value); }
        Ref<Material> get_fallbackMaterial() { return m_fallbackMaterial; }
        // Holds one reference on a shared fallback material (the previous one released) and
        // draws it.
        void set_fallbackMaterial(Ref<Material> value);
        Ref<Material> get_fallbackSourceMaterial() { return m_fallbackSourceMaterial; }
        void set_fallbackSourceMaterial(Ref<Material> value) { m_fallbackSourceMaterial = value; }
        bool get_isDefaultMaterial() { return m_isDefaultMaterial; }
        void set_isDefaultMaterial(bool value) { m_isDefaultMaterial = value; }
        float get_padding() { return m_padding; }
        void set_padding(float value) { m_padding = value; }
        Ref<KolviEngine::Renderer> get_renderer();
        Ref<KolviEngine::MeshFilter> get_meshFilter();
        Ref<KolviEngine::Mesh> get_mesh();
        Ref<GLR_SceneText> get_textComponent() { return m_TextComponent; }

        Ref<Material> GetSharedMaterial();
        void SetSharedMaterial(Ref<Material> material);
        float GetPaddingForMaterial();
        void RecomputeSubMeshPadding(bool extraPadding, bool isBold);
        void SetVerticesDirty();
        void SetMaterialDirty() { UpdateMaterial(); }
        void UpdateMaterial();
        // Destroys the object's game object one second from now.
        void DestroySelf();

        void OnEnable();
        void OnDisable();
        void OnDestroy();

        Ref<Material> GetMaterial(Ref<Material> material);
        static Ref<Material> CreateMaterialInstance(Ref<Material> source);
    };
} // namespace Zavazozizu

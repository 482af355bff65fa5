#pragma once
// What graphics consume from the components on their game object: mesh modifiers change
// the vertices after the graphic built them (the Mesh form is the obsolete path), and
// material modifiers pass the material along, each receiving the previous one's result.

#include "KolviEngine/Mesh.h"
#include "KolviEngine/Shader.h"
#include "ui/VertexHelper.h"

namespace KolviEngine::UI
{
    class IMeshModifier
    {
        XK_INTERFACE(IMeshModifier)
      public:
        virtual void ModifyMesh(Ref<Mesh> mesh) = 0;
        virtual void ModifyMesh(Ref<VertexHelper> verts) = 0;
    };

    class IMaterialModifier
    {
        XK_INTERFACE(IMaterialModifier)
      public:
        virtual Ref<Material> GetModifiedMaterial(Ref<Material> baseMaterial) = 0;
    };
} // namespace KolviEngine::UI

#pragma once
// KolviEngine.SkinnedMeshRenderer: the managed wrapper of the engine's skinned mesh renderer,
// which draws its mesh deformed by its bones and blend-shape weights. Scripts read and set the
// mesh, the bones and the root bone, a blend-shape channel's weight (0 to 100 per frame), the
// quality (bones per vertex, 0 for the project's setting) and the local bounds. A destroyed
// renderer raises NullReferenceException. Main thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Transform.h"
#include "xk/array.h"

namespace KolviEngine
{
    // Bones per vertex a skinned mesh renderer blends (Auto: the quality level's setting).
    enum class SkinQuality : int32_t
    {
        Auto = 0,
        Bone1 = 1,
        Bone2 = 2,
        Bone4 = 4,
    };

    class SkinnedMeshRenderer : public Renderer
    {
        XK_CLASS(SkinnedMeshRenderer, Renderer)
      public:
        Ref<Mesh> get_sharedMesh();
        void set_sharedMesh(Ref<Mesh> value);
        Ref<Transform> get_rootBone();
        void set_rootBone(Ref<Transform> value);
        Ref<xk::Array<Ref<Transform>>> get_bones();
        void set_bones(Ref<xk::Array<Ref<Transform>>> value);
        SkinQuality get_quality();
        void set_quality(SkinQuality value);
        bool get_updateWhenOffscreen();
        void set_updateWhenOffscreen(bool value);
        Bounds get_localBounds();
        void set_localBounds(Bounds value);
        // 0 for a channel without a stored weight.
        float GetBlendShapeWeight(int32_t index);
        void SetBlendShapeWeight(int32_t index, float value);
    };
} // namespace KolviEngine

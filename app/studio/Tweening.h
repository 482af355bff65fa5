#pragma once
// What the tweening kit's tweens move in the studio: a transform's scale or position, a UI
// graphic's alpha, a camera's orthographic size. Each sets its target to the value at
// `progress` (0 the start value, 1 the end value, the kit's eased progress in between); a
// missing target is left alone. Main thread only.

#include "KolviEngine/Vector3.h"
#include "xk/object.h"

namespace KolviEngine
{
    class Camera;
    class Transform;
} // namespace KolviEngine
namespace KolviEngine::UI
{
    class Graphic;
}

namespace studio
{
    void TweenScale(const xk::Ref<KolviEngine::Transform>& target, KolviEngine::Vector3 from, KolviEngine::Vector3 to,
                    float progress);
    void TweenMove(const xk::Ref<KolviEngine::Transform>& target, KolviEngine::Vector3 from, KolviEngine::Vector3 to,
                   float progress);
    void TweenFade(const xk::Ref<KolviEngine::UI::Graphic>& target, float from, float to, float progress);
    void TweenOrthoSize(const xk::Ref<KolviEngine::Camera>& target, float from, float to, float progress);
} // namespace studio

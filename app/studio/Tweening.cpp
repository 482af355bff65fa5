/*
 * Blends a start and an end value by a given progress and writes the result straight to the
 * target, with no state kept between calls, so a caller must pass the same start value at each
 * step.
 */
#include "Tweening.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Transform.h"
#include "ui/Graphic.h"

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        float Mix(float a, float b, float p)
        {
            // Progress is not clamped: from 2 to 4, 0.5 gives 3 and 1.1 gives 4.2.
            return a + (b - a) * p;
        }

        Vector3 Mix(Vector3 a, Vector3 b, float p)
        {
            return Vector3(Mix(a.x, b.x, p), Mix(a.y, b.y, p), Mix(a.z, b.z, p));
        }
    } // namespace

    void TweenScale(const xk::Ref<KolviEngine::Transform>& target, Vector3 from, Vector3 to, float progress)
    {
        if (target)
            target->set_localScale(Mix(from, to, progress));
    }

    void TweenMove(const xk::Ref<KolviEngine::Transform>& target, Vector3 from, Vector3 to, float progress)
    {
        if (target)
            target->set_position(Mix(from, to, progress));
    }

    void TweenFade(const xk::Ref<KolviEngine::UI::Graphic>& target, float from, float to, float progress)
    {
        if (!target)
            return;
        // Reading the colour first keeps its red, green and blue, so just the alpha changes.
        KolviEngine::Color c = target->get_color();
        c.a = Mix(from, to, progress);
        target->set_color(c);
    }

    void TweenOrthoSize(const xk::Ref<KolviEngine::Camera>& target, float from, float to, float progress)
    {
        if (target)
            target->set_orthographicSize(Mix(from, to, progress));
    }
} // namespace studio

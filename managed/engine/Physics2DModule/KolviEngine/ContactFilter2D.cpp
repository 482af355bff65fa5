/*
 * Fills the filter's fields and brings its ranges into a form that can be compared. SetDepth runs
 * CheckConsistency itself, while code that writes the public fields directly has to call it.
 * CreateLegacyFilter chains the setters for the older query overloads.
 */
#include "KolviEngine/ContactFilter2D.h"

#include "KolviEngine/Physics2D.h"
#include "xk/register.h"

#include <cmath>
#include <limits>
#include <utility>

// Six bools take 6 bytes, 2 bytes of padding align the mask, and the mask with four floats adds
// 20, giving 28.
static_assert(sizeof(KolviEngine::ContactFilter2D) == 28, "the native contact filter's layout");

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::ContactFilter2D, "KolviEngine.Physics2DModule.dll", "KolviEngine", "ContactFilter2D", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(useTriggers, xk::FA_Public)
    XK_FIELD(useLayerMask, xk::FA_Public)
    XK_FIELD(useDepth, xk::FA_Public)
    XK_FIELD(useOutsideDepth, xk::FA_Public)
    XK_FIELD(useNormalAngle, xk::FA_Public)
    XK_FIELD(useOutsideNormalAngle, xk::FA_Public)
    XK_FIELD(layerMask, xk::FA_Public)
    XK_FIELD(minDepth, xk::FA_Public)
    XK_FIELD(maxDepth, xk::FA_Public)
    XK_FIELD(minNormalAngle, xk::FA_Public)
    XK_FIELD(maxNormalAngle, xk::FA_Public)
    XK_METHOD(SetLayerMask, xk::MA_Public)
    XK_METHOD(SetDepth, xk::MA_Public)
    XK_METHOD(CheckConsistency, xk::MA_Assembly)
    XK_METHOD(CreateLegacyFilter, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // NaN becomes `ifNaN`, everything else is held to [0, the upper limit].
        float ContactFilter2DAngle(float angle, float ifNaN)
        {
            // NaN has to be caught first, because fmax would drop it and return 0, turning an
            // unset maximum into an empty range.
            if (std::isnan(angle))
                return ifNaN;
            return std::fmin(std::fmax(angle, 0.0f), ContactFilter2D::kNormalAngleUpperLimit);
        }
    } // namespace

    void ContactFilter2D::SetLayerMask(int32_t mask)
    {
        layerMask = mask;
        useLayerMask = true;
    }

    void ContactFilter2D::SetDepth(float minimum, float maximum)
    {
        minDepth = minimum;
        maxDepth = maximum;
        useDepth = true;
        CheckConsistency();
    }

    void ContactFilter2D::CheckConsistency()
    {
        constexpr float kLargest = std::numeric_limits<float>::max();
        // The sign of an infinity is ignored: a minimum of +infinity also becomes the lowest
        // finite float. This runs before the comparison below, since a comparison with NaN is
        // false and would skip the swap.
        if (!std::isfinite(minDepth))
            minDepth = -kLargest;
        if (!std::isfinite(maxDepth))
            maxDepth = kLargest;
        // SetDepth(5, 2) therefore ends as the range 2 to 5.
        if (maxDepth < minDepth)
            std::swap(minDepth, maxDepth);
        minNormalAngle = ContactFilter2DAngle(minNormalAngle, 0.0f);
        maxNormalAngle = ContactFilter2DAngle(maxNormalAngle, kNormalAngleUpperLimit);
        if (maxNormalAngle < minNormalAngle)
            std::swap(minNormalAngle, maxNormalAngle);
    }

    ContactFilter2D ContactFilter2D::CreateLegacyFilter(int32_t mask, float minimum, float maximum)
    {
        ContactFilter2D filter;
        filter.useTriggers = Physics2D::get_queriesHitTriggers();
        filter.SetLayerMask(mask);
        filter.SetDepth(minimum, maximum);
        return filter;
    }
} // namespace KolviEngine

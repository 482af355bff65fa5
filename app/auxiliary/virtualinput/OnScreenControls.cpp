/*
 * Turns button presses, drags, finger movement and device tilt into values fed to InputRouter's
 * named axes. A control obtains its SoftAxis in OnEnable, feeds it from pointer or per-frame calls
 * and gives the name up in OnDisable, so OnEnable has to come first. DragStick and SwipePad share
 * ControlAxes for this, and both also need Start, which records the point their offsets are
 * measured from. AxisPressButton joins an axis that is already registered, and TiltSteering can
 * bypass axes and move the virtual pointer.
 */
#include "app/auxiliary/virtualinput/OnScreenControls.h"

#include <algorithm>
#include <cmath>

namespace auxiliary
{
    // Constant-initialised, so the std::string defaults in the header can be built from it even
    // during static initialisation elsewhere.
    const char* const kDefaultHorizontalAxis = "Horizontal";
    const char* const kDefaultVerticalAxis = "Vertical";

    namespace
    {
        // Steps by at most maxDelta and lands exactly on the target when it is that close: from
        // 0.04 towards 0 with a step of 0.05 gives 0, not -0.01.
        float MoveTowardsValue(float current, float target, float maxDelta)
        {
            if (std::fabs(target - current) <= maxDelta)
                return target;
            return current + (target > current ? maxDelta : -maxDelta);
        }

        float InverseLerpClamped(float a, float b, float value)
        {
            // Equal bounds would divide by zero below.
            if (a == b)
                return 0.0f;
            return std::clamp((value - a) / (b - a), 0.0f, 1.0f);
        }
    } // namespace

    void AxisPressButton::OnEnable()
    {
        // The first button enabled under a name creates the axis and later ones share it, so
        // opposing buttons push one value.
        if (!InputRouter::HasAxis(channelName))
        {
            driven = std::make_shared<SoftAxis>(channelName);
            InputRouter::AddAxis(driven);
        }
        else
        {
            driven = InputRouter::FindAxis(channelName);
        }
        FindPartner();
    }

    void AxisPressButton::FindPartner()
    {
        // The last match in the engine's order wins.
        for (AxisPressButton* other : host.AllPressButtons())
            if (other != this && other->channelName == channelName)
                partner = other;
    }

    void AxisPressButton::OnPointerDown()
    {
        // OnEnable may have run before the other button was loaded, so the search is repeated
        // until it succeeds.
        if (!partner)
            FindPartner();
        // One step per call, starting from whatever the shared axis holds now, so an opposite
        // press works its way back through zero.
        driven->Feed(MoveTowardsValue(driven->Current(), targetValue, approachRate * host.DeltaTime()));
    }

    void AxisPressButton::OnPointerUp()
    {
        driven->Feed(MoveTowardsValue(driven->Current(), 0.0f, approachRate * host.DeltaTime()));
    }

    void AxisPressButton::OnDisable()
    {
        driven->Drop();
    }

    void ControlAxes::Make(StickAxes channels, const std::string& xName, const std::string& yName)
    {
        useHorizontal = channels == StickAxes::XAndY || channels == StickAxes::XOnly;
        useVertical = channels == StickAxes::XAndY || channels == StickAxes::YOnly;
        if (useHorizontal)
        {
            xSoftAxis = std::make_shared<SoftAxis>(xName);
            InputRouter::AddAxis(xSoftAxis);
        }
        if (useVertical)
        {
            ySoftAxis = std::make_shared<SoftAxis>(yName);
            InputRouter::AddAxis(ySoftAxis);
        }
    }

    void ControlAxes::Update(float x, float y)
    {
        // The flags from Make guard the pointers: an unused direction has no SoftAxis.
        if (useHorizontal)
            xSoftAxis->Feed(x);
        if (useVertical)
            ySoftAxis->Feed(y);
    }

    void ControlAxes::Drop()
    {
        if (useHorizontal)
            xSoftAxis->Drop();
        if (useVertical)
            ySoftAxis->Drop();
    }

    void DragStick::OnDrag(const Vector2f& p)
    {
        const float r = static_cast<float>(reach);
        float dx = 0.0f, dy = 0.0f;
        // Truncation drops part units before the clamp: with home at 400 and a reach of 100, 400.9
        // gives 0 and 650 gives 100. An unused direction stays at 0, so the object does not move
        // along it.
        if (axes.useHorizontal)
            dx = std::clamp(std::trunc(p.x - homePosition.x), -r, r);
        if (axes.useVertical)
            dy = std::clamp(std::trunc(p.y - homePosition.y), -r, r);
        objectPosition = homePosition + Vector3f(dx, dy, 0.0f);
        UpdateAxes(objectPosition);
    }

    void DragStick::OnPointerUp()
    {
        objectPosition = homePosition;
        UpdateAxes(homePosition);
    }

    void DragStick::UpdateAxes(const Vector3f& q)
    {
        const float r = static_cast<float>(reach);
        // OnDrag's clamp keeps the quotient within -1..1; reach must be positive, being both clamp
        // bound and divisor.
        axes.Update((q.x - homePosition.x) / r, (q.y - homePosition.y) / r);
    }

    void SwipePad::OnPointerDown(int32_t pointerId, const Vector2f& p)
    {
        tracking = true;
        touchId = pointerId;
        if (padStyle != PadStyle::FixedCentre)
            anchor = Vector3f(p.x, p.y, 0.0f);
    }

    void SwipePad::Update()
    {
        // The pointer id is the index into the current touches.
        if (!tracking || touchId == -1 || host.TouchCount() < touchId + 1)
            return;
        const Vector2f touch = host.TouchPosition(touchId);
        if (padStyle == PadStyle::Trailing)
        {
            // The anchor takes the old finger position before the new one is stored; in the other
            // order the movement would always be zero.
            anchor = Vector3f(lastFingerPosition.x, lastFingerPosition.y, 0.0f);
            lastFingerPosition = touch;
        }
        // UpdateAxes normalises again after the gains, so they bend the direction without
        // lengthening it.
        Vector2f delta = NormalizeSafe(touch - Vector2f(anchor.x, anchor.y));
        delta.x *= xGain;
        delta.y *= yGain;
        UpdateAxes(Vector3f(delta.x, delta.y, 0.0f));
    }

    void SwipePad::UpdateAxes(const Vector3f& w)
    {
        const Vector3f n = NormalizeSafe(w);
        axes.Update(n.x, n.y);
    }

    void SwipePad::OnPointerUp()
    {
        tracking = false;
        touchId = -1;
        UpdateAxes(Vector3f::zero);
    }

    void SwipePad::OnDisable()
    {
        // Whether or not the axis is in use.
        if (InputRouter::HasAxis(xChannel))
            InputRouter::DropAxis(xChannel);
        if (InputRouter::HasAxis(yChannel))
            InputRouter::DropAxis(yChannel);
    }

    void TiltSteering::OnEnable()
    {
        if (delivery.outputKind != TiltOutputKind::SoftAxisByName)
            return;
        leanAxis = std::make_shared<SoftAxis>(delivery.channelName);
        InputRouter::AddAxis(leanAxis);
    }

    float TiltSteering::LeanValue(const Vector3f& a) const
    {
        float angle = 0.0f;
        // A zero vector has no direction, and atan2(0, -0) would read as 180 degrees.
        if (!(a == Vector3f::zero))
        {
            const float c = tiltSense == TiltAxisChoice::AroundForward ? a.x : a.z;
            angle = std::atan2(c, -a.y) * 57.29578f + restOffsetDegrees;
        }
        // With a full lean of 25, an angle of 12.5 becomes 0.75 and then 0.5.
        return InverseLerpClamped(-fullLeanDegrees, fullLeanDegrees, angle) * 2.0f - 1.0f;
    }

    void TiltSteering::Update()
    {
        const float v = LeanValue(host.Acceleration());
        switch (delivery.outputKind)
        {
        case TiltOutputKind::SoftAxisByName:
            if (leanAxis)
                leanAxis->Feed(v);
            break;
        case TiltOutputKind::PointerX:
            InputRouter::SetPointerX(v * host.ScreenWidth());
            break;
        case TiltOutputKind::PointerY:
            InputRouter::SetPointerY(v * host.ScreenWidth());
            break;
        case TiltOutputKind::PointerZ:
            InputRouter::SetPointerZ(v * host.ScreenWidth());
            break;
        }
    }

    void TiltSteering::OnDisable()
    {
        if (leanAxis)
            leanAxis->Drop();
    }

    const char* const TouchControlsRoot::kEventSystemName = "EventSystem";

    void TouchControlsRoot::Start()
    {
        if (!scene.HasEventSystem())
            scene.MakeEventSystem(kEventSystemName);
    }

    void TouchControlsRoot::SetControlsActive(bool active)
    {
        for (int32_t i = 0, n = scene.ChildCount(); i < n; ++i)
            scene.SetChildActive(i, active);
    }
} // namespace auxiliary

#pragma once
// On-screen controls: behaviours that turn touches, drags, device tilt and UI events into the
// named soft axes and buttons of InputRouter. A press button that drives an axis, a bridge from
// UI events to named buttons and axes, a scroll-bar axis, a drag stick, a touch pad and tilt
// steering. Pointer notifications come from the UI event system, the rest from the engine's
// per-frame callbacks.
//
// Contract:
// - Threads: main thread only.
// - A control's soft axes exist from its enable to its disable. A name already taken gives the
//   registry's duplicate-name error and the control then feeds its own unregistered axis;
//   AxisPressButton reuses the registered axis instead.
// - SwipePad ignores frames in which its touch index is beyond the current touch count.

#include "app/auxiliary/virtualinput/InputRouter.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace auxiliary
{
    class AxisPressButton;

    // What the controls ask of the engine.
    class ControlsHost
    {
      public:
        virtual ~ControlsHost() = default;
        virtual float DeltaTime() = 0;
        virtual int32_t TouchCount() = 0;
        // Touch number index of the current touches.
        virtual Vector2f TouchPosition(int32_t index) = 0;
        virtual Vector3f Acceleration() = 0;
        virtual float ScreenWidth() = 0;
        // Every loaded AxisPressButton, in the engine's order.
        virtual std::vector<AxisPressButton*> AllPressButtons() = 0;
    };

    // The two names the UI's standard input module reads by default.
    extern const char* const kDefaultHorizontalAxis;
    extern const char* const kDefaultVerticalAxis;

    enum class StickAxes : int32_t
    {
        XAndY = 0,
        XOnly = 1,
        YOnly = 2,
    };

    enum class PadStyle : int32_t
    {
        FixedCentre = 0,
        PressCentre = 1,
        Trailing = 2,
    };

    enum class TiltAxisChoice : int32_t
    {
        AroundForward = 0,
        AroundSideways = 1,
    };

    enum class TiltOutputKind : int32_t
    {
        SoftAxisByName = 0,
        PointerX = 1,
        PointerY = 2,
        PointerZ = 3,
    };

    struct TiltDelivery
    {
        TiltOutputKind outputKind = TiltOutputKind::SoftAxisByName;
        std::string channelName = kDefaultHorizontalAxis;
    };

    class AxisPressButton
    {
      public:
        explicit AxisPressButton(ControlsHost& host) : host(host) {}

        void OnEnable();
        void OnDisable();
        void OnPointerDown();
        void OnPointerUp();
        void FindPartner();

        std::string channelName = kDefaultHorizontalAxis;
        float targetValue = 1.0f;
        float approachRate = 3.0f;
        AxisPressButton* partner = nullptr;
        std::shared_ptr<SoftAxis> driven;

      private:
        ControlsHost& host;
    };

    // Meant to be wired to UI events in the scene.
    class EventButtonBridge
    {
      public:
        void OnPress() { InputRouter::PushButton(inputName); }
        void OnRelease() { InputRouter::LiftButton(inputName); }
        void OnAxisPositive() { InputRouter::AxisToPositive(inputName); }
        void OnAxisNeutral() { InputRouter::AxisToZero(inputName); }
        void OnAxisNegative() { InputRouter::AxisToNegative(inputName); }

        std::string inputName;
    };

    class ScrollbarAxis
    {
      public:
        // v runs from 0 to 1; the axis from -1 to 1.
        void OnScrollValue(float v) { InputRouter::FeedAxis(channelName, v * 2.0f - 1.0f); }

        std::string channelName;
    };

    // The axes a stick or pad makes on enable, horizontal first.
    struct ControlAxes
    {
        bool useHorizontal = false, useVertical = false;
        std::shared_ptr<SoftAxis> xSoftAxis, ySoftAxis;

        void Make(StickAxes channels, const std::string& xName, const std::string& yName);
        void Update(float x, float y);
        void Drop();
    };

    class DragStick
    {
      public:
        // objectPosition is the stick's world position, which the drag moves.
        explicit DragStick(Vector3f& objectPosition) : objectPosition(objectPosition) {}

        void OnEnable() { axes.Make(channelsUsed, xChannel, yChannel); }
        void Start() { homePosition = objectPosition; }
        void OnPointerDown() {}
        void OnDrag(const Vector2f& screenPosition);
        void OnPointerUp();
        void OnDisable() { axes.Drop(); }

        int32_t reach = 100;
        StickAxes channelsUsed = StickAxes::XAndY;
        std::string xChannel = kDefaultHorizontalAxis;
        std::string yChannel = kDefaultVerticalAxis;
        Vector3f homePosition;
        ControlAxes axes;

      private:
        void UpdateAxes(const Vector3f& q);

        Vector3f& objectPosition;
    };

    class SwipePad
    {
      public:
        // padImage is the world position of the UI image on the pad's object.
        SwipePad(ControlsHost& host, const Vector3f& padImage) : host(host), padImage(padImage) {}

        void OnEnable() { axes.Make(channelsUsed, xChannel, yChannel); }
        void Start() { anchor = padImage; }
        void OnPointerDown(int32_t pointerId, const Vector2f& screenPosition);
        void Update();
        void OnPointerUp();
        void OnDisable();

        StickAxes channelsUsed = StickAxes::XAndY;
        PadStyle padStyle = PadStyle::FixedCentre;
        std::string xChannel = kDefaultHorizontalAxis;
        std::string yChannel = kDefaultVerticalAxis;
        float xGain = 1.0f;
        float yGain = 1.0f;
        Vector2f lastFingerPosition;
        Vector3f anchor;
        bool tracking = false;
        int32_t touchId = -1;
        ControlAxes axes;

      private:
        void UpdateAxes(const Vector3f& w);

        ControlsHost& host;
        const Vector3f& padImage;
    };

    class TiltSteering
    {
      public:
        explicit TiltSteering(ControlsHost& host) : host(host) {}

        void OnEnable();
        void Update();
        void OnDisable();
        // -1..1 for the accelerometer vector a.
        float LeanValue(const Vector3f& a) const;

        TiltDelivery delivery;
        TiltAxisChoice tiltSense = TiltAxisChoice::AroundForward;
        float fullLeanDegrees = 25.0f;
        float restOffsetDegrees = 0.0f;
        std::shared_ptr<SoftAxis> leanAxis;

      private:
        ControlsHost& host;
    };

    // The scene around a TouchControlsRoot.
    class ControlsRootScene
    {
      public:
        virtual ~ControlsRootScene() = default;
        virtual int32_t ChildCount() = 0;
        virtual void SetChildActive(int32_t index, bool active) = 0;
        virtual bool HasEventSystem() = 0;
        // A new object of that name with the UI's event-system component and standalone input
        // module.
        virtual void MakeEventSystem(const std::string& name) = 0;
    };

    // Switches the set of controls below it on.
    class TouchControlsRoot
    {
      public:
        static const char* const kEventSystemName;

        explicit TouchControlsRoot(ControlsRootScene& scene) : scene(scene) {}

        void OnEnable() { SetControlsActive(true); }
        // The pointer controls need an event system to hear from.
        void Start();
        void ApplyControlsSetting() { SetControlsActive(true); }
        // Every direct child.
        void SetControlsActive(bool active);

      private:
        ControlsRootScene& scene;
    };
} // namespace auxiliary

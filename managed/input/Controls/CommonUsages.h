#pragma once
// The usages the package's own code names: a usage says what a control or a device is for
// (a gamepad's south button and a mouse's left button are both "PrimaryAction"), so bindings
// and look-ups reach the primary action of any device, or the right-hand controller, without
// knowing layouts. Usages compare ignoring case.
//
// All of them are built on the first read of any, in the order of All(), and never change.
// Generated HID layouts take their stick's, first two buttons' and twist axis's usages from
// here; XR controllers take LeftHand and RightHand.
#include "input/Utilities/InternedString.h"

#include <array>
#include <cstddef>

namespace KolviEngine::InputSystem
{
    class CommonUsages
    {
      public:
        static constexpr size_t kCount = 27;
        // Every one, in declaration order.
        static const std::array<Utilities::InternedString, kCount>& All();

        static const Utilities::InternedString& Primary2DMotion() { return All()[kPrimary2DMotion]; }
        static const Utilities::InternedString& Secondary2DMotion() { return All()[kSecondary2DMotion]; }
        static const Utilities::InternedString& PrimaryAction() { return All()[kPrimaryAction]; }
        static const Utilities::InternedString& SecondaryAction() { return All()[kSecondaryAction]; }
        static const Utilities::InternedString& PrimaryTrigger() { return All()[kPrimaryTrigger]; }
        static const Utilities::InternedString& SecondaryTrigger() { return All()[kSecondaryTrigger]; }
        static const Utilities::InternedString& Modifier() { return All()[kModifier]; }
        static const Utilities::InternedString& Position() { return All()[kPosition]; }
        static const Utilities::InternedString& Orientation() { return All()[kOrientation]; }
        static const Utilities::InternedString& Hatswitch() { return All()[kHatswitch]; }
        static const Utilities::InternedString& Back() { return All()[kBack]; }
        static const Utilities::InternedString& Forward() { return All()[kForward]; }
        static const Utilities::InternedString& Menu() { return All()[kMenu]; }
        static const Utilities::InternedString& Submit() { return All()[kSubmit]; }
        static const Utilities::InternedString& Cancel() { return All()[kCancel]; }
        static const Utilities::InternedString& Horizontal() { return All()[kHorizontal]; }
        static const Utilities::InternedString& Vertical() { return All()[kVertical]; }
        static const Utilities::InternedString& Twist() { return All()[kTwist]; }
        static const Utilities::InternedString& Point() { return All()[kPoint]; }
        static const Utilities::InternedString& Pressure() { return All()[kPressure]; }
        static const Utilities::InternedString& Radius() { return All()[kRadius]; }
        static const Utilities::InternedString& Tilt() { return All()[kTilt]; }
        static const Utilities::InternedString& ScrollHorizontal() { return All()[kScrollHorizontal]; }
        static const Utilities::InternedString& ScrollVertical() { return All()[kScrollVertical]; }
        static const Utilities::InternedString& LeftHand() { return All()[kLeftHand]; }
        static const Utilities::InternedString& RightHand() { return All()[kRightHand]; }
        static const Utilities::InternedString& BatteryStrength() { return All()[kBatteryStrength]; }

      private:
        enum Slot : size_t
        {
            kPrimary2DMotion = 0,
            kSecondary2DMotion,
            kPrimaryAction,
            kSecondaryAction,
            kPrimaryTrigger,
            kSecondaryTrigger,
            kModifier,
            kPosition,
            kOrientation,
            kHatswitch,
            kBack,
            kForward,
            kMenu,
            kSubmit,
            kCancel,
            kHorizontal,
            kVertical,
            kTwist,
            kPoint,
            kPressure,
            kRadius,
            kTilt,
            kScrollHorizontal,
            kScrollVertical,
            kLeftHand,
            kRightHand,
            kBatteryStrength,
        };
    };
} // namespace KolviEngine::InputSystem

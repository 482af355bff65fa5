#pragma once
// Device classes of known XR vendors' headsets, controllers, trackers and base stations. Their
// layouts give the controls stable names, common usages and aliases under the names the
// vendors' plug-ins give their features; a device one of them matches gets its layout from
// the XR layout builder on top of it, each reported feature landing in the control whose name
// or alias it carries. Thread of the input system.

#include "input/Controls/InputControlTypes.h"
#include "input/XRSupport/XRSupport.h"

namespace KolviEngine::InputSystem::XR
{
    // The classes of XRVendorDevices.inc, each with a field for every control of its own.
#define KOLVI_XR_DEVICE(Name, Base, layout, extends, displayName, hands, order, product, maker)                        \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
      public:
#define KOLVI_XR_CONTROL(Type, name, noise, ...) Type##Control* name = nullptr;
// clang-format off
#define KOLVI_XR_DEVICE_END(Name)                                                                                      \
      protected:                                                                                                       \
        void FinishSetup() override;                                                                                   \
    };
// clang-format on
#include "input/XRSupport/XRVendorDevices.inc"

    // The classes, their layouts and their matchers (interface "XRInput..." and the product; the
    // Oculus runtime's devices also by their manufacturer).
    void RegisterVendorLayouts(InputManager& manager);
} // namespace KolviEngine::InputSystem::XR

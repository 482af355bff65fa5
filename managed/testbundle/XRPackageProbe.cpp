/*
 * Logs the tracked devices known to the input package as they come and go, and their poses on one
 * chosen frame. Start feeds the devices already present through the same function that it then
 * registers as the change listener, so both sources give lines of the same form. Update looks up
 * the pose controls by usage, and OnDestroy takes the listener off again.
 */
#include "XRPackageProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/System/InputPackage.h"
#include "input/XRSupport/XRSupport.h"
#include "xk/register.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(TestBundle::XRPackageProbe, "Assembly-CSharp.dll", "", "XRPackageProbe", xk::TA_Public)
    XK_FIELD(poseFrame, xk::FA_Public)
    XK_FIELD(m_Listener, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;
    namespace kxr = KolviEngine::InputSystem::XR;

    namespace
    {
        // Tests the two specific classes first and otherwise answers "TrackedDevice". That
        // fallback holds because OnDeviceChange lets only tracked devices through.
        const char* ClassOf(const kis::InputDevice& device)
        {
            if (dynamic_cast<const kxr::XRHMD*>(&device) != nullptr)
                return "XRHMD";
            if (dynamic_cast<const kxr::XRController*>(&device) != nullptr)
                return "XRController";
            return "TrackedDevice";
        }

        void OnDeviceChange(kis::InputDevice& device, kis::InputDeviceChange change)
        {
            // Mice, keyboards and other devices that are not tracked are ignored for every kind of
            // change.
            if (dynamic_cast<const kxr::TrackedDevice*>(&device) == nullptr)
                return;
            if (change == kis::InputDeviceChange::Added)
            {
                std::string usages;
                // Joins with commas and no leading one: usages A and B give "A,B". An empty result
                // is logged as "none".
                for (const kis::InternedString& usage : device.usages())
                    usages += (usages.empty() ? "" : ",") + std::string(usage.ToString());
                LogLine("[XRPackage] added ")
                    .Text(device.layout().c_str())
                    .Text(" class=")
                    .Text(ClassOf(device))
                    .Text(" usages=")
                    .Text(usages.empty() ? "none" : usages.c_str())
                    .Post();
            }
            else if (change == kis::InputDeviceChange::Removed)
                LogLine("[XRPackage] removed ").Text(device.layout().c_str()).Post();
        }

    } // namespace

    void XRPackageProbe::Start()
    {
        kis::InputManager& input = kis::InputPackage::manager();
        for (kis::InputDevice* device : input.devices())
            OnDeviceChange(*device, kis::InputDeviceChange::Added);
        // The returned value is kept for OnDestroy, where 0 stands for no listener.
        m_Listener = input.AddDeviceChangeListener(&OnDeviceChange);
    }

    void XRPackageProbe::Update()
    {
        // Equality makes this a single report; nothing is logged if that frame is over before the
        // first Update.
        if (KolviEngine::Time::get_frameCount() != poseFrame)
            return;
        for (kis::InputDevice* device : kis::InputPackage::manager().devices())
        {
            if (dynamic_cast<kxr::TrackedDevice*>(device) == nullptr)
                continue;
            // By the usages the bridge's features carry, whatever names the plug-in gave them.
            auto* position =
                dynamic_cast<kis::Vector3Control*>(kis::InputControlPath::TryFindChild(*device, "{DevicePosition}"));
            auto* rotation =
                dynamic_cast<kis::QuaternionControl*>(kis::InputControlPath::TryFindChild(*device, "{DeviceRotation}"));
            auto* tracked =
                dynamic_cast<kis::ButtonControl*>(kis::InputControlPath::TryFindChild(*device, "{IsTracked}"));
            LogLine line("[XRPackage] pose ");
            // Pose lines carry the display name, whereas added and removed lines carry the layout
            // name, so the two texts may differ for one device.
            line.Text(device->displayName().c_str()).Text(" frame=").Int(poseFrame);
            if (position == nullptr || rotation == nullptr || tracked == nullptr)
            {
                line.Text(" none").Post();
                // Moves on to the next device, so one without a full pose doesn't hide the others.
                continue;
            }
            const kis::Vector3 at = position->ReadValue();
            const kis::Quaternion turn = rotation->ReadValue();
            line.Text(" position=")
                .Fixed(at.x, 5)
                .Text(" ")
                .Fixed(at.y, 5)
                .Text(" ")
                .Fixed(at.z, 5)
                .Text(" rotation=")
                .Fixed(turn.x, 5)
                .Text(" ")
                .Fixed(turn.y, 5)
                .Text(" ")
                .Fixed(turn.z, 5)
                .Text(" ")
                .Fixed(turn.w, 5)
                .Text(" tracked=")
                .Bool(tracked->isPressed())
                .Post();
        }
    }

    void XRPackageProbe::OnDestroy()
    {
        // Asks whether the package still exists before fetching its manager, since the probe may
        // be destroyed after it.
        if (m_Listener != 0 && kis::InputPackage::exists())
            kis::InputPackage::manager().RemoveDeviceChangeListener(m_Listener);
        m_Listener = 0;
    }
} // namespace TestBundle

#pragma once
// The current device: model and system facts from the device profile, and the
// physical orientation the host (or a script) puts the device in.
// Device orientation values: 0 unknown, 1 portrait, 2 portrait upside down,
// 3 landscape left (home button on the right), 4 landscape right (home button on the
// left), 5 face up, 6 face down. For 1..4 the interface orientation of the same number
// matches it.
// Thread: main thread.
#include "platform/hostkit/DeviceProfile.h"

#include <string>

namespace hk
{
    class Device
    {
      public:
        static Device& Current();

        void setProfile(const DeviceProfile& profile) { m_Profile = profile; }
        const DeviceProfile& profile() const { return m_Profile; }
        const std::string& model() const { return m_Profile.model; }
        const std::string& name() const { return m_Profile.name; }
        const std::string& systemName() const { return m_Profile.systemName; }
        const std::string& systemVersion() const { return m_Profile.systemVersion; }
        DeviceIdiom userInterfaceIdiom() const { return m_Profile.idiom; }
        // A stable identifier for the application's vendor (fixed per profile).
        std::string identifierForVendor() const;

        int orientation() const { return m_Orientation; }
        // Sets the physical orientation (values outside 0..6 are ignored). When it
        // changes and notifications are on, posts DeviceOrientationDidChange; the
        // application then tries to turn its interface (Application).
        void setOrientation(int orientation);

        void beginGeneratingDeviceOrientationNotifications() { ++m_Generating; }
        void endGeneratingDeviceOrientationNotifications();
        bool isGeneratingDeviceOrientationNotifications() const { return m_Generating > 0; }

      private:
        DeviceProfile m_Profile = DefaultDeviceProfile();
        int m_Orientation = 1;
        int m_Generating = 0;
    };
} // namespace hk

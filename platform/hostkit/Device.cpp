/*
 * Derives the vendor identifier from the profile's model and passes orientation changes on to
 * observers and the application. One shared device holds the state.
 */
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/NotificationCenter.h"

#include <cstdint>
#include <cstdio>

namespace hk
{
    Device& Device::Current()
    {
        static Device device;
        return device;
    }

    std::string Device::identifierForVendor() const
    {
        // FNV-1a of the model: the same answer on every run of the same profile.
        uint64_t h = 1469598103934665603ull;
        // The cast keeps a negative char from sign-extending into the upper bits of the hash.
        for (char c : m_Profile.model)
            h = (h ^ uint8_t(c)) * 1099511628211ull;
        char buf[40];
        std::snprintf(buf, sizeof(buf), "%08X-%04X-4%03X-8%03X-%012llX", unsigned(h >> 32), unsigned(h >> 16) & 0xffff,
                      unsigned(h >> 4) & 0xfff, unsigned(h) & 0xfff, (unsigned long long)(h & 0xffffffffffffull));
        return buf;
    }

    void Device::setOrientation(int o)
    {
        if (o < 0 || o > 6 || o == m_Orientation)
            return;
        // Stored before anyone is told, so an observer that reads orientation() sees the new
        // value.
        m_Orientation = o;
        if (isGeneratingDeviceOrientationNotifications())
            NotificationCenter::Default().post(notifications::kDeviceOrientationDidChange, this);
        if (Application* app = Application::Shared())
            app->attemptRotationToDeviceOrientation();
    }

    void Device::endGeneratingDeviceOrientationNotifications()
    {
        // Begin and end calls nest; an extra end at zero is ignored, so the next begin still turns
        // notifications on.
        if (m_Generating > 0)
            --m_Generating;
    }
} // namespace hk

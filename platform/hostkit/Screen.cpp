/*
 * Keeps the process's list of screens and converts points between a screen's portrait space and
 * the space of its current orientation. The registry owns the screens through unique_ptr and hands
 * out raw pointers; the front entry is the main one, and Disconnect refuses to remove it. A
 * disconnected screen moves to a second list, so its address stays good until RemoveAll or
 * ResetMain destroys both lists. Connect posts its notification after the screen joins the
 * connected list, and Disconnect posts before it leaves.
 */
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace hk
{
    namespace
    {
        struct Registry
        {
            std::vector<std::unique_ptr<Screen>> connected;
            std::vector<std::unique_ptr<Screen>> retired;
        };
        Registry& Screens_()
        {
            static Registry r;
            return r;
        }
    } // namespace

    Screen::Screen(Size fixedPoints, double scale, double nativeScale, int maxFps)
        : m_Fixed(fixedPoints), m_Scale(scale > 0 ? scale : 1), m_NativeScale(nativeScale > 0 ? nativeScale : 1),
          m_MaxFps(maxFps > 0 ? maxFps : 60)
    {
    }

    Screen::Screen(const DeviceProfile& p)
        : Screen(Size{p.widthPoints, p.heightPoints}, p.scale, p.nativeScale, p.maximumFramesPerSecond)
    {
        forceTouchCapability = p.forceTouch ? ForceTouchCapability::Available : ForceTouchCapability::Unavailable;
    }

    Rect Screen::bounds() const
    {
        bool landscape = m_Orientation == 3 || m_Orientation == 4;
        return landscape ? MakeRect(0, 0, m_Fixed.height, m_Fixed.width)
                         : MakeRect(0, 0, m_Fixed.width, m_Fixed.height);
    }

    Rect Screen::nativeBounds() const
    {
        return MakeRect(0, 0, std::round(m_Fixed.width * m_NativeScale), std::round(m_Fixed.height * m_NativeScale));
    }

    Size Screen::preferredModeSize() const
    {
        return nativeBounds().size;
    }

    void Screen::setBrightness(float b)
    {
        // std::clamp lets NaN through, because comparisons with it are false, so NaN is caught
        // first and keeps the old value.
        m_Brightness = std::isnan(b) ? m_Brightness : std::clamp(b, 0.0f, 1.0f);
    }

    void Screen::setInterfaceOrientation(int o)
    {
        if (o >= 1 && o <= 4)
            m_Orientation = o;
    }

    // On a 375 by 667 screen in orientation 3 the bounds are 667 by 375, and the point (10, 20)
    // maps to (375 - 20, 10) = (355, 10).
    Point Screen::convertToFixedSpace(Point p) const
    {
        const double W = m_Fixed.width, H = m_Fixed.height;
        switch (m_Orientation)
        {
        case 2:
            return {W - p.x, H - p.y};
        case 3:
            return {W - p.y, p.x};
        case 4:
            return {p.y, H - p.x};
        default:
            return p;
        }
    }

    // The inverse, case by case: in orientation 3, (355, 10) gives (10, 375 - 355) = (10, 20)
    // again. A change to one switch needs the matching change in the other.
    Point Screen::convertFromFixedSpace(Point q) const
    {
        const double W = m_Fixed.width, H = m_Fixed.height;
        switch (m_Orientation)
        {
        case 2:
            return {W - q.x, H - q.y};
        case 3:
            return {q.y, W - q.x};
        case 4:
            return {H - q.y, q.x};
        default:
            return q;
        }
    }

    Screen* Screen::Main()
    {
        auto& r = Screens_();
        return r.connected.empty() ? nullptr : r.connected.front().get();
    }

    std::vector<Screen*> Screen::Screens()
    {
        std::vector<Screen*> out;
        for (auto& s : Screens_().connected)
            out.push_back(s.get());
        return out;
    }

    Screen* Screen::ResetMain(const DeviceProfile& profile)
    {
        RemoveAll();
        Screens_().connected.push_back(std::make_unique<Screen>(profile));
        return Main();
    }

    Screen* Screen::Connect(std::unique_ptr<Screen> screen)
    {
        auto& r = Screens_();
        // Retired screens do not count towards the limit.
        if (!screen || int(r.connected.size()) >= kMaxScreens)
            return nullptr;
        Screen* s = screen.get();
        r.connected.push_back(std::move(screen));
        NotificationCenter::Default().post(notifications::kScreenDidConnect, s);
        return s;
    }

    bool Screen::Disconnect(Screen* screen)
    {
        auto& r = Screens_();
        if (!screen || screen == Main())
            return false;
        auto it = std::find_if(r.connected.begin(), r.connected.end(),
                               [&](const std::unique_ptr<Screen>& p) { return p.get() == screen; });
        if (it == r.connected.end())
            return false;
        NotificationCenter::Default().post(notifications::kScreenDidDisconnect, screen);
        // Observers run inside post and may connect or disconnect screens, which can invalidate
        // `it`, so the search is repeated. If an observer already removed this screen, there is
        // nothing left to move and the result is still true.
        it = std::find_if(r.connected.begin(), r.connected.end(),
                          [&](const std::unique_ptr<Screen>& p) { return p.get() == screen; });
        if (it != r.connected.end())
        {
            r.retired.push_back(std::move(*it));
            r.connected.erase(it);
        }
        return true;
    }

    void Screen::RemoveAll()
    {
        auto& r = Screens_();
        r.connected.clear();
        r.retired.clear();
    }
} // namespace hk

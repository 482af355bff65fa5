/*
 * Keeps a list of observers under a mutex and calls those that match a posted name and sender.
 * Posting is synchronous: observers run on the posting thread, in the order they registered,
 * before post returns.
 */
#include "platform/hostkit/NotificationCenter.h"

namespace hk
{
    namespace notifications
    {
        const char* const kApplicationDidFinishLaunching = "ApplicationDidFinishLaunching";
        const char* const kApplicationDidBecomeActive = "ApplicationDidBecomeActive";
        const char* const kApplicationWillResignActive = "ApplicationWillResignActive";
        const char* const kApplicationDidEnterBackground = "ApplicationDidEnterBackground";
        const char* const kApplicationWillEnterForeground = "ApplicationWillEnterForeground";
        const char* const kApplicationDidReceiveMemoryWarning = "ApplicationDidReceiveMemoryWarning";
        const char* const kApplicationWillTerminate = "ApplicationWillTerminate";
        const char* const kScreenDidConnect = "ScreenDidConnect";
        const char* const kScreenDidDisconnect = "ScreenDidDisconnect";
        const char* const kDeviceOrientationDidChange = "DeviceOrientationDidChange";
    } // namespace notifications

    NotificationCenter& NotificationCenter::Default()
    {
        static NotificationCenter center;
        return center;
    }

    NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* object,
                                                              Observer observer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Token t = m_Next++;
        // The callback and the alive flag are shared pointers, so the copies post takes refer to
        // the same flag that removeObserver clears, and the callback outlives its entry.
        m_Entries.push_back({t, name, object, std::make_shared<Observer>(std::move(observer)),
                             std::make_shared<std::atomic<bool>>(true)});
        return t;
    }

    // An unknown or already removed token does nothing.
    void NotificationCenter::removeObserver(Token token)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        {
            if (it->token == token)
            {
                *it->alive = false;
                m_Entries.erase(it);
                return;
            }
        }
    }

    void NotificationCenter::post(const std::string& name, const void* object, Value userInfo)
    {
        // Matches are copied under the lock and called after it is released, since an observer
        // that adds or removes observers would otherwise lock the same mutex again. One added
        // during a post first hears the next post.
        std::vector<Entry> targets;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (const auto& e : m_Entries)
                if (e.name == name && (e.object == nullptr || e.object == object))
                    targets.push_back(e);
        }
        Notification n{name, object, std::move(userInfo)};
        for (const auto& e : targets)
        {
            // Checked just before each call, so an observer removed by an earlier one in this same
            // round is skipped.
            if (*e.alive)
                (*e.observer)(n);
        }
    }
} // namespace hk

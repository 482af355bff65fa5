#pragma once
// Named notifications: post(name, object, userInfo) calls every observer of that name
// (and of that object, when the observer named one) synchronously, in the order they
// were added. Observers may add or remove observers while a post runs; a removed
// observer is not called afterwards, an added one only from the next post.
// Thread: post and observe on the main thread (the kit's rule); the centre locks, so a
// post from another thread is safe but runs the observers on that thread.
#include "platform/hostkit/Value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hk
{
    struct Notification
    {
        std::string name;
        const void* object = nullptr;
        Value userInfo; // Null when none
    };

    class NotificationCenter
    {
      public:
        using Observer = std::function<void(const Notification&)>;
        using Token = uint64_t;

        static NotificationCenter& Default();

        // `object` null observes posts of any object.
        Token addObserver(const std::string& name, const void* object, Observer observer);
        void removeObserver(Token token);
        void post(const std::string& name, const void* object = nullptr, Value userInfo = Value());

      private:
        struct Entry
        {
            Token token;
            std::string name;
            const void* object;
            std::shared_ptr<Observer> observer;
            std::shared_ptr<std::atomic<bool>> alive;
        };
        std::mutex m_Mutex;
        std::vector<Entry> m_Entries;
        Token m_Next = 1;
    };

    // An observer of the default centre for one scope: removed however the scope is left,
    // so an observer that captures locals never outlives them.
    class ScopedObserver
    {
      public:
        ScopedObserver(const std::string& name, const void* object, NotificationCenter::Observer observer)
            : m_Token(NotificationCenter::Default().addObserver(name, object, std::move(observer)))
        {
        }
        ~ScopedObserver() { NotificationCenter::Default().removeObserver(m_Token); }
        ScopedObserver(const ScopedObserver&) = delete;
        ScopedObserver& operator=(const ScopedObserver&) = delete;
        NotificationCenter::Token token() const { return m_Token; }

      private:
        NotificationCenter::Token m_Token;
    };

    // The names the kit itself posts (object: the Application, Screen or Device).
    namespace notifications
    {
        extern const char* const kApplicationDidFinishLaunching;
        extern const char* const kApplicationDidBecomeActive;
        extern const char* const kApplicationWillResignActive;
        extern const char* const kApplicationDidEnterBackground;
        extern const char* const kApplicationWillEnterForeground;
        extern const char* const kApplicationDidReceiveMemoryWarning;
        extern const char* const kApplicationWillTerminate;
        extern const char* const kScreenDidConnect;    // object: the Screen
        extern const char* const kScreenDidDisconnect; // object: the Screen
        extern const char* const kDeviceOrientationDidChange;
    } // namespace notifications
} // namespace hk

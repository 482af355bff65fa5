#pragma once
// The advertising-identifier handler: a listener asks for the identifier and hears it once it
// is known. The shell answers through the analytics platform seam; without an answer (no
// advertising framework, or no identifier) the listener hears at once, with an error text
// and no identifier, so nobody waits for an answer that never comes.
// Thread: main thread; listeners are called without the handler's lock held.
#include <mutex>
#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    class IAdsIdListener
    {
      public:
        virtual void OnAdsIdReceived(const std::string& adsId, bool trackingEnabled, const std::string& error) = 0;

      protected:
        ~IAdsIdListener() = default;
    };

    class AdsIdHandler
    {
      public:
        static AdsIdHandler& Get();

        // Queues the listener; when the identifier is known every queued listener hears it and
        // the queue empties.
        void Request(IAdsIdListener& listener);
        // A listener that goes away leaves the queue.
        void Cancel(IAdsIdListener& listener);
        size_t QueuedCount();

        static constexpr const char* kUnavailable = "The advertising identifier is not available";

      private:
        std::mutex m_Lock;
        std::vector<IAdsIdListener*> m_Queue;
    };
} // namespace KolviEngine::Analytics

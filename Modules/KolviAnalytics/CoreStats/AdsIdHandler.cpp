/*
 * Answers everyone in the queue within the Request call itself: the listener is queued, the shell
 * is asked without the lock, and all waiting listeners then hear the same result.
 */
#include "Modules/KolviAnalytics/CoreStats/AdsIdHandler.h"

#include "Modules/KolviAnalytics/CoreStats/PlatformSources.h"
#include "Runtime/Core/Services/ShellServices.h"

#include <algorithm>

namespace KolviEngine::Analytics
{
    AdsIdHandler& AdsIdHandler::Get()
    {
        static AdsIdHandler s_Handler;
        return s_Handler;
    }

    void AdsIdHandler::Request(IAdsIdListener& listener)
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Queue.push_back(&listener);
        }
        std::string identifier;
        bool tracking = false;
        const bool known = ShellServices::Get().AdvertisingInfo(identifier, tracking) && !identifier.empty();
        std::vector<IAdsIdListener*> waiting;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            // Taking the whole queue at once lets a listener call Request again from its answer:
            // it joins the new, empty queue and not the list being walked.
            waiting.swap(m_Queue);
        }
        for (IAdsIdListener* l : waiting)
        {
            if (known)
                l->OnAdsIdReceived(identifier, tracking, std::string());
            else
                l->OnAdsIdReceived(std::string(), false, kUnavailable);
        }
    }

    void AdsIdHandler::Cancel(IAdsIdListener& listener)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        // Removes every entry of a listener that asked more than once, and does nothing for one
        // that is not queued.
        m_Queue.erase(std::remove(m_Queue.begin(), m_Queue.end(), &listener), m_Queue.end());
    }

    size_t AdsIdHandler::QueuedCount()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Queue.size();
    }
} // namespace KolviEngine::Analytics

#include "Modules/KolviAnalytics/CoreStats/PersistentValues.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The saved values as they come from disk: a read either leaves the defaults or gives a
    // record that writes back and reads again to the same record.
    KolviEngine::Analytics::PersistentValues v;
    if (!v.FromJsonText(std::string(reinterpret_cast<const char*>(data), size)))
    {
        if (!v.configEtag.empty() || !v.registeredEvents.empty() || v.appInstalled)
            std::abort();
        return 0;
    }
    if (v.configEtag.size() > KolviEngine::Analytics::kMaxConfigEtagBytes)
        std::abort();
    std::string text;
    v.ToJsonText(text);
    KolviEngine::Analytics::PersistentValues again;
    if (!again.FromJsonText(text) || again.registeredEvents != v.registeredEvents ||
        again.appInfoHash != v.appInfoHash || again.configEtag != v.configEtag)
        std::abort();
    return 0;
}

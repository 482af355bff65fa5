/*
 * Hands arbitrary bytes to a configuration store as configuration text and checks what comes out.
 * Two listeners registered on the store copy the "connect" and "analytics" sections into one
 * FuzzSections on the stack; the limits of the lists in the first are then checked. Last, the
 * store's value tree is walked and each member read as several kinds of value, whatever its real
 * type. A broken rule aborts, which the fuzzer reports as a crash.
 */
#include "Modules/KolviAnalytics/ConfigStore.h"
#include "Modules/KolviAnalytics/ConfigTreeRead.h"
#include "Modules/KolviAnalytics/CoreStats/ConfigValue.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

#include <cstdlib>

namespace
{
    using namespace KolviEngine::Analytics;

    struct FuzzSections
    {
        ConfigValue connect;
        KolviAnalyticsConfigValue analytics;
    };

    void ReadFuzzConnect(const void* self, const char*, JSONRead& reader, bool, bool present)
    {
        // A section the text lacks leaves the defaults in place, so the later checks also hold for
        // text without it.
        if (present)
            ReadConnectSection(reader, static_cast<FuzzSections*>(const_cast<void*>(self))->connect);
    }

    void ReadFuzzAnalytics(const void* self, const char*, JSONRead& reader, bool, bool present)
    {
        if (present)
            ReadAnalyticsSection(reader, static_cast<FuzzSections*>(const_cast<void*>(self))->analytics);
    }

    // Every member of an object read as each kind of value the tree reader knows.
    void ReadEverything(const ConfigValueMembers& members, int depth)
    {
        ConfigTreeRead reader(members);
        for (const auto& [name, node] : members)
        {
            // Fresh targets for each member, so nothing read from one can hide a bad result from
            // the next.
            int32_t i = 0;
            double d = 0;
            core::string s;
            dynamic_array<float> floats(kMemTempAlloc);
            std::vector<core::string> texts;
            Gradient g;
            AnimationCurve curve;
            reader.Transfer(i, name.c_str());
            reader.Transfer(d, name.c_str());
            reader.Transfer(s, name.c_str());
            reader.Transfer(floats, name.c_str());
            reader.Transfer(texts, name.c_str());
            reader.Transfer(g, name.c_str());
            reader.Transfer(curve, name.c_str());
            // Holds for members that are no gradient too: a failed read must still leave a
            // gradient with 2 to kMaxNumKeys keys of both kinds.
            if (g.GetNumColorKeys() < 2 || g.GetNumColorKeys() > Gradient::kMaxNumKeys || g.GetNumAlphaKeys() < 2 ||
                g.GetNumAlphaKeys() > Gradient::kMaxNumKeys)
                std::abort();
            // Bounds the recursion on deeply nested text: the root is depth 0, so objects down to
            // depth 8 are read and deeper ones skipped.
            if (node.type == ConfigValueNode::Type::kObject && depth < 8)
                ReadEverything(node.members, depth + 1);
        }
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The cached configuration as it comes from disk, through the store's section readers
    // and the tree reader.
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzSections sections;
    AnalyticsConfigStore* store = AnalyticsConfigStore::Create();
    // Both listeners go in before the text does, and sections is declared ahead of the store
    // because they keep its address.
    store->GetSectionListeners("connect").Register(&ReadFuzzConnect, &sections);
    store->GetSectionListeners("analytics").Register(&ReadFuzzAnalytics, &sections);
    store->OnConfigText(text, true, true, 200);
    if (sections.connect.app_running_timeout_in_sec.size() > kMaxConfigListEntries + 6 ||
        sections.connect.session.dispatch_retry_in_sec.size() > kMaxConfigListEntries + 6)
        std::abort();
    for (int32_t wait : sections.connect.session.dispatch_retry_in_sec)
        if (wait == 0)
            std::abort();
    // The tree is the store's own, so the walk comes before Release.
    ReadEverything(store->Values(), 0);
    store->Release();
    return 0;
}

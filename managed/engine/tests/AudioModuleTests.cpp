// The audio module image: disposing a sample provider hands the native provider back (drops
// its reference to the managed object) and removes it unless a live owner keeps it; an owner
// whose native object is gone counts as none. A second Dispose does nothing.
#include "KolviEngine/Experimental/Audio/AudioSampleProvider.h"
#include "KolviEngine/Object.h"
#include "xk/icall.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace audio_module_tests
{
    using KolviEngine::Experimental::Audio::AudioSampleProvider;
    using xk::Ref;

    std::vector<std::string> g_Calls;

    void FakeInternalRemove(uint32_t id)
    {
        g_Calls.push_back("remove " + std::to_string(id));
    }
    void FakeInternalSetScriptingPtr(uint32_t id, Ref<AudioSampleProvider> provider)
    {
        g_Calls.push_back("scripting " + std::to_string(id) + (provider.raw() ? " set" : " null"));
    }

    class AudioSampleProviderApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            static const bool s_Registered = []
            {
                const std::string p = "KolviEngine.Experimental.Audio.AudioSampleProvider::";
                xk::AddInternalCall((p + "InternalRemove").c_str(), (const void*)&FakeInternalRemove);
                xk::AddInternalCall((p + "InternalSetScriptingPtr").c_str(), (const void*)&FakeInternalSetScriptingPtr);
                return true;
            }();
            (void)s_Registered;
            g_Calls.clear();
        }
    };

    TEST_F(AudioSampleProviderApi, DisposingRemovesTheNativeProviderUnlessALiveOwnerKeepsIt)
    {
        enum class Owner
        {
            None,
            Live,
            Destroyed,
        };
        struct Case
        {
            const char* name;
            Owner owner;
            std::vector<std::string> calls;
        } cases[] = {
            {"no owner", Owner::None, {"scripting 7 null", "remove 7"}},
            {"a live owner", Owner::Live, {"scripting 7 null"}},
            // The wrapper is still referenced, but its native object went.
            {"a destroyed owner", Owner::Destroyed, {"scripting 7 null", "remove 7"}},
        };
        int native = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            g_Calls.clear();
            Ref<AudioSampleProvider> provider = xk::New<AudioSampleProvider>();
            provider->set_id(7);
            if (c.owner != Owner::None)
            {
                Ref<KolviEngine::Object> owner = xk::New<KolviEngine::Object>();
                owner->m_CachedPtr = c.owner == Owner::Live ? &native : nullptr;
                provider->set_owner(owner);
            }
            provider->Dispose();
            EXPECT_EQ(g_Calls, c.calls);
            EXPECT_EQ(provider->get_id(), 0u);
            // Nothing is left to hand back.
            provider->Dispose();
            EXPECT_EQ(g_Calls, c.calls);
        }
    }
} // namespace audio_module_tests

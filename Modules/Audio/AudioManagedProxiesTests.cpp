// The audio module's class proxies follow the clear and rebuild passes: filled when the
// module's image gives the class (with an empty array of its element size), empty after a
// clear and refilled by a rebuild, without a message for classes the image lacks.
#include "Modules/Audio/AudioManagedProxies.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <string>

namespace audio_managed_proxies_tests
{
    // Checks the same expectations twice, after the fixture's start and after a clear and rebuild,
    // with a look at the emptied table in between.
    TEST_F(ScriptingTest, AudioProxiesFollowTheClearAndRebuildPasses)
    {
        // Written out by hand rather than read from the module's table, so a changed name, a lost
        // row or a wrong element size there fails the test.
        const struct
        {
            const char* registration;
            const char* ns;
            const char* name;
            // 1 for value types, the size of a pointer for reference types.
            int elementSize;
        } proxies[] = {
            {"::Scripting::KolviEngine::Audio::AudioClipPlayableProxy", "KolviEngine.Audio", "AudioClipPlayable", 1},
            {"::Scripting::KolviEngine::Audio::AudioMixerPlayableProxy", "KolviEngine.Audio", "AudioMixerPlayable", 1},
            {"::Scripting::KolviEngine::Audio::AudioPlayableOutputProxy", "KolviEngine.Audio", "AudioPlayableOutput",
             1},
            {"::Scripting::KolviEngine::AudioClipProxy", "KolviEngine", "AudioClip", int(sizeof(void*))},
            {"::Scripting::KolviEngine::AudioSettingsProxy", "KolviEngine", "AudioSettings", int(sizeof(void*))},
            {"::Scripting::KolviEngine::WebCamDeviceProxy", "KolviEngine", "WebCamDevice", 1},
            {"::Scripting::KolviEngine::Experimental::Audio::AudioSampleProviderProxy",
             "KolviEngine.Experimental.Audio", "AudioSampleProvider", int(sizeof(void*))},
        };
        size_t count = 0;
        Scripting::GetAudioManagedProxies(&count);
        // Catches a row added to the module's table but not to this list, which the loops below
        // would not notice.
        EXPECT_EQ(count, std::size(proxies));
        auto expectFilled = [&]
        {
            for (const auto& p : proxies)
            {
                // ASSERT_NE leaves just the lambda when it fails, which is enough to keep the null
                // proxy from being read below.
                const Scripting::ManagedClassProxy* proxy = Scripting::FindAudioManagedProxy(p.registration);
                ASSERT_NE(proxy, nullptr) << p.registration;
                EXPECT_EQ(proxy->elementSize, p.elementSize) << p.name;
                // The lookup may give null when the loaded image lacks the class; the proxy must
                // then hold null as well.
                ScriptingClassPtr klass = LookupScriptingClass("KolviEngine.AudioModule.dll", p.ns, p.name);
                EXPECT_EQ(proxy->klass, klass) << p.name;
                // An empty array can be expected only for a class that was found.
                if (klass != nullptr)
                {
                    EXPECT_NE(proxy->array.Resolve(), nullptr) << p.name;
                }
            }
        };
        expectFilled();
        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        // Clearing must drop both the class pointer and the array's handle, since either would
        // point at old scripting data.
        ClearScriptingClasses(common);
        for (const auto& p : proxies)
        {
            const Scripting::ManagedClassProxy* proxy = Scripting::FindAudioManagedProxy(p.registration);
            EXPECT_EQ(proxy->klass, nullptr) << p.name;
            EXPECT_EQ(proxy->array.GetHandle(), ScriptingGCHandle::kInvalid) << p.name;
        }
        // The same table entries are filled again, without another registration.
        RebuildScriptingClasses(common, 0);
        expectFilled();
        // A class the image lacks is passed over silently in both passes.
        EXPECT_EQ(Logs().size(), 0u);
        // AudioSource has no row in the table, so the search must end in null rather than a near
        // match.
        EXPECT_EQ(Scripting::FindAudioManagedProxy("::Scripting::KolviEngine::AudioSourceProxy"), nullptr);
    }
} // namespace audio_managed_proxies_tests

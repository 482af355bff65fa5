/*
 * Holds the table of the audio module's managed classes and hands it to the scripting runtime. A
 * static registrar hooks RegisterAudioProxyNode into the runtime's initialization, which then
 * calls RegisterAudioManagedProxies to register the table one time. The table itself is shared and
 * mutable: its class and array entries start empty, and GetAudioManagedProxies and
 * FindAudioManagedProxy give out pointers straight into it.
 */
#include "Modules/Audio/AudioManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>

namespace Scripting
{
    // Named: unity batches share one translation unit with the other modules' proxies.
    namespace AudioProxies
    {
        // The image name goes into each row, and a class is looked up by image, namespace and name
        // together.
        const char kAudio[] = "KolviEngine.AudioModule.dll";
        // Arrays of reference types hold pointers, so their element size is 8 on a 64-bit
        // platform.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

        // clang-format off
        ModuleClassProxy g_Proxies[] = {
            {kAudio, {"::Scripting::KolviEngine::Audio::AudioClipPlayableProxy", "KolviEngine.Audio", "AudioClipPlayable", kValue, nullptr, {}}},
            {kAudio, {"::Scripting::KolviEngine::Audio::AudioMixerPlayableProxy", "KolviEngine.Audio", "AudioMixerPlayable", kValue, nullptr, {}}},
            {kAudio, {"::Scripting::KolviEngine::Audio::AudioPlayableOutputProxy", "KolviEngine.Audio", "AudioPlayableOutput", kValue, nullptr, {}}},
            {kAudio, {"::Scripting::KolviEngine::AudioClipProxy", "KolviEngine", "AudioClip", kRef, nullptr, {}}},
            {kAudio, {"::Scripting::KolviEngine::AudioSettingsProxy", "KolviEngine", "AudioSettings", kRef, nullptr, {}}},
            {kAudio, {"::Scripting::KolviEngine::WebCamDeviceProxy", "KolviEngine", "WebCamDevice", kValue, nullptr, {}}},
            {kAudio, {"::Scripting::KolviEngine::Experimental::Audio::AudioSampleProviderProxy", "KolviEngine.Experimental.Audio", "AudioSampleProvider", kRef, nullptr, {}}},
        };
        // clang-format on
        constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);

        // Set at the first registration and not cleared here, so later calls return at once.
        bool g_AudioProxiesRegistered = false;
        void RegisterAudioProxyNode(void*)
        {
            RegisterAudioManagedProxies();
        }
        // Declared before the registrar: globals of one source file are constructed in order, and
        // the registrar's constructor uses this node.
        RuntimeInitializeAndCleanupNode g_AudioProxyNode;
        struct AudioProxyNodeRegistrar
        {
            AudioProxyNodeRegistrar()
            {
                RegisterRuntimeInitializeAndCleanup(g_AudioProxyNode, &RegisterAudioProxyNode, nullptr, 0);
            }
        } g_AudioProxyNodeRegistrar;
    } // namespace AudioProxies

    ModuleClassProxy* GetAudioManagedProxies(size_t* count)
    {
        *count = AudioProxies::kProxyCount;
        return AudioProxies::g_Proxies;
    }

    // Compares the full registration name, with its leading "::" and namespaces, and gives null
    // for a name the table lacks. The pointer refers to the live table entry, so it shows later
    // clears and rebuilds.
    const ManagedClassProxy* FindAudioManagedProxy(const char* registrationName)
    {
        for (const ModuleClassProxy& entry : AudioProxies::g_Proxies)
            if (std::strcmp(entry.proxy.registrationName, registrationName) == 0)
                return &entry.proxy;
        return nullptr;
    }

    void RegisterAudioManagedProxies()
    {
        if (AudioProxies::g_AudioProxiesRegistered)
            return;
        // The registry has to exist before the table's rows are registered with it.
        CreateManagedProxyRegistry();
        AudioProxies::g_AudioProxiesRegistered = true;
        RegisterModuleClassProxies<AudioProxies::g_Proxies>();
    }
} // namespace Scripting

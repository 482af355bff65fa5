/*
 * Binds the audio module's managed classes and methods by name and offers the bound table, its raw
 * rows and one call into managed code. AudioSpec pairs an assembly name with the rows, and
 * ModuleScriptingClassTable turns that into the AudioScriptingClasses object the getter hands out.
 * The configuration notice takes its method from that same table.
 */
#include "Modules/Audio/AudioScriptingClasses.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"

namespace AudioTables
{
    typedef ScriptingClassTableEntry E;

    struct AudioSpec
    {
        using Table = AudioScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.AudioModule.dll";
        // The rows follow the order of the fields in AudioScriptingClasses: the fourth row and the
        // fourth field are both InvokePCMReaderCallback_Internal. No row names its field, so add,
        // remove or move both together. Class rows have null in the last column because they name
        // no method.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassLogged, "KolviEngine.Audio", "AudioClipPlayable", nullptr},
            {E::kClassLogged, "KolviEngine.Audio", "AudioMixerPlayable", nullptr},
            {E::kClassLogged, "KolviEngine.Audio", "AudioPlayableOutput", nullptr},
            {E::kMethodLogged, "KolviEngine", "AudioClip", "InvokePCMReaderCallback_Internal"},
            {E::kMethodLogged, "KolviEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal"},
            {E::kMethodLogged, "KolviEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged"},
            {E::kMethodLogged, "KolviEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable"},
            {E::kMethodLogged, "KolviEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow"},
            {E::kClassQuiet, "KolviEngine", "WebCamDevice", nullptr},
        };
    };

    using AudioTable = ModuleScriptingClassTable<AudioSpec>;
} // namespace AudioTables

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    return AudioTables::AudioTable::Get();
}

// The count is written without a test, so the caller must pass a valid pointer. The rows are
// static data and need no release.
const ScriptingClassTableEntry* GetAudioScriptingClassEntries(size_t* count)
{
    *count = AudioTables::AudioTable::kCount;
    return AudioTables::AudioSpec::kEntries;
}

void InvokeAudioSettingsConfigurationChanged(bool deviceWasChanged)
{
    // Without a managed runtime there is no handler to tell, and no table to look up.
    if (GetMonoManagerPtr() == nullptr)
        return;
    ModuleMethodInvocation call(GetAudioScriptingClasses().audioSettings_InvokeOnAudioConfigurationChanged,
                                "KolviEngine.AudioSettings::InvokeOnAudioConfigurationChanged");
    // The argument has to be added before Invoke, which sends what has been gathered so far.
    call.Arguments().AddBoolean(deviceWasChanged);
    call.Invoke();
}

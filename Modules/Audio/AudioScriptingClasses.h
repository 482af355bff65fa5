#pragma once
// The audio module's table of managed classes and methods ("KolviEngine.AudioModule.dll"):
// the managed ends that the native audio side calls by name, and the invoke wrapper of the
// audio-configuration notice. Built on first use, then kept by the class-table passes.
// Main thread for the table; the wrappers run on the calling thread (attached).
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct ScriptingClassTableEntry;

struct AudioScriptingClasses
{
    ScriptingClassPtr audioClipPlayable;
    ScriptingClassPtr audioMixerPlayable;
    ScriptingClassPtr audioPlayableOutput;
    ScriptingMethodPtr audioClip_InvokePCMReaderCallback_Internal;
    ScriptingMethodPtr audioClip_InvokePCMSetPositionCallback_Internal;
    ScriptingMethodPtr audioSettings_InvokeOnAudioConfigurationChanged;
    ScriptingMethodPtr audioSampleProvider_InvokeSampleFramesAvailable;
    ScriptingMethodPtr audioSampleProvider_InvokeSampleFramesOverflow;
    ScriptingClassPtr webCamDevice;
};

const AudioScriptingClasses& GetAudioScriptingClasses();
const ScriptingClassTableEntry* GetAudioScriptingClassEntries(size_t* count);

// AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged); an exception is logged.
void InvokeAudioSettingsConfigurationChanged(bool deviceWasChanged);

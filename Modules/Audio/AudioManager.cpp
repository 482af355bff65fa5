/*
 * Owns the audio kit's system object: starts it with the project's settings, drives it each frame
 * and takes it down. ApplySettings leads to InitializeFMOD, which finds a working output through
 * SetupOutput and builds the master units and channel groups. Update walks copies of the
 * registered lists, then lets the kit run. A changed setting or a failed device goes through
 * ShutdownReinitialize, which closes the kit, starts it on the same system object and has clips,
 * sources, listeners and zones rebuild. Kit callbacks can run off the main thread, so they share
 * atomics with the manager.
 */
#include "Modules/Audio/AudioManager.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioKitFiles.h"
#include "Modules/Audio/AudioKitMemory.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioPlayables.h"
#include "Modules/Audio/AudioReverbZone.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioTypes.h"
#include "Modules/Audio/SoundManager.h"
#include "Modules/DSPGraph/AudioOutputHookManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/File.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/Host.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioManager, "AudioManager", "Audio", 11, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

namespace
{
    constexpr uint32_t kEngineDebugLevel = 0x09000000;

    // Rate, buffer length, flags and mixed clock as atomics: the main thread writes them at start
    // and in Update, while the mixing callbacks advance the clock.
    DSPConfiguration g_DSPConfiguration;

    // Removes each occurrence and keeps the order of the rest; an item that is not in the list
    // changes nothing.
    template <class T> void Unlink(std::vector<T*>& list, T* item)
    {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }

    // --- The kit's threads, started as engine threads (so the collector knows them) ---

    struct KitThread
    {
        // The record must outlive the thread, which reads entry and argument from it.
        // StartKitThread makes it and JoinKitThread frees it.
        Thread thread;
        void (*entry)(void*) = nullptr;
        void* argument = nullptr;
    };

    void* KitThreadMain(void* data)
    {
        KitThread* t = static_cast<KitThread*>(data);
        t->entry(t->argument);
        return nullptr;
    }

    void* StartKitThread(const char* name, void (*entry)(void*), void* argument, size_t stackSize)
    {
        KitThread* t = KOLVI_NEW(KitThread, kMemAudio)();
        // Entry and argument are set before Run, because the new thread may read them at once.
        t->entry = entry;
        t->argument = argument;
        t->thread.SetName(name);
        t->thread.Run(&KitThreadMain, t, stackSize);
        return t;
    }

    void JoinKitThread(void* handle)
    {
        KitThread* t = static_cast<KitThread*>(handle);
        // The record may be deleted only after the thread has ended, as the Thread object lives
        // inside it.
        t->thread.WaitForExit();
        KOLVI_DELETE(t, kMemAudio);
    }

    void KitLogSink(ak::LogLevel level, const char* message)
    {
        switch (level)
        {
        case ak::LogLevel::Error:
            ErrorString(message);
            break;
        case ak::LogLevel::Warning:
            WarningString(message);
            break;
        default:
            LogString(message);
            break;
        }
    }

} // namespace

namespace AudioKitMemory
{
    // Matches one exact type value. 4 gives the sample label, while a mix of bits such as 1 | 2 =
    // 3 matches no case and counts as the rest.
    MemLabelId LabelOf(uint32_t type)
    {
        switch (KitMemoryType(type))
        {
        case KitMemoryType::StreamFile:
            return kMemFMODStreamFile;
        case KitMemoryType::StreamDecode:
            return kMemFMODStreamDecode;
        case KitMemoryType::Sample:
            return kMemFMODSample;
        default:
            return kMemFMODOther;
        }
    }

    void* Allocate(unsigned int size, uint32_t type, const char*)
    {
        return KOLVI_MALLOC_ALIGNED(LabelOf(type), size, 16);
    }

    // The label is worked out from the type again, so the block stays counted under the kind the
    // kit names here.
    void* Reallocate(void* ptr, unsigned int size, uint32_t type, const char*)
    {
        return MemRealloc(ptr, size, 16, LabelOf(type), __FILE__, __LINE__);
    }

    // The kit has to name the same type as at allocation, since the label to free under comes from
    // it. Null is ignored.
    void Free(void* ptr, uint32_t type, const char*)
    {
        if (ptr != nullptr)
            KOLVI_FREE(LabelOf(type), ptr);
    }
} // namespace AudioKitMemory

namespace AudioKitFiles
{
    struct KitFile
    {
        // Reads pass their offset explicitly, so the position is kept here and not in the file
        // object.
        File file;
        uint64_t position = 0;
        // As told to the kit at open: a read that stops short of it met a damaged file.
        uint64_t length = 0;
    };

    // On success the handle is a KitFile that belongs to the kit until FileClose. When the file
    // does not open, the record is freed here and the out parameters stay untouched.
    ak::Result FileOpen(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
    {
        KitFile* f = KOLVI_NEW(KitFile, kMemAudio)();
        if (f == nullptr)
            return ak::kErrMemory;
        if (name == nullptr || !f->file.Open(name, 0))
        {
            KOLVI_DELETE(f, kMemAudio);
            return ak::kErrFileNotFound;
        }
        // The kit takes a 32-bit size, so a longer file is reported as 0xFFFFFFFF bytes.
        const uint64_t length = f->file.GetFileLength();
        f->length = length;
        *fileSize = unsigned(std::min<uint64_t>(length, 0xFFFFFFFFu));
        *handle = f;
        *userData = nullptr;
        return ak::kOK;
    }

    ak::Result FileClose(void* handle, void*)
    {
        if (handle == nullptr)
            return ak::kErrInvalidFloat;
        KitFile* f = static_cast<KitFile*>(handle);
        const bool ok = f->file.Close();
        // The record goes even when closing failed, so the handle must not be used again after
        // this call.
        KOLVI_DELETE(f, kMemAudio);
        return ok ? ak::kOK : ak::kErrFileBad;
    }

    // The position moves by what was really read. With a length of 1000 and a position of 900, a
    // request for 200 bytes that yields 100 reaches 1000 and answers end of file; one that yields
    // 50 stops at 950 and answers a damaged file.
    ak::Result FileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
    {
        if (handle == nullptr)
            return ak::kErrInvalidFloat;
        KitFile* f = static_cast<KitFile*>(handle);
        const uint64_t n = f->file.Read(f->position, buffer, sizeBytes);
        f->position += n;
        *bytesRead = unsigned(n);
        // A full read is a success even if it ends exactly at the end of the file; the next one
        // then gets 0 bytes and end of file.
        if (n == sizeBytes)
            return ak::kOK;
        return f->position < f->length ? ak::kErrFileBad : ak::kErrFileEOF;
    }

    // Just stores the offset for the next read. A position equal to the length is allowed, and the
    // read after it meets the end of file.
    ak::Result FileSeek(void* handle, unsigned int position, void*)
    {
        if (handle == nullptr)
            return ak::kErrInvalidFloat;
        KitFile* f = static_cast<KitFile*>(handle);
        if (position > f->file.GetFileLength())
            return ak::kErrFileBad;
        f->position = position;
        return ak::kOK;
    }

} // namespace AudioKitFiles

namespace
{
    // Gives full level at any distance, so the kit adds no distance attenuation of its own through
    // this callback.
    float RolloffCallback(ak::Channel*, float)
    {
        return 1.0f;
    }

    // Advances the mixed clock by one block and publishes the new value to the plug-ins: from
    // 4096, a block of 1024 frames gives 5120. fetch_add returns the value before the addition,
    // hence the second length. It runs both for mixed blocks, through MasterDSPRead, and for
    // skipped ones, as the unit's skipped callback.
    void CountMixedFrames(ak::DSPState*, unsigned int length)
    {
        const uint64_t tick = g_DSPConfiguration.mixedClock.fetch_add(length, std::memory_order_relaxed) + length;
        AudioPlugins::PublishHostTick(tick);
    }

    ak::Result MasterDSPRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                             int outChannels)
    {
        CountMixedFrames(state, length);
        // The samples pass through unchanged; the smaller channel count bounds the copy.
        std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(std::min(inChannels, outChannels)));
        return ak::kOK;
    }

    // The master unit only counts: the blocks the mixer skips as silence still tick.
    bool MasterDSPIdle(ak::DSPState*)
    {
        return true;
    }

    // The output jobs' unit at the end of the master group: they see (and may change) the
    // final mix of every block.
    ak::Result OutputHookRead(ak::DSPState*, float* in, float* out, unsigned int length, int inChannels,
                              int outChannels)
    {
        // The input is copied to the output first, and the jobs then work in place on the output
        // with this same channel count.
        const int channels = std::min(inChannels, outChannels);
        std::memcpy(out, in, sizeof(float) * size_t(length) * size_t(channels));
        AudioOutputHookManager::Get().Mix(out, length, uint32_t(channels));
        return ak::kOK;
    }

    // Output jobs may make sound out of silence: a block is skipped only while none runs.
    bool OutputHookIdle(ak::DSPState*)
    {
        return AudioOutputHookManager::Get().HasNoJobsToMix();
    }

    // Reacts to a changed device list and answers OK to the other notices. It just leaves a note
    // for Update, so several notices between two updates lead to one new choice of device.
    ak::Result SystemCallback(ak::System*, ak::SystemCallbackType type, void*, void*)
    {
        if (type != ak::SystemCallbackType::DeviceListChanged)
            return ak::kOK;
        // The kit may call this on its own thread: the device is chosen again by the next
        // update, on the main thread, where every other use of the manager runs.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->NoteOutputDeviceListChanged();
        return ak::kOK;
    }

    // Gathers the objects before the first call, so the search is over when f begins to change
    // them. As f is a plain function pointer, the lambdas passed in cannot capture anything.
    template <class T> void ForEachObject(void (*f)(T&))
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(TypeOf<T>(), objects);
        for (Object* o : objects)
            f(*static_cast<T*>(o));
    }

    void ClampInt(int32_t& value, int32_t lo, int32_t hi)
    {
        value = std::clamp(value, lo, hi);
    }

    // Below 1 becomes 0, above the limit the limit.
    void ClampOptional(int32_t& value, int32_t limit)
    {
        if (value < 1)
            value = 0;
        else if (value > limit)
            value = limit;
    }

    // Written as a negated comparison so that NaN, for which each comparison is false, becomes the
    // lower limit too.
    float ClampFloat(float value, float lo, float hi)
    {
        if (!(value > lo))
            return lo;
        return std::min(value, hi);
    }
} // namespace

DSPConfiguration& GetDSPConfiguration()
{
    return g_DSPConfiguration;
}

// Null while the context holds no manager; the callbacks in this module test for that.
AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerFromContextOfType(kAudioManager, TypeOf<AudioManager>()));
}

// For callers that know the manager exists: the pointer is used without a test.
AudioManager& GetAudioManager()
{
    return *GetAudioManagerPtr();
}

// A new configuration resizes the script callback buffers to the new DSP buffer length.
void AudioManager::ResizeScriptBuffersOnConfigurationChange()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        if (manager->m_ScriptBuffers != nullptr)
            manager->m_ScriptBuffers->Resize();
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_ListenerMatrix.SetIdentity();
    // A static function is registered, which looks the manager up when called; the destructor must
    // take it out again.
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&ResizeScriptBuffersOnConfigurationChange);
}

// The order matters: the callback goes first, then the kit is shut down while the mixer and zone
// lists are still filled, since CloseFMOD walks them to release what they hold in the kit.
AudioManager::~AudioManager()
{
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&ResizeScriptBuffersOnConfigurationChange);
    ShutdownAudio();
    m_Sources.clear();
    m_PendingSources.clear();
    m_Listeners.clear();
    m_Mixers.clear();
    m_ReverbZones.clear();
    if (m_ScriptBuffers != nullptr)
        KOLVI_DELETE(m_ScriptBuffers, kMemAudio);
    // The effects go with the kit that ran them; the next manager's start lists them again
    // from the plug-ins still loaded.
    AudioPlugins::ClearDefinitions();
}

// Restores the default settings. A sample rate or buffer size of 0 stands for no choice, in which
// case SetupOutput takes the kit's own value.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_RequestedDSPBufferSize = 0;
}

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The strings below are the keys of the stored data, some with spaces, so renaming one would
    // lose that setting when existing data is loaded.
    transfer.SetVersion(2);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    // Follows the two bools, so that the next integer starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_RequestedDSPBufferSize, "m_RequestedDSPBufferSize");
    // Data of version 1 knows one buffer size only, which is taken as the requested one: a stored
    // 512 becomes a request for 512.
    if (transfer.StoredVersionAtMost(1))
        m_RequestedDSPBufferSize = m_DSPBufferSize;
}

// Brings loaded or scripted values into the ranges SetupOutput relies on, and SetupOutput calls it
// again before using them. For the optional values, a rate of -5 becomes 0 and one of 200000
// becomes 96000.
void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    ClampInt(m_DefaultSpeakerMode, 1, 7);
    ClampOptional(m_SampleRate, 96000);
    ClampOptional(m_DSPBufferSize, 8192);
    ClampOptional(m_RequestedDSPBufferSize, 8192);
    ClampInt(m_VirtualVoiceCount, 1, 4095);
    ClampInt(m_RealVoiceCount, 1, 255);
}

// Keeps the kit's last error as text and number before it logs both, so they can still be asked
// for afterwards.
void AudioManager::ReportError(const char* message, ak::Result result)
{
    m_LastErrorString = ak::ResultText(result);
    m_LastError = int(result);
    char text[1024];
    std::snprintf(text, sizeof(text), "%s: \"%s\" (%d)", message, ak::ResultText(result), int(result));
    ErrorString(text);
}

// Starts the kit and returns true once output, master units, groups and sound manager stand. It
// also serves restarts: CloseFMOD keeps the system object, so the part that creates it is passed
// over then.
bool AudioManager::InitializeFMOD(ak::OutputType output)
{
    if (m_DisableAudio)
        return false;
    uint32_t level = 0;
    if (ak::Debug_GetLevel(&level) == ak::kOK && level != kEngineDebugLevel &&
        ak::Debug_SetLevel(kEngineDebugLevel) == ak::kErrUnsupported)
        ErrorString("This version of FMOD does not support debug output. Please rebuild Kolvi with the Debug (-D "
                    "postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    // Log sink and thread launcher are in place before the system is created, so the kit's
    // messages and threads go through the engine from the start.
    ak::SetLogSink(&KitLogSink);
    ak::SetThreadLauncher(ak::ThreadLauncher{&StartKitThread, &JoinKitThread});
    ak::Result r = ak::kOK;
    if (m_FMODSystem == nullptr)
    {
        // The memory callbacks have to be known before the kit makes its first object; otherwise a
        // block could be freed by another allocator than the one that gave it.
        ak::Memory_Initialize(nullptr, 0, &AudioKitMemory::Allocate, &AudioKitMemory::Reallocate, &AudioKitMemory::Free,
                              ~0u);
        r = ak::System_Create(&m_FMODSystem);
        if (r != ak::kOK)
        {
            ReportError("FMOD failed to create System object ... ", r);
            m_FMODSystem = nullptr;
            return false;
        }
        // Set once per system object, so a restart on the same object keeps these file callbacks.
        AUDIO_CALL(m_FMODSystem->setFileSystem(&AudioKitFiles::FileOpen, &AudioKitFiles::FileClose,
                                               &AudioKitFiles::FileRead, &AudioKitFiles::FileSeek, nullptr, nullptr,
                                               -1));
    }
    unsigned int version = 0;
    AUDIO_CALL(m_FMODSystem->getVersion(&version));

    ak::OutputDescription recorder;
    recorder.name = "KolviAudioRenderer";
    recorder.numDrivers = 1;
    recorder.format = ak::SoundFormat::PCMFloat;
    unsigned int recorderHandle = 0;
    r = m_FMODSystem->registerOutput(&recorder, &recorderHandle);
    if (r != ak::kOK)
    {
        ReportError("FMOD failed to register internal output recorder ... ", r);
        return false;
    }
    // The output instance belongs to the manager, and CloseFMOD releases it.
    r = m_FMODSystem->createOutputInstance(recorderHandle, &m_RecordingOutput);
    if (r != ak::kOK)
    {
        ReportError("FMOD failed to create internal output recorder ... ", r);
        return false;
    }
    if ((r = m_FMODSystem->setStreamBufferSize(64000, ak::TimeUnit::PCMBytes)) != ak::kOK)
    {
        ReportError("FMOD failed to set stream buffer size ... ", r);
        return false;
    }
    if ((r = m_FMODSystem->setCallback(&SystemCallback)) != ak::kOK)
    {
        ReportError("FMOD failed to setup system callbacks ... ", r);
        return false;
    }
    if ((r = m_FMODSystem->set3DRolloffCallback(&RolloffCallback)) != ak::kOK)
    {
        ReportError("FMOD failed to setup 3D rolloffs ... ", r);
        return false;
    }

    // The first try uses the project's or the kit's sample rate, the second forces the driver's
    // own. If both fail, the silent output below keeps the engine's audio time line running.
    if (!SetupOutput(false, output) && !SetupOutput(true, output))
    {
        if (!SetupOutput(false, ak::OutputType::NoSound))
        {
            ErrorString("Unable to initalize any audio device (even FMOD nosound device), please check your audio "
                        "drivers and/or hardware for malfunction");
            // Not even the silent output started. The system is given up and audio marked as
            // disabled, so ApplySettings returns early from now on instead of trying again.
            m_FMODSystem->close();
            m_FMODSystem->release();
            m_FMODSystem = nullptr;
            m_DisableAudio = true;
            return false;
        }
        // In batch mode silence is expected. Elsewhere the flag makes the next end of a player
        // pause try for a real device again.
        if (!IsBatchmode())
        {
            LogPrintf("FMOD failed to initialize any audio devices, running on emulated software output with no "
                      "sound. Please check your audio drivers and/or hardware for malfunction.\n");
            m_EmulatedOutput = true;
        }
        else
            LogPrintf("FMOD initialized on nosound output\n");
    }
    if ((r = m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster)) != ak::kOK)
    {
        ReportError("FMOD failed to setup master channel groups ... ", r);
        return false;
    }

    // From here on the rate and length in effect count, which may differ from the settings.
    int rate = 0, outputChannels = 0;
    AUDIO_CALL(m_FMODSystem->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    g_DSPConfiguration.sampleRate.store(rate, std::memory_order_relaxed);
    unsigned int bufferLength = 0;
    m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    g_DSPConfiguration.bufferLength.store(bufferLength, std::memory_order_relaxed);
    // The mixed clock starts from the kit's own clock, so the ticks that CountMixedFrames adds go
    // on from the same time line. This happens before the master unit that counts is created.
    g_DSPConfiguration.mixedClock.store(GetDSPClock(), std::memory_order_relaxed);
    AudioPlugins::PublishHostTick(GetDSPClock());
    AudioPlugins::PublishHostSettings(g_DSPConfiguration.flags.load() & 3u, uint32_t(std::max(rate, 0)), bufferLength);
    // The bundle's plug-ins are loaded before the definitions are refreshed, so that their effects
    // are listed too.
    AudioPlugins::LoadBundlePlugins();
    AudioPlugins::RefreshDefinitions();
    // At least 1, even if the kit reported no output channels.
    AudioPlugins::SharedAmbisonicData().speakerCount = std::max(outputChannels, 1);

    ak::DSPDescription master;
    std::snprintf(master.name, sizeof(master.name), "MasterDSP");
    master.read = &MasterDSPRead;
    master.idle = &MasterDSPIdle;
    master.skipped = &CountMixedFrames;
    AUDIO_CALL(m_FMODSystem->createDSP(&master, &m_MasterDSP));
    if (m_MasterDSP != nullptr)
        AUDIO_CALL(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr));
    // The hook unit gets no skipped callback: counting is the master unit's work alone, and a
    // skipped block has no jobs to run.
    ak::DSPDescription hook;
    std::snprintf(hook.name, sizeof(hook.name), "AudioOutputHook");
    hook.read = &OutputHookRead;
    hook.idle = &OutputHookIdle;
    AUDIO_CALL(m_FMODSystem->createDSP(&hook, &m_OutputHookDSP));
    if (m_OutputHookDSP != nullptr)
        AUDIO_CALL(m_ChannelGroup_FMODMaster->addDSP(m_OutputHookDSP, nullptr));
    AudioOutputHookManager::Get().SetOutputDescription(
        AudioOutputDescription{uint32_t(std::max(rate, 0)), uint32_t(std::max(outputChannels, 0)), bufferLength});

    // Builds two branches under the master: FX_IgnoreVol with FX_UseVol inside it, and
    // NoFX_IgnoreVol with NoFX_UseVol inside it. The master volume is set on the two inner groups,
    // so a sound in an outer group escapes it. Sounds of FX_UseVol still pass through
    // FX_IgnoreVol, where the listener's filters sit, while the NoFX branch goes around them. The
    // chain stops at the first step that fails.
    const bool groups = m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol) == ak::kOK &&
                        m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol) == ak::kOK &&
                        m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol) == ak::kOK &&
                        m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol) == ak::kOK &&
                        m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol) == ak::kOK &&
                        m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol) == ak::kOK &&
                        m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol) == ak::kOK &&
                        m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol) == ak::kOK;
    if (!groups)
    {
        ErrorString("FMOD failed to setup channel groups ... ");
        return false;
    }

    RefreshOutputChain();

    m_SoundManager = KOLVI_NEW(SoundManager, kMemAudio)();
    return true;
}

void AudioManager::RefreshOutputChain()
{
    // The kit's reverb unit goes behind the effect chain: from the output of the master
    // head's parent into the head's second input level.
    if (m_ChannelGroup_FMODMaster == nullptr)
        return;
    ak::DSP* head = nullptr;
    if (AUDIO_CALL(m_ChannelGroup_FMODMaster->getDSPHead(&head)) == ak::kOK && head != nullptr)
    {
        ak::DSP* parent = nullptr;
        ak::DSP* down = nullptr;
        ak::DSP* target = nullptr;
        // The path is head, its first input, and that unit's first input as the target. If a link
        // is missing, nothing is moved.
        if (head->getOutput(0, &parent, nullptr) == ak::kOK && head->getInput(0, &down, nullptr) == ak::kOK &&
            down != nullptr && down->getInput(0, &target, nullptr) == ak::kOK && parent != nullptr && target != nullptr)
        {
            int inputs = 0;
            AUDIO_CALL(parent->getNumInputs(&inputs));
            // Counts down because the loop disconnects inputs: taking out number 3 leaves 2, 1 and
            // 0 where they were.
            for (int i = inputs - 1; i >= 0; --i)
            {
                ak::DSP* unit = nullptr;
                if (AUDIO_CALL(parent->getInput(i, &unit, nullptr)) != ak::kOK || unit == nullptr)
                    continue;
                char name[32] = {};
                AUDIO_CALL(unit->getInfo(name, nullptr, nullptr, nullptr, nullptr));
                if (std::strcmp(name, "SFX Reverb") != 0)
                    continue;
                // Cut from its old place before it is added to the new one, or the reverb would be
                // heard through both.
                AUDIO_CALL(unit->disconnectAll(false, true));
                AUDIO_CALL(target->addInput(unit, nullptr));
            }
        }
    }
}

// Makes one attempt to configure and start the output, and returns false at the first step without
// a fallback. With forceDriverRate the project's and the kit's sample rates are passed over.
// InitializeFMOD may call it up to three times on the same system, so it sets its state anew each
// time.
bool AudioManager::SetupOutput(bool forceDriverRate, ak::OutputType output)
{
    CheckConsistency();
    const ak::OutputType selected = m_DisableAudio ? ak::OutputType::NoSound : output;
    ak::Result r = m_FMODSystem->setOutput(selected);
    if (r != ak::kOK)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "FMOD was unable to select requested output: %d", int(selected));
        ReportError(text, r);
        return false;
    }
    // The hooks run after the output is selected and before its drivers are asked for, so they can
    // still influence what is found.
    for (PlatformHook* hook : m_PlatformHooks)
        hook->OnOutputSelected();
    int drivers = 0;
    r = m_FMODSystem->getNumDrivers(&drivers);
    if (r != ak::kOK || drivers == 0)
    {
        // Having no drivers is a failure even when the call itself succeeded, so an error code is
        // put in for the report.
        ReportError("FMOD failed to get number of drivers ... ", r != ak::kOK ? r : ak::kErrOutputInit);
        return false;
    }
    int driver = 0;
    if ((r = m_FMODSystem->getDriver(&driver)) != ak::kOK)
    {
        ReportError("FMOD failed to get driver the current driver ... ", r);
        return false;
    }
    ak::SpeakerMode driverMode = ak::SpeakerMode::Stereo;
    if ((r = m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, &m_DriverSystemRate, &driverMode)) != ak::kOK)
    {
        ReportError("FMOD failed to get driver capabilities ... ", r);
        return false;
    }
    m_DriverSpeakerMode = int(driverMode);
    // Starts from the request, not from the length a former start wrote back. After a request of 0
    // that ended at 1024, the next start asks for the kit's default again.
    m_DSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveRequestedDSPBufferSize = m_RequestedDSPBufferSize;
    // Snapshot of the settings this start uses; ApplySettings compares against it to see whether a
    // restart is needed.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveVirtualVoices = m_VirtualVoiceCount;
    m_ActiveRealVoices = m_RealVoiceCount;
    // The project's mode is lowered to what the driver offers: 6 on a driver with 2 gives 2. Mode
    // 7 is exempt and is passed on as chosen.
    if (m_DefaultSpeakerMode != 7 && m_DriverSpeakerMode < m_DefaultSpeakerMode)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;

    ak::DriverData driverData;
    if (const PlayerSettings* settings = GetPlayerSettingsOrNull())
    {
        // Preparing for recording wins over muting others: with both set the category is 4, with
        // muting alone 2, with neither 1.
        driverData.audioSessionCategory =
            settings->prepareIOSForRecording ? 4 : (settings->muteOtherAudioSources ? 2 : 1);
        driverData.forceSpeakerOutput = settings->forceIOSSpeakersWhenRecording ? 1 : 0;
        driverData.forceMixWithOthers = settings->muteOtherAudioSources ? 0 : 1;
    }
    else
    {
        // Without player settings, the same values as with these options turned off.
        driverData.audioSessionCategory = 1;
        driverData.forceMixWithOthers = 1;
    }

    if (m_FMODSystem->setSpeakerMode(ak::SpeakerMode(m_ActiveSpeakerMode)) != ak::kOK)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "FMOD could not set speaker mode to the one specified in the project settings (%d). Falling "
                      "back to stereo.",
                      m_DefaultSpeakerMode);
        WarningString(text);
        // The snapshot must name the mode really in use, so it follows the fallback.
        m_ActiveSpeakerMode = 2;
        if ((r = m_FMODSystem->setSpeakerMode(ak::SpeakerMode::Stereo)) != ak::kOK)
        {
            ReportError("FMOD failed to set speaker mode ... ", r);
            return false;
        }
    }
    unsigned int length = 0;
    int count = 0;
    if ((r = m_FMODSystem->getDSPBufferSize(&length, &count)) != ak::kOK)
    {
        ReportError("FMOD failed to get number of DSP buffers", r);
        return false;
    }
    // Remembered at the first start only, because later the kit answers with the length that was
    // set here. After a run with 256, a request of 0 thus still goes back to the first value, say
    // 1024.
    if (m_FMODDefaultDSPBufferSize == 0)
        m_FMODDefaultDSPBufferSize = length;
    const unsigned int wanted = m_DSPBufferSize > 0 ? unsigned(m_DSPBufferSize) : m_FMODDefaultDSPBufferSize;
    if ((r = m_FMODSystem->setDSPBufferSize(wanted, count)) != ak::kOK)
    {
        ReportError("FMOD failed to set DSP Buffer size ... ", r);
        return false;
    }
    int softwareRate = 0, resampler = 0;
    ak::SoundFormat format = ak::SoundFormat::PCMFloat;
    if ((r = m_FMODSystem->getSoftwareFormat(&softwareRate, &format, nullptr, nullptr, &resampler, nullptr)) != ak::kOK)
    {
        ReportError("FMOD failed to get software format ... ", r);
        return false;
    }
    // Only the rate differs between the attempts; sample format and resampler stay as the kit
    // reported them.
    auto trySet = [&](int rate) { return m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler) == ak::kOK; };
    bool rateSet = false;
    if (!forceDriverRate)
    {
        // Rates are tried in the order project, kit, driver. With a project rate of 44100 and a
        // kit rate of 48000, 44100 comes first, then 48000, and the driver's rate if both are
        // refused. A project rate of 0 skips the first step without a warning.
        if (m_SampleRate != 0)
        {
            rateSet = trySet(m_SampleRate);
            if (!rateSet)
            {
                char text[256];
                std::snprintf(text, sizeof(text),
                              "FMOD failed to set the software format to the custom sample rate %d, trying software "
                              "fallback rate %d",
                              m_SampleRate, softwareRate);
                WarningString(text);
            }
        }
        if (!rateSet)
        {
            rateSet = trySet(softwareRate);
            if (!rateSet)
            {
                char text[256];
                std::snprintf(text, sizeof(text),
                              "FMOD failed to set the software format to the previously acquired software sample rate "
                              "%d, trying device driver's system output rate %d",
                              softwareRate, m_DriverSystemRate);
                WarningString(text);
            }
        }
    }
    // Reached when the other rates were refused or when the caller forced the driver's rate. It is
    // the last choice, so a refusal here ends the attempt.
    if (!rateSet)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Forced to initialize FMOD to to the device driver's system output rate %d, this may impact "
                      "performance and/or give inconsistent experiences compared to selected sample rate %d",
                      m_DriverSystemRate, m_SampleRate != 0 ? m_SampleRate : softwareRate);
        WarningString(text);
        if ((r = m_FMODSystem->setSoftwareFormat(m_DriverSystemRate, format, 0, 8, resampler)) != ak::kOK)
        {
            ReportError("FMOD failed to set the software format to the device driver's system output rate", r);
            return false;
        }
    }
    // The real voices are the channels that are mixed, while init below gets the virtual voice
    // count as the number of channels that can exist.
    if ((r = m_FMODSystem->setSoftwareChannels(m_RealVoiceCount)) != ak::kOK)
    {
        ReportError("FMOD failed to set software channel count ... ", r);
        return false;
    }
    ak::AdvancedSettings advanced;
    advanced.cbSize = sizeof(advanced);
    advanced.stackSizeStream = 131072;
    advanced.stackSizeMixer = 1048576;
    AUDIO_CALL(m_FMODSystem->setAdvancedSettings(&advanced));
    if ((r = m_FMODSystem->init(m_VirtualVoiceCount, 0, &driverData)) != ak::kOK)
    {
        ReportError("FMOD failed to initialize the output device.", r);
        return false;
    }
    // The kit may settle on another length than the one asked for, so it is asked again after the
    // start.
    unsigned int finalLength = 0;
    if (m_FMODSystem->getDSPBufferSize(&finalLength, nullptr) == ak::kOK)
        m_DSPBufferSize = int32_t(finalLength);
    // The length in effect is written back to the settings; the snapshot follows it, so the
    // next settings check sees no change.
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    return true;
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplySettings();
}

// Makes the kit match the settings: starts it if it is not running, restarts it if a setting
// changed that is fixed at start, then applies those that can change while it runs. Disabled audio
// leaves everything as it is.
void AudioManager::ApplySettings()
{
    if (m_DisableAudio)
        return;
    // A start that failed early can leave a system without a master group, so either being null
    // counts as not running.
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
    {
        InitializeFMOD(ak::OutputType::Automatic);
        m_ListenerPause = false;
    }
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    // A speaker mode above the driver's is no change, since SetupOutput lowered it on purpose.
    // With the driver at 2, a setting of 5 and an active 2 stay. With the driver at 5, going from
    // 2 to 3 restarts.
    if (m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
        m_ActiveRealVoices != m_RealVoiceCount || m_ActiveVirtualVoices != m_VirtualVoiceCount ||
        m_ActiveRequestedDSPBufferSize != m_RequestedDSPBufferSize ||
        (m_ActiveSpeakerMode != m_DefaultSpeakerMode && !(m_DefaultSpeakerMode > m_DriverSpeakerMode)))
        ShutdownReinitialize();
    m_AppliedVolume = m_Volume;
    // The groups are tested again because a restart just above may have failed and left them null.
    if (m_ChannelGroup_FX_UseVol != nullptr)
        AUDIO_CALL(m_ChannelGroup_FX_UseVol->setVolume(m_AppliedVolume));
    if (m_ChannelGroup_NoFX_UseVol != nullptr)
        AUDIO_CALL(m_ChannelGroup_NoFX_UseVol->setVolume(m_AppliedVolume));
    if (m_FMODSystem != nullptr)
        AUDIO_CALL(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Releases the inner group of each branch before the outer one that holds it. Pointers are cleared
// as well, so a second call does nothing; the master group belongs to the system and is just
// forgotten.
void AudioManager::ReleaseChannelGroups()
{
    for (ak::ChannelGroup** group : {&m_ChannelGroup_NoFX_UseVol, &m_ChannelGroup_NoFX_IgnoreVol,
                                     &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_FX_IgnoreVol})
    {
        if (*group != nullptr)
            AUDIO_CALL((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        AUDIO_CALL(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    if (m_OutputHookDSP != nullptr)
        AUDIO_CALL(m_OutputHookDSP->release());
    m_OutputHookDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
}

// Takes down what lives inside the kit, users before the things they use, and closes the system
// without releasing it. ShutdownAudio releases it afterwards, and ShutdownReinitialize starts it
// again. Does nothing without a system.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Told first, while the system and its objects still exist.
    for (PlatformHook* hook : m_PlatformHooks)
        hook->OnFMODClosing();
    if (m_RecordingOutput != nullptr)
        m_RecordingOutput->release();
    m_RecordingOutput = nullptr;
    // Bypass states are read while the filter units still exist, because the cleanups below
    // release them. ShutdownReinitialize puts the states back on the new units.
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(TypeOf<MonoBehaviour>(), behaviours);
    for (Object* o : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(o);
        if (ak::DSP* dsp = static_cast<ak::DSP*>(behaviour->GetAudioCustomFilterDSP()))
            if (AudioCustomFilter* filter = AudioCustomFilterOf(*behaviour))
                AUDIO_CALL(dsp->getBypass(&filter->m_SavedBypassState));
    }
    // Sources stop before the mixers and groups they play into go away, and before the clips
    // release their sounds.
    ForEachObject<AudioSource>([](AudioSource& source) { source.Cleanup(); });
    ForEachObject<AudioListener>([](AudioListener& listener) { listener.ReleaseFilters(); });
    AudioSampleProviderChannel::StopAll();
    for (AudioReverbZone* zone : m_ReverbZones)
        zone->ReleaseReverb();
    for (AudioMixer* mixer : m_Mixers)
        mixer->ReleaseMixer();
    // The lambda takes a local copy of the pointer, so it does not need to capture the manager.
    ak::System* system = m_FMODSystem;
    ForEachAudioPlayableOutput([system](AudioPlayableOutput& output) { ReleaseAudioPlayableOutput(output, system); });
    ReleaseChannelGroups();
    // Clips give back their sounds while the sound manager still exists.
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.ReleaseClipSound(); });
    if (m_SoundManager != nullptr)
        KOLVI_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    AUDIO_CALL(m_FMODSystem->close());
}

// May be called twice: after the first call the pointer is null, and both steps are passed over.
void AudioManager::ShutdownAudio()
{
    CloseFMOD();
    if (m_FMODSystem != nullptr)
        m_FMODSystem->release();
    m_FMODSystem = nullptr;
}

// Restarts the kit and has each kind of object rebuild its part. If the start fails, nothing is
// rebuilt and no change is announced.
void AudioManager::ShutdownReinitialize()
{
    ak::OutputType output = ak::OutputType::Automatic;
    if (m_FMODSystem != nullptr)
        AUDIO_CALL(m_FMODSystem->getOutput(&output));
    CloseFMOD();
    if (!InitializeFMOD(ak::OutputType::Automatic))
        return;
    // Clips reload before the sources that play them wake up, and the listeners' filters are
    // applied before their bypass states are put back.
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.ReloadClipSound(); });
    ForEachObject<AudioSource>([](AudioSource& source) { source.AwakeFromReload(); });
    ForEachObject<AudioListener>([](AudioListener& listener) { listener.ApplyFilters(); });
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(TypeOf<MonoBehaviour>(), behaviours);
    for (Object* o : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(o);
        if (AudioCustomFilter* filter = AudioCustomFilterOf(*behaviour))
            if (ak::DSP* dsp = filter->GetDSP())
                AUDIO_CALL(dsp->setBypass(filter->m_SavedBypassState));
    }
    std::vector<AudioReverbZone*> zones = m_ReverbZones;
    for (AudioReverbZone* zone : zones)
        zone->ApplyReverb();
    // Announced at once rather than at the next update, so a caller that asked for the restart
    // finds the scripts informed on return.
    m_ConfigChangePending = true;
    DeliverConfigurationChanged();
}

// One frame of audio on the main thread: mixers, pending sources, listeners, sources and zones
// bring their state up to date, then the kit's own update runs with it. Device changes and
// restarts wait until after that, when no list is being walked any more.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    // Mixers first: a source that starts or moves this frame finds its group's runtime made
    // and its snapshot levels applied.
    if (!m_Mixers.empty())
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        const float unscaled = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
        // Walks a copy, because an update may add or remove mixers, and looks each one up in the
        // live list before use, as it may have been removed or destroyed meanwhile. The loops for
        // listeners, sources and zones do the same.
        std::vector<AudioMixer*> mixers = m_Mixers;
        for (AudioMixer* mixer : mixers)
            if (std::find(m_Mixers.begin(), m_Mixers.end(), mixer) != m_Mixers.end())
                mixer->UpdateMixer(mixer->GetUpdateInUnscaledTime() ? unscaled : delta);
    }
    // Pending sources start on the engine's DSP time line.
    const uint64_t clock = GetDSPClock();
    // Clock, rate and paused total are read once, so the sources starting in this frame share one
    // time base.
    const int rate = GetOutputSampleRate();
    std::vector<AudioSource*> pending = m_PendingSources;
    // Emptied before the sources start, so one that queues itself again during the loop is kept
    // for the next update.
    m_PendingSources.clear();
    for (AudioSource* source : pending)
        source->StartPending(clock, rate, m_PausedTotal);
    // Listeners move before the sources, so a source's update sees this frame's listener matrix.
    std::vector<AudioListener*> listeners = m_Listeners;
    for (AudioListener* listener : listeners)
        if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
            listener->Update();
    std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        if (std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end())
            source->Update();
    std::vector<AudioReverbZone*> zones = m_ReverbZones;
    for (AudioReverbZone* zone : zones)
        if (std::find(m_ReverbZones.begin(), m_ReverbZones.end(), zone) != m_ReverbZones.end())
            zone->Update();
    g_DSPConfiguration.sampleRate.store(rate, std::memory_order_relaxed);
    // Replaces the lowest two bits and keeps the others: 1 while running, 1 | 2 = 3 while the
    // player is paused.
    uint32_t flags = g_DSPConfiguration.flags.load(std::memory_order_relaxed) & ~3u;
    flags |= 1u | (m_PlayerPause ? 2u : 0u);
    g_DSPConfiguration.flags.store(flags, std::memory_order_relaxed);
    AudioPlugins::PublishHostSettings(flags & 3u, uint32_t(std::max(rate, 0)),
                                      g_DSPConfiguration.bufferLength.load(std::memory_order_relaxed));
    // Output jobs join and leave at the start of the next mixed block (the mixing side
    // applies their commands); retired ones are disposed here, graphs answer their events
    // after the mix.
    AudioOutputHookManager::Get().DisposeRetiredJobs();
    AUDIO_CALL(m_FMODSystem->update());
    DSPGraphFactory::Get().DrainAll();
    // Reads and clears the flag in one step, so a notice arriving at this moment is either handled
    // now or stays for the next update.
    if (m_DeviceListChanged.exchange(false, std::memory_order_acq_rel))
        ReselectOutputDeviceAfterListChange();
    // Comes after the device choice, which may have just asked for a reset; it is then done in the
    // same frame. The flag is cleared first so that a callback during the restart can ask for
    // another one.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ShutdownReinitialize();
    }
    DeliverConfigurationChanged();
}

void AudioManager::FixedUpdate()
{
    std::vector<AudioListener*> listeners = m_Listeners;
    for (AudioListener* listener : listeners)
        listener->FixedUpdate();
    // The same copy and lookup as in Update: a source may leave the list while another one
    // updates.
    std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        if (std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end())
            source->FixedUpdate();
}

// Pause asked for by the listener side. It is kept apart from the player's pause, and sound time
// goes on only when neither is set.
void AudioManager::SetPause(bool paused)
{
    if (m_ListenerPause == paused)
        return;
    m_ListenerPause = paused;
    UpdatePauseState();
}

void AudioManager::SetPlayerPause(bool paused)
{
    if (m_PlayerPause == paused)
        return;
    m_PlayerPause = paused;
    // The flag is cleared before the restart, because InitializeFMOD sets it again if there is
    // still no real device.
    if (!paused && m_EmulatedOutput)
    {
        m_EmulatedOutput = false;
        ShutdownReinitialize();
    }
    UpdatePauseState();
}

// Measures how long the kit's clock ran while paused. The start is noted when the first of the two
// pauses begins and the span is added when the last one ends: paused at clock 48000 and resumed at
// 96000 adds 48000. A second pause on top of the first does not move the start.
void AudioManager::UpdatePauseState()
{
    const uint64_t now = GetDSPClock();
    if (m_ListenerPause || m_PlayerPause)
    {
        if (!m_PauseStartSet)
        {
            m_PauseStartSet = true;
            m_PauseStart = now;
        }
    }
    else if (m_PauseStartSet)
    {
        // The smaller value is subtracted so that a clock now behind the start, as after a
        // restart, adds 0 instead of wrapping around.
        m_PausedTotal += now - std::min(now, m_PauseStart);
        m_PauseStartSet = false;
        m_PauseStart = 0;
    }
    std::vector<AudioSource*> sources = m_Sources;
    for (AudioSource* source : sources)
        source->UpdatePauseState();
}

// Joins the two 32-bit halves: hi = 1 and lo = 5 give 4294967301. 0 stands for no system or a
// failed call.
uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    if (m_FMODSystem->getDSPClock(&hi, &lo) != ak::kOK)
        return 0;
    return (uint64_t(hi) << 32) | lo;
}

int AudioManager::GetOutputSampleRate() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    if (m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != ak::kOK)
        return 0;
    return rate;
}

// Asks the kit for the length in effect, in contrast to m_RequestedDSPBufferSize, which holds the
// wish.
unsigned int AudioManager::GetDSPBufferSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int length = 0;
    if (AUDIO_CALL(m_FMODSystem->getDSPBufferSize(&length, nullptr)) != ak::kOK)
        return 0;
    return length;
}

int AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int count = 0;
    if (AUDIO_CALL(m_FMODSystem->getNumDrivers(&count)) != ak::kOK)
        return 0;
    return count;
}

// The clock without its paused part, in seconds. At clock 144000 with 48000 paused and a rate of
// 48000 it gives 2.0. A pause still running is counted up to now, so the time stands still during
// it.
double AudioManager::GetDSPTime() const
{
    const int rate = GetOutputSampleRate();
    if (rate <= 0)
        return 0.0;
    const uint64_t clock = GetDSPClock();
    uint64_t paused = m_PausedTotal;
    if (m_PauseStartSet)
        paused += clock - std::min(clock, m_PauseStart);
    // Limited so that a clock smaller than the paused total gives 0 and not a huge unsigned
    // number.
    return double(clock - std::min(clock, paused)) / double(rate);
}

// Chooses the output by its identifier; null or all zeros means the default, driver 0. A switch to
// a named device marks a configuration change for the next delivery. False means no system, no
// driver with that identifier, or a driver that could not be set.
bool AudioManager::SetOutputDevice(const ak::Guid* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    static const ak::Guid zero;
    if (guid == nullptr || std::memcmp(guid, &zero, sizeof(zero)) == 0)
    {
        m_OutputDevice = ak::Guid();
        return m_FMODSystem->setDriver(0) == ak::kOK;
    }
    int count = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&count) != ak::kOK || m_FMODSystem->getDriver(&current) != ak::kOK)
        return false;
    char name[64];
    ak::Guid currentGuid;
    // The device is already in use, so there is neither a switch nor a notification.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &currentGuid) == ak::kOK &&
        std::memcmp(&currentGuid, guid, sizeof(ak::Guid)) == 0)
        return true;
    for (int i = 0; i < count; ++i)
    {
        ak::Guid g;
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &g) != ak::kOK ||
            std::memcmp(&g, guid, sizeof(ak::Guid)) != 0)
            continue;
        const ak::Result r = m_FMODSystem->setDriver(i);
        if (r == ak::kOK)
        {
            m_ConfigChangePending = true;
            m_DeviceWasChanged = true;
            m_OutputDevice = *guid;
            return true;
        }
        // The new device did not start, so the former one is set again to keep sound going; the
        // call still fails.
        if (r == ak::kErrOutputInit)
            m_FMODSystem->setDriver(current);
        return false;
    }
    return false;
}

// Tries the stored choice again after devices came or went. With no drivers left nothing is done,
// and the next list change brings another try.
void AudioManager::ReselectOutputDeviceAfterListChange()
{
    if (GetNumOutputDrivers() <= 0)
        return;
    const ak::Guid stored = m_OutputDevice;
    if (SetOutputDevice(&stored))
    {
        // Set here too, because SetOutputDevice leaves these flags alone when it takes the default
        // or finds the device already in use.
        m_ConfigChangePending = true;
        m_DeviceWasChanged = true;
        return;
    }
    WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to "
                  "reset sound system.");
    // Only asks for the restart; Update does it right after this call.
    m_ResetRequested = true;
}

void AudioManager::SetPreferredRecordingDevice(const ak::Guid* guid)
{
    m_RecordingDevice = guid != nullptr ? *guid : ak::Guid();
}

void AudioManager::DeliverConfigurationChanged()
{
    if (!m_ConfigChangePending)
        return;
    // The flags are copied and cleared before the callbacks run, so a change made inside one
    // counts as a new notification.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigChangePending = false;
    m_DeviceWasChanged = false;
    ++m_NotificationDepth;
    // A callback that changes the configuration lands here again through the restart. Depths 1 and
    // 2 are delivered, while a third nested call is dropped with an error, which ends an endless
    // loop.
    if (m_NotificationDepth <= 2)
    {
        // The engine's own listeners come first, so the script buffers already have the new length
        // when scripts are told.
        GlobalCallbacks::Get().audioConfigurationChanged.Invoke();
        InvokeAudioSettingsConfigurationChanged(deviceWasChanged);
    }
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

// A source is listed once however often it is added, so Update does not run it twice in a frame.
void AudioManager::AddAudioSource(AudioSource* source)
{
    if (std::find(m_Sources.begin(), m_Sources.end(), source) == m_Sources.end())
        m_Sources.push_back(source);
}

void AudioManager::RemoveAudioSource(AudioSource* source)
{
    Unlink(m_Sources, source);
}

// Pending sources wait in this list until the next Update, which empties it and starts them
// together.
void AudioManager::AddPendingSource(AudioSource* source)
{
    if (std::find(m_PendingSources.begin(), m_PendingSources.end(), source) == m_PendingSources.end())
        m_PendingSources.push_back(source);
}

void AudioManager::RemovePendingSource(AudioSource* source)
{
    Unlink(m_PendingSources, source);
}

bool AudioManager::IsPendingSource(const AudioSource* source) const
{
    return std::find(m_PendingSources.begin(), m_PendingSources.end(), source) != m_PendingSources.end();
}

bool AudioManager::IsActiveSource(const AudioSource* source) const
{
    return std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end();
}

void AudioManager::AddAudioListener(AudioListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void AudioManager::RemoveAudioListener(AudioListener* listener)
{
    Unlink(m_Listeners, listener);
}

void AudioManager::AddMixer(AudioMixer* mixer)
{
    if (std::find(m_Mixers.begin(), m_Mixers.end(), mixer) == m_Mixers.end())
        m_Mixers.push_back(mixer);
}

void AudioManager::RemoveMixer(AudioMixer* mixer)
{
    Unlink(m_Mixers, mixer);
}

namespace
{
    // An empty name means that no plug-in was chosen. The search covers just the effects listed
    // for the flag and takes the first with exactly this name, so the answer is null if the
    // plug-in is not loaded.
    const AudioPlugins::Effect* ManagerFindPluginByName(const core::string& name, uint64_t flag)
    {
        if (name.empty())
            return nullptr;
        std::vector<const AudioPlugins::Effect*> effects;
        AudioPlugins::DefinitionsWithFlags(flag, effects);
        for (const AudioPlugins::Effect* effect : effects)
            if (std::strcmp(effect->holder->definition.name, name.c_str()) == 0)
                return effect;
        return nullptr;
    }
} // namespace

const AudioPlugins::Effect* AudioManager::FindSpatializerPlugin() const
{
    return ManagerFindPluginByName(m_SpatializerPlugin, kAudioPluginSpatializer);
}

const AudioPlugins::Effect* AudioManager::FindAmbisonicDecoderPlugin() const
{
    return ManagerFindPluginByName(m_AmbisonicDecoderPlugin, kAudioPluginAmbisonicDecoder);
}

void AudioManager::AddReverbZone(AudioReverbZone* zone)
{
    if (std::find(m_ReverbZones.begin(), m_ReverbZones.end(), zone) == m_ReverbZones.end())
        m_ReverbZones.push_back(zone);
}

void AudioManager::RemoveReverbZone(AudioReverbZone* zone)
{
    Unlink(m_ReverbZones, zone);
}

// The pointer is kept as it is and used at each output setup and close, so a hook has to be
// removed before it is destroyed.
void AudioManager::AddPlatformHook(PlatformHook* hook)
{
    m_PlatformHooks.push_back(hook);
}

void AudioManager::RemovePlatformHook(PlatformHook* hook)
{
    Unlink(m_PlatformHooks, hook);
}

void AudioManager::UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                                  const Vector3f& forward)
{
    if (m_FMODSystem != nullptr)
    {
        const ak::Vector p{position.x, position.y, position.z};
        const ak::Vector v{velocity.x, velocity.y, velocity.z};
        const ak::Vector f{forward.x, forward.y, forward.z};
        const ak::Vector u{up.x, up.y, up.z};
        // The kit takes forward before up, the reverse of this method's own parameters.
        AUDIO_CALL(m_FMODSystem->set3DListenerAttributes(0, &p, &v, &f, &u));
    }
    // Keeps a copy of the first listener's matrix, which that listener has refreshed just before
    // it calls here.
    if (const AudioListener* first = GetFirstListener())
        m_ListenerMatrix = first->GetWorldToLocalMatrix();
}

// Made at first need and owned by the manager until its destructor. Existing buffers without room
// are resized before they are handed out.
ScriptCallbackBuffers& AudioManager::EnsureScriptBuffers()
{
    if (m_ScriptBuffers == nullptr)
        m_ScriptBuffers = KOLVI_NEW(ScriptCallbackBuffers, kMemAudio)();
    else if (m_ScriptBuffers->ReaderCapacity() == 0)
        m_ScriptBuffers->Resize();
    return *m_ScriptBuffers;
}

// Gives the driver number for a name shown to scripts, or -1 if the name is unknown. An empty name
// means the preferred recording device, or driver 0 if none matches it.
int AudioManager::GetMicrophoneDeviceIDFromName(const core::string& name)
{
    if (m_RecordingDeviceMap.empty() && m_FMODSystem != nullptr)
    {
        int count = 0;
        if (m_FMODSystem->getRecordNumDrivers(&count) == ak::kOK)
            for (int i = 0; i < count; ++i)
            {
                char driverName[512] = {};
                if (m_FMODSystem->getRecordDriverInfo(i, driverName, sizeof(driverName), nullptr) != ak::kOK)
                    continue;
                core::string candidate(driverName);
                // Devices with equal names get a number so that each can be chosen: three called
                // "Mic" become "Mic", "Mic 1" and "Mic 2".
                for (int k = 1; m_RecordingDeviceMap.count(candidate) != 0; ++k)
                {
                    char suffixed[600];
                    std::snprintf(suffixed, sizeof(suffixed), "%s %i", driverName, k);
                    candidate = suffixed;
                }
                m_RecordingDeviceMap[candidate] = i;
            }
    }
    if (name.empty())
    {
        if (m_FMODSystem == nullptr)
            return -1;
        int count = 0;
        const ak::Result r = m_FMODSystem->getRecordNumDrivers(&count);
        if (r != ak::kOK)
        {
            ReportError("Failed to get number of recording devices", r);
            return -1;
        }
        for (int i = 0; i < count; ++i)
        {
            char driverName[255];
            ak::Guid guid;
            if (m_FMODSystem->getRecordDriverInfo(i, driverName, sizeof(driverName), &guid) == ak::kOK &&
                std::memcmp(&guid, &m_RecordingDevice, sizeof(guid)) == 0)
                return i;
        }
        return 0;
    }
    auto it = m_RecordingDeviceMap.find(name);
    return it != m_RecordingDeviceMap.end() ? it->second : -1;
}

// Makes a clip, lets the kit record into its sound and returns the clip's instance ID, or 0 on
// failure. Accepted lengths are 1 to 3599 seconds. On a failure after the clip was made, both the
// sound and the clip are destroyed again.
int32_t AudioManager::StartRecord(int deviceID, bool loop, int lengthSeconds, int frequency)
{
    if (m_FMODSystem == nullptr)
        return 0;
    if (lengthSeconds <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (lengthSeconds >= 3600)
    {
        ErrorString("Length of the recording must be less than one hour");
        return 0;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    uint32_t caps = 0;
    ak::Result r = m_FMODSystem->getRecordDriverCaps(deviceID, &caps, nullptr, nullptr);
    if (r != ak::kOK)
        ReportError("Failed to get recording driver capabilities", r);
    SoundHandle::Instance* instance = nullptr;
    if (r == ak::kOK && m_SoundManager != nullptr)
    {
        ak::SoundFormat format = ak::SoundFormat::PCM16;
        int bytes = 2;
        // Takes the first format of this order that the device offers. If it names none of them,
        // 16-bit samples stay chosen.
        if (caps & ak::kCapsOutputFormatPCM16)
            format = ak::SoundFormat::PCM16, bytes = 2;
        else if (caps & ak::kCapsOutputFormatPCM8)
            format = ak::SoundFormat::PCM8, bytes = 1;
        else if (caps & ak::kCapsOutputFormatPCM24)
            format = ak::SoundFormat::PCM24, bytes = 3;
        else if (caps & ak::kCapsOutputFormatPCM32)
            format = ak::SoundFormat::PCM32, bytes = 4;
        else if (caps & ak::kCapsOutputFormatPCMFloat)
            format = ak::SoundFormat::PCMFloat, bytes = 4;
        ak::CreateSoundExInfo info;
        info.cbSize = sizeof(info);
        info.numChannels = 1;
        info.defaultFrequency = frequency;
        info.format = format;
        // Size in bytes for one channel: 10 s at 44100 Hz with 2 bytes give 882000. The product is
        // formed in 64 bits, since 3599 * 192000 * 4 = 2764032000 would already overflow a signed
        // int.
        info.length = unsigned(uint64_t(lengthSeconds) * uint64_t(frequency) * uint64_t(bytes));
        r = m_SoundManager->CreateSoundInstance(&instance, "Microphone", 0x450, clip, 0, 0, &info);
        if (r != ak::kOK)
        {
            ReportError("Failed to create sound clip for recording", r);
            instance = nullptr;
        }
    }
    if (instance != nullptr)
    {
        r = m_SoundManager->StartRecording(deviceID, instance, loop);
        if (r == ak::kOK)
        {
            // The clip takes over the sound only after recording has started, so on the failure
            // path below the instance is still this method's to destroy.
            clip->Reset();
            clip->SetSoundFromInstance(instance);
            clip->SetName("Microphone");
            return clip->GetInstanceID();
        }
        ReportError("Starting microphone failed", r);
        m_SoundManager->DestroyInstance(instance);
    }
    Object::DestroyAndFree(clip);
    return 0;
}

bool AudioManager::EndRecord(int deviceID)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_FMODSystem->recordStop(deviceID);
    return true;
}

// 0 can mean the very start of the recording, no system or a failed call; the caller cannot tell
// them apart.
uint32_t AudioManager::GetRecordPosition(int deviceID)
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int position = 0;
    if (m_FMODSystem->getRecordPosition(deviceID, &position) != ak::kOK)
        return 0;
    return position;
}

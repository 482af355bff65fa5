#pragma once
// ak::System: one software mixer and everything it plays. Created by System_Create, set up
// before init (output, format, buffer size, callbacks), then init starts the stream thread
// and, for a device output, the mixer thread ("FMOD mixer thread"). close stops them;
// release frees the system and every object it made.
//
// Threads: every call may come from any thread; calls are serialised by the system's lock,
// which the mixing thread also holds while it mixes a block, so a call may wait up to one
// block. Unit callbacks run on the mixing thread inside that lock and may call the kit; an
// update they call does nothing (the block in progress is the frame's). Channel end
// callbacks run inside update, on its caller's thread.
//
// The DSP clock counts the frames mixed since init. With a paced output (no sound, WAV
// writer) frames are mixed only inside update, on its caller's thread, up to the host
// clock's time since init (Host.h): nothing is handed to another thread and waited for.
// With a device output the mixer thread runs on the device's time.
#include "platform/audiokit/Common.h"

namespace ak
{
    Result System_Create(System** system);
    // The kit's global memory hooks; accepted before any system exists.
    Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                             MemoryFreeCallback free, uint32_t memoryTypes);
    // The kit's debug level (a bit mask; the kit logs nothing beyond its host log).
    Result Debug_SetLevel(uint32_t level);
    Result Debug_GetLevel(uint32_t* level);

    // The channel index of playSound and playDSP: any free voice.
    inline constexpr int kChannelFree = -1;

    class System
    {
      public:
        // --- Before init ---
        Result setOutput(OutputType output);
        Result getOutput(OutputType* output);
        Result getNumDrivers(int* count);
        Result getDriver(int* driver);
        Result setDriver(int driver);
        Result getDriverInfo(int id, char* name, int nameLength, Guid* guid);
        Result getDriverCaps(int id, uint32_t* caps, int* systemRate, SpeakerMode* speakerMode);
        Result setSpeakerMode(SpeakerMode mode);
        Result getSpeakerMode(SpeakerMode* mode);
        // 16..8192 frames per block; the buffer count is kept.
        Result setDSPBufferSize(unsigned int length, int numBuffers);
        Result getDSPBufferSize(unsigned int* length, int* numBuffers);
        // Rate 8000..192000 Hz; output channels 0 = as the speaker mode gives.
        Result setSoftwareFormat(int sampleRate, SoundFormat format, int outputChannels, int maxInputChannels,
                                 int resampleMethod);
        Result getSoftwareFormat(int* sampleRate, SoundFormat* format, int* outputChannels, int* maxInputChannels,
                                 int* resampleMethod, int* bits);
        // Real voices (mixed); the others play virtually (positions advance, nothing is heard).
        Result setSoftwareChannels(int count);
        Result getSoftwareChannels(int* count);
        Result setAdvancedSettings(AdvancedSettings* settings);
        Result setStreamBufferSize(unsigned int size, TimeUnit unit);
        Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, void* asyncRead, void* asyncCancel, int blockAlign);
        Result setCallback(SystemCallback callback);
        Result set3DRolloffCallback(RolloffCallback callback);
        Result registerOutput(const OutputDescription* description, unsigned int* handle);
        Result createOutputInstance(unsigned int handle, OutputInstance** instance);
        Result getVersion(unsigned int* version);

        // `maxChannels` virtual voices at most (1..4095).
        Result init(int maxChannels, uint32_t flags, void* extraDriverData);
        Result close();
        Result release();
        Result update();

        // --- Running ---
        Result getMasterChannelGroup(ChannelGroup** group);
        Result createChannelGroup(const char* name, ChannelGroup** group);
        Result createDSP(const DSPDescription* description, DSP** dsp);
        Result createDSPByType(DSPType type, DSP** dsp);
        Result createReverb(Reverb** reverb);
        // `nameOrData`: a path, or the bytes with kModeOpenMemory / kModeOpenMemoryPoint
        // (info->length bytes), or ignored with kModeOpenUser.
        Result createSound(const char* nameOrData, Mode mode, CreateSoundExInfo* info, Sound** sound);
        Result createStream(const char* nameOrData, Mode mode, CreateSoundExInfo* info, Sound** sound);
        // `channelIndex` must be -1 (any free voice). The voice starts as asked (paused or not)
        // and is found again through `channel`.
        Result playSound(int channelIndex, Sound* sound, bool paused, Channel** channel);
        Result playDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel);
        Result getDSPClock(unsigned int* hi, unsigned int* lo);
        Result getChannelsPlaying(int* count);
        Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
        Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up);
        Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);

        // --- Recording (this kit has no recording drivers) ---
        Result getRecordNumDrivers(int* count);
        Result getRecordDriverInfo(int id, char* name, int nameLength, Guid* guid);
        Result getRecordDriverCaps(int id, uint32_t* caps, int* minFrequency, int* maxFrequency);
        Result recordStart(int id, Sound* sound, bool loop);
        Result recordStop(int id);
        Result getRecordPosition(int id, unsigned int* position);

        Result setUserData(void* userData);
        Result getUserData(void** userData);

      protected:
        System() = default;
        ~System() = default;
    };

    // The registered recording output's instance.
    class OutputInstance
    {
      public:
        Result release();

      protected:
        OutputInstance() = default;
        ~OutputInstance() = default;
    };
} // namespace ak

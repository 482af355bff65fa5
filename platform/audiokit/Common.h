#pragma once
// The audio kit's shared vocabulary: result codes, mode and format values, and the records
// and callbacks that pass through its calls. Values the engine relies on by number (result
// codes, mode bits, sound types, delay and time units) keep those numbers.
#include <cstddef>
#include <cstdint>

namespace ak
{
    class System;
    class Sound;
    class Channel;
    class ChannelGroup;
    class DSP;
    class DSPConnection;
    class Reverb;
    class OutputInstance;

    // Every call answers one of these; 0 is success. ResultText gives the kit's text for
    // codes 0..95 and "Unknown error." for any other.
    enum Result : int
    {
        kOK = 0,
        kErrChannelAlloc = 10,
        kErrFileBad = 19,
        kErrFileCouldNotSeek = 20,
        kErrFileEOF = 22,
        kErrFileNotFound = 23,
        kErrFormat = 25,
        kErrInitialized = 29,
        kErrTimeout = 30,
        kErrInternal = 32,
        kErrInvalidFloat = 33,
        kErrInvalidHandle = 34,
        kErrInvalidParam = 37,
        kErrInvalidPosition = 38,
        kErrMemory = 43,
        kErrNeedsSoftware = 47,
        kErrNotReady = 54,
        kErrOutputInit = 60,
        kErrUninitialized = 73,
        kErrUnsupported = 80,
    };
    const char* ResultText(int result);

    // Sound and channel mode bits.
    typedef uint32_t Mode;
    enum : Mode
    {
        kModeDefault = 0x00000000,
        kModeLoopOff = 0x00000001,
        kModeLoopNormal = 0x00000002,
        kModeLoopBidi = 0x00000004,
        kMode2D = 0x00000008,
        kMode3D = 0x00000010,
        kModeHardware = 0x00000020,
        kModeSoftware = 0x00000040,
        kModeCreateStream = 0x00000080,
        kModeCreateSample = 0x00000100,
        kModeCreateCompressedSample = 0x00000200,
        kModeOpenUser = 0x00000400,
        kModeOpenMemory = 0x00000800,
        kModeOpenRaw = 0x00001000,
        kModeOpenOnly = 0x00002000,
        kModeAccurateTime = 0x00004000,
        kModeNonBlocking = 0x00010000,
        kModeOpenMemoryPoint = 0x10000000,
    };

    // Storage of a sound's samples. Encoded: kept as the file's bytes and decoded while
    // it plays (compressed samples); its bytes cannot be locked.
    enum class SoundFormat : int32_t
    {
        None = 0,
        PCM8 = 1,
        PCM16 = 2,
        PCM24 = 3,
        PCM32 = 4,
        PCMFloat = 5,
        Encoded = 6,
    };
    // Bits of one sample of a PCM format; 0 for None and Encoded.
    int BitsOfFormat(SoundFormat format);

    // What a sound's bytes are. Bank is the project's own container of sub-sounds
    // (ClipContainer.h). The tracker types are recognised but not decoded.
    enum class SoundType : int32_t
    {
        Unknown = 0,
        AIFF = 1,
        Bank = 8,
        FLAC = 9,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OggVorbis = 14,
        Raw = 16,
        S3M = 17,
        User = 19,
        WAV = 20,
        XM = 21,
    };

    enum class TimeUnit : uint32_t
    {
        MS = 1,
        PCM = 2,
        PCMBytes = 4,
    };

    enum class DelayType : int
    {
        EndMS = 0,
        DSPClockStart = 1,
        DSPClockEnd = 2,
        DSPClockPause = 3,
    };

    enum class OpenState : int
    {
        Ready = 0,
        Loading = 1,
        Error = 2,
        Connecting = 3,
        Buffering = 4,
        Seeking = 5,
        Streaming = 6,
        SetPosition = 7,
    };

    // Automatic takes the output the host chose (Host.h); NoSound mixes without a device.
    enum class OutputType : int
    {
        Automatic = 0,
        Unknown = 1,
        NoSound = 2,
        WavWriter = 3,
        Alsa = 4,
    };

    enum class SpeakerMode : int
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        FivePointOne = 5,
        SevenPointOne = 6,
        Prologic = 7,
    };
    // Output channels of a speaker mode (2 for any mode without a fixed layout).
    int SpeakerModeChannels(SpeakerMode mode);

    enum class DSPType : int
    {
        Unknown = 0,
        Mixer = 1,
        Oscillator = 2,
        Lowpass = 3,
        ItLowpass = 4,
        Highpass = 5,
        Echo = 6,
        Flange = 7,
        Distortion = 8,
        Normalize = 9,
        ParamEQ = 10,
        PitchShift = 11,
        Chorus = 12,
        Reverb = 13,
        SfxReverb = 20,
    };
    // Parameters of the built-in low-pass unit.
    enum : int
    {
        kLowpassCutoff = 0,    // Hz, 10..22000, 5000 at creation
        kLowpassResonance = 1, // 1..10, 1 at creation
    };

    enum class ChannelCallbackType : int
    {
        End = 0,
        VirtualVoice = 1,
    };

    enum class SystemCallbackType : int
    {
        DeviceListChanged = 0,
    };

    // Driver capability bits.
    enum : uint32_t
    {
        kCapsHardware = 0x00000001,
        kCapsOutputMultichannel = 0x00000004,
        kCapsOutputFormatPCM8 = 0x00000008,
        kCapsOutputFormatPCM16 = 0x00000010,
        kCapsOutputFormatPCM24 = 0x00000020,
        kCapsOutputFormatPCM32 = 0x00000040,
        kCapsOutputFormatPCMFloat = 0x00000080,
    };

    struct Vector
    {
        float x = 0, y = 0, z = 0;
    };

    struct Guid
    {
        uint32_t data1 = 0;
        uint16_t data2 = 0, data3 = 0;
        uint8_t data4[8] = {};
    };

    struct ReverbChannelProperties
    {
        int direct = 0;
        int room = 0;
        uint32_t flags = 0;
        DSP* connectionPoint = nullptr;
    };

    // A reverb's room: levels in millibels (hundredths of a decibel; -10000 is silence),
    // times in seconds, reference frequencies in hertz, diffusion and density in percent.
    // `room` is the whole reverberation's level, `roomHF`/`roomLF` its level above
    // `hfReference` and below `lfReference`; `reflections` (after `reflectionsDelay`) the
    // early echoes, `reverb` (a further `reverbDelay` later) the late tail, which falls by
    // 60 dB in `decayTime` (at `hfReference` in decayTime × decayHFRatio). The fields the
    // kit does not use (environment, modulation, ...) are kept as given. A new reverb is
    // silent (room -10000).
    struct ReverbProperties
    {
        int instance = 0;
        int environment = -1;
        float environmentSize = 7.5f;
        float environmentDiffusion = 1.0f;
        int room = -10000;
        int roomHF = 0;
        int roomLF = 0;
        float decayTime = 1.0f;
        float decayHFRatio = 1.0f;
        float decayLFRatio = 1.0f;
        int reflections = -10000;
        float reflectionsDelay = 0.02f;
        int reverb = -10000;
        float reverbDelay = 0.04f;
        float modulationTime = 0.25f;
        float modulationDepth = 0.0f;
        float hfReference = 5000.0f;
        float lfReference = 250.0f;
        float diffusion = 100.0f;
        float density = 100.0f;
        uint32_t flags = 0;
    };

    // Memory hooks of the host (accepted and kept; the kit allocates with the C++ heap).
    typedef void* (*MemoryAllocCallback)(unsigned int size, uint32_t type, const char* source);
    typedef void* (*MemoryReallocCallback)(void* ptr, unsigned int size, uint32_t type, const char* source);
    typedef void (*MemoryFreeCallback)(void* ptr, uint32_t type, const char* source);

    // File access through the host: open answers the size and a handle, read fills a
    // buffer (kErrFileEOF when it delivers fewer bytes than asked), seek moves to an
    // absolute position. The kit calls them on the thread that loads or streams a sound.
    typedef Result (*FileOpenCallback)(const char* name, int unicode, unsigned int* fileSize, void** handle,
                                       void** userData);
    typedef Result (*FileCloseCallback)(void* handle, void* userData);
    typedef Result (*FileReadCallback)(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                                       void* userData);
    typedef Result (*FileSeekCallback)(void* handle, unsigned int position, void* userData);

    typedef Result (*SystemCallback)(System* system, SystemCallbackType type, void* data1, void* data2);
    // The gain of a 3-D voice at a distance from the listener (the kit's own inverse-distance
    // rule when none is set). Mixer thread.
    typedef float (*RolloffCallback)(Channel* channel, float distance);
    // Main thread (from System::update): the voice has ended.
    typedef Result (*ChannelCallback)(Channel* channel, ChannelCallbackType type, void* data1, void* data2);
    // User sounds: fill `data` with `dataBytes` bytes of the sound's format; seek to a PCM
    // position. Called on the thread that creates a user sample, and on the stream thread
    // for user streams.
    typedef Result (*PCMReadCallback)(Sound* sound, void* data, unsigned int dataBytes);
    typedef Result (*PCMSetPositionCallback)(Sound* sound, int subSound, unsigned int position, TimeUnit unit);

    // What a unit's callbacks receive. `instance` is the unit; `pluginData` is free for the
    // unit's own use.
    struct DSPState
    {
        DSP* instance = nullptr;
        void* pluginData = nullptr;
    };
    // Mixer thread: `in` holds `inChannels` interleaved channels of `length` frames (the sum
    // of the unit's inputs), `out` takes `*outChannels` of them (set by the kit to the unit's
    // channel count, or the input's when the description gives 0).
    typedef Result (*DSPReadCallback)(DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                                      int outChannels);
    // Inside System::createDSP, once the unit has its user data: a failure fails the
    // creation (the unit is freed without its release callback).
    typedef Result (*DSPCreateCallback)(DSPState* state);
    // The thread that releases the unit, before it is freed.
    typedef Result (*DSPReleaseCallback)(DSPState* state);
    // DSP::reset's caller: forget what the unit holds of earlier blocks.
    typedef Result (*DSPResetCallback)(DSPState* state);
    // Channel::setPosition's caller, for the unit the voice plays and the units of the
    // voice's own chain: the voice's new position in PCM frames.
    typedef Result (*DSPSetPositionCallback)(DSPState* state, unsigned int position);
    // A custom unit's parameters: indices below the description's numParameters.
    typedef Result (*DSPSetParamFloatCallback)(DSPState* state, int index, float value);
    typedef Result (*DSPGetParamFloatCallback)(DSPState* state, int index, float* value, char* valueText);
    // Mixer thread, before a block in which no voice plays and no reverb is heard: true when
    // the unit's output over silence is silence and the block may pass it unread. Every unit
    // that can be read must answer true for the block to be skipped; a unit without this
    // callback is read every block.
    typedef bool (*DSPIdleCallback)(DSPState* state);
    // Mixer thread: a block of `length` frames went out as silence without reading the units
    // (for a unit that counts the frames it sees).
    typedef void (*DSPSkippedCallback)(DSPState* state, unsigned int length);

    struct DSPDescription
    {
        char name[32] = {};
        unsigned int version = 0;
        // Output channels; 0 = as many as the input.
        int channels = 0;
        DSPCreateCallback create = nullptr;
        DSPReleaseCallback release = nullptr;
        DSPResetCallback reset = nullptr;
        DSPReadCallback read = nullptr;
        DSPSetPositionCallback setPosition = nullptr;
        int numParameters = 0;
        void* parameterDescriptions = nullptr;
        DSPSetParamFloatCallback setParameter = nullptr;
        DSPGetParamFloatCallback getParameter = nullptr;
        void* config = nullptr;
        int configWidth = 0, configHeight = 0;
        // Copied with the description: the unit's user data from its creation.
        void* userData = nullptr;
        DSPIdleCallback idle = nullptr;
        DSPSkippedCallback skipped = nullptr;
    };

    // Options of createSound; `cbSize` must be sizeof(CreateSoundExInfo) (216). Zero means
    // "not given" for every field.
    struct CreateSoundExInfo
    {
        int cbSize = 0;
        // Bytes to read of the file or memory (from fileOffset), or of a user sound.
        unsigned int length = 0;
        unsigned int fileOffset = 0;
        // User sounds (and raw data): channels, rate and sample format.
        int numChannels = 0;
        int defaultFrequency = 0;
        SoundFormat format = SoundFormat::None;
        unsigned int decodeBufferSize = 0;
        int initialSubSound = 0;
        int numSubSounds = 0;
        int* inclusionList = nullptr;
        int inclusionListNum = 0;
        PCMReadCallback pcmReadCallback = nullptr;
        PCMSetPositionCallback pcmSetPosCallback = nullptr;
        void* nonBlockCallback = nullptr;
        const char* dlsName = nullptr;
        const char* encryptionKey = nullptr;
        int maxPolyphony = 0;
        // Handed to the sound as its user data.
        void* userData = nullptr;
        // Unknown lets the kit recognise the bytes.
        SoundType suggestedSoundType = SoundType::Unknown;
        FileOpenCallback userOpen = nullptr;
        FileCloseCallback userClose = nullptr;
        FileReadCallback userRead = nullptr;
        FileSeekCallback userSeek = nullptr;
        void* userAsyncRead = nullptr;
        void* userAsyncCancel = nullptr;
        SpeakerMode speakerMap = SpeakerMode::Raw;
        ChannelGroup* initialSoundGroup = nullptr;
        unsigned int initialSeekPosition = 0;
        TimeUnit initialSeekPosType = TimeUnit::PCM;
        int ignoreSetFileSystem = 0;
        int cddaForceASPI = 0;
        unsigned int audioQueuePolicy = 0;
        unsigned int minMidiGranularity = 0;
        int nonBlockThreadID = 0;
    };
    static_assert(sizeof(CreateSoundExInfo) == 216, "the create-sound record is 216 bytes");

    // Advanced settings; `cbSize` must be 128.
    struct AdvancedSettings
    {
        int cbSize = 0;
        int maxMPEGCodecs = 0, maxADPCMCodecs = 0, maxXMACodecs = 0, maxCELTCodecs = 0, maxVorbisCodecs = 0;
        int maxPCMCodecs = 0;
        int asioNumChannels = 0;
        char** asioChannelList = nullptr;
        void* asioSpeakerList = nullptr;
        int max3DReverbDSPs = 0;
        float hrtfMinAngle = 0, hrtfMaxAngle = 0, hrtfFreq = 0;
        float vol0VirtualVol = 0;
        int eventQueueSize = 0;
        unsigned int defaultDecodeBufferSize = 0;
        char* debugLogFilename = nullptr;
        unsigned short profilePort = 0;
        unsigned int geometryMaxFadeTime = 0;
        unsigned int maxSpectrumWaveDataBuffers = 0;
        unsigned int musicSystemCacheDelay = 0;
        float distanceFilterCenterFreq = 0;
        unsigned int stackSizeStream = 0;
        unsigned int stackSizeNonBlocking = 0;
        unsigned int stackSizeMixer = 0;
        uint8_t reserved[4] = {};
    };
    static_assert(sizeof(AdvancedSettings) == 128, "the advanced-settings record is 128 bytes");

    // The recording output plug-in a host may register: a name, its drivers and its sample
    // format. Its instances stay idle (nothing records through them here).
    struct OutputDescription
    {
        const char* name = nullptr;
        unsigned int version = 0;
        int numDrivers = 0;
        SoundFormat format = SoundFormat::PCMFloat;
    };

    // Platform-specific initialisation data (the iOS audio-session fields; kept, not used).
    struct DriverData
    {
        int audioSessionCategory = 0;
        int forceSpeakerOutput = 0;
        int forceMixWithOthers = 0;
    };
} // namespace ak

#pragma once
// The kit's objects behind its public classes (each public class is the base of one state
// struct here; public calls cast down). Internal to the kit.
//
// Locking: SystemState::lock (recursive) guards every field below except where a field says
// otherwise; the mixing thread (the caller of System::update with a paced output, else the
// mixer thread) holds it while it mixes a block. SoundState::sampleLock guards
// a sample's bytes between Sound::lock and Sound::unlock. StreamState has its own lock, so the
// stream thread fills rings without the system's.
#include "platform/audiokit/Channel.h"
#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/Decoder.h"
#include "platform/audiokit/Host.h"
#include "platform/audiokit/Reverb.h"
#include "platform/audiokit/ReverbEngine.h"
#include "platform/audiokit/Sound.h"
#include "platform/audiokit/System.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace ak
{
    struct SystemState;
    struct UnitState;
    struct GroupState;
    struct ChannelState;
    struct SoundState;

    // The kit's own log line (through the host's sink).
    void KitLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Starts and joins kit threads through the host's launcher.
    void* StartKitThread(const char* name, void (*entry)(void*), void* argument, size_t stackSize);
    void JoinKitThread(void* handle);
    double PacingClockSeconds();

    constexpr int kMaxMixChannels = 8;

    // The kit's live objects. A handle is an object's address, so a call on a released handle
    // must not read the object to learn whether it lives: the table maps every live address to
    // its system apart from the objects (under a lock of its own), and guards ask it first.
    class LiveObjects
    {
      public:
        explicit LiveObjects(SystemState* owner) : m_Owner(owner) {}
        ~LiveObjects() { clear(); }
        LiveObjects(const LiveObjects&) = delete;
        LiveObjects& operator=(const LiveObjects&) = delete;

        // With the owner's lock held.
        void insert(const void* object);
        void erase(const void* object);
        // `count` objects `stride` bytes apart from `first`, live together (the voice pool):
        // one entry instead of one per object. A table holds one block; a new one replaces it.
        void insertBlock(const void* first, size_t count, size_t stride);
        void eraseBlock();
        size_t count(const void* object) const { return m_Mine.count(object) + (m_Block.Holds(object) ? 1 : 0); }
        void clear();

        struct Block
        {
            const char* first = nullptr;
            size_t count = 0;
            size_t stride = 0;
            // `object` is the start of one of the block's objects.
            bool Holds(const void* object) const
            {
                const char* at = static_cast<const char*>(object);
                if (count == 0 || at < first)
                    return false;
                const size_t offset = size_t(at - first);
                return offset / stride < count && offset % stride == 0;
            }
        };

      private:
        SystemState* m_Owner;
        std::unordered_set<const void*> m_Mine;
        Block m_Block;
    };
    // The system that made `object` while it lives, else null (any thread, any lock held; it
    // reads nothing of the object). Guards lock the system, then ask its own table again: the
    // object may have gone in between.
    SystemState* LiveOwner(const void* object);

    struct ConnectionState final : DSPConnection
    {
        UnitState* input = nullptr;
        UnitState* output = nullptr;
        float mix = 1.0f;
    };

    enum class UnitKind
    {
        Custom,
        Mixer,
        Lowpass,
        SfxReverb,
        // A voice's source: what its sound or played unit gives, at the voice's gains.
        Voice,
        // The root: what reaches the output.
        Output,
    };

    struct UnitState final : DSP
    {
        SystemState* system = nullptr;
        UnitKind kind = UnitKind::Custom;
        DSPType type = DSPType::Unknown;
        char name[32] = {};
        // Output channels; 0 follows the inputs (the output's count without inputs).
        int channels = 0;
        DSPDescription description;
        DSPState state;
        void* userData = nullptr;
        bool active = true;
        bool bypass = false;
        // Units the kit made for groups and voices; users cannot release them.
        bool internal = false;
        std::vector<ConnectionState*> inputs;
        std::vector<ConnectionState*> outputs;
        // Owner links of internal units.
        GroupState* group = nullptr;
        ChannelState* voice = nullptr;
        // A reverb unit made by type: its own room (the system's reverb unit uses the
        // reverb objects' rooms instead).
        std::unique_ptr<ReverbEngine> room;
        // Low-pass parameters and per-channel state.
        float cutoff = 5000.0f;
        float resonance = 1.0f;
        float lowpassState[kMaxMixChannels][2] = {};
        // The pass this unit was last processed in, and what it gave (its first frames times
        // bufferChannels floats: the buffers keep their largest size).
        uint64_t processedPass = ~uint64_t(0);
        std::vector<float> buffer;
        int bufferChannels = 0;
        // The sum of the inputs, before the unit's processing.
        std::vector<float> inputBuffer;
        // How many floats at the start of `buffer` and `inputBuffer` hold +0.0 (every bit
        // clear) as they stand: a silent block rewrites none of them and adds nothing to them.
        size_t bufferZeros = 0;
        size_t inputZeros = 0;
        // Voices mixed straight into this unit's input in the current pass (Pull).
        struct DirectVoice
        {
            UnitState* voice;
            float mix;
        };
        std::vector<DirectVoice> directVoices;
    };

    struct GroupState final : ChannelGroup
    {
        SystemState* system = nullptr;
        std::string name;
        UnitState* mixer = nullptr;
        // The last unit of the group's chain (the mixer when none was added).
        UnitState* head = nullptr;
        GroupState* parent = nullptr;
        std::vector<GroupState*> children;
        std::vector<ChannelState*> channels;
        float volume = 1.0f;
        float pitch = 1.0f;
        float audibility = 1.0f;
        bool mute = false;
        bool master = false;
    };

    // The decoded frames of a stream, filled ahead by the stream thread. Shared between the
    // sound and the stream thread, which may still hold it after the sound was released.
    struct StreamState
    {
        std::mutex lock;
        std::condition_variable changed;
        // Interleaved floats; the indexes count frames ever read and written.
        std::vector<float> ring;
        size_t capacityFrames = 0;
        uint64_t readIndex = 0;
        uint64_t writeIndex = 0;
        bool endOfData = false;
        // Wrap to the start at the end (the playing voice's loop mode).
        bool loop = false;
        // A seek asked for by the consumer (frames), done by the stream thread.
        bool seekPending = false;
        uint64_t seekFrame = 0;
        // Source position (frames) of the next frame written.
        uint64_t sourcePosition = 0;
        bool released = false;
        // Whether a voice plays the stream now (a stream plays on one voice at a time).
        bool playing = false;

        // The source (read by the stream thread only): a decoder over bytes it owns, or a
        // user sound's callbacks.
        int channels = 0;
        std::unique_ptr<Decoder> decoder;
        Sound* owner = nullptr;
        PCMReadCallback pcmRead = nullptr;
        PCMSetPositionCallback pcmSetPosition = nullptr;
        SoundFormat userFormat = SoundFormat::PCMFloat;
        uint64_t lengthFrames = 0;
    };

    enum class SoundKind
    {
        // Decoded frames in memory (also user samples).
        Sample,
        // Encoded bytes in memory, decoded by each voice.
        Compressed,
        Stream,
        // A bank: its sub-sounds are the sounds.
        Bank,
    };

    struct SoundState final : Sound
    {
        SystemState* system = nullptr;
        SoundKind kind = SoundKind::Sample;
        std::string name;
        Mode mode = 0;
        SoundType type = SoundType::Unknown;
        SoundFormat format = SoundFormat::None;
        int channels = 0;
        float frequency = 48000.0f;
        float volume = 1.0f;
        float pan = 0.0f;
        int priority = 128;
        void* userData = nullptr;
        std::atomic<OpenState> openState{OpenState::Ready};
        // Set when a non-blocking creation failed.
        Result openResult = kOK;

        // Samples: the frames in `format`, guarded by `sampleLock` while locked.
        std::mutex sampleLock;
        std::vector<uint8_t> data;
        uint64_t frames = 0;
        uint32_t loopStart = 0;
        uint32_t loopEnd = 0;

        // Compressed samples: the encoded bytes (owned, or the caller's with
        // kModeOpenMemoryPoint), decoded by each voice.
        std::vector<uint8_t> encodedOwned;
        const uint8_t* encoded = nullptr;
        size_t encodedSize = 0;

        std::shared_ptr<StreamState> stream;

        // Banks.
        std::vector<SoundState*> subSounds;
        SoundState* parent = nullptr;

        // User sounds.
        PCMReadCallback pcmRead = nullptr;
        PCMSetPositionCallback pcmSetPosition = nullptr;

        // What a non-blocking creation still has to make (the stream thread builds it).
        std::unique_ptr<struct SoundRequest> pending;

        // The sound a voice plays for this one: a bank plays its first sub-sound.
        SoundState* Playable();
    };

    // What a voice reads from a compressed sample: its own decoder over the sound's bytes.
    struct EncodedCursor
    {
        std::unique_ptr<Decoder> decoder;
        std::vector<float> frames;
        // Source frame of frames[0], and how many frames the buffer holds.
        uint64_t first = 0;
        size_t count = 0;
        bool endOfData = false;
    };

    struct ChannelState final : Channel
    {
        SystemState* system = nullptr;
        // Index in the system's pool.
        size_t slot = 0;
        bool inUse = false;
        // Ended during the current pass; ended (EndVoice) once the pass is over.
        bool finishAfterPass = false;
        // Queued for its end callback; calls still work until that has run.
        bool ended = false;
        SoundState* sound = nullptr;
        UnitState* sourceUnit = nullptr;
        UnitState* unit = nullptr;
        UnitState* head = nullptr;
        GroupState* group = nullptr;
        float volume = 1.0f;
        float frequency = 48000.0f;
        float pan = 0.0f;
        float level3D = 1.0f;
        float spread = 0.0f;
        bool paused = false;
        bool mute = false;
        int priority = 128;
        Vector position, velocity;
        float minDistance = 1.0f;
        float maxDistance = 10000.0f;
        Mode mode = 0;
        ReverbChannelProperties reverb;
        ChannelCallback callback = nullptr;
        void* userData = nullptr;
        // Delays (DSP clock frames) and whether each is set.
        uint64_t delay[4] = {};
        bool delaySet[4] = {};
        // Playback: the source frame (samples and compressed samples), or for streams the
        // fraction of a frame left over from the last block and the frames played.
        double sourcePosition = 0.0;
        double streamFraction = 0.0;
        uint64_t streamPlayed = 0;
        std::vector<float> streamFrames;
        bool isVirtual = false;
        float lastGain[2] = {-1.0f, -1.0f};
        EncodedCursor encodedCursor;
    };

    // A positioned reverb: heard in full by a listener within minDistance of its position,
    // fading linearly to nothing at maxDistance. Its room reverberates the voices' reverb
    // sends (and what is connected into the system's reverb unit).
    struct ReverbState final : Reverb
    {
        SystemState* system = nullptr;
        Vector position;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        ReverbProperties properties;
        bool active = true;
        // The room, set up from `properties` before the next block when they changed.
        ReverbEngine room;
        bool roomChanged = true;
        // The weight the last block ended at, and this block's (MixBlock).
        float weight = 0.0f;
        float nextWeight = 0.0f;
    };
    // How much of a reverb a listener at `listener` hears (0..1).
    float ReverbWeight(const ReverbState& reverb, const Vector& listener);

    // Room for a system's voices, each built when it is first taken, in slot order: a system
    // that plays few voices never writes the rest of its block. A voice's handle is its
    // slot's address, built or not.
    class VoiceSlots
    {
      public:
        VoiceSlots() = default;
        VoiceSlots(const VoiceSlots&) = delete;
        VoiceSlots& operator=(const VoiceSlots&) = delete;
        ~VoiceSlots() { Reset(0); }

        // Room for `capacity` voices, none built; the voices built before are destroyed.
        void Reset(size_t capacity);
        size_t BuiltCount() const { return m_Built; }
        // The first slot's address (null without room).
        const ChannelState* First() const { return Slot(0); }
        // Builds the next slot's voice; null when every slot is built.
        ChannelState* BuildNext();
        // The built voice whose handle `channel` is, else null; reads nothing of an unbuilt slot.
        ChannelState* BuiltVoice(const Channel* channel) const;

      private:
        ChannelState* Slot(size_t index) const;

        std::unique_ptr<unsigned char[]> m_Storage;
        size_t m_Capacity = 0;
        size_t m_Built = 0;
    };

    struct OutputInstanceState final : OutputInstance
    {
        SystemState* system = nullptr;
    };

    // Where mixed frames go.
    class Output
    {
      public:
        virtual ~Output() = default;
        // Paced outputs mix only inside System::update, up to the pacing clock.
        virtual bool Paced() const = 0;
        virtual void Write(const float* frames, unsigned count) = 0;
    };
    // The host's output for `type` (Automatic: the host's choice; NoSound: null). A device that
    // does not open gives null, with one log line.
    std::unique_ptr<Output> OpenOutput(OutputType type, int rate, int channels);

    // A recording in progress: the substitute input written into a sample sound at the pace
    // of the kit's clock.
    struct RecordingState
    {
        int device = -1;
        SoundState* sound = nullptr;
        bool loop = false;
        double startSeconds = 0.0;
        // Frames written since the start (the write position is this modulo the sound's length).
        uint64_t written = 0;
        bool ended = false;
    };

    struct SystemState final : System
    {
        std::recursive_mutex lock;
        bool initialized = false;
        void* userData = nullptr;

        // Settings (fixed at init).
        OutputType outputType = OutputType::Automatic;
        int driver = 0;
        SpeakerMode speakerMode = SpeakerMode::Stereo;
        unsigned int blockFrames = 1024;
        int blockCount = 4;
        int sampleRate = 48000;
        int outputChannels = 2;
        int maxInputChannels = 8;
        int softwareChannels = 64;
        int maxVoices = 0;
        HostFileCallbacks files;
        SystemCallback systemCallback = nullptr;
        RolloffCallback rolloff = nullptr;
        float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
        Vector listenerPosition, listenerVelocity;
        Vector listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
        std::vector<OutputDescription> registeredOutputs;

        // Graph.
        UnitState* root = nullptr;
        UnitState* sfxReverb = nullptr;
        GroupState* masterGroup = nullptr;
        std::vector<std::unique_ptr<UnitState>> units;
        std::vector<std::unique_ptr<ConnectionState>> connections;
        std::vector<std::unique_ptr<GroupState>> groups;
        std::vector<std::unique_ptr<SoundState>> sounds;
        LiveObjects liveObjects{this};
        std::vector<std::unique_ptr<ReverbState>> reverbs;
        std::vector<std::unique_ptr<OutputInstanceState>> outputInstances;
        // Voices: a fixed pool in one block (live as one block, LiveObjects::insertBlock),
        // built as they are first needed; slots never used are taken first, in slot order,
        // then freed ones, oldest first. `channelPool` holds the built voices in slot order.
        VoiceSlots channelBlock;
        std::vector<ChannelState*> channelPool;
        std::deque<ChannelState*> freeChannels;
        std::vector<ChannelState*> endedChannels;
        // Voices allocated and not yet given back (ended ones until their end is delivered).
        size_t voicesInUse = 0;

        // Recordings (at most one per device).
        std::vector<RecordingState> recordings;

        // Mixing.
        // The voices' reverb sends of the current block (output channels interleaved), and
        // whether any reverb is heard this block (else no voice sends).
        std::vector<float> reverbSend;
        bool reverbSendsWanted = false;
        // A voice rendered apart for its send.
        std::vector<float> voiceScratch;
        uint64_t dspClock = 0;
        // Blocks mixed by reading the graph (a block with nothing to mix is not one).
        uint64_t pass = 0;
        // Set while MixBlock runs (only ever seen by the thread that holds `lock` for it): an
        // update called from one of the block's unit callbacks leaves the frame to the update
        // or mixer thread already mixing it.
        bool mixing = false;
        // The last block's frames at its start (the tail is stale when a block was short), and
        // how many floats at its start hold +0.0.
        std::vector<float> mixBuffer;
        size_t mixBufferZeros = 0;
        std::unique_ptr<Output> output;
        double pacingStart = 0.0;

        // Frames a paced output was asked for and has mixed (System::update, under `lock`).
        uint64_t framesRequested = 0;
        uint64_t framesDone = 0;
        // The mixer thread of a device output (paced outputs have none); `quit` ends it.
        void* mixerThread = nullptr;
        std::mutex workLock;
        bool quit = false;

        // The stream thread: non-blocking creations and stream refills. Started by the first
        // sound that needs it (StartStreamThread), under `lock`.
        void* streamThread = nullptr;
        std::mutex streamLock;
        std::condition_variable streamChanged;
        std::deque<SoundState*> pendingCreations;
        std::vector<std::shared_ptr<StreamState>> streams;
        bool streamQuit = false;
        // Bumped whenever the stream thread finished a round of work.
        uint64_t streamRounds = 0;

        // Helpers (called with `lock` held).
        UnitState* NewUnit(UnitKind kind, const char* unitName);
        void FreeUnit(UnitState* unit);
        ConnectionState* Connect(UnitState* input, UnitState* output);
        void Disconnect(ConnectionState* connection);
        GroupState* NewGroup(const char* groupName);
        void AttachGroup(GroupState* group, GroupState* parent);
        void DetachGroup(GroupState* group);
        void AttachVoice(ChannelState* voice, GroupState* group);
        void DetachVoice(ChannelState* voice);
        // Inserts `unit` after `head` (the chain's last unit): `unit` takes head's outputs.
        void InsertAfterHead(UnitState*& head, UnitState* unit);
        ChannelState* AllocateVoice();
        // Ends a voice now: it stops sounding and its end callback is queued.
        void EndVoice(ChannelState* voice);
        // Runs an ended voice's end callback and frees its slot (the caller holds `lock`).
        void DeliverEnd(ChannelState* voice);
        SoundState* AdoptSound(std::unique_ptr<SoundState> sound);
        void FreeSound(SoundState* sound);
        // Whether the object is one this system made and has not freed.
        bool Owns(const void* object) const { return object != nullptr && liveObjects.count(object) != 0; }
        bool OwnsSound(const Sound* sound) const { return Owns(sound); }
        bool OwnsUnit(const DSP* unit) const { return Owns(unit); }
        bool OwnsGroup(const ChannelGroup* group) const { return Owns(group); }
        ChannelState* LiveVoice(const Channel* channel) const;

        // Mixes `frames` (at most blockFrames) into mixBuffer and advances the clock.
        void MixBlock(unsigned frames);
        // Whether the block about to be mixed is silence whatever its units do: no voice in
        // use, no reverb heard, and every unit that can be read idle.
        bool NothingToMix();
        const float* Pull(UnitState& unit, unsigned frames, int& channels);
        // A voice unit with no units of its own feeding one unit only: mixed into it directly.
        bool RendersInPlace(const UnitState& unit) const;
        // Adds the voice's frames, at its gains times `scale`, into `out`, and its reverb send
        // (its frames at its reverb room level) into reverbSend.
        void RenderVoice(ChannelState& voice, float* out, unsigned frames, float scale = 1.0f);
        void RenderVoiceFrames(ChannelState& voice, float* out, unsigned frames, float scale);
        // The system's reverb unit: every audible reverb's room over `in` plus the sends.
        void ProcessReverbs(const float* in, int inChannels, float* out, int outChannels, unsigned frames);
        // Sets the reverbs' weights for the block about to be mixed.
        void PrepareReverbs();
        // The product of the pitches of the voice's groups.
        float GroupPitch(const GroupState* group) const;
        float GroupGain(const GroupState* group) const;
        // Starts the stream thread unless it runs; false when it could not be started or the
        // system is closing (with `lock` held, not streamLock).
        bool StartStreamThread();
        // Streams the stream thread keeps filled.
        void RegisterStream(const std::shared_ptr<StreamState>& stream);
        void UnregisterStream(const std::shared_ptr<StreamState>& stream);
        // Wakes the stream thread (any thread, any lock but streamLock held).
        void KickStreamThread();
        // Paced outputs: asks the stream thread to buffer what `frames` of mixing will read
        // and waits for it (without `lock`).
        void PrefillStreams(uint64_t frames);
    };

    // The arguments of one createSound, kept for a non-blocking creation.
    struct SoundRequest
    {
        std::string path;
        // Memory sounds: the bytes (the caller's with kModeOpenMemoryPoint, else `copy`).
        const uint8_t* memory = nullptr;
        size_t memorySize = 0;
        std::vector<uint8_t> copy;
        Mode mode = 0;
        CreateSoundExInfo info;
    };

    // Adds `frames` frames of `src` times `gain` into `dst` (interleaved; a mono source goes to
    // every channel, a wider one is folded down, a narrower one fills the first channels).
    void AddChannels(float* dst, int dstChannels, const float* src, int srcChannels, unsigned frames, float gain);

    SystemState* StateOf(System* system);
    // Writes what every recording's input gave since the last call (System::update).
    void AdvanceRecordings(SystemState& self);
    // The substitute microphone's file (KOLVI_MICROPHONE_FILE): its first channel, a minute
    // at most, at its own rate; false, with the reason, for a file that is missing, no
    // regular file, no sound or empty.
    bool ReadMicrophoneFile(const char* path, std::vector<float>& samples, int& rate, std::string& why);
    // Creation of sounds (Sound.cpp), called with the system's lock held: a new sound, built
    // now, or (kModeNonBlocking) queued for the stream thread.
    Result CreateSoundState(SystemState& system, const char* nameOrData, Mode mode, const CreateSoundExInfo* info,
                            SoundState** out);
    // Makes the sound a request describes (any thread; takes the system's lock only to add
    // sub-sounds).
    Result BuildSound(SystemState& system, SoundState& sound, const SoundRequest& request);
    // Loop points and stream registration of a sound just built (system's lock held).
    void FinishBuiltSound(SystemState& system, SoundState& sound);
    // Fills a stream's ring (stream thread, without the system's lock).
    void FillStream(StreamState& stream);
    // The stream and mixer threads' entries.
    void StreamThreadMain(void* system);
    void MixerThreadMain(void* system);
} // namespace ak

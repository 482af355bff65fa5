/*
 * Creates sounds from files, memory or user callbacks, keeps streams filled and answers the calls
 * made on a sound. CreateSoundState checks the arguments and gathers them in a request, which
 * BuildSound turns into a decoded sample, a compressed sample, a stream or a bank of sub-sounds. A
 * blocking call builds at once, finishes the sound and hands it to the system; a non-blocking one
 * hands it over first and queues it for the stream thread. FillStream moves decoded frames into a
 * stream's ring, letting go of the stream's lock while it reads. The Sound methods check the
 * handle against the live system and mostly work under that system's lock.
 */
#include "platform/audiokit/ClipContainer.h"
#include "platform/audiokit/KitState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ak
{
    namespace
    {
        // A user sample is filled in reads of up to this many bytes (whole frames).
        constexpr size_t kUserFillChunkBytes = 262144;
        // A stream buffers about this much ahead of its voice.
        constexpr double kStreamAheadSeconds = 1.0;

        // Tracker modules are recognised just to be refused: BuildFromSource returns kErrFormat
        // both when the caller suggests one of these types and when the bytes reveal one.
        bool IsTracker(SoundType type)
        {
            return type == SoundType::IT || type == SoundType::MOD || type == SoundType::S3M || type == SoundType::XM;
        }

        // Float samples count as PCM here, since BitsOfFormat gives 32 for them; formats without a
        // fixed sample size give 0.
        bool IsPCM(SoundFormat format)
        {
            return BitsOfFormat(format) != 0;
        }

        // All limits are inclusive. BuildUserSound relies on this check before it divides by the
        // frame size, which a channel count of 0 would make zero.
        Result CheckShape(int channels, int rate)
        {
            if (channels < 1 || channels > kMaxSoundChannels || rate < kMinSoundRate || rate > kMaxSoundRate)
                return kErrFormat;
            return kOK;
        }

        // The ring holds interleaved floats while its capacity counts frames: 48000 Hz stereo
        // gives 48000 frames and 96000 floats. Low rates still get 4096 frames, the most that
        // FillStream reads in one round.
        std::shared_ptr<StreamState> NewStream(int channels, double rate)
        {
            auto stream = std::make_shared<StreamState>();
            stream->channels = channels;
            stream->capacityFrames = size_t(std::max(4096.0, rate * kStreamAheadSeconds));
            stream->ring.assign(stream->capacityFrames * size_t(channels), 0.0f);
            return stream;
        }

        Result BuildUserSound(SystemState& system, SoundState& sound, const SoundRequest& request)
        {
            const CreateSoundExInfo& info = request.info;
            const int rate = info.defaultFrequency;
            if (CheckShape(info.numChannels, rate) != kOK || !IsPCM(info.format))
                return kErrInvalidParam;
            const uint64_t frameBytes = uint64_t(info.numChannels) * uint64_t(BitsOfFormat(info.format) / 8);
            // A trailing partial frame is dropped: 16-bit stereo has 4 bytes a frame, so a length
            // of 1003 gives 250 frames.
            const uint64_t frames = info.length / frameBytes;
            if (frames == 0 || frames > uint64_t(rate) * kMaxDecodedSeconds)
                return kErrInvalidParam;
            sound.type = SoundType::User;
            sound.format = info.format;
            sound.channels = info.numChannels;
            sound.frequency = float(rate);
            sound.frames = frames;
            sound.pcmRead = info.pcmReadCallback;
            sound.pcmSetPosition = info.pcmSetPosCallback;
            if ((request.mode & kModeCreateStream) != 0)
            {
                sound.kind = SoundKind::Stream;
                sound.stream = NewStream(info.numChannels, rate);
                // The stream passes this pointer to the user's callbacks as the sound they are
                // called for, so it must stay valid for as long as they can run.
                sound.stream->owner = &sound;
                sound.stream->pcmRead = info.pcmReadCallback;
                sound.stream->pcmSetPosition = info.pcmSetPosCallback;
                sound.stream->userFormat = info.format;
                sound.stream->lengthFrames = frames;
                return kOK;
            }
            sound.kind = SoundKind::Sample;
            // Zero is silence in the signed and float formats, so a sound without a read callback,
            // or the rest of one whose callback stops early, plays as silence.
            sound.data.assign(size_t(frames * frameBytes), 0);
            if (sound.pcmRead != nullptr)
            {
                // A user sample is filled once, as it is made.
                size_t done = 0;
                while (done < sound.data.size())
                {
                    // The chunk is cut to whole frames so that no frame is split between two
                    // callbacks: 24-bit stereo has 6 bytes a frame, which makes 262140 bytes
                    // instead of 262144.
                    const size_t chunk = std::min(kUserFillChunkBytes - kUserFillChunkBytes % size_t(frameBytes),
                                                  sound.data.size() - done);
                    // A failing callback ends the filling but not the creation: the bytes read so
                    // far are kept and the sound is still made.
                    if (sound.pcmRead(&sound, sound.data.data() + done, unsigned(chunk)) != kOK)
                        break;
                    done += chunk;
                }
            }
            return kOK;
        }

        // Declared ahead because BuildBank and BuildFromSource call each other. The recursion goes
        // one level deep, as a bank found inside a sub-sound is refused.
        Result BuildFromSource(SystemState& system, SoundState& sound, std::unique_ptr<ByteSource> source,
                               const SoundRequest& request, SoundType suggested);

        // A bank: its table is read whole and each sub-sound is made from its bytes.
        Result BuildBank(SystemState& system, SoundState& sound, ByteSource& source, const SoundRequest& request)
        {
            // The bank keeps these bytes in its own vector, and the sub-sounds below are read from
            // pointers into it, so it must not be resized while they are built.
            Result r = ReadAllBytes(source, sound.encodedOwned);
            if (r != kOK)
                return r;
            std::vector<ClipContainerEntry> entries;
            std::string error;
            if (!ReadClipContainer(sound.encodedOwned.data(), sound.encodedOwned.size(), entries, error))
            {
                KitLog(LogLevel::Warning, "audio: sound '%s' is not a readable bank: %s", sound.name.c_str(),
                       error.c_str());
                return kErrFormat;
            }
            sound.kind = SoundKind::Bank;
            sound.type = SoundType::Bank;
            // Finished sub-sounds wait here until the last one has succeeded. An error on the way
            // returns with them still owned by this vector, so they are destroyed and the system
            // has seen none of them.
            std::vector<std::unique_ptr<SoundState>> made;
            for (size_t i = 0; i < entries.size(); ++i)
            {
                auto sub = std::make_unique<SoundState>();
                sub->system = &system;
                // The parent marks a sub-sound: it makes BuildFromSource refuse a nested bank and
                // Sound::release refuse to free the sub-sound on its own.
                sub->parent = &sound;
                sub->name = sound.name + "/" + std::to_string(i);
                sub->mode = sound.mode;
                const uint8_t* bytes = sound.encodedOwned.data() + entries[i].offset;
                // The bank's request serves each entry too, so a bank opened as a stream gets
                // streams as sub-sounds. The entry's own type replaces the type the caller
                // suggested.
                r = BuildFromSource(system, *sub, MakeMemorySource(bytes, size_t(entries[i].size)), request,
                                    entries[i].type);
                if (r != kOK)
                    return r;
                made.push_back(std::move(sub));
            }
            // The system's lock is taken after the slow decoding, just for the hand-over. From
            // then on the system owns the sub-sounds and the bank holds plain pointers to them.
            std::lock_guard<std::recursive_mutex> guard(system.lock);
            for (std::unique_ptr<SoundState>& sub : made)
            {
                sound.subSounds.push_back(system.AdoptSound(std::move(sub)));
            }
            // The bank answers format and length queries with the values of its first sub-sound.
            // An empty bank is still a success and keeps its defaults.
            if (!sound.subSounds.empty())
            {
                SoundState* first = sound.subSounds[0];
                sound.format = first->format;
                sound.channels = first->channels;
                sound.frequency = first->frequency;
                sound.frames = first->frames;
            }
            return kOK;
        }

        // Order matters here: the type is settled from the first bytes, banks branch off and
        // trackers are refused before a decoder is opened. The mode then picks a stream, a
        // compressed sample or, with neither flag, a fully decoded sample. If both flags are set,
        // the stream wins.
        Result BuildFromSource(SystemState& system, SoundState& sound, std::unique_ptr<ByteSource> source,
                               const SoundRequest& request, SoundType suggested)
        {
            if (IsTracker(suggested))
                return kErrFormat;
            uint8_t head[1084] = {};
            const int64_t headSize = source->Read(head, sizeof(head));
            // An empty source is refused here. The rewind matters because the decoder or bank
            // reader takes over the same source and has to start at its first byte.
            if (headSize <= 0 || !source->Seek(0))
                return kErrFormat;
            const SoundType sniffed = SniffSoundType(head, size_t(headSize));
            if (suggested == SoundType::Bank || sniffed == SoundType::Bank)
            {
                // A suggestion of a bank is not enough, the bytes must agree. Bytes that look like
                // a bank are taken as one even without the suggestion, except inside another bank.
                if (sniffed != SoundType::Bank || sound.parent != nullptr)
                    return kErrFormat;
                return BuildBank(system, sound, *source, request);
            }
            if (IsTracker(sniffed))
                return kErrFormat;

            const Mode mode = request.mode;
            if ((mode & kModeCreateStream) != 0)
            {
                // A stream owns its bytes: the stream thread may read them after the sound went.
                std::unique_ptr<ByteSource> owned = std::move(source);
                // A memory source points at bytes owned by the caller, the request or the parent
                // bank, so they are copied into a source that owns them. A file source is handed
                // on as it is.
                if (!owned->IsFile())
                {
                    std::vector<uint8_t> bytes;
                    Result r = ReadAllBytes(*owned, bytes);
                    if (r != kOK)
                        return r;
                    owned = MakeOwnedMemorySource(std::move(bytes));
                }
                std::unique_ptr<Decoder> decoder;
                Result r = Decoder::Open(std::move(owned), decoder);
                if (r != kOK)
                    return r;
                sound.kind = SoundKind::Stream;
                sound.type = decoder->Type();
                sound.format = decoder->NativeFormat();
                sound.channels = decoder->Channels();
                sound.frequency = float(decoder->Rate());
                sound.frames = uint64_t(decoder->Frames());
                // The ring is sized from the decoder's channels and rate, so those fields have to
                // be set before this call.
                sound.stream = NewStream(sound.channels, sound.frequency);
                sound.stream->owner = &sound;
                sound.stream->decoder = std::move(decoder);
                return kOK;
            }
            if ((mode & kModeCreateCompressedSample) != 0)
            {
                Result r = ReadAllBytes(*source, sound.encodedOwned);
                if (r != kOK)
                    return r;
                // These point into encodedOwned, which must stay unchanged for as long as they are
                // used.
                sound.encoded = sound.encodedOwned.data();
                sound.encodedSize = sound.encodedOwned.size();
                // This decoder supplies the type, channels, rate and length and is gone when the
                // function returns; the sound keeps just the encoded bytes.
                std::unique_ptr<Decoder> decoder;
                r = Decoder::Open(MakeMemorySource(sound.encoded, sound.encodedSize), decoder);
                if (r != kOK)
                    return r;
                sound.kind = SoundKind::Compressed;
                sound.type = decoder->Type();
                sound.format = SoundFormat::Encoded;
                sound.channels = decoder->Channels();
                sound.frequency = float(decoder->Rate());
                sound.frames = uint64_t(decoder->Frames());
                return kOK;
            }
            std::unique_ptr<Decoder> decoder;
            Result r = Decoder::Open(std::move(source), decoder);
            if (r != kOK)
                return r;
            sound.kind = SoundKind::Sample;
            sound.type = decoder->Type();
            sound.format = decoder->NativeFormat();
            sound.channels = decoder->Channels();
            sound.frequency = float(decoder->Rate());
            // The length is the number of frames really decoded, not the number the decoder
            // announced. Data that yields no frame is an error, so a decoded sample has at least
            // one.
            sound.frames = uint64_t(decoder->DecodeAll(sound.format, sound.data));
            if (sound.frames == 0)
                return kErrFormat;
            return kOK;
        }
    } // namespace

    // Bits of one sample of one channel. The 0 for other formats is what IsPCM tests, so a new PCM
    // format has to be added here before user sounds accept it.
    int BitsOfFormat(SoundFormat format)
    {
        switch (format)
        {
        case SoundFormat::PCM8:
            return 8;
        case SoundFormat::PCM16:
            return 16;
        case SoundFormat::PCM24:
            return 24;
        case SoundFormat::PCM32:
        case SoundFormat::PCMFloat:
            return 32;
        default:
            return 0;
        }
    }

    // A bank stands for its first sub-sound. An empty bank returns itself, so the result is not
    // null but may still be of kind Bank.
    SoundState* SoundState::Playable()
    {
        SoundState* s = this;
        while (s->kind == SoundKind::Bank && !s->subSounds.empty())
            s = s->subSounds[0];
        return s;
    }

    // The user flag is looked at first, then a memory block, and a path last. Nothing is
    // registered for playing here: FinishBuiltSound has to follow a success.
    Result BuildSound(SystemState& system, SoundState& sound, const SoundRequest& request)
    {
        if ((request.mode & kModeOpenUser) != 0)
            return BuildUserSound(system, sound, request);
        std::unique_ptr<ByteSource> source;
        if (request.memory != nullptr)
        {
            // The offset is held to the block's size, so the subtraction below cannot wrap: offset
            // 40 in 100 bytes leaves 60, offset 500 leaves 0.
            const size_t offset = std::min<size_t>(request.info.fileOffset, request.memorySize);
            source = MakeMemorySource(request.memory + offset, request.memorySize - offset);
        }
        else
        {
            Result r = kOK;
            source =
                OpenFileSource(request.path.c_str(), request.info.fileOffset, request.info.length, system.files, r);
            if (source == nullptr)
                return r;
        }
        return BuildFromSource(system, sound, std::move(source), request, request.info.suggestedSoundType);
    }

    // Runs once after a successful build, when the frame counts are final. The sub-sounds of a
    // bank get their own loop points and stream registration.
    void FinishBuiltSound(SystemState& system, SoundState& sound)
    {
        auto finish = [&](SoundState& s)
        {
            s.loopStart = 0;
            // The loop end is the last frame itself, not one past it: 48000 frames loop from 0 to
            // 47999. A sound without frames gets 0, which avoids wrapping below zero.
            s.loopEnd = s.frames > 0 ? uint32_t(std::min<uint64_t>(s.frames - 1, 0xFFFFFFFFu)) : 0;
            if (s.stream != nullptr)
                system.RegisterStream(s.stream);
        };
        finish(sound);
        for (SoundState* sub : sound.subSounds)
            finish(*sub);
    }

    // On success `out` receives a pointer to a sound that the system owns; on an error it is null,
    // provided `out` itself was given. With the non-blocking flag, kOK means that the work is
    // queued, not that the data could be read.
    Result CreateSoundState(SystemState& system, const char* nameOrData, Mode mode, const CreateSoundExInfo* info,
                            SoundState** out)
    {
        if (out == nullptr)
            return kErrInvalidParam;
        *out = nullptr;
        // A size that differs means the caller was built with another layout of the structure, so
        // its fields cannot be read.
        if (info != nullptr && info->cbSize != int(sizeof(CreateSoundExInfo)))
            return kErrInvalidParam;
        // The request lives on the heap so that a background creation can take it over whole, with
        // the pointer into its own copy still valid.
        auto request = std::make_unique<SoundRequest>();
        request->mode = mode;
        if (info != nullptr)
            request->info = *info;
        const bool memory = (mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0;
        if ((mode & kModeOpenUser) == 0)
        {
            if (nameOrData == nullptr)
                return kErrInvalidParam;
            if (memory)
            {
                if (info == nullptr || info->length == 0)
                    return kErrInvalidParam;
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(nameOrData);
                // The caller's bytes are used in place just when the build ends before this call
                // returns. A background build gets a copy, because the caller may free the block
                // right after the call.
                if ((mode & kModeOpenMemoryPoint) != 0 && (mode & kModeNonBlocking) == 0)
                {
                    request->memory = bytes;
                    request->memorySize = info->length;
                }
                else
                {
                    request->copy.assign(bytes, bytes + info->length);
                    request->memory = request->copy.data();
                    request->memorySize = request->copy.size();
                }
                // The length names the memory block; a file offset is inside it.
                request->info.length = 0;
            }
            else
                request->path = nameOrData;
        }

        // Streams and background creations are the stream thread's work: it starts with the
        // first of them.
        if ((mode & (kModeNonBlocking | kModeCreateStream)) != 0 && !system.StartStreamThread())
            return kErrInternal;
        auto sound = std::make_unique<SoundState>();
        sound->system = &system;
        sound->mode = mode;
        // For a memory sound the argument is data and not text, so it must not be read as a
        // string; such a sound has an empty name.
        sound->name = memory || nameOrData == nullptr ? std::string() : std::string(nameOrData);
        if ((mode & kModeOpenUser) != 0 && nameOrData != nullptr)
            sound->name = nameOrData;
        sound->userData = request->info.userData;
        SoundState* made = sound.get();
        if ((mode & kModeNonBlocking) != 0)
        {
            // The state is set before the sound is handed over, so a caller who reaches it early
            // gets kErrNotReady from the methods that need the built fields.
            made->openState.store(OpenState::Loading, std::memory_order_release);
            made->pending = std::move(request);
            system.AdoptSound(std::move(sound));
            {
                // The lock covers just the push, and the thread is woken after it is released. The
                // queue holds a plain pointer, as the system already owns the sound.
                std::lock_guard<std::mutex> guard(system.streamLock);
                system.pendingCreations.push_back(made);
            }
            system.streamChanged.notify_all();
            *out = made;
            return kOK;
        }
        // The sound answers calls while it is built: a user sample's read callback asks it
        // for its user data.
        system.liveObjects.insert(static_cast<const Sound*>(made));
        const Result r = BuildSound(system, *made, *request);
        if (r != kOK)
        {
            // The handle is withdrawn before the sound goes: `sound` still owns it and destroys it
            // on return.
            system.liveObjects.erase(static_cast<const Sound*>(made));
            for (SoundState* sub : made->subSounds)
                system.FreeSound(sub);
            return r;
        }
        FinishBuiltSound(system, *made);
        // Handing over the owner leaves the object where it is, so `made` remains valid for the
        // caller.
        system.AdoptSound(std::move(sound));
        *out = made;
        return kOK;
    }

    // Serves a pending seek, then reads until the ring is full, the data ends, or a seek or
    // release comes in. The stream's lock is dropped around decoder and callback calls, so a
    // reader of the ring does not wait for them. For the same reason one stream must not be filled
    // by two threads at once: both would use its decoder together.
    void FillStream(StreamState& s)
    {
        std::unique_lock<std::mutex> guard(s.lock);
        if (s.released)
            return;
        if (s.seekPending)
        {
            // Cleared before the lock is dropped. A newer seek arriving while the source moves
            // sets it again, which keeps the loop below from reading and leaves that seek to the
            // next call.
            s.seekPending = false;
            const uint64_t frame = s.seekFrame;
            guard.unlock();
            bool ok = true;
            if (s.decoder != nullptr)
                ok = s.decoder->Seek(int64_t(frame));
            else if (s.pcmSetPosition != nullptr)
                s.pcmSetPosition(s.owner, 0, unsigned(frame), TimeUnit::PCM);
            guard.lock();
            // Frames buffered before the seek belong to the old position; moving the read index up
            // to the write index discards them all.
            s.readIndex = s.writeIndex;
            s.sourcePosition = ok ? frame : 0;
            s.endOfData = false;
        }
        const size_t channels = size_t(s.channels);
        std::vector<float> chunk;
        std::vector<uint8_t> raw;
        // The two indexes keep counting and are not wrapped, so their difference is the number of
        // buffered frames. The flags are tested again each round because they can change while the
        // lock is released.
        while (!s.released && !s.endOfData && !s.seekPending && s.writeIndex - s.readIndex < s.capacityFrames)
        {
            const size_t space = s.capacityFrames - size_t(s.writeIndex - s.readIndex);
            // Small rounds of up to 4096 frames let a seek or a release take effect soon, even
            // when the ring is empty.
            const size_t want = std::min<size_t>(space, 4096);
            const bool loop = s.loop;
            guard.unlock();
            chunk.resize(want * channels);
            size_t got = 0;
            bool atEnd = false;
            if (s.decoder != nullptr)
            {
                got = size_t(s.decoder->ReadFloat(chunk.data(), int64_t(want)));
                // A short read from the decoder is taken as the end of its data. A looping stream
                // rewinds at once, so the next round goes on from the start.
                atEnd = got < want;
                if (atEnd && loop)
                    s.decoder->Seek(0);
            }
            else if (s.pcmRead != nullptr)
            {
                // Frames left before the declared length, held at 0 once the position has reached
                // it: at 9000 of 10000 the callback is asked for 1000, not 4096.
                const uint64_t left = s.lengthFrames - std::min(s.lengthFrames, s.sourcePosition);
                const size_t n = size_t(std::min<uint64_t>(want, left));
                const size_t bytes = size_t(BitsOfFormat(s.userFormat) / 8);
                raw.assign(n * channels * bytes, 0);
                if (n > 0 && s.pcmRead(s.owner, raw.data(), unsigned(raw.size())) == kOK)
                {
                    got = n;
                    const size_t samples = n * channels;
                    for (size_t i = 0; i < samples; ++i)
                    {
                        const uint8_t* p = raw.data() + i * bytes;
                        float v = 0.0f;
                        switch (s.userFormat)
                        {
                        case SoundFormat::PCM8:
                            v = float(int8_t(p[0])) * (1.0f / 128.0f);
                            break;
                        case SoundFormat::PCM16:
                            // Samples are little-endian and scaled to -1..1: the bytes 00 C0 make
                            // -16384, which becomes -0.5.
                            v = float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
                            break;
                        case SoundFormat::PCM24:
                            // The three bytes go to the top of a 32-bit word, and the shift back
                            // down carries the sign along: 00 00 C0 becomes -4194304, or -0.5.
                            v = float(int32_t(uint32_t(p[0] << 8 | p[1] << 16 | p[2] << 24)) >> 8) *
                                (1.0f / 8388608.0f);
                            break;
                        case SoundFormat::PCM32:
                            v = float(double(int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24))) /
                                      2147483648.0);
                            break;
                        default:
                            // Float is the one format left that BuildUserSound lets through.
                            // Copying the bytes avoids reading a float at an address that may not
                            // be aligned for it.
                            std::memcpy(&v, p, 4);
                            break;
                        }
                        chunk[i] = v;
                    }
                }
                atEnd = got < want && s.sourcePosition + got >= s.lengthFrames;
                if (atEnd && loop && s.pcmSetPosition != nullptr)
                    s.pcmSetPosition(s.owner, 0, 0, TimeUnit::PCM);
                // A callback that fails counts as the end of the data, so a stream that does not
                // loop stops there.
                if (got == 0 && !atEnd)
                    atEnd = true;
            }
            else
                atEnd = true;
            guard.lock();
            // A seek or release that came in during the read makes this chunk stale, so it is
            // dropped before it reaches the ring.
            if (s.released || s.seekPending)
                break;
            for (size_t f = 0; f < got; ++f)
            {
                // Each frame finds its own slot, so a chunk can run over the ring's end: with a
                // capacity of 48000 and a write index of 47999, two frames go to slots 47999 and
                // 0.
                const size_t slot = size_t((s.writeIndex + f) % s.capacityFrames) * channels;
                std::memcpy(&s.ring[slot], &chunk[f * channels], channels * sizeof(float));
            }
            s.writeIndex += got;
            s.sourcePosition += got;
            if (atEnd)
            {
                // A looping stream does not reach endOfData: its position restarts and the ring
                // goes on without a gap or a mark at the seam.
                if (loop)
                    s.sourcePosition = 0;
                else
                    s.endOfData = true;
            }
            if (got == 0 && !atEnd)
                break;
            // Nothing was read and the source has no way to be rewound, so this call gives up.
            // endOfData stays false, and a later call asks the callback again.
            if (got == 0 && loop && s.decoder == nullptr && s.pcmSetPosition == nullptr)
                break;
        }
        s.changed.notify_all();
    }

    // --- Sound ---

#define AK_SOUND_GUARD()                                                                                               \
    SystemState* owner = LiveOwner(static_cast<const Sound*>(this));                                                   \
    if (owner == nullptr)                                                                                              \
        return kErrInvalidHandle;                                                                                      \
    std::lock_guard<std::recursive_mutex> guard(owner->lock);                                                          \
    if (!owner->OwnsSound(this))                                                                                       \
        return kErrInvalidHandle;                                                                                      \
    SoundState& self = *static_cast<SoundState*>(this);                                                                \
    (void)self;
// For methods that need the built fields; those using the plain guard also answer while the sound
// is loading. The guard checks the handle twice, since the sound may be freed between finding its
// system and getting the lock. Both macros declare `owner`, `guard` and `self` and can return, so
// they belong at the top of a method returning Result, once. The lock is then held to the method's
// end.
#define AK_SOUND_READY()                                                                                               \
    AK_SOUND_GUARD()                                                                                                   \
    if (self.openState.load(std::memory_order_acquire) == OpenState::Loading)                                          \
        return kErrNotReady;

    // A sub-sound cannot be released alone, because its bank keeps a plain pointer to it. After
    // FreeSound neither `self` nor `this` may be used.
    Result Sound::release()
    {
        AK_SOUND_READY();
        if (self.parent != nullptr)
            return kErrInvalidParam;
        self.system->FreeSound(&self);
        return kOK;
    }

    // Works during loading, as this is how a caller learns that a background creation is over. The
    // percentage knows just two values, 0 while loading and 100 afterwards. Each pointer may be
    // null.
    Result Sound::getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving, bool* diskBusy)
    {
        AK_SOUND_GUARD();
        OpenState s = self.openState.load(std::memory_order_acquire);
        if (state != nullptr)
            *state = s;
        if (percentBuffered != nullptr)
            *percentBuffered = s == OpenState::Loading ? 0 : 100;
        if (starving != nullptr)
            *starving = false;
        if (diskBusy != nullptr)
            *diskBusy = false;
        return kOK;
    }

    // Gives 0 for a sound that is not a bank.
    Result Sound::getNumSubSounds(int* count)
    {
        AK_SOUND_READY();
        if (count == nullptr)
            return kErrInvalidParam;
        *count = int(self.subSounds.size());
        return kOK;
    }

    // The result is cleared before the index is checked, so a bad index leaves null behind. The
    // sub-sound still belongs to its bank and must not be released by the caller.
    Result Sound::getSubSound(int index, Sound** subSound)
    {
        AK_SOUND_READY();
        if (subSound == nullptr)
            return kErrInvalidParam;
        *subSound = nullptr;
        if (index < 0 || size_t(index) >= self.subSounds.size())
            return kErrInvalidParam;
        *subSound = self.subSounds[size_t(index)];
        return kOK;
    }

    Result Sound::setUserData(void* userData)
    {
        AK_SOUND_GUARD();
        self.userData = userData;
        return kOK;
    }

    Result Sound::getUserData(void** userData)
    {
        AK_SOUND_GUARD();
        if (userData == nullptr)
            return kErrInvalidParam;
        *userData = self.userData;
        return kOK;
    }

    Result Sound::getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits)
    {
        AK_SOUND_READY();
        if (type != nullptr)
            *type = self.type;
        if (format != nullptr)
            *format = self.format;
        if (channels != nullptr)
            *channels = self.channels;
        // An encoded sound has no sample size of its own and is reported as 16-bit, the same size
        // getLength uses for its byte length.
        if (bits != nullptr)
            *bits = self.format == SoundFormat::Encoded ? 16 : BitsOfFormat(self.format);
        return kOK;
    }

    // Results that do not fit 32 bits are reported as 0xFFFFFFFF instead of wrapping.
    Result Sound::getLength(unsigned int* length, TimeUnit unit)
    {
        AK_SOUND_READY();
        if (length == nullptr)
            return kErrInvalidParam;
        uint64_t value = 0;
        switch (unit)
        {
        case TimeUnit::PCM:
            value = self.frames;
            break;
        case TimeUnit::MS:
            // Fractions are cut off: 1000 frames at 48000 Hz are 20 ms. The rate is the current
            // default frequency, so a call to setDefaults changes this answer.
            value = self.frequency > 0 ? uint64_t(double(self.frames) * 1000.0 / double(self.frequency)) : 0;
            break;
        case TimeUnit::PCMBytes:
        {
            const int bits = self.format == SoundFormat::Encoded ? 16 : BitsOfFormat(self.format);
            // For an encoded sound this is the decoded size at 16 bits, not the size of the stored
            // bytes: 48000 stereo frames give 192000.
            value = self.frames * uint64_t(self.channels) * uint64_t(bits / 8);
            break;
        }
        default:
            return kErrInvalidParam;
        }
        *length = unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
        return kOK;
    }

    Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
    {
        AK_SOUND_READY();
        if (frequency != nullptr)
            *frequency = self.frequency;
        if (volume != nullptr)
            *volume = self.volume;
        if (pan != nullptr)
            *pan = self.pan;
        if (priority != nullptr)
            *priority = self.priority;
        return kOK;
    }

    Result Sound::setDefaults(float frequency, float volume, float pan, int priority)
    {
        AK_SOUND_READY();
        // Written as a negated comparison so that a NaN frequency is refused too. Nothing is
        // stored until all checks have passed.
        if (!(frequency > 0.0f) || !std::isfinite(volume) || !std::isfinite(pan))
            return kErrInvalidParam;
        self.frequency = frequency;
        // Out-of-range values are pulled in and not refused: a volume of 1.5 becomes 1, a pan of
        // -3 becomes -1 and a priority of 300 becomes 256.
        self.volume = std::clamp(volume, 0.0f, 1.0f);
        self.pan = std::clamp(pan, -1.0f, 1.0f);
        self.priority = std::clamp(priority, 0, 256);
        return kOK;
    }

    Result Sound::getName(char* name, int nameLength)
    {
        AK_SOUND_GUARD();
        if (name == nullptr || nameLength <= 0)
            return kErrInvalidParam;
        // A name too long for the buffer is cut and still terminated, and the call succeeds:
        // "music" in 4 bytes gives "mus".
        std::snprintf(name, size_t(nameLength), "%s", self.name.c_str());
        return kOK;
    }

    // Gives direct access to a decoded sample's bytes. kOK leaves sampleLock held after the
    // return, so each success needs one unlock; an error leaves it free. The range wraps round the
    // end of the data, hence two pieces.
    Result Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                       unsigned int* len2)
    {
        SystemState* owner = LiveOwner(static_cast<const Sound*>(this));
        if (owner == nullptr)
            return kErrInvalidHandle;
        SoundState* self = static_cast<SoundState*>(this);
        {
            // The system's lock is given up before sampleLock is awaited; otherwise one caller
            // holding a sample for long would stall all calls that need the system.
            std::lock_guard<std::recursive_mutex> guard(owner->lock);
            if (!owner->OwnsSound(this))
                return kErrInvalidHandle;
            if (self->openState.load(std::memory_order_acquire) == OpenState::Loading)
                return kErrNotReady;
            if (ptr1 == nullptr || ptr2 == nullptr || len1 == nullptr || len2 == nullptr)
                return kErrInvalidParam;
            // Streams, compressed samples and banks have no decoded bytes to hand out.
            if (self->kind != SoundKind::Sample || self->data.empty())
                return kErrUnsupported;
            if (offset >= self->data.size() || length == 0)
                return kErrInvalidPosition;
        }
        // The bytes do not move while the sound lives; the mixer waits on sampleLock.
        self->sampleLock.lock();
        const size_t total = self->data.size();
        const size_t first = std::min<size_t>(length, total - offset);
        // The second piece starts at the first byte and stops at `offset`, so no byte is given
        // twice. In 1000 bytes, offset 900 with length 300 gives 100 and 200, and with length 2000
        // gives 100 and 900.
        const size_t second = std::min<size_t>(length - first, offset);
        *ptr1 = self->data.data() + offset;
        *len1 = unsigned(first);
        *ptr2 = second > 0 ? self->data.data() : nullptr;
        *len2 = unsigned(second);
        return kOK;
    }

    // Must follow a successful lock on the same sound, as it releases the mutex without asking who
    // holds it.
    Result Sound::unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2)
    {
        // Not the system's lock: the mixer takes it before sampleLock, which is held here.
        if (LiveOwner(static_cast<const Sound*>(this)) == nullptr)
            return kErrInvalidHandle;
        SoundState* self = static_cast<SoundState*>(this);
        const uint8_t* begin = self->data.data();
        const uint8_t* end = begin + self->data.size();
        const uint8_t* p = static_cast<const uint8_t*>(ptr1);
        // The first piece must lie inside the data, and the second, if given, must begin at the
        // first byte, which is where lock places it.
        const bool matches = p != nullptr && p >= begin && p + len1 <= end && (ptr2 == nullptr || ptr2 == begin);
        // Released even when the pointers do not match, so that a wrong argument gives an error
        // but does not leave the mixer waiting.
        self->sampleLock.unlock();
        return matches ? kOK : kErrInvalidParam;
    }

    Result Sound::setLoopPoints(unsigned int start, TimeUnit startUnit, unsigned int end, TimeUnit endUnit)
    {
        AK_SOUND_READY();
        if (startUnit != TimeUnit::PCM || endUnit != TimeUnit::PCM)
            return kErrUnsupported;
        // Both ends are frames inside the loop, so the end may be at most frames - 1 and a loop
        // spans at least two frames. A refused call leaves the old points in place.
        if (self.frames == 0 || start >= end || end >= self.frames)
            return kErrInvalidParam;
        self.loopStart = start;
        self.loopEnd = end;
        return kOK;
    }

    // Returns the end as the last frame played, in the form setLoopPoints takes. Either pointer
    // may be null.
    Result Sound::getLoopPoints(unsigned int* start, TimeUnit startUnit, unsigned int* end, TimeUnit endUnit)
    {
        AK_SOUND_READY();
        if (startUnit != TimeUnit::PCM || endUnit != TimeUnit::PCM)
            return kErrUnsupported;
        if (start != nullptr)
            *start = self.loopStart;
        if (end != nullptr)
            *end = self.loopEnd;
        return kOK;
    }

    // Gives the flags as passed at creation; a sub-sound has those of its bank.
    Result Sound::getMode(Mode* mode)
    {
        AK_SOUND_GUARD();
        if (mode == nullptr)
            return kErrInvalidParam;
        *mode = self.mode;
        return kOK;
    }

    Result Sound::getSystemObject(System** system)
    {
        AK_SOUND_GUARD();
        if (system == nullptr)
            return kErrInvalidParam;
        *system = self.system;
        return kOK;
    }
} // namespace ak

// Any bytes made into a sound from memory, the way the engine makes clips: the first byte
// picks a decoded sample, a compressed sample or the bytes as a bank; the rest are the
// file. A sound that is made answers its length and format, and a decoded one can be
// locked whole and mixed for a block.
#include "platform/audiokit/AudioKit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// libvorbis (through libsndfile 1.2.0) keeps its stream information of some damaged Ogg
// streams after they are closed; that leak is the library's, not the kit's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbis.so\n";
}

namespace
{
    // The pacing clock: each input moves it on by one block, so update mixes one block.
    double g_Seconds = 0.0;

    ak::System* TheSystem()
    {
        static ak::System* system = []
        {
            ak::SetLogSink([](ak::LogLevel, const char*) {});
            ak::SetPacingClock([] { return g_Seconds; });
            ak::SetHostOutput(ak::HostOutput{ak::HostOutputKind::Null, ""});
            ak::System* made = nullptr;
            if (ak::System_Create(&made) != ak::kOK || made->init(8, 0, nullptr) != ak::kOK)
                std::abort();
            return made;
        }();
        return system;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ak::System* system = TheSystem();
    const uint8_t choice = data[0] % 3;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.empty())
        return 0;
    ak::CreateSoundExInfo info;
    info.cbSize = sizeof(info);
    info.length = unsigned(bytes.size());
    ak::Mode mode = ak::kModeOpenMemory | ak::kMode2D;
    if (choice == 0)
        mode |= ak::kModeCreateSample;
    else if (choice == 1)
        mode |= ak::kModeCreateCompressedSample;
    else
    {
        mode |= ak::kModeCreateSample;
        info.suggestedSoundType = ak::SoundType::Bank;
    }
    ak::Sound* sound = nullptr;
    if (system->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &info, &sound) != ak::kOK)
        return 0;
    int subSounds = 0;
    sound->getNumSubSounds(&subSounds);
    ak::Sound* playable = sound;
    if (subSounds > 0 && sound->getSubSound(0, &playable) != ak::kOK)
        std::abort();
    unsigned frames = 0, byteLength = 0;
    playable->getLength(&frames, ak::TimeUnit::PCM);
    playable->getLength(&byteLength, ak::TimeUnit::PCMBytes);
    ak::SoundFormat format = ak::SoundFormat::None;
    int channels = 0, bits = 0;
    playable->getFormat(nullptr, &format, &channels, &bits);
    if (format != ak::SoundFormat::Encoded && (channels < 1 || channels > 8))
        std::abort();
    if (byteLength > 0 && format != ak::SoundFormat::Encoded)
    {
        void *p1 = nullptr, *p2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        if (playable->lock(0, byteLength, &p1, &p2, &l1, &l2) == ak::kOK)
        {
            volatile uint8_t sink = 0;
            for (unsigned i = 0; i < l1; i += 97)
                sink = uint8_t(sink ^ static_cast<uint8_t*>(p1)[i]);
            playable->unlock(p1, p2, l1, l2);
        }
    }
    ak::Channel* channel = nullptr;
    if (system->playSound(-1, playable, false, &channel) == ak::kOK)
    {
        g_Seconds += 1024.0 / 48000.0;
        system->update();
        channel->stop();
    }
    sound->release();
    system->update();
    return 0;
}

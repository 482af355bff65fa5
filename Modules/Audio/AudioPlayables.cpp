/*
 * Walks a playable tree by deriving each child's frame from its parent's, and builds the release
 * of an output's audio playables on that walk. Release hooks run on the way down and channel
 * groups go on the way up. Outputs join a process-wide set in their constructor and leave it in
 * their destructor, so ForEachAudioPlayableOutput needs no graph to find them.
 */
#include "Modules/Audio/AudioPlayables.h"

#include "Modules/Audio/AudioTypes.h"

#include "platform/audiokit/ChannelGroup.h"

#include <set>

namespace
{
    std::set<AudioPlayableOutput*>& AudioPlayableOutputs()
    {
        static std::set<AudioPlayableOutput*> outputs;
        return outputs;
    }

    bool IsAudioPlayableKind(const Playable* playable)
    {
        return playable != nullptr && playable->GetKind() == kAudioPlayableKind;
    }
} // namespace

void TraverseAudioPlayables(const AudioPlayableVisitor& visitor, const AudioPlayableFrame& frame)
{
    Playable* playable = frame.playable;
    if (playable == nullptr)
        return;
    const bool audio = IsAudioPlayableKind(playable);
    if (audio && visitor.preVisit)
        visitor.preVisit(frame);
    const int32_t inputs = playable->GetInputCount();
    int32_t first = 0, last = inputs;
    // With two inputs, port 1 gives the range [1, 2), while port -1 or 5 gives an empty one; the
    // hooks still run for the playable itself.
    if (audio && static_cast<AudioPlayable*>(playable)->m_PortMatched)
    {
        if (frame.port >= 0 && frame.port < inputs)
        {
            first = frame.port;
            last = frame.port + 1;
        }
        else
            last = first; // out of range: no input
    }
    AudioPlayable* nearest = audio ? static_cast<AudioPlayable*>(playable) : frame.audio;
    for (int32_t i = first; i < last; ++i)
    {
        const PlayableInput& input = playable->GetInput(i);
        Playable* child = input.child;
        if (child == nullptr)
            continue;
        AudioPlayableFrame next = frame;
        next.playable = child;
        next.port = -1;
        if (child->GetOutputCount() >= 2)
            for (int32_t p = 0; p < child->GetOutputCount(); ++p)
                if (child->GetOutput(p) == playable)
                {
                    next.port = p;
                    break;
                }
        next.audio = nearest;
        // An audio playable restarts the effective weight at its input's own weight; other kinds
        // multiply. Weights 0.5 then 0.5 through a non-audio playable give 0.25.
        next.effectiveWeight = audio ? input.weight : frame.effectiveWeight * input.weight;
        // The path weight restarts only where several inputs meet: under a single-input audio
        // playable at path weight 0.5, an input weight of 0.5 gives effective 0.5 but path 0.25.
        next.pathWeight = inputs > 1 ? next.effectiveWeight : frame.pathWeight * input.weight;
        next.blended = audio ? inputs > 1 : (inputs > 1 || frame.blended);
        const bool childPlaying = child->GetPlayState() == kPlayStatePlaying;
        next.playing = frame.playing && childPlaying;
        next.playingInHierarchy = frame.playingInHierarchy && childPlaying;
        TraverseAudioPlayables(visitor, next);
    }
    // The visit may have changed the frame's playable only through the hooks; it is still it.
    if (audio && visitor.postVisit)
        visitor.postVisit(frame);
}

AudioPlayableOutput::AudioPlayableOutput(PlayableGraph* graph) : PlayableOutput(kAudioPlayableKind, graph)
{
    AudioPlayableOutputs().insert(this);
}

AudioPlayableOutput::~AudioPlayableOutput()
{
    AudioPlayableOutputs().erase(this);
}

void ReleaseAudioPlayableOutput(AudioPlayableOutput& output, ak::System* system)
{
    Playable* source = output.GetSourcePlayable();
    if (source != nullptr && !source->IsDestroyed())
    {
        AudioPlayableVisitor visitor;
        visitor.preVisit = [system](const AudioPlayableFrame& frame)
        { static_cast<AudioPlayable*>(frame.playable)->ReleaseAudio(system); };
        visitor.postVisit = [system](const AudioPlayableFrame& frame)
        {
            AudioPlayable* curr = static_cast<AudioPlayable*>(frame.playable);
            // A group the playable does not own is left alone in the kit; the pointer is cleared
            // either way.
            if (curr->m_OwnsChannelGroup && curr->m_ChannelGroup != nullptr && system != nullptr)
                AUDIO_CALL(curr->m_ChannelGroup->release());
            curr->m_ChannelGroup = nullptr;
            curr->m_OwnsChannelGroup = false;
        };
        AudioPlayableFrame frame;
        frame.playable = source;
        frame.blended = true;
        TraverseAudioPlayables(visitor, frame);
    }
    output.SetReleased(true);
}

void ForEachAudioPlayableOutput(const std::function<void(AudioPlayableOutput&)>& f)
{
    // Looping over a copy lets f destroy the output it is handed; outputs created by f are not
    // visited in this pass.
    std::set<AudioPlayableOutput*> outputs = AudioPlayableOutputs();
    for (AudioPlayableOutput* output : outputs)
        f(*output);
}

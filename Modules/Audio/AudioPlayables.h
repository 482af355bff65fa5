#pragma once
// Audio in playable graphs: audio playables (playables of the audio kind, each able to own an
// audio-kit channel group) below an audio playable output. The audio code walks such a graph
// depth first with TraverseAudioPlayables, which hands each audio playable the weights and
// flags of the path that reached it; when the audio system closes, the manager releases every
// output's playables' channel groups through ReleaseAudioPlayableOutput.
//
// Threads: main thread.
#include "Runtime/Director/Core/Playable.h"

#include <functional>

namespace ak
{
    class ChannelGroup;
    class System;
} // namespace ak

constexpr int32_t kAudioPlayableKind = 1;

class AudioPlayable : public Playable
{
  public:
    explicit AudioPlayable(int32_t kind = kAudioPlayableKind) : Playable(kind) {}
    // What the playable holds in the audio kit, let go before its channel group is (a null
    // system: audio is absent).
    virtual void ReleaseAudio(ak::System* system) {}

    ak::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsChannelGroup = false;
    // Input i feeds output i: a traversal reaching it through port p visits input p only.
    bool m_PortMatched = false;
};

struct AudioPlayableFrame
{
    Playable* playable = nullptr;
    // The nearest audio playable above (the playable itself when it is one).
    AudioPlayable* audio = nullptr;
    // The output port the playable was reached through (-1 with fewer than two outputs).
    int32_t port = -1;
    float effectiveWeight = 1.0f;
    float pathWeight = 1.0f;
    bool blended = false;
    bool playing = true;
    bool playingInHierarchy = true;
};

struct AudioPlayableVisitor
{
    std::function<void(const AudioPlayableFrame&)> preVisit;
    std::function<void(const AudioPlayableFrame&)> postVisit;
};

void TraverseAudioPlayables(const AudioPlayableVisitor& visitor, const AudioPlayableFrame& frame);

class AudioPlayableOutput : public PlayableOutput
{
  public:
    explicit AudioPlayableOutput(PlayableGraph* graph);
    ~AudioPlayableOutput() override;
    void RegisterStageCallbacks(dynamic_array<StageCallbackRequest>& requests) override {}
    void OnSourceChanged() override {}

    bool IsReleased() const { return m_Released; }
    void SetReleased(bool released) { m_Released = released; }

  private:
    bool m_Released = false;
};

// At the audio system's close: releases the channel groups of the output's audio playables
// (each playable's release hook first) and flags the output released.
void ReleaseAudioPlayableOutput(AudioPlayableOutput& output, ak::System* system);
// Every live audio playable output (the manager releases them all at close).
void ForEachAudioPlayableOutput(const std::function<void(AudioPlayableOutput&)>& f);

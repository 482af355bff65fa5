#pragma once
// What a graph node holds of a sample provider (the audio module's AudioSampleProvider
// implements it): a counted reference while a node holds it, its connected mark, its id, and
// its unregistering when the graph created it and lets it go; a kernel reads its frames. The
// graph sits below the audio module, so it knows providers only through this.
//
// Threads: as the provider's (AudioSampleProvider.h).
#include <cstddef>
#include <cstdint>

class DSPSampleSource
{
  public:
    virtual uint32_t GetId() const = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;
    virtual void SetConnected(bool connected) = 0;
    // Takes the provider out of its registry (the registry's reference goes, a node's stays).
    virtual void Unregister() = 0;
    // A kernel's read: fills `out` (sampleCount interleaved samples); the frames produced.
    virtual uint32_t ConsumeSampleFrames(float* out, size_t sampleCount) = 0;

  protected:
    ~DSPSampleSource() = default;
};

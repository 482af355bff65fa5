#pragma once
// The main thread's processor time one frame spends on the two halves of drawing its
// cameras: preparing render nodes (the snapshot's node preparation, geometry jobs
// scheduled) and submitting the render loops' draws (passes applied, batches formed,
// device calls issued). Summed over every camera of the frame; whoever reports them
// (the host's frame statistics) reads and clears them once per frame. Shadow-map
// passes are not counted.
//
// Threading: main thread only.

struct RenderFrameTimes
{
    double prepareSeconds = 0.0;
    double submitSeconds = 0.0;
};

RenderFrameTimes& GetRenderFrameTimes();
// Returns the frame's times and clears them.
RenderFrameTimes TakeRenderFrameTimes();
// Off by default: the timers read no clock (two system calls each) unless someone reports
// the times.
void SetRenderFrameTimesEnabled(bool enabled);

// Adds the calling thread's processor time between construction and destruction to
// `seconds`, while the times are enabled.
class ScopedRenderFrameTimer
{
  public:
    explicit ScopedRenderFrameTimer(double& seconds);
    ~ScopedRenderFrameTimer();
    ScopedRenderFrameTimer(const ScopedRenderFrameTimer&) = delete;
    ScopedRenderFrameTimer& operator=(const ScopedRenderFrameTimer&) = delete;

  private:
    double* m_Seconds;
    double m_Start;
};

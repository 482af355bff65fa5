#pragma once
// The engine's graphics device as far as the shell needs it, and the null device.
//
// The device layer does not exist yet: until it lands, every rendering API value
// creates the null device, which accepts frames and draws nothing. The GL context and
// the display surfaces are still created and presented by the shell (eagl), so frames
// reach the screen (or a screenshot) as the cleared surface. Main thread.

class GfxDevice
{
  public:
    virtual ~GfxDevice() = default;
    // The rendering API the device was created for (2, 3, 4; 0 for none).
    virtual int GetRenderer() const = 0;
    virtual bool IsValidState() const { return true; }
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    virtual void BeginFrameStats() {}
    bool IsInsideFrame() const { return m_InsideFrame; }

  protected:
    bool m_InsideFrame = false;
};

class GfxDeviceNull : public GfxDevice
{
  public:
    explicit GfxDeviceNull(int api) : m_API(api) {}
    int GetRenderer() const override { return m_API; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void BeginFrameStats() override { ++m_FrameStatsBegun; }
    int frameStatsBegun() const { return m_FrameStatsBegun; }

  private:
    int m_API;
    int m_FrameStatsBegun = 0;
};

// Creates the device for the API (the null device for every value for now) and tells
// the shell that graphics are up (KolviGfxInitedCallback). False when none was made.
bool InitializeGfxDevice(int api);
void DestroyGfxDevice();
GfxDevice* GetGfxDevicePtr();
void GfxDeviceNullBeginFrameStats();
// Installs the device entries of the player's service seams.
void InstallGfxDeviceNullSeams();

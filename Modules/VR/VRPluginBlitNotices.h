#pragma once
// Tells the loaded native plug-ins of the VR eye-texture blits (the engine's copy of its eyes
// into the device's textures, the mirror to the screen) as custom-blit events on the render
// thread, when some plug-in asks for them (extension query 32). The event's record is the
// custom-blit parameter block: the eye texture's id, no destination, no command, the eye
// layout as the first argument and the notice's flag as the second.
//
// Ownership: the plug-ins read a record when the render thread reaches their callback, after
// Send has returned, so each record stays alive until a CPU fence behind its callbacks has
// passed; then its slot is reused. The destructor waits for what is still pending.
// Threading: main thread.

#include <cstdint>
#include <memory>
#include <vector>

// The custom-blit event's parameter block, as plug-ins read it.
struct PluginCustomBlitParams
{
    uint32_t sourceTexture;
    uint64_t destination;
    uint32_t command;
    uint32_t argument1;
    uint32_t argument2;
};

// What a notice's second argument says.
enum VRPluginBlitFlags : uint32_t
{
    kVRPluginBlitPlain = 0,
    kVRPluginBlitMirrorsRightEye = 1, // a mirror of the right eye alone
};

// The extension query that asks for the notices, and the event they travel as.
inline constexpr int32_t kPluginQueryVREyeTextureBlits = 32;
inline constexpr int32_t kPluginEventCustomBlit = 6;

class VRPluginBlitNotices
{
  public:
    VRPluginBlitNotices() = default;
    ~VRPluginBlitNotices();
    VRPluginBlitNotices(const VRPluginBlitNotices&) = delete;
    VRPluginBlitNotices& operator=(const VRPluginBlitNotices&) = delete;

    // Nothing unless a loaded plug-in answers the query and a graphics device runs.
    void Send(uint32_t textureId, int layout, VRPluginBlitFlags flags);
    // Records the render thread may still read.
    size_t GetPendingCount() const;

  private:
    struct Slot
    {
        PluginCustomBlitParams record{};
        uint32_t fence = 0;
        bool pending = false;
    };
    Slot& FreeSlot();

    std::vector<std::unique_ptr<Slot>> m_Slots;
};

#pragma once
// The compiled mixer constant of an AudioMixer asset: groups in tree order with their
// volume and pitch parameters, effects on the groups, snapshots of parameter values and the
// exposed parameters. It is stored as one blob of little-endian records addressed by
// relative pointers (a signed 64-bit offset from the pointer's own position, 0 = none):
//
//   header (152 bytes): 0 group count, 8 -> group records (20 bytes), 16 -> group GUIDs
//   (16 bytes), 24 effect count, 32 -> effect records (40 bytes), 48 side-chain buffer count,
//   56 snapshot count, 64 -> snapshot records (40 bytes), 88 -> group names, 120 -> effect
//   names (NUL-terminated strings, one per group / effect), 128 exposed parameter count,
//   144 -> the exposed parameters' parameter indices (32-bit).
//   group: 0 parent (-1 for group 0, the master; else an earlier group), 4 volume parameter,
//   8 pitch parameter (-1 = none), 16 mute byte, 17 solo byte, 18 bypass-effects byte.
//   effect: 0 type (-5 duck volume, -4 receive, -3 send, -2 embedded fader, 1..999 a
//   built-in unit type of the audio kit, 1000 and above the plug-in named by effect name
//   number type - 1000), 4 group, 8 send target effect (-1), 12 wet-level parameter (-1),
//   16 linked effect (-1), 20 bypass byte, 24 parameter count, 32 -> parameter indices.
//   snapshot: 4 value count (the mixer's parameter count), 8 -> values (floats), 16 curve,
//   20 override count, 24 -> override curves (32-bit), 32 -> override parameter indices.
//
// ReadMixerConstant checks every count, index, pointer and string against the blob before
// anything uses it and decodes it into MixerConstant; WriteMixerConstant is its inverse (the
// bake and the tests make constants with it).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class MixerEffectType : int32_t
{
    kDuckVolume = -5,
    kReceive = -4,
    kSend = -3,
    kEmbeddedFader = -2,
    kFirstBuiltIn = 1,
    kFirstPlugin = 1000,
};

enum class MixerCurve : int32_t
{
    kLinear = 0,
    kSmooth = 1,
    kSquared = 2,
    kSquareRoot = 3,
    kStepAtStart = 4,
    kStepAtEnd = 5,
};

struct MixerGroupGUID
{
    uint32_t words[4] = {};
    bool operator==(const MixerGroupGUID& o) const
    {
        return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
    }
};

struct MixerConstant
{
    struct Group
    {
        int32_t parent = -1;
        int32_t volumeParameter = -1;
        int32_t pitchParameter = -1;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;
        MixerGroupGUID guid;
        std::string name;
    };
    struct Effect
    {
        int32_t type = 0;
        int32_t group = 0;
        int32_t sendTarget = -1;
        int32_t wetParameter = -1;
        int32_t linkedEffect = -1;
        bool bypass = false;
        std::vector<int32_t> parameters;
        std::string name;
    };
    struct Snapshot
    {
        std::vector<float> values;
        int32_t curve = 0;
        std::vector<int32_t> overrideCurves;
        std::vector<int32_t> overrideParameters;
    };

    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<int32_t> exposedParameters;
    uint32_t sideChainBufferCount = 0;

    // Snapshot 0's value count (every snapshot has as many).
    uint32_t ParameterCount() const { return snapshots.empty() ? 0 : uint32_t(snapshots[0].values.size()); }
    bool Empty() const { return groups.empty(); }
};

// Limits a constant must stay within (a bake never comes near them).
constexpr uint32_t kMixerMaxGroups = 1024;
constexpr uint32_t kMixerMaxEffects = 4096;
constexpr uint32_t kMixerMaxSnapshots = 1024;
constexpr uint32_t kMixerMaxParameters = 65536;
constexpr size_t kMixerConstantHeaderSize = 152;

// False with a reason (and `out` empty) when the blob is not a whole, consistent constant.
// An empty blob is an empty constant (true).
bool ReadMixerConstant(const uint8_t* data, size_t size, MixerConstant& out, std::string& error);
// The blob ReadMixerConstant reads back as `constant`.
std::vector<uint8_t> WriteMixerConstant(const MixerConstant& constant);

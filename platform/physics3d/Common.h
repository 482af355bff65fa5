#pragma once
// Plain values of the 3D physics kit layer: vectors, rotations, poses and the filter words.
// The layer knows nothing of the engine; these mirror the engine's math types by layout.
#include <cstdint>

namespace p3
{
    struct Vec3
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    struct Quat
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float w = 1.0f;
    };

    struct Pose
    {
        Vec3 p;
        Quat q;
    };

    // What the filter shader sees of a shape: word0 is the shape's layer as one bit, the rest
    // is the caller's.
    struct FilterData
    {
        uint32_t word0 = 0;
        uint32_t word1 = 0;
        uint32_t word2 = 0;
        uint32_t word3 = 0;
    };

    enum class ActorKind : uint8_t
    {
        Static,
        Dynamic,
        Kinematic,
    };

    enum class CombineMode : uint8_t
    {
        Average,
        Min,
        Multiply,
        Max,
    };

    struct Material
    {
        float dynamicFriction = 0.6f;
        float staticFriction = 0.6f;
        float restitution = 0.0f;
        CombineMode frictionCombine = CombineMode::Average;
        CombineMode restitutionCombine = CombineMode::Average;
    };

    bool IsFinite(const Vec3& v);
    bool IsFinite(const Quat& q);
} // namespace p3

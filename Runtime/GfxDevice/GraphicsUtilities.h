#pragma once
// Small functions of the device layer several subsystems share: the shader level of a
// capability mask, aspect-keeping rectangle fitting, texture mip skipping and the
// decompression format, a box-against-planes test by count, and FencedReleaseChain.
//
// Threading: the free functions are pure apart from reading the capabilities; a
// FencedReleaseChain guards its list with its own mutex.

#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

struct AABB;
struct Plane;

// 20, 25, 30, 35, 40, 45, 46 or 50 for a shader-capability mask.
int GetGraphicsShaderLevel(uint32_t shaderCaps);

// The largest rectangle of the source's aspect inside the target, centred (integer
// arithmetic, truncating); empty at the origin for a zero source side.
RectInt FitRectKeepAspect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// How many top mip levels to leave out of an upload.
int ComputeTextureMipSkip(int requestedSkip, int mipCount, int width, int height, bool keepOneMore);
// Applies the skip to the data offset and size (each skipped level adds its image size,
// CalculateImageSize); false when the first uploaded level still exceeds the maximum texture
// size.
bool ApplyTextureMipSkip(int requestedSkip, int textureFormat, int mipCount, uint64_t& dataOffset, int& width,
                         int& height, int& appliedSkip, bool keepOneMore);

// The format a compressed texture is decoded to for CPU access: 17 for 24 when the
// half-float RGBA format can be sampled, 22 for 66-71 when the shared-exponent format can,
// else 4.
int GetDecompressionTextureFormat(int textureFormat);

// The first `planeCount` planes (all six when 6) against the box.
bool IntersectAABBFrustum(const Plane* planes, int planeCount, const AABB& box);

// A list of versions of a resource, newest first, each with a fence value; versions behind
// the newest one at or below a passed fence are released.
class FencedReleaseChain
{
  public:
    class Node
    {
      public:
        virtual ~Node() {}
        // Disposes of the node.
        virtual void Release() = 0;
        uint64_t fence = 0;
        Node* next = nullptr;
    };

    FencedReleaseChain() = default;
    ~FencedReleaseChain();
    FencedReleaseChain(const FencedReleaseChain&) = delete;
    FencedReleaseChain& operator=(const FencedReleaseChain&) = delete;

    // Makes `node` the newest version.
    void Push(Node* node);
    // Releases every node behind the newest one whose fence is at most `fence`; true when
    // only the newest node is left (or none).
    bool ReleaseUpTo(uint64_t fence);
    Node* GetNewest() const;
    // Bit 0 of the head word, kept for the owner.
    bool GetFlag() const;
    void SetFlag(bool flag);

    // Fields in the order the device's release queue lays them out: head word, holders,
    // abandoned flag, lock.
  private:
    uintptr_t m_Head = 0;

  public:
    // Holders of the chain; the last one to let go destroys it.
    std::atomic<int32_t> refCount{1};
    // The owner gave the chain up: the queue drops it without releasing versions first.
    bool abandoned = false;

  private:
    mutable Mutex m_Lock;
};

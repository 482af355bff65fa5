/*
 * Derives shader levels, fitted rectangles, mip skips and decode formats from plain arithmetic and
 * capability queries, and keeps a linked list of fenced resource versions. ComputeTextureMipSkip
 * decides how many levels to drop, and ApplyTextureMipSkip moves the offset and size past them.
 * The list packs its newest node and the owner's flag into one word, m_Head, so code that writes
 * one half must carry the other over.
 */
#include "Runtime/GfxDevice/GraphicsUtilities.h"

#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

#include <algorithm>

namespace
{
    const int kShaderLevels[8] = {20, 25, 30, 35, 40, 45, 46, 50};

    bool HasCapsBits(uint32_t caps, uint32_t mask)
    {
        return (caps & mask) == mask;
    }

    int CapsMaxTextureSize()
    {
        return GetGraphicsCaps().maxTextureSize;
    }

    bool CapsCanSample(uint32_t graphicsFormat)
    {
        return GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(graphicsFormat), kUsageSample);
    }
} // namespace

int GetGraphicsShaderLevel(uint32_t f)
{
    // The first chain picks a base index from cumulative masks; the later steps only raise it, for
    // masks that hold a higher bit without the full set below. Mask 0x1001 starts at index 0 and
    // bit 0x1000 lifts it to 4, level 40.
    int index = -1;
    if (HasCapsBits(f, 0x13DEEB))
        index = 7;
    else if (HasCapsBits(f, 0x1EEB))
        index = 4;
    else if (HasCapsBits(f, 0xEEB))
        index = 3;
    else if (HasCapsBits(f, 0xE3))
        index = 2;
    else if (HasCapsBits(f, 0x21))
        index = 1;
    else if (HasCapsBits(f, 0x1))
        index = 0;
    if (index <= 3 && HasCapsBits(f, 0x10CEEB))
        index = 5;
    if (index == 7)
        return kShaderLevels[7];
    if (HasCapsBits(f, 0x131EEB))
        index = 6;
    if (HasCapsBits(f, 0x24000))
        return kShaderLevels[7];
    if (index <= 1 && HasCapsBits(f, 0x8))
        index = 2;
    if (index <= 2 && (f & 0xC00) != 0)
        index = 3;
    if (index <= 3 && HasCapsBits(f, 0x1000))
        index = 4;
    if (index <= 4 && (HasCapsBits(f, 0x4000) || HasCapsBits(f, 0x100000)))
        index = 5;
    if (index <= 5 && HasCapsBits(f, 0x20000))
        index = 6;
    if (HasCapsBits(f, 0x40000))
        return kShaderLevels[7];
    // Reached with -1 when no step matched, so mask 0 reports 30 although mask 0x1 reports 20.
    if (index < 0)
        index = 2;
    return kShaderLevels[index];
}

RectInt FitRectKeepAspect(int a, int b, int c, int d)
{
    if (a == 0 || b == 0)
        return RectInt(0, 0, 0, 0);
    int width, height;
    // Compares the aspects by cross-multiplying: 1920x1080 into 1024x1024 gives 1966080 against
    // 1105920, so the width fills the target and the height is 1105920 / 1920 = 576.
    if (d * a >= c * b)
    {
        width = c;
        height = (c * b) / a;
    }
    else
    {
        width = (d * a) / b;
        height = d;
    }
    return RectInt((c - width) / 2, (d - height) / 2, width, height);
}

int ComputeTextureMipSkip(int s, int n, int width, int height, bool keepOneMore)
{
    // The request is held to the chain first, so a padded copy's one level back counts from a
    // level that exists; the size check then starts from the level the skip really lands on.
    const int last = std::max(n - 1, 0);
    s = std::min(s, last);
    // Steps back until both sides keep at least 8 texels or nothing is skipped: 32x32 with a skip
    // of 3 would start at 4x4, so it settles on 2, which is 8x8.
    while (s >= 1 && ((width >> s) < 8 || (height >> s) < 8))
        --s;
    if (s < 0)
        s = 0;
    if (s >= 1 && keepOneMore)
        --s;
    if (s >= last)
        return s;
    int w = std::max(1, width >> s);
    int h = std::max(1, height >> s);
    const int maxSize = CapsMaxTextureSize();
    while ((w > maxSize || h > maxSize) && s < last)
    {
        w = std::max(1, w >> 1);
        h = std::max(1, h >> 1);
        ++s;
    }
    return s;
}

bool ApplyTextureMipSkip(int requestedSkip, int textureFormat, int mipCount, uint64_t& dataOffset, int& width,
                         int& height, int& appliedSkip, bool keepOneMore)
{
    const int skip = ComputeTextureMipSkip(requestedSkip, mipCount, width, height, keepOneMore);
    appliedSkip = skip;
    for (int i = 0; i < skip; ++i)
    {
        dataOffset += CalculateImageSize(width, height, TextureFormat(textureFormat));
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return width <= CapsMaxTextureSize() && height <= CapsMaxTextureSize();
}

int GetDecompressionTextureFormat(int textureFormat)
{
    if (textureFormat == 24)
        return CapsCanSample(48) ? 17 : 4;
    if (textureFormat >= 66 && textureFormat <= 71)
        return CapsCanSample(73) ? 22 : 4;
    return 4;
}

bool IntersectAABBFrustum(const Plane* planes, int planeCount, const AABB& box)
{
    // Shifting a 32-bit value by 32 is undefined, so larger counts start from 0u, and 0u - 1u sets
    // every bit. A count of 2 gives mask 3.
    const uint32_t mask = planeCount == 6 ? 63u : ((planeCount >= 32 ? 0u : (1u << planeCount)) - 1u);
    return IntersectAABBFrustumMasked(box, planes, mask);
}

// ---------------------------------------------------------------------------------------
// FencedReleaseChain

FencedReleaseChain::~FencedReleaseChain()
{
    // ReleaseUpTo takes m_Lock itself, so it has to finish before the lock below is taken.
    ReleaseUpTo(~uint64_t(0));
    Mutex::AutoLock lock(m_Lock);
    if (Node* newest = GetNewest())
    {
        m_Head &= 1;
        newest->Release();
    }
}

FencedReleaseChain::Node* FencedReleaseChain::GetNewest() const
{
    // Bit 0 is free for the flag because a Node's alignment keeps its address even.
    return reinterpret_cast<Node*>(m_Head & ~uintptr_t(1));
}

bool FencedReleaseChain::GetFlag() const
{
    return (m_Head & 1) != 0;
}

void FencedReleaseChain::SetFlag(bool flag)
{
    Mutex::AutoLock lock(m_Lock);
    m_Head = (m_Head & ~uintptr_t(1)) | (flag ? 1 : 0);
}

void FencedReleaseChain::Push(Node* node)
{
    Mutex::AutoLock lock(m_Lock);
    node->next = GetNewest();
    m_Head = reinterpret_cast<uintptr_t>(node) | (m_Head & 1);
}

bool FencedReleaseChain::ReleaseUpTo(uint64_t fence)
{
    Mutex::AutoLock lock(m_Lock);
    Node* node = GetNewest();
    if (node == nullptr)
        return true;
    // Stops at the first node, from the newest end, whose fence has passed. That node is kept and
    // everything behind it goes without a look at its own fence, so fences must not decrease from
    // one Push to the next. With 9, 7, 5, 3 and fence 6 it stops at 5 and releases 3.
    while (node->fence > fence && node->next != nullptr)
        node = node->next;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Node* behind = node->next;
    node->next = nullptr;
    while (behind != nullptr)
    {
        // Read before Release, which may delete the node.
        Node* older = behind->next;
        behind->next = nullptr;
        behind->Release();
        behind = older;
    }
    return GetNewest()->next == nullptr;
}

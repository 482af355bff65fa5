#pragma once
// Broad phase: the dynamic tree, a buffer of proxies whose boxes changed, and the pair search
// that turns moved proxies into candidate pairs, each reported once in ascending id order.

#include "Modules/Physics2DSolver/b2DynamicTree.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>

struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

inline bool b2PairLessThan(const b2Pair& a, const b2Pair& b)
{
    if (a.proxyIdA != b.proxyIdA)
        return a.proxyIdA < b.proxyIdA;
    return a.proxyIdB < b.proxyIdB;
}

class b2BroadPhase
{
  public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    void TouchProxy(int32_t proxyId);

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetMoveCount() const { return static_cast<int32_t>(m_moveBuffer.size()); }
    const int32_t* GetMoveBuffer() const { return m_moveBuffer.data(); }
    void ClearMoveBuffer() { m_moveBuffer.clear(); }

    // callback->AddPair(userDataA, userDataB) for every new pair.
    template <typename T> void UpdatePairs(T* callback);
    // The pair search without the report: fills the sorted, unique pair list.
    void FindPairs(dynamic_array<b2Pair>& outPairs);

    template <typename T> void Query(T* callback, const b2AABB& aabb) const { m_tree.Query(callback, aabb); }
    template <typename T> void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    const b2DynamicTree& GetTree() const { return m_tree; }

    // The tree query's report during the pair search.
    bool QueryCallback(int32_t proxyId);

  private:
    void BufferMove(int32_t proxyId) { m_moveBuffer.push_back(proxyId); }

    b2DynamicTree m_tree;
    int32_t m_proxyCount;
    dynamic_array<b2Pair> m_pairBuffer;
    dynamic_array<int32_t> m_moveBuffer;
    int32_t m_queryProxyId;
};

template <typename T> inline void b2BroadPhase::UpdatePairs(T* callback)
{
    FindPairs(m_pairBuffer);
    for (size_t i = 0; i < m_pairBuffer.size(); ++i)
    {
        const b2Pair& pair = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(pair.proxyIdA), m_tree.GetUserData(pair.proxyIdB));
    }
}

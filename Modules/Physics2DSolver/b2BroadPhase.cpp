/*
 * Queues proxies that were created, moved or touched and turns the queue into unique candidate
 * pairs. FindPairs queries the tree once per queued entry, and QueryCallback collects the hits,
 * knowing the searching proxy through m_queryProxyId.
 */
#include "Modules/Physics2DSolver/b2BroadPhase.h"

b2BroadPhase::b2BroadPhase()
    : m_proxyCount(0), m_pairBuffer(kMemPhysics2D), m_moveBuffer(kMemPhysics2D), m_queryProxyId(e_nullProxy)
{
    m_pairBuffer.reserve(256);
    m_moveBuffer.reserve(128);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    // An id can be queued more than once, so the whole buffer is searched. The last entry fills
    // the hole and is checked before advancing: destroying 4 in [4,7,4] gives [4,7], then [7].
    for (size_t i = 0; i < m_moveBuffer.size();)
    {
        if (m_moveBuffer[i] == proxyId)
        {
            m_moveBuffer[i] = m_moveBuffer.back();
            m_moveBuffer.pop_back();
            continue;
        }
        ++i;
    }
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    // Only a change reported by the tree needs a new search.
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32_t proxyId)
{
    BufferMove(proxyId);
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    if (proxyId == m_queryProxyId)
        return true;
    b2Pair pair;
    // Lower id first, so both directions of a pair compare equal.
    pair.proxyIdA = b2Min(proxyId, m_queryProxyId);
    pair.proxyIdB = b2Max(proxyId, m_queryProxyId);
    m_pairBuffer.push_back(pair);
    return true;
}

void b2BroadPhase::FindPairs(dynamic_array<b2Pair>& outPairs)
{
    m_pairBuffer.clear();
    for (size_t i = 0; i < m_moveBuffer.size(); ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy)
            continue;
        const b2AABB& fatAABB = m_tree.GetFatAABB(m_queryProxyId);
        m_tree.Query(this, fatAABB);
    }
    m_moveBuffer.clear();
    // If 3 and 5 both moved, (3,5) was collected twice; sorting puts the copies side by side.
    std::sort(m_pairBuffer.begin(), m_pairBuffer.end(), b2PairLessThan);
    // Keep one of each run of equal pairs.
    size_t unique = 0;
    for (size_t i = 0; i < m_pairBuffer.size(); ++i)
    {
        if (unique > 0 && m_pairBuffer[unique - 1].proxyIdA == m_pairBuffer[i].proxyIdA &&
            m_pairBuffer[unique - 1].proxyIdB == m_pairBuffer[i].proxyIdB)
            continue;
        m_pairBuffer[unique++] = m_pairBuffer[i];
    }
    m_pairBuffer.resize_uninitialized(unique);
    // UpdatePairs passes the internal buffer itself, which needs no copy.
    if (&outPairs != &m_pairBuffer)
        outPairs = m_pairBuffer;
}

/*
 * Keeps boxes in a binary tree whose nodes live in one growable array and refer to each other by
 * index. Unused nodes form a free list, and because its link shares storage with the parent link,
 * a node must be unlinked from the tree before it is freed. Creating or moving a proxy fattens its
 * box and inserts a leaf beside the sibling chosen by perimeter cost; removing a leaf lets its
 * sibling replace the parent. Both then walk to the root, rotating uneven nodes and refitting
 * heights and boxes.
 */
#include "Modules/Physics2DSolver/b2DynamicTree.h"

#include <cstring>

// Chains the whole array into the free list, ending in b2_nullNode; height -1 marks a node as
// free.
b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = 16;
    m_nodeCount = 0;
    m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * sizeof(b2TreeNode), kMemPhysics2D));
    std::memset(static_cast<void*>(m_nodes), 0, m_nodeCapacity * sizeof(b2TreeNode));
    for (int32_t i = 0; i < m_nodeCapacity - 1; ++i)
    {
        m_nodes[i].next = i + 1;
        m_nodes[i].height = -1;
    }
    m_nodes[m_nodeCapacity - 1].next = b2_nullNode;
    m_nodes[m_nodeCapacity - 1].height = -1;
    m_freeList = 0;
}

// Releases the nodes alone; user data belongs to whoever supplied it.
b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_nodes, kMemPhysics2D);
}

// May replace the array, so a pointer or reference into m_nodes must not be held across this call;
// indices stay valid.
int32_t b2DynamicTree::AllocateNode()
{
    if (m_freeList == b2_nullNode)
    {
        b2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * sizeof(b2TreeNode), kMemPhysics2D));
        // An empty free list means each node is in use, so m_nodeCount equals the old capacity and
        // the copy covers the full array. Growing from 16 to 32 then chains nodes 16 to 31 and
        // starts the free list at 16.
        std::memcpy(static_cast<void*>(m_nodes), oldNodes, m_nodeCount * sizeof(b2TreeNode));
        b2Free(oldNodes, kMemPhysics2D);
        for (int32_t i = m_nodeCount; i < m_nodeCapacity - 1; ++i)
        {
            m_nodes[i].next = i + 1;
            m_nodes[i].height = -1;
        }
        m_nodes[m_nodeCapacity - 1].next = b2_nullNode;
        m_nodes[m_nodeCapacity - 1].height = -1;
        m_freeList = m_nodeCount;
    }
    int32_t nodeId = m_freeList;
    // The link must be read before parent is reset, as the two share storage.
    m_freeList = m_nodes[nodeId].next;
    m_nodes[nodeId].parent = b2_nullNode;
    m_nodes[nodeId].child1 = b2_nullNode;
    m_nodes[nodeId].child2 = b2_nullNode;
    m_nodes[nodeId].height = 0;
    m_nodes[nodeId].userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

// Writing next destroys the parent link, so callers read that first.
void b2DynamicTree::FreeNode(int32_t nodeId)
{
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

// The returned index identifies the proxy until DestroyProxy, also across moves and array growth.
// The margin lets small movements stay inside the stored box without touching the tree.
int32_t b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId = AllocateNode();
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32_t proxyId)
{
    // RemoveLeaf needs the leaf's parent link, which FreeNode overwrites.
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

// The proxy keeps its index and user data. Removal frees one internal node and insertion takes one
// back, or neither does for a lone root, so a move never grows the array.
bool b2DynamicTree::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;
    RemoveLeaf(proxyId);

    b2AABB b = aabb;
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;
    // Only the sides facing the motion are pushed out: a displacement of (1, -1) raises the upper
    // x and lowers the lower y, each by b2_aabbMultiplier.
    b2Vec2 d = b2_aabbMultiplier * displacement;
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;
    m_nodes[proxyId].aabb = b;
    InsertLeaf(proxyId);
    return true;
}

// Expects the leaf's box and its height of 0 to be set already.
void b2DynamicTree::InsertLeaf(int32_t leaf)
{
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    // A copy, so it survives the array growth that AllocateNode may cause.
    b2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        // Both area values are perimeters. Stopping here costs a new parent around node and leaf;
        // going deeper makes this node grow, and that growth is charged to either child as
        // inheritanceCost.
        float area = m_nodes[index].aabb.GetPerimeter();
        b2AABB combinedAABB;
        combinedAABB.Combine(m_nodes[index].aabb, leafAABB);
        float combinedArea = combinedAABB.GetPerimeter();
        float cost = 2.0f * combinedArea;
        float inheritanceCost = 2.0f * (combinedArea - area);

        float cost1;
        {
            b2AABB a;
            a.Combine(leafAABB, m_nodes[child1].aabb);
            // A leaf child would need a new parent of the combined size, so it pays the full
            // perimeter; an internal child pays only its growth. With node 12 and combined 16,
            // cost is 32 and inheritance 8. A leaf child combining to 10 costs 18, an internal
            // child growing from 8 to 14 costs 14, so the descent takes the latter.
            cost1 = m_nodes[child1].IsLeaf()
                        ? a.GetPerimeter() + inheritanceCost
                        : (a.GetPerimeter() - m_nodes[child1].aabb.GetPerimeter()) + inheritanceCost;
        }
        float cost2;
        {
            b2AABB a;
            a.Combine(leafAABB, m_nodes[child2].aabb);
            cost2 = m_nodes[child2].IsLeaf()
                        ? a.GetPerimeter() + inheritanceCost
                        : (a.GetPerimeter() - m_nodes[child2].aabb.GetPerimeter()) + inheritanceCost;
        }
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }
    int32_t sibling = index;

    int32_t oldParent = m_nodes[sibling].parent;
    int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    index = m_nodes[leaf].parent;
    // The descent left the ancestors' boxes unchanged, so the walk must reach the root. Balance
    // may put another node on top of this subtree, hence the reassigned index.
    while (index != b2_nullNode)
    {
        index = Balance(index);
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        index = m_nodes[index].parent;
    }
}

// Detaches the leaf but does not free it; that is left to the caller, and MoveProxy reuses the
// node.
void b2DynamicTree::RemoveLeaf(int32_t leaf)
{
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }
    int32_t parent = m_nodes[leaf].parent;
    // Read before FreeNode(parent) overwrites this link.
    int32_t grandParent = m_nodes[parent].parent;
    int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;
    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);

        int32_t index = grandParent;
        while (index != b2_nullNode)
        {
            index = Balance(index);
            int32_t child1 = m_nodes[index].child1;
            int32_t child2 = m_nodes[index].child2;
            m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
            m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
            index = m_nodes[index].parent;
        }
    }
    else
    {
        // The sibling's subtree is unchanged and nothing lies above it, so no refit is needed.
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

// Performs at most one rotation at iA and returns the index now on top of the subtree. Children
// must already have correct heights. Nothing is allocated here, so the node pointers stay valid.
int32_t b2DynamicTree::Balance(int32_t iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;

    int32_t iB = A->child1;
    int32_t iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    int32_t balance = C->height - B->height;

    // C is at least 2 high here, so it has two children. With B at 0, C at 2, F at 1 and G at 0, G
    // moves under A: A becomes 1 and C stays 2, where the subtree had been 3 high.
    if (balance > 1)
    {
        // C rises.
        int32_t iF = C->child1;
        int32_t iG = C->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;
        C->child1 = iA;
        // C takes over A's parent before A's link is redirected to C; the reverse order would lose
        // the way up.
        C->parent = A->parent;
        A->parent = iC;
        if (C->parent != b2_nullNode)
        {
            if (m_nodes[C->parent].child1 == iA)
                m_nodes[C->parent].child1 = iC;
            else
                m_nodes[C->parent].child2 = iC;
        }
        else
        {
            m_root = iC;
        }
        // The taller child stays with C and the shorter takes C's old place in A. A is refitted
        // first because C's box and height are built from it.
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            A->aabb.Combine(B->aabb, G->aabb);
            C->aabb.Combine(A->aabb, F->aabb);
            A->height = 1 + b2Max(B->height, G->height);
            C->height = 1 + b2Max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->aabb.Combine(B->aabb, F->aabb);
            C->aabb.Combine(A->aabb, G->aabb);
            A->height = 1 + b2Max(B->height, F->height);
            C->height = 1 + b2Max(A->height, G->height);
        }
        return iC;
    }
    if (balance < -1)
    {
        // B rises.
        int32_t iD = B->child1;
        int32_t iE = B->child2;
        b2TreeNode* D = m_nodes + iD;
        b2TreeNode* E = m_nodes + iE;
        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        if (B->parent != b2_nullNode)
        {
            if (m_nodes[B->parent].child1 == iA)
                m_nodes[B->parent].child1 = iB;
            else
                m_nodes[B->parent].child2 = iB;
        }
        else
        {
            m_root = iB;
        }
        if (D->height > E->height)
        {
            B->child2 = iD;
            // B was child1 of A, so here the moved grandchild fills child1, mirroring the other
            // case.
            A->child1 = iE;
            E->parent = iA;
            A->aabb.Combine(C->aabb, E->aabb);
            B->aabb.Combine(A->aabb, D->aabb);
            A->height = 1 + b2Max(C->height, E->height);
            B->height = 1 + b2Max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->aabb.Combine(C->aabb, D->aabb);
            B->aabb.Combine(A->aabb, E->aabb);
            A->height = 1 + b2Max(C->height, D->height);
            B->height = 1 + b2Max(A->height, E->height);
        }
        return iB;
    }
    return iA;
}

bool b2DynamicTree::ValidateNode(int32_t index) const
{
    if (index == b2_nullNode)
        return true;
    const b2TreeNode* node = m_nodes + index;
    if (index == m_root && node->parent != b2_nullNode)
        return false;
    // Returning for leaves here keeps the null child indices from being used as array positions
    // below.
    if (node->IsLeaf())
        return node->child2 == b2_nullNode && node->height == 0;
    int32_t child1 = node->child1, child2 = node->child2;
    if (m_nodes[child1].parent != index || m_nodes[child2].parent != index)
        return false;
    if (node->height != 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height))
        return false;
    // Containment is enough; a parent box larger than the union of its children also passes.
    if (!node->aabb.Contains(m_nodes[child1].aabb) || !node->aabb.Contains(m_nodes[child2].aabb))
        return false;
    return ValidateNode(child1) && ValidateNode(child2);
}

bool b2DynamicTree::Validate() const
{
    int32_t freeCount = 0;
    for (int32_t i = m_freeList; i != b2_nullNode; i = m_nodes[i].next)
        ++freeCount;
    // Used and free nodes must add up to the capacity, which exposes a node lost from both the
    // tree and the free list.
    return ValidateNode(m_root) && m_nodeCount + freeCount == m_nodeCapacity;
}

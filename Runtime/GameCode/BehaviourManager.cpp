#include "Runtime/GameCode/BehaviourManager.h"

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Core/ManagedTempMemScope.h"

#include <map>

// A pass under way: the node it calls next.
struct BaseBehaviourManager::Walk
{
    BehaviourListNode* next;
    Walk* outer;
};

BaseBehaviourManager::Walk* BaseBehaviourManager::s_Walks = nullptr;

void BehaviourListNode::RemoveFromList()
{
    if (m_Prev == nullptr)
        return;
    // A pass about to reach this node goes on with the one after it.
    for (BaseBehaviourManager::Walk* walk = BaseBehaviourManager::s_Walks; walk != nullptr; walk = walk->outer)
        if (walk->next == this)
            walk->next = m_Next;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
}

BehaviourList::BehaviourList()
{
    m_Root.m_Prev = m_Root.m_Next = &m_Root;
}

BehaviourList::~BehaviourList()
{
    while (!empty())
        m_Root.m_Next->RemoveFromList();
    m_Root.m_Prev = m_Root.m_Next = nullptr;
}

void BehaviourList::push_back(BehaviourListNode& node)
{
    node.RemoveFromList();
    node.m_Prev = m_Root.m_Prev;
    node.m_Next = &m_Root;
    m_Root.m_Prev->m_Next = &node;
    m_Root.m_Prev = &node;
}

void BehaviourList::append(BehaviourList& other)
{
    // The whole chain is relinked at its two ends: every update moves each bucket's list
    // aside before calling it, so a walk of every node here would be paid once more per
    // behaviour and frame.
    if (&other == this || other.empty())
        return;
    BehaviourListNode* first = other.m_Root.m_Next;
    BehaviourListNode* last = other.m_Root.m_Prev;
    other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
    first->m_Prev = m_Root.m_Prev;
    m_Root.m_Prev->m_Next = first;
    last->m_Next = &m_Root;
    m_Root.m_Prev = last;
}

BehaviourListNode* BehaviourList::MoveFrontTo(BehaviourList& to)
{
    BehaviourListNode* node = m_Root.m_Next;
    if (node == &m_Root)
        return nullptr;
    // The node is this list's first, so it is unlinked without the checks of RemoveFromList.
    m_Root.m_Next = node->m_Next;
    node->m_Next->m_Prev = &m_Root;
    BehaviourListNode* last = to.m_Root.m_Prev;
    node->m_Prev = last;
    node->m_Next = &to.m_Root;
    last->m_Next = node;
    to.m_Root.m_Prev = node;
    return node;
}

size_t BehaviourList::size_slow() const
{
    size_t count = 0;
    for (const BehaviourListNode* it = m_Root.m_Next; it != &m_Root; it = it->m_Next)
        ++count;
    return count;
}

struct BaseBehaviourManager::Buckets
{
    struct Bucket
    {
        BehaviourList registered;
        BehaviourList pending;
    };
    std::map<int32_t, Bucket> byOrder;
};

BaseBehaviourManager::BaseBehaviourManager() : m_Buckets(new Buckets()) {}

BaseBehaviourManager::~BaseBehaviourManager()
{
    delete m_Buckets;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t order)
{
    node.RemoveFromList();
    m_Buckets->byOrder[order].pending.push_back(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Buckets->byOrder)
        entry.second.registered.append(entry.second.pending);
}

size_t BaseBehaviourManager::GetBehaviourCount() const
{
    size_t count = 0;
    for (const auto& entry : m_Buckets->byOrder)
        count += entry.second.registered.size_slow() + entry.second.pending.size_slow();
    return count;
}

namespace
{
    // The first `lines` cache lines from `at`.
    inline void PrefetchLines(const void* at, int lines)
    {
        const char* bytes = static_cast<const char*>(at);
        for (int line = 0; line < lines; ++line)
            __builtin_prefetch(bytes + 64 * line);
    }
    // A script object's fields that a call reads first, from the runtime's header on.
    constexpr int kScriptObjectLines = 4;
    // A behaviour's fields that a pass and its call read end with the late-update node, within
    // a script behaviour's first 144 bytes: three lines from any 16-byte start. A fourth line
    // would be fetched for nothing, once per behaviour and pass.
    constexpr int kBehaviourLines = 3;
} // namespace

template <class Call> void BaseBehaviourManager::UpdateEach(Call call)
{
    IntegrateLists();
    // The walk stays on the registered lists. It reads its next node before each call and
    // keeps it up to date through RemoveFromList, so a call may remove, re-add or destroy any
    // node, itself included; one added goes to a pending list and waits for the next pass.
    Walk walk{nullptr, s_Walks};
    s_Walks = &walk;
    struct Leave
    {
        Walk& walk;
        ~Leave() { s_Walks = walk.outer; }
    } leave{walk};
    for (auto& entry : m_Buckets->byOrder)
    {
        BehaviourListNode* const end = &entry.second.registered.m_Root;
        BehaviourListNode* node = end->m_Next;
        while (node != end)
        {
            walk.next = node->m_Next;
            // The behaviours after this one are on their way in while it runs: a pass walks
            // thousands of them, each one a cache miss away from the last. The one after next
            // is asked for now; the next one, asked for a call ago, gives its script object,
            // whose fields its call reads first (the runtime's header sits just before it).
            // The list's root has no owner.
            if (const Behaviour* upcoming = walk.next->GetData())
            {
                if (const char* instance = static_cast<const char*>(upcoming->GetCachedScriptingObject()))
                    PrefetchLines(instance - 8, kScriptObjectLines);
                if (const Behaviour* later = walk.next->m_Next->GetData())
                    PrefetchLines(later, kBehaviourLines);
            }
            if (Behaviour* behaviour = node->GetData())
                call(*behaviour);
            node = walk.next;
        }
    }
}

void BaseBehaviourManager::CommonUpdate(BehaviourCall call)
{
    UpdateEach(call);
}

void BehaviourManager::Update()
{
    // Temporary memory taken by the scripts lives until the loop ends.
    ManagedTempMemScope tempMemScope(true);
    UpdateEach([](Behaviour& behaviour) { behaviour.Update(); });
}

void FixedBehaviourManager::Update()
{
    // Temporary memory taken by the scripts lives until the loop ends.
    ManagedTempMemScope tempMemScope(true);
    UpdateEach([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    // Temporary memory taken by the scripts lives until the loop ends.
    ManagedTempMemScope tempMemScope(true);
    UpdateEach([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}

BehaviourManager& GetBehaviourManager()
{
    static BehaviourManager* s_Manager = new BehaviourManager();
    return *s_Manager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    static FixedBehaviourManager* s_Manager = new FixedBehaviourManager();
    return *s_Manager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    static LateBehaviourManager* s_Manager = new LateBehaviourManager();
    return *s_Manager;
}

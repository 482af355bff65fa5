#pragma once
// Update, fixed-update and late-update managers of behaviours.
//
// Each manager keeps an ordered map from an order key to a bucket of two
// intrusive lists: the registered behaviours and those added since the last
// pass (pending). A pass first appends every pending list to its registered
// list, then visits the orders in ascending order and calls the behaviours in
// list order. A behaviour may remove itself or others, or be added again,
// during the walk; one added during the walk waits for the next pass.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

class Behaviour;
class BehaviourList;

// Intrusive node owned by the behaviour (one per manager it joins).
class BehaviourListNode
{
  public:
    explicit BehaviourListNode(Behaviour* owner = nullptr) : m_Owner(owner) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList();
    Behaviour* GetData() const { return m_Owner; }
    void SetData(Behaviour* owner) { m_Owner = owner; }

  private:
    friend class BehaviourList;
    // A pass walks the nodes in place and keeps its place when a call unlinks one.
    friend class BaseBehaviourManager;
    BehaviourListNode* m_Prev = nullptr;
    BehaviourListNode* m_Next = nullptr;
    Behaviour* m_Owner;
};

// Circular list with a sentinel.
class BehaviourList
{
  public:
    BehaviourList();
    ~BehaviourList();
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    void push_back(BehaviourListNode& node);
    // Moves every node of `other` to the end of this list.
    void append(BehaviourList& other);
    BehaviourListNode* front() { return empty() ? nullptr : m_Root.m_Next; }
    // Moves the first node to the end of `to` and returns it; null when this list is empty.
    BehaviourListNode* MoveFrontTo(BehaviourList& to);
    // The first node's owner; null when the list is empty (the sentinel has none).
    Behaviour* FrontOwner() const { return m_Root.m_Next->GetData(); }
    // The second node's owner; null when the list has fewer than two nodes.
    Behaviour* SecondOwner() const { return m_Root.m_Next->m_Next->GetData(); }
    size_t size_slow() const;
    // The owners in list order (the callback must not change the list).
    template <class F> void ForEachOwner(F f) const
    {
        for (const BehaviourListNode* n = m_Root.m_Next; n != &m_Root; n = n->m_Next)
            f(n->GetData());
    }

  private:
    friend class BaseBehaviourManager;
    BehaviourListNode m_Root;
};

class BaseBehaviourManager
{
  public:
    BaseBehaviourManager();
    virtual ~BaseBehaviourManager();

    // Unlinks the node from any list and appends it to the pending list of `order`.
    void AddBehaviour(BehaviourListNode& node, int32_t order);
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    // Appends every bucket's pending list to its registered list.
    void IntegrateLists();
    // Behaviours registered or pending, for diagnostics and tests.
    size_t GetBehaviourCount() const;

    // Runs one pass.
    virtual void Update() = 0;

  protected:
    typedef void (*BehaviourCall)(Behaviour& behaviour);
    void CommonUpdate(BehaviourCall call);
    // The same pass with the call made in place (defined and instantiated in the .cpp, for
    // the managers' own passes, which run once per behaviour and frame).
    template <class Call> void UpdateEach(Call call);

  private:
    friend class BehaviourListNode;
    struct Buckets;
    struct Walk;
    // The passes under way, innermost first (a call may run another manager's pass).
    static Walk* s_Walks;
    Buckets* m_Buckets;
};

class BehaviourManager : public BaseBehaviourManager
{
  public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
  public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
  public:
    void Update() override;
};

// Created on first use; live for the process.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();

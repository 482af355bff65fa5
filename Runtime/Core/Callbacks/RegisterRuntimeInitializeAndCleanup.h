#pragma once
// Start-up and shutdown hooks of the engine runtime.
//
// A node {order, init, cleanup, user data} is linked into one process-wide
// list, usually by a static object at program load. RunRuntimeInitializers
// calls the init function of every node not yet initialised, in ascending
// order (equal orders by ascending node address), and marks it done; it may run
// again later (after modules register) and only reaches the new nodes.
// RunRuntimeCleanups walks the same order backwards, calls the cleanup of every
// done node that has one and clears its done flag.
//
// Thread safety: linking and unlinking may happen on any thread; the Run
// functions belong to the main thread. Init and cleanup functions may link or
// unlink nodes; nodes linked while a Run is in progress wait for the next Run.
//
// Note: static registration objects in a static library only run when the
// linker keeps their translation unit; modules call an explicit registration
// function instead.

#include <cstdint>

typedef void (*RuntimeInitializeFunction)(void* userData);
typedef void (*RuntimeCleanupFunction)(void* userData);

struct RuntimeInitializeAndCleanupNode
{
    int32_t order = 0;
    RuntimeInitializeFunction initialize = nullptr;
    RuntimeCleanupFunction cleanup = nullptr;
    void* userData = nullptr;
    bool done = false;
    bool linked = false;
    RuntimeInitializeAndCleanupNode* next = nullptr;
    RuntimeInitializeAndCleanupNode* previous = nullptr;
};

// One list of nodes. The engine uses the process-wide list behind the free
// functions below; tests build their own.
class RuntimeInitializeAndCleanupList
{
  public:
    constexpr RuntimeInitializeAndCleanupList() {}
    void Register(RuntimeInitializeAndCleanupNode& node, RuntimeInitializeFunction initialize,
                  RuntimeCleanupFunction cleanup, int32_t order, void* userData);
    void Unregister(RuntimeInitializeAndCleanupNode& node);
    void RunInitializers();
    void RunCleanups();

  private:
    int CollectSorted(RuntimeInitializeAndCleanupNode**& nodes);
    bool IsLinked(const RuntimeInitializeAndCleanupNode* node);

    RuntimeInitializeAndCleanupNode* m_Head = nullptr;
    int m_Lock = 0;
};

// Links the node at the head of the list (a node already linked is only updated).
void RegisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupNode& node, RuntimeInitializeFunction initialize,
                                         RuntimeCleanupFunction cleanup, int32_t order = 0, void* userData = nullptr);
// Unlinks the node; its cleanup is not called.
void UnregisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupNode& node);

void RunRuntimeInitializers();
void RunRuntimeCleanups();

// A static object that links its node at construction and unlinks it at exit.
class RuntimeInitializeAndCleanupRegistration
{
  public:
    RuntimeInitializeAndCleanupRegistration(RuntimeInitializeFunction initialize, RuntimeCleanupFunction cleanup,
                                            int32_t order = 0, void* userData = nullptr)
    {
        RegisterRuntimeInitializeAndCleanup(m_Node, initialize, cleanup, order, userData);
    }
    ~RuntimeInitializeAndCleanupRegistration() { UnregisterRuntimeInitializeAndCleanup(m_Node); }
    RuntimeInitializeAndCleanupRegistration(const RuntimeInitializeAndCleanupRegistration&) = delete;
    RuntimeInitializeAndCleanupRegistration& operator=(const RuntimeInitializeAndCleanupRegistration&) = delete;

    RuntimeInitializeAndCleanupNode& GetNode() { return m_Node; }

  private:
    RuntimeInitializeAndCleanupNode m_Node;
};

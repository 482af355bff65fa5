#pragma once
// Services: interfaces through which the engine reaches a subsystem that is built later or
// lives in the shell. Each service has one null implementation (the answers of a player
// without that subsystem) that is in place from static initialisation on; the subsystem
// installs its own implementation when it starts and puts the null one back when it stops.
// Callers never test for presence: they call the service.
//
// An interface declares its access once:
//
//   class PhysicsService
//   {
//     public:
//       KOLVI_SERVICE_ACCESS(PhysicsService)
//       virtual ~PhysicsService() = default;
//       virtual int CreateScene3D() = 0;
//   };
//
// and its .cpp defines it beside the null implementation:
//
//   KOLVI_SERVICE(PhysicsService, NullPhysicsService, Subsystem::kPhysics)
//
// kolvi-player lists the services that still hold their null implementation after start-up
// (--list-unwired); an end-to-end test compares that list with the subsystems not built yet.
// Install and report on the main thread. Get may be called from any thread: a service that
// a worker or the render thread reaches is installed before those threads run, and the
// installed pointer is published with release/acquire order.

#include "Runtime/Core/Services/Subsystem.h"

#include <atomic>

class ServiceRecord
{
  public:
    ServiceRecord(const char* name, Subsystem subsystem, bool (*holdsNull)());
    ServiceRecord(const ServiceRecord&) = delete;
    ServiceRecord& operator=(const ServiceRecord&) = delete;

    const char* Name() const { return m_Name; }
    Subsystem FilledBy() const { return m_Subsystem; }
    bool HoldsNull() const { return m_HoldsNull(); }
    const ServiceRecord* Next() const { return m_Next; }

  private:
    const char* m_Name;
    Subsystem m_Subsystem;
    bool (*m_HoldsNull)();
    const ServiceRecord* m_Next;
};

// The name and filling subsystem of every service that holds its null implementation,
// sorted by name.
typedef void (*NullServiceReport)(const char* name, const char* subsystem, void* userData);
void ReportNullServices(NullServiceReport report, void* userData);

// Get: the installed implementation (the null one when none is). Set: installs one; null
// puts the null implementation back. IsNull: the null implementation is in place.
#define KOLVI_SERVICE_ACCESS(Interface)                                                                                \
    static Interface& Get();                                                                                           \
    static void Set(Interface* implementation);                                                                        \
    static bool IsNull();

#define KOLVI_SERVICE(Interface, NullImplementation, subsystem)                                                        \
    namespace                                                                                                          \
    {                                                                                                                  \
        NullImplementation g_Null##Interface;                                                                          \
        std::atomic<Interface*> g_Installed##Interface{&g_Null##Interface};                                            \
        const ServiceRecord g_Record##Interface(#Interface, subsystem, [] { return Interface::IsNull(); });            \
    }                                                                                                                  \
    Interface& Interface::Get()                                                                                        \
    {                                                                                                                  \
        return *g_Installed##Interface.load(std::memory_order_acquire);                                                \
    }                                                                                                                  \
    void Interface::Set(Interface* implementation)                                                                     \
    {                                                                                                                  \
        g_Installed##Interface.store(implementation != nullptr ? implementation : &g_Null##Interface,                  \
                                     std::memory_order_release);                                                       \
    }                                                                                                                  \
    bool Interface::IsNull()                                                                                           \
    {                                                                                                                  \
        return g_Installed##Interface.load(std::memory_order_acquire) == &g_Null##Interface;                           \
    }

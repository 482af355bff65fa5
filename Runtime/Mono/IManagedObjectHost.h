#pragma once
// Second base of engine objects that host a managed object through an
// embedded managed reference (script behaviours). Code holding only an
// Object* reaches the host through CastToManagedObjectHost; the registry's
// base chain cannot express this second base.
//
// Main thread.

class Object;
class SerializableManagedRef;

class IManagedObjectHost
{
  public:
    // The embedded managed reference; owned by the host.
    virtual SerializableManagedRef& GetManagedReference() = 0;
    // Lets the managed object go for the owner (the host stays alive).
    virtual void ReleaseManagedObjectForOwner() = 0;

  protected:
    ~IManagedObjectHost() = default;
};

// The host behind an engine object: non-null for objects whose type hosts a
// managed object (MonoBehaviour and derived types); null for every other
// object and for null.
IManagedObjectHost* CastToManagedObjectHost(Object* object);

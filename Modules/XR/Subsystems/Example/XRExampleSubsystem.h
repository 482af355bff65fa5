#pragma once
// The example kind: a plug-in registers a provider of two functions (nothing in the engine
// calls them) and may ask the engine to print the subsystem's four example values. Older
// plug-ins register through two older tables whose records adapters carry forward.
//
// Threading: main thread.

#include "Modules/XR/XRKindsPluginInterface.h"
#include "Modules/XR/XRSubsystemKinds.h"

class XRExampleSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kExampleSubsystem>
{
  public:
    XRExampleSubsystem();
    // Each non-null function replaces the held one; userData is always taken.
    int32_t RegisterExampleProvider(const KolviXRExampleProvider* provider);
    const KolviXRExampleProvider& GetProvider() const { return m_Provider; }
    // The name of the plug-in that owns the descriptor ("" without one).
    const char* PluginName() const;

    bool theBool = false;
    float theFloat = 0.0f;
    const char* theString = nullptr;
    double theDouble = 0.0;

  private:
    KolviXRExampleProvider m_Provider{};
};

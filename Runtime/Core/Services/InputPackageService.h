#pragma once
// What the engine asks of the input package: its frame start, told in
// "PreLateUpdate/PlayerSendFrameStarted". The null implementation is a player without the
// package. Main thread.

#include "Runtime/Core/Services/Service.h"

class InputPackageService
{
  public:
    KOLVI_SERVICE_ACCESS(InputPackageService)
    virtual ~InputPackageService() = default;

    virtual void FrameStarted() = 0;
};

// The answers without the subsystem; tests derive from it to record the calls they check.
class NullInputPackageService : public InputPackageService
{
  public:
    void FrameStarted() override {}
};

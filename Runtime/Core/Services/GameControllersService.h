#pragma once
// What the engine asks of game-controller support. The null implementation is a player
// without controllers. Main thread.

#include "Runtime/Core/Services/Service.h"

class GameControllersService
{
  public:
    KOLVI_SERVICE_ACCESS(GameControllersService)
    virtual ~GameControllersService() = default;

    // The list of controllers is read again (focus lost, a level loaded).
    virtual void Refresh() = 0;
    // The platform's controller support and its notifications stop (player shutdown).
    virtual void Shutdown() = 0;
};

// The answers without the subsystem; tests derive from it to record the calls they check.
class NullGameControllersService : public GameControllersService
{
  public:
    void Refresh() override {}
    void Shutdown() override {}
};

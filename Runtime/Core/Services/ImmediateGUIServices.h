#pragma once
// The small services the immediate-mode GUI module provides (Modules/IMGUI installs them when
// it starts): a display's GUI drawn after its cameras and overlay canvases, which the frame
// asks for, and the managed style class, which the serialization of managed fields asks for.
// Each null implementation is a player without the module: nothing drawn, no style class.
// Main thread.

#include "Runtime/Core/Services/Service.h"

namespace xk
{
    struct ClassInfo;
}

// The drawing of a display's GUI, after its cameras and overlay canvases.
class ImmediateGUIDisplayService
{
  public:
    KOLVI_SERVICE_ACCESS(ImmediateGUIDisplayService)
    virtual ~ImmediateGUIDisplayService() = default;
    virtual void DisplayGUI(int displayIndex) = 0;
};

class NullImmediateGUIDisplayService : public ImmediateGUIDisplayService
{
  public:
    void DisplayGUI(int) override {}
};

// The immediate-mode GUI module's style class (a ScriptingClassPtr); the null implementation
// answers null (no style class).
class GUIStyleClassService
{
  public:
    KOLVI_SERVICE_ACCESS(GUIStyleClassService)
    virtual ~GUIStyleClassService() = default;
    virtual xk::ClassInfo* StyleClass() = 0;
};

class NullGUIStyleClassService : public GUIStyleClassService
{
  public:
    xk::ClassInfo* StyleClass() override { return nullptr; }
};

#pragma once

#include "Runtime/BaseClasses/MessageHandler.h"

namespace Kolvi
{
    class Type;
}

// Sets a class's dispatch functions for a scope and puts back what the class had before when
// it ends, its having had no entry included. An entry once set, even emptied, hides the base's,
// so tests that change entries use this to leave the table as they found it for whatever runs
// after them in the same process.
class ScopedClassDispatchFunctions
{
  public:
    ScopedClassDispatchFunctions(const Kolvi::Type* type, ClassDispatchMessageCallback dispatch,
                                 ClassCanHandleMessageCallback canHandle);
    ~ScopedClassDispatchFunctions();
    ScopedClassDispatchFunctions(const ScopedClassDispatchFunctions&) = delete;
    ScopedClassDispatchFunctions& operator=(const ScopedClassDispatchFunctions&) = delete;

  private:
    const Kolvi::Type* m_Type;
    bool m_HadEntry = false;
    ClassDispatchMessageCallback m_Dispatch = nullptr;
    ClassCanHandleMessageCallback m_CanHandle = nullptr;
};

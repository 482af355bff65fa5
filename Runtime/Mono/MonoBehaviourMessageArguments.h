#pragma once
// Engine messages whose argument is a native record that scripts receive as a
// managed object (the physics modules' collision records). The module that
// owns the data type installs a converter at start-up; MonoBehaviour's message
// dispatch calls it to build the script's argument. A data type without a
// converter is taken as an engine object and passed as its managed wrapper.
//
// Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class MessageData;
namespace Kolvi
{
    class Type;
}

typedef ScriptingObjectPtr (*MessageArgumentConverter)(const MessageData& data);

// Null removes the converter of the data type.
void SetMessageArgumentConverter(const Kolvi::Type* dataType, MessageArgumentConverter converter);

/*
 * Hands out one heap instance that a function-local static creates once.
 */
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

GlobalCallbacks& GlobalCallbacks::Get()
{
    static GlobalCallbacks* s_Callbacks = new GlobalCallbacks();
    return *s_Callbacks;
}

#include "Runtime/GfxDevice/threaded/GfxCommands.h"

bool IsHandledGfxCommand(uint32_t id)
{
    if (id < kGfxCmd_First || id > kGfxCmd_Last)
        return false;
    if (id == 10050 || id == 10130 || id == 10191)
        return false;
    if (id >= 10138 && id <= 10144)
        return false;
    if (id >= 10152 && id <= 10159)
        return false;
    return true;
}

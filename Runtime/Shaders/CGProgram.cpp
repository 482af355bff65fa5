/*
 * Defines a text asset type with two extra strings and registers it once, base class first.
 */
#include "Runtime/Shaders/CGProgram.h"

IMPLEMENT_REGISTER_CLASS(CGProgram, "CGProgram", 109)

CGProgram::CGProgram(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_FirstText(kMemString), m_SecondText(kMemString)
{
}

CGProgram::~CGProgram() = default;

void RegisterCGProgramClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before registering, so a nested call returns at once.
    s_Registered = true;
    RegisterTextAssetClass();
    RegisterClass_CGProgram();
}

#pragma once
// CGProgram: the stored program text of a shader as a text asset. Only the text asset's
// fields ("m_Name", "m_Script") are stored and read; the two extra texts exist in memory
// only and start empty. Nothing in the engine creates or reads it; it loads because files
// may contain it.
//
// Threading: as TextAsset.

#include "Runtime/Mono/TextAsset.h"

class CGProgram : public TextAsset
{
    DECLARE_OBJECT_CLASS(CGProgram, TextAsset)

  public:
    CGProgram(MemLabelId label, ObjectCreationMode mode);

    const core::string& GetFirstText() const { return m_FirstText; }
    // The second extra text, which callers may fill.
    virtual core::string& GetSecondText() { return m_SecondText; }

  protected:
    ~CGProgram() override;

  private:
    core::string m_FirstText;
    core::string m_SecondText;
};

// Registers CGProgram (and TextAsset, its base). Idempotent.
void RegisterCGProgramClass();

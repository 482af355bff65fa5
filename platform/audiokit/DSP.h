#pragma once
// ak::DSP: a unit of the mix graph. Each block a unit sums its inputs (each scaled by its
// connection's mix level), then, when active and not bypassed, processes the sum: a custom
// unit through its read callback, a built-in one by its type (mixer: the sum; low-pass: a
// two-pole filter; a reverb unit made by type: its input with the generic preset's room
// added; the system's own "SFX Reverb" unit: the reverb objects' rooms, Reverb.h). An
// inactive unit gives silence and does not pull its inputs; a bypassed one passes its input
// on. Other built-in types answer kErrUnsupported at creation. Reverb units are pulled after
// their siblings, so that every voice's reverb send of the block has been made.
#include "platform/audiokit/Common.h"

namespace ak
{
    class DSP
    {
      public:
        // Disconnects the unit everywhere, runs its release callback and frees it.
        Result release();
        Result addInput(DSP* input, DSPConnection** connection);
        Result disconnectFrom(DSP* target);
        Result disconnectAll(bool inputs, bool outputs);
        // Takes the unit out of the chain it sits in, joining its inputs to its outputs.
        Result remove();
        Result getNumInputs(int* count);
        Result getNumOutputs(int* count);
        Result getInput(int index, DSP** input, DSPConnection** connection);
        Result getOutput(int index, DSP** output, DSPConnection** connection);
        Result setActive(bool active);
        Result getActive(bool* active);
        Result setBypass(bool bypass);
        Result getBypass(bool* bypass);
        // Forgets what the unit holds of earlier blocks: a custom unit's reset callback, a
        // built-in one's filter or room state.
        Result reset();
        // Results kOK, or kErrInvalidParam for an index the unit does not have.
        Result setParameter(int index, float value);
        Result getParameter(int index, float* value, char* valueText, int valueTextLength);
        Result getNumParameters(int* count);
        // The unit's name (32 characters with the terminator), version, channels.
        Result getInfo(char* name, unsigned int* version, int* channels, int* configWidth, int* configHeight);
        Result getType(DSPType* type);
        Result setUserData(void* userData);
        Result getUserData(void** userData);
        Result getSystemObject(System** system);

      protected:
        DSP() = default;
        ~DSP() = default;
    };

    class DSPConnection
    {
      public:
        Result setMix(float volume);
        Result getMix(float* volume);
        Result getInput(DSP** input);
        Result getOutput(DSP** output);

      protected:
        DSPConnection() = default;
        ~DSPConnection() = default;
    };
} // namespace ak

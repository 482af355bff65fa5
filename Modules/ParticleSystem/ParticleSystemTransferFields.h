#pragma once
// The stored nodes the particle values embed: an "AnimationCurve" and a "Gradient" field
// over an existing object, transferred by the engine's own curve and gradient transfers.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeLayouts.h"

struct ParticleCurveField
{
    AnimationCurve& curve;
    static const char* GetTypeString() { return "AnimationCurve"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferAnimationCurve(curve, transfer);
    }
};

struct ParticleGradientField
{
    Gradient& gradient;
    static const char* GetTypeString() { return "Gradient"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferGradient(gradient, transfer);
    }
};

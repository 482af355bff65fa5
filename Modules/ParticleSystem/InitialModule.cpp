#include "Modules/ParticleSystem/InitialModule.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <limits>
#include <utility>

namespace
{
    // 100000 degrees in radians.
    constexpr float kMaxStartRotation = 1745.3292f;
} // namespace

InitialModule::InitialModule(MemLabelId label)
    : ParticleSystemModule(label), startLifetime(label), startSpeed(label), startColor(label), startSize(label),
      startSizeY(label), startSizeZ(label), startRotationX(label), startRotationY(label), startRotation(label),
      gravityModifier(label)
{
    random.InitState(0);
    ResetToDefaults();
}

void InitialModule::ResetToDefaults()
{
    enabled = true;
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = rotation3D = false;
    gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
    startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
    startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
    startColor.ResetColors(MinMaxGradientMode::Color);
    for (MinMaxCurve* size : {&startSize, &startSizeY, &startSizeZ})
        size->Reset(MinMaxCurveMode::Constant, 1.0f);
    for (MinMaxCurve* rotation : {&startRotationX, &startRotationY, &startRotation})
        rotation->Reset(MinMaxCurveMode::Constant, 0.0f);
    inheritVelocity = 0.0f;
}

template <class TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(startLifetime, "startLifetime");
    ClampMinMaxScalars(startLifetime, 0.0001f, std::numeric_limits<float>::infinity());
    transfer.Transfer(startSpeed, "startSpeed");
    ClampScalarsSymmetric_100000(startSpeed);
    transfer.Transfer(startColor, "startColor");
    for (auto [curve, name] : {std::pair{&startSize, "startSize"}, std::pair{&startSizeY, "startSizeY"},
                               std::pair{&startSizeZ, "startSizeZ"}})
    {
        transfer.Transfer(*curve, name);
        ClampScalars_0_100000(*curve);
    }
    for (auto [curve, name] :
         {std::pair{&startRotationX, "startRotationX"}, std::pair{&startRotationY, "startRotationY"},
          std::pair{&startRotation, "startRotation"}})
    {
        transfer.Transfer(*curve, name);
        ClampMinMaxScalars(*curve, -kMaxStartRotation, kMaxStartRotation);
    }
    TransferClamped01Float(randomizeRotationDirection, "randomizeRotationDirection", transfer);
    TransferNonNegativeInt(maxNumParticles, "maxNumParticles", transfer);
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();

    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2))
    {
        if (transfer.StoredVersionAtMost(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        float modifier = 0.0f;
        transfer.Transfer(modifier, "gravityModifier");
        gravityModifier.Reset(MinMaxCurveMode::Constant, modifier);
        return;
    }
    transfer.Transfer(gravityModifier, "gravityModifier");
    ClampScalarsSymmetric_100000(gravityModifier);
}

INSTANTIATE_TEMPLATE_TRANSFER(InitialModule)

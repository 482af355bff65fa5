#include "KolviEngine/ParticleSystem.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ParticleSystem, "KolviEngine.ParticleSystemModule.dll", "KolviEngine", "ParticleSystem", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD_SIG(Emit, void(int32_t), xk::MA_Public)
    XK_METHOD(get_particleCount, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Emit_Internal, "KolviEngine.ParticleSystem::Emit_Internal(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_particleCount, "KolviEngine.ParticleSystem::get_particleCount()", int32_t(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void ParticleSystem::Emit(int32_t count)
    {
        XK_CALL(Emit_Internal)(this, count);
    }

    int32_t ParticleSystem::get_particleCount()
    {
        return XK_CALL(get_particleCount)(this);
    }
} // namespace KolviEngine

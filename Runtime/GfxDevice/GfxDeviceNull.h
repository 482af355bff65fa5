#pragma once
// GfxDeviceNull: the device of renderer 4. It accepts every operation and draws nothing:
// state objects, buffers (held in CPU memory, so geometry jobs can write them), render
// surfaces, targets, viewport and scissor are kept so that getters answer what was set,
// and draws count in the frame statistics exactly as a back end's draws do. It is the
// device of a run without usable graphics and the base of the recording test device.
//
// Ownership: created by CreateRealGfxDevice (renderer 4) under memory label GfxDevice;
// owns its state objects, buffers it created and vertex declarations.
// Threading: the thread that owns the real device.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

#include <mutex>
#include <type_traits>

// The class is generated from the operation table's null column (GfxDeviceOperations.h).
#define KOLVI_GFX_NULL_UNPACK(...) __VA_ARGS__
#define KOLVI_GFX_NULL_FIRST(first, ...) first
#define KOLVI_GFX_NULL_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
// prefix##kind(value, ret, name, params, args, cv) for a row's (kind, value).
#define KOLVI_GFX_NULL_DISPATCH(prefix, null, ...)                                                                     \
    KOLVI_GFX_NULL_DISPATCH_(prefix, KOLVI_GFX_NULL_UNPACK null, __VA_ARGS__)
#define KOLVI_GFX_NULL_DISPATCH_(prefix, ...) KOLVI_GFX_NULL_DISPATCH__(prefix, __VA_ARGS__)
#define KOLVI_GFX_NULL_DISPATCH__(prefix, kind, value, ...) prefix##kind(value, __VA_ARGS__)

#define KOLVI_GFX_NULL_ROW(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)                \
    KOLVI_GFX_NULL_DISPATCH(KOLVI_GFX_NULL_, null, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_THREADABLE_ROW(ret, name, params, args, cv, layout, null, body)                                 \
    KOLVI_GFX_NULL_DISPATCH(KOLVI_GFX_NULL_, null, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_INHERIT(value, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_EMPTY(value, ret, name, params, args, cv)                                                       \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        return GfxNullResult<ret>();                                                                                   \
    }
#define KOLVI_GFX_NULL_RETURN(value, ret, name, params, args, cv)                                                      \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        return value;                                                                                                  \
    }
#define KOLVI_GFX_NULL_SET(member, ret, name, params, args, cv)                                                        \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        member = KOLVI_GFX_NULL_FIRST args;                                                                            \
    }
#define KOLVI_GFX_NULL_HOOK(value, ret, name, params, args, cv)                                                        \
    ret name params cv override                                                                                        \
    {                                                                                                                  \
        return GfxDeviceNullHooks::name(*this KOLVI_GFX_NULL_COMMA_ARGS args);                                         \
    }

#define KOLVI_GFX_NULL_HOOK_ROW(ret, name, params, args, cv, layout, cmd, client, replay, flags, null, body)           \
    KOLVI_GFX_NULL_DISPATCH(KOLVI_GFX_NULL_HOOK_DECL_, null, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_HOOK_THREADABLE_ROW(ret, name, params, args, cv, layout, null, body)                            \
    KOLVI_GFX_NULL_DISPATCH(KOLVI_GFX_NULL_HOOK_DECL_, null, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_HOOK_DECL_INHERIT(value, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_HOOK_DECL_EMPTY(value, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_HOOK_DECL_RETURN(value, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_HOOK_DECL_SET(value, ret, name, params, args, cv)
#define KOLVI_GFX_NULL_HOOK_DECL_HOOK(value, ret, name, params, args, cv)                                              \
    static ret name(cv GfxDeviceNull& device KOLVI_GFX_NULL_COMMA_ARGS params);

// An operation's value-initialised result (nothing for void).
template <class T> T GfxNullResult()
{
    if constexpr (!std::is_void<T>::value)
        return T();
}

class GfxDeviceNull;

// The null device's operations with state of their own: the table's (HOOK, ) rows, each
// given the device first.
struct GfxDeviceNullHooks
{
    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_NULL_HOOK_ROW)
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_NULL_HOOK_THREADABLE_ROW)
};

class GfxDeviceNull : public GfxThreadableDevice
{
  public:
    explicit GfxDeviceNull(MemLabelId label = kMemGfxDevice);
    ~GfxDeviceNull() override;

    KOLVI_GFX_DEVICE_OPERATIONS(KOLVI_GFX_NULL_ROW)
    KOLVI_GFX_THREADABLE_OPERATIONS(KOLVI_GFX_NULL_THREADABLE_ROW)

    bool GetFrontFaceFlip() const { return m_FrontFaceFlip; }
    const RenderTargetSetup& GetActiveTargets() const { return m_Targets; }

  protected:
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_FrontFaceFlip = false;
    bool m_ShaderActive[kShaderTypeCount] = {};
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    RenderTargetSetup m_Targets;

  private:
    friend struct GfxDeviceNullHooks;
    struct StateObjects;
    StateObjects* m_States;
    VertexDeclarationCache* m_VertexDecls;
    // Under a threaded client the calling thread creates buffers (creation is forwarded at
    // once) while the render thread deletes them: both change the buffer list.
    std::mutex m_BufferListMutex;
};

// Internal calls of LayerMask (layer names from the tag manager) and Handheld (the
// platform's full-screen movie player). Main thread.

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    int32_t LayerMask_NameToLayer(ScriptingStringPtr name)
    {
        Marshalling::StringMarshaller text(name);
        return GetTagManager().StringToLayer(text.Get().c_str());
    }

    // The background colour is converted to bytes (clamped, rounded); always true.
    int32_t Handheld_PlayFullScreenMovie_Bindings_Injected(ScriptingStringPtr path, const ColorRGBAf* background,
                                                           int32_t controlMode, int32_t scalingMode)
    {
        Marshalling::StringMarshaller file(path);
        const ColorRGBA32 color = ColorRGBA32::FromColorRGBAf(*background);
        const uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
        ShellServices::Get().PlayFullScreenMovie(file.Get(), rgba, controlMode, scalingMode);
        return 1;
    }
} // namespace

void RegisterMiscValueBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.LayerMask::NameToLayer", LayerMask_NameToLayer);
    Scripting::RegisterInternalCall("KolviEngine.Handheld::PlayFullScreenMovie_Bindings_Injected",
                                    Handheld_PlayFullScreenMovie_Bindings_Injected);
}

#pragma once
// KolviEngine.Shader and KolviEngine.Material: the managed wrappers of the engine's
// shaders and materials. Shaders reach managed code only from the engine (its private
// constructor only builds the base); property names become IDs through PropertyToID.
// A material is made for a shader, as a copy of another material, or (a form kept for
// old callers) from text, which the engine no longer reads: that material gets the error
// shader. SetPass activates a pass for immediate drawing; keywords read and write as
// lists of names. Main thread.

#include "KolviEngine/Object.h"
#include "xk/array.h"
#include "xk/string.h"

namespace KolviEngine
{
    class Shader : public Object
    {
        XK_CLASS(Shader, Object)
      public:
        // -1 for a null name; the same name always gives the same ID.
        static int32_t PropertyToID(Ref<System::String> name);
        // Private to managed code: only the engine makes shader wrappers.
        void ctor();
    };

    class Material : public Object
    {
        XK_CLASS(Material, Object)
      public:
        // A null shader or source raises ArgumentNullException.
        void ctor(Ref<Shader> shader);
        void ctor(Ref<Material> source);
        void ctor(Ref<System::String> contents);

        bool SetPass(int32_t pass);
        void CopyPropertiesFromMaterial(Ref<Material> other);
        Ref<xk::Array<Ref<System::String>>> get_shaderKeywords();
        void set_shaderKeywords(Ref<xk::Array<Ref<System::String>>> value);
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.Shader, KolviEngine.Material, KolviEngine.ShaderVariantCollection and
// KolviEngine.ComputeShader: the managed
// wrappers of the engine's shaders and materials. Shaders reach managed code only from the
// engine (by name through Find, from a material, or as wrappers the engine makes); their
// private constructor only builds the base. Property names become process-wide IDs through
// PropertyToID, and every name overload of Material looks its ID up again and calls the ID
// overload. A material is made for a shader, as a copy of another material, or (a form
// kept for old callers) from text, which the engine no longer reads: that material gets the
// error shader. Nothing is kept on the managed side: the shader, saved properties, keywords
// and render queue live in the native material. Absent properties read as zero (null for
// textures) and the engine logs them. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"
#include "xk/string.h"

namespace KolviEngine
{
    class Texture;

    class Shader : public Object
    {
        XK_CLASS(Shader, Object)
      public:
        // The shader registered under the name, or null.
        static Ref<Shader> Find(Ref<System::String> name);
        // False when the shader has no usable form on this device (it draws as the error
        // shader).
        bool get_isSupported();
        // -1 for a null name; the same name always gives the same ID.
        static int32_t PropertyToID(Ref<System::String> name);
        // Draws every built variant of every loaded shader once, so the device makes their
        // programs now rather than in the frame that first needs them.
        static void WarmupAllShaders();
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

        // The material's shader, or the default shader when it names none.
        Ref<Shader> get_shader();
        // The main colour ("_Color") and main texture ("_MainTex") with its offset and scale.
        Color get_color();
        void set_color(Color value);
        Ref<Texture> get_mainTexture();
        void set_mainTexture(Ref<Texture> value);
        Vector2 get_mainTextureOffset();
        void set_mainTextureOffset(Vector2 value);
        Vector2 get_mainTextureScale();
        void set_mainTextureScale(Vector2 value);

        bool HasProperty(int32_t nameID);
        bool HasProperty(Ref<System::String> name);
        void set_renderQueue(int32_t value);
        void EnableKeyword(Ref<System::String> keyword);
        void DisableKeyword(Ref<System::String> keyword);
        // Passes of the active sub-shader.
        int32_t get_passCount();
        // Activates the pass for immediate drawing; false (with a logged error) for a pass
        // outside 0 .. passCount - 1.
        bool SetPass(int32_t pass);
        // A null material is logged and changes nothing.
        void CopyPropertiesFromMaterial(Ref<Material> other);
        Ref<xk::Array<Ref<System::String>>> get_shaderKeywords();
        // The names joined with one blank become the keyword set, so a name with blanks
        // gives several keywords.
        void set_shaderKeywords(Ref<xk::Array<Ref<System::String>>> value);

        void SetFloat(Ref<System::String> name, float value);
        void SetFloat(int32_t nameID, float value);
        // Materials store no integers: the value is kept as a float.
        void SetInt(Ref<System::String> name, int32_t value);
        void SetColor(Ref<System::String> name, Color value);
        void SetColor(int32_t nameID, Color value);
        // Vectors are stored as colours, x to r through w to a, without colour-space change.
        void SetVector(Ref<System::String> name, Vector4 value);
        void SetVector(int32_t nameID, Vector4 value);
        void SetMatrix(int32_t nameID, Matrix4x4 value);
        // A null texture clears the property.
        void SetTexture(Ref<System::String> name, Ref<Texture> value);
        void SetTexture(int32_t nameID, Ref<Texture> value);
        float GetFloat(Ref<System::String> name);
        float GetFloat(int32_t nameID);
        Color GetColor(Ref<System::String> name);
        Color GetColor(int32_t nameID);
        Vector4 GetVector(Ref<System::String> name);
        Vector4 GetVector(int32_t nameID);
        Ref<Texture> GetTexture(Ref<System::String> name);
        Ref<Texture> GetTexture(int32_t nameID);
        // Offset and scale of a texture property: setting one keeps the other.
        void SetTextureOffset(Ref<System::String> name, Vector2 value);
        void SetTextureScale(Ref<System::String> name, Vector2 value);
        Vector2 GetTextureOffset(Ref<System::String> name);
        Vector2 GetTextureOffset(int32_t nameID);
        Vector2 GetTextureScale(Ref<System::String> name);
        Vector2 GetTextureScale(int32_t nameID);

        // Private to managed code: each forwards to the internal call of its stem (values by
        // reference to the "_Injected" forms).
        void SetFloatImpl(int32_t nameID, float value);
        void SetColorImpl(int32_t nameID, Color value);
        void SetMatrixImpl(int32_t nameID, Matrix4x4 value);
        void SetTextureImpl(int32_t nameID, Ref<Texture> value);
        float GetFloatImpl(int32_t nameID);
        Color GetColorImpl(int32_t nameID);
        Ref<Texture> GetTextureImpl(int32_t nameID);
        Vector4 GetTextureScaleAndOffsetImpl(int32_t nameID);
        void SetTextureOffsetImpl(int32_t nameID, Vector2 offset);
        void SetTextureScaleImpl(int32_t nameID, Vector2 scale);

      private:
        void SetTextureOffset(int32_t nameID, Vector2 value);
        void SetTextureScale(int32_t nameID, Vector2 value);
        Vector4 GetTextureScaleAndOffset(int32_t nameID);
    };

    // The variants a game draws, per shader (baked as assets, or made empty by scripts).
    // WarmUp draws each once, at most once per collection.
    class ShaderVariantCollection : public Object
    {
        XK_CLASS(ShaderVariantCollection, Object)
      public:
        void ctor();
        int32_t get_shaderCount();
        int32_t get_variantCount();
        bool get_isWarmedUp();
        void WarmUp();
        void Clear();
    };

    // Compute shaders: only kernel lookup by name.
    class ComputeShader : public Object
    {
        XK_CLASS(ComputeShader, Object)
      public:
        // The kernel's index; an unknown name raises ArgumentException.
        int32_t FindKernel(Ref<System::String> name);
    };
} // namespace KolviEngine

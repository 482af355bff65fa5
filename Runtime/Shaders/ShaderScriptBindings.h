#pragma once
// The native side of the script calls of Shader and Material that create materials,
// name properties, activate a pass for immediate drawing, copy properties and read and
// write keyword lists. The registered internal calls check their managed arguments
// (a null "shader" or "source" raises ArgumentNullException) and then call these.
// Failures are logged errors; nothing here throws.
//
// Threading: main thread (managed code).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class Material;
class Object;
class Shader;
struct Vector2f;
struct Vector4f;

namespace ShaderScriptBindings
{
    // -1 for a null name; else the property name's ID (registered on first use).
    int32_t PropertyToID(ScriptingStringPtr name);
    Material* CreateWithShader(Shader* shader);
    Material* CreateWithMaterial(const Material& source);
    // Logs that materials are no longer made from text and makes one with the error shader.
    Material* CreateWithString();
    // Activates `pass` of sub-shader 0 and remembers the shader and the vertex channels
    // for immediate drawing. False with a logged error for a pass outside the sub-shader
    // (nothing remembered then), false for a soft-vegetation pass when the quality level
    // has soft vegetation off.
    bool SetPass(Material& material, int pass);
    // A null source is logged and changes nothing.
    void CopyPropertiesFromMaterial(Material& material, Material* source);
    // The shader registered under the name (legacy names retried), or null.
    Shader* Find(const std::string& name);
    // The texture of a property, or null (logged when the material has no such property).
    Object* GetTexture(Material& material, int32_t id);
    // Scale (x, y) and offset (z, w); zero, logged, when the material has no such property.
    Vector4f GetTextureScaleAndOffset(Material& material, int32_t id);
    // Each keeps the other half of the property's scale and offset.
    void SetTextureOffset(Material& material, int32_t id, const Vector2f& offset);
    void SetTextureScale(Material& material, int32_t id, const Vector2f& scale);
    // The names joined with one blank replace the material's keywords.
    void SetShaderKeywords(Material& material, const std::vector<std::string>& names);
} // namespace ShaderScriptBindings

// Adds the internal calls' registrar (idempotent).
void RegisterShaderScriptBindings();

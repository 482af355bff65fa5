#pragma once
// The graphics area's side of what the shaders and materials below it read of its textures
// and settings (ShaderGraphicsService, Runtime/Core/Services/GraphicsServices.h). Texture's
// class registration installs it, so that whatever can make a texture can also bind one.

class ShaderGraphicsService;

ShaderGraphicsService& GetGraphicsShaderBridge();

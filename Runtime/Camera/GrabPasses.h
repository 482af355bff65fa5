#pragma once
// Grab passes: a pass that draws nothing but copies what has been rendered so far into a
// texture and publishes it as a shader texture property ("_GrabTexture" unless the pass
// names another), so that later passes can sample the screen behind them.
//
// The textures come from the temporary render-texture pool. A default-name grab takes a
// fresh texture every time and gives back the previous one; a named grab keeps its
// texture until ReleaseAll (the end of a camera's rendering), so all passes of one camera
// that use the name share it. A forward render prepares its grab passes into a
// GrabPassSet (Prepare) and each application copies the screen (Apply): default-name
// grabs at every application, named ones once per set. Without a set a pass application
// grabs on the spot (ApplyImmediate) for the camera rendering now.
//
// Storage: the process-wide default and named texture lists belong to this unit; a
// GrabPassSet owns its records (each a one-texture property sheet) but not the textures.
// Threading: main thread; no lock guards the lists or the sets.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <map>

class Camera;
class GrabPassService;
class RenderTexture;
class ShaderPass;
class ShaderPropertySheet;
struct ShaderPassContext;

class GrabPassSet
{
  public:
    struct GrabTexture;

    explicit GrabPassSet(MemLabelId label);
    ~GrabPassSet();
    GrabPassSet(const GrabPassSet&) = delete;
    GrabPassSet& operator=(const GrabPassSet&) = delete;

    GrabTexture* Find(int nameId) const;
    size_t GetCount() const { return m_Textures.size(); }
    // The region a record copies (clipped to its texture).
    RectInt GetRect(int nameId) const;

  private:
    friend struct GrabPassSetAccess;
    MemLabelId m_Label;
    std::map<int, GrabTexture*> m_Textures;
};

namespace GrabPasses
{
    // The property name id of "_GrabTexture".
    int GetGrabTextureName();

    // The grab texture of `camera` under `nameId`: a fresh one for the default name, the
    // kept one for a name grabbed before (`reused`). The screen is copied in at once when
    // `grabNow`. Null when the pool gives none.
    RenderTexture* GetGrabTexture(Camera& camera, int nameId, bool isDefaultName, bool grabNow, bool& reused);

    // Makes the record of `pass`'s grab in `grabSet` and binds its texture for every later
    // pass; false when no texture could be had (the pass then draws without preparation).
    bool Prepare(GrabPassSet& grabSet, const ShaderPass& pass, Camera& camera);
    // `passGrabName`: the pass's grab name id, -1 for the default name.
    void Apply(int passGrabName, ShaderPassContext& context, GrabPassSet& grabSet);
    void ApplyImmediate(int passGrabName, ShaderPassContext& context);

    // A negative x or y shortens the rectangle to start at 0; the size is limited to the
    // texture's.
    RectInt ClipGrabRect(RectInt rect, int width, int height);

    // Gives every grab texture back to the pool (a camera finished rendering).
    void ReleaseAll();
    // Forgets them without giving them back (the pool was emptied: they are gone).
    void ForgetAll();

    RenderTexture* GetDefaultGrabTexture();
    size_t GetNamedGrabTextureCount();

    // What the shader passes reach the grabs through (Apply with a set, else ApplyImmediate;
    // ForgetAll): the camera module installs it.
    GrabPassService& GetService();
} // namespace GrabPasses

/*
 * Captures the screen into an image, either by reading back the frame already rendered or, for a
 * super size of 2 or more, by rendering the frame again in shifted tiles and interleaving them.
 * The image goes back to the caller as a texture, or to a writer thread that stores it as a PNG.
 * File captures take two steps: a request is only recorded, and a later call in the frame serves
 * and clears it. Rendering and readback happen on the calling thread; only the conversion and the
 * file write run on the writer. The module functions at the end connect this to the player loop
 * and to the capture interface.
 */
#include "Modules/ScreenCapture/CaptureScreenshot.h"

#include "Modules/ImageConversion/ImageConversion.h"
#include "Modules/ScreenCapture/Public/ICaptureScreenshot.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Threads/Thread.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The pending file request: an empty path when none is pending.
    struct FileRequest
    {
        std::string path;
        int superSize = 1;
        int stereoMode = 0;
    };
    // One slot without a lock or queue: a second request made before the capture replaces the
    // first, and requests and captures belong on the same thread.
    FileRequest g_Request;

    // The writer thread; one store job at a time, owned by the thread while it runs.
    Thread g_Writer;

    // Carries one finished capture to the writer thread, which frees both the job and its image.
    struct StoreJob
    {
        // A copy of its own, since the request's path is cleared right after the thread is
        // started.
        core::string path;
        Image* image = nullptr;
    };

    // Thread entry that owns the job from here on. A failed save is only logged, and the image and
    // job are freed either way.
    void* StoreScreenshotJob(void* userData)
    {
        StoreJob* job = static_cast<StoreJob*>(userData);
        Image rgb(kMemImage);
        // The capture has four channels; the conversion to RGB24 drops alpha, so what the render
        // target held there does not make the PNG transparent.
        rgb.ConvertFrom(*job->image, job->image->GetWidth(), job->image->GetHeight(), kTexFormatRGB24, kBlitCopy);
        if (!SaveImageAsPNGFile(rgb, job->path.c_str()))
            ErrorStringFormat("Failed to store screen shot (%s)", job->path.c_str());
        KOLVI_DELETE(job->image, kMemImage);
        KOLVI_DELETE(job, kMemDefault);
        return nullptr;
    }

    // Reads the rect of the current render target into `image` (its size).
    bool ReadScreen(Image& image)
    {
        if (!HasGfxDevice())
            return false;
        return GetGfxDevice().ReadbackImage(image, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0);
    }

    // What a super-sized render must put back on a camera. It holds the instance ID and not a
    // pointer, so a camera destroyed while the tiles render is looked up as null and skipped.
    struct SavedCamera
    {
        int32_t instanceID;
        Rectf viewport;
        Matrix4x4f projection;
        int projectionMode;
    };

    // Undoes the offset of a tile. The reset comes first in every case; mode 0 then gets its saved
    // matrix back, mode 1 needs nothing more, and other modes are set again by number.
    void RestoreProjection(Camera& camera, const SavedCamera& saved)
    {
        camera.ResetProjectionMatrix();
        if (saved.projectionMode == 0)
            camera.SetProjectionMatrix(saved.projection);
        else if (saved.projectionMode != 1)
            camera.SetProjectionMatrixMode(saved.projectionMode);
    }

    // Renders the frame factor × factor times with the cameras moved by sub-pixel offsets
    // and interleaves the tiles into `result`.
    bool RenderSuperSized(Image& result, int width, int height, int factor)
    {
        // One tile has the screen's own size and is reused for each of the factor × factor
        // renders.
        Image tile(width, height, kTexFormatRGBA32, kMemImage);
        std::vector<SavedCamera> cameras;
        for (int32_t id : GetRenderManager().GetOnScreenCameras())
            if (Camera* camera = dynamic_kolvi_object_cast<Camera>(FindObjectByInstanceID(id)))
                cameras.push_back(SavedCamera{id, camera->GetNormalizedViewportRect(), camera->GetProjectionMatrix(),
                                              camera->GetProjectionMatrixMode()});
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(TypeOf<Texture>(), objects);
        std::vector<std::pair<int32_t, float>> biases;
        // Finer mip levels are needed because the result has more pixels than the screen: factor 2
        // lowers the bias by 1 + 1 = 2, factor 4 by 1 + 2 = 3.
        const float lower = 1.0f + std::log2(float(factor));
        for (Object* o : objects)
        {
            Texture* texture = static_cast<Texture*>(o);
            // The bias is recorded before it is changed, and for textures that keep theirs too, so
            // the restore loop can treat all entries alike.
            biases.emplace_back(texture->GetInstanceID(), texture->GetMipMapBias());
            if (texture->HasMipMap() && texture->GetDimension() == kTexDim2D)
                texture->SetMipMapBias(texture->GetMipMapBias() - lower);
            texture->ApplySettings();
        }
        int minAniso = 0, maxAniso = 0;
        // The limits in force are read first, because they are put back after the last tile.
        GLTextureSettings::GetAnisoLimits(minAniso, maxAniso);
        GLTextureSettings::SetAnisoLimits(16, 16);

        // A failed readback ends both loops but does not return, so the restoring code below still
        // runs.
        bool ok = true;
        GfxDevice& device = GetGfxDevice();
        for (int ty = 0; ty < factor && ok; ++ty)
            for (int tx = 0; tx < factor && ok; ++tx)
            {
                for (const SavedCamera& saved : cameras)
                {
                    Camera* camera = dynamic_kolvi_object_cast<Camera>(FindObjectByInstanceID(saved.instanceID));
                    if (camera == nullptr)
                        continue;
                    // Starts from the saved projection for each tile; otherwise the offsets of
                    // earlier tiles would add up.
                    RestoreProjection(*camera, saved);
                    const Rectf pixels = camera->GetPixelRect();
                    Matrix4x4f projection = camera->GetProjectionMatrix();
                    // The offset is in clip units, where one pixel spans 2 / width. With factor 2
                    // and a width of 100, tx 0 gives -0.5 / 50 = -0.01, half a pixel, and tx 1
                    // gives 0.
                    const float dx = (float(tx) / float(factor) - 0.5f) / (pixels.width * 0.5f);
                    const float dy = (float(ty) / float(factor) - 0.5f) / (pixels.height * 0.5f);
                    if (camera->GetOrthographic())
                    {
                        // With w equal to 1 the translation column shifts the picture directly, by
                        // -dx and -dy.
                        projection.Get(0, 3) -= dx;
                        projection.Get(1, 3) -= dy;
                    }
                    else
                    {
                        // The third column is multiplied by view z and then divided by w, which is
                        // -z, so adding here gives the same shift of -dx at every depth.
                        projection.Get(0, 2) += dx;
                        projection.Get(1, 2) += dy;
                    }
                    camera->SetProjectionMatrix(projection);
                }
                // Canvases, cameras, overlays and immediate GUI are drawn in this order before the
                // readback, so each tile holds the whole frame and not just the camera picture.
                InvokeCanvasHooks();
                RenderCamerasOfDisplay(0);
                CanvasLoopService::Get().RenderOverlays(0);
                const bool srgb = device.GetSRGBWrite();
                // The immediate GUI is drawn with sRGB writing off; the previous state returns
                // afterwards so the next tile's cameras render as before.
                device.SetSRGBWrite(false);
                ImmediateGUIDisplayService::Get().DisplayGUI(0);
                device.SetSRGBWrite(srgb);
                // Must follow its own render at once, as the next tile draws over the same target.
                ok = ReadScreen(tile);
                if (ok)
                    ScreenCapture::InterleaveTile(tile, result, factor, tx, ty);
            }

        GLTextureSettings::SetAnisoLimits(minAniso, maxAniso);
        // Looks each texture up again by ID, since one may have been destroyed during the renders.
        for (const auto& [id, bias] : biases)
            if (Texture* texture = dynamic_kolvi_object_cast<Texture>(FindObjectByInstanceID(id)))
            {
                texture->SetMipMapBias(bias);
                texture->ApplySettings();
            }
        for (const SavedCamera& saved : cameras)
            if (Camera* camera = dynamic_kolvi_object_cast<Camera>(FindObjectByInstanceID(saved.instanceID)))
            {
                camera->SetNormalizedViewportRect(saved.viewport);
                RestoreProjection(*camera, saved);
            }
        return ok;
    }

    class CaptureScreenshotImplementation final : public ICaptureScreenshot
    {
      public:
        bool IsScreenshotRequested() override { return ScreenCapture::IsScreenshotRequested(); }
        void CaptureRequestedScreenshot() override { ScreenCapture::CaptureRequestedScreenshot(); }
    };

    // Non-null exactly between Initialize and Cleanup, which both use it to ignore a repeated
    // call.
    CaptureScreenshotImplementation* g_Implementation = nullptr;
    // Cleanup leaves this set, so the bindings are registered once even if the module is
    // initialised again.
    bool g_ScreenCaptureRegistered = false;

    // Serves pending requests from the player loop for interactive sessions on Metal only. In
    // other cases a request stays pending until something else calls CaptureRequestedScreenshot.
    void StepUpdateCaptureScreenshot()
    {
        if (IsInteractiveSession() && HasGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererMetal)
            ScreenCapture::CaptureRequestedScreenshot();
    }
} // namespace

void RegisterScreenCaptureBindings();

namespace ScreenCapture
{
    // Computes the enlarged size, or returns false and leaves the outputs untouched. Factors below
    // 2, including 0 and negative ones, count as 1. With maxSide 4096, 1920 × 1080 at factor 2
    // gives 3840 × 2160, while factor 4 fails because 7680 is too wide.
    bool SuperSize(int width, int height, int factor, int maxSide, int& outWidth, int& outHeight)
    {
        const int64_t s = factor < 2 ? 1 : factor;
        // The products are taken in 64 bits so that a huge factor is rejected by the limit and
        // does not overflow first.
        const int64_t w = int64_t(width) * s;
        const int64_t h = int64_t(height) * s;
        if (width <= 0 || height <= 0 || w > maxSide || h > maxSide)
            return false;
        outWidth = int(w);
        outHeight = int(h);
        return true;
    }

    // Spreads one tile over the result, filling one pixel of each factor × factor block. With
    // factor 2, tx 1 and ty 0, tile pixel (3, 2) lands at (7, 4). Both images must have four bytes
    // per pixel.
    void InterleaveTile(const ImageReference& tile, ImageReference& result, int factor, int tx, int ty)
    {
        for (int r = 0; r < tile.GetHeight(); ++r)
        {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(r));
            const int y = r * factor + ty;
            // Rows only grow from here, so the first one past the result ends the copy; columns
            // stop in the same way.
            if (y >= result.GetHeight())
                break;
            uint32_t* out = reinterpret_cast<uint32_t*>(result.GetRowPtr(y));
            for (int c = 0; c < tile.GetWidth(); ++c)
            {
                const int x = c * factor + tx;
                if (x >= result.GetWidth())
                    break;
                std::memcpy(out + x, in + c, 4);
            }
        }
    }

    // Returns a new image that the caller must delete with kMemImage, or null without a screen, a
    // device or an acceptable size. A picture from a VR device is returned before the size check,
    // so superSize has no effect on it, and stereoMode matters only there.
    Image* CaptureScreenshotToImage(int superSize, int stereoMode)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        if (screen == nullptr || !HasGfxDevice())
            return nullptr;
        const RectInt rect =
            RoundRectToRectInt(Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())));
        // A VR device that renders eyes hands its own picture of them, in the stereo mode.
        if (IVRDevice* device = XRService::Get().Device(); device != nullptr && device->SupportsScreenCapture())
            if (device->BeginScreenCapture(rect.width, rect.height, stereoMode))
                if (Image* image = device->FinishScreenCapture())
                    return image;
        int width = 0, height = 0;
        if (!SuperSize(rect.width, rect.height, superSize, GetGraphicsCaps().maxTextureSize, width, height))
            return nullptr;
        // Reads the frame that is already in the render target, so it has to be called after the
        // frame has been rendered.
        if (superSize < 2)
        {
            Image* image = KOLVI_NEW(Image, kMemImage)(rect.width, rect.height, kTexFormatRGBA32, kMemImage);
            if (!image->IsValidImage() || !ReadScreen(*image))
            {
                KOLVI_DELETE(image, kMemImage);
                return nullptr;
            }
            return image;
        }
        Image* result = KOLVI_NEW(Image, kMemImage)(width, height, kTexFormatRGBA32, kMemImage);
        if (!result->IsValidImage() || !RenderSuperSized(*result, rect.width, rect.height, superSize))
        {
            KOLVI_DELETE(result, kMemImage);
            return nullptr;
        }
        return result;
    }

    // Copies a capture into a new texture with a single mip level and frees the image; null, with
    // an error logged, if the capture fails.
    Texture2D* CaptureScreenshotAsTexture(int superSize, int stereoMode)
    {
        Image* image = CaptureScreenshotToImage(superSize, stereoMode);
        if (image == nullptr)
        {
            ErrorString("CaptureScreenshotAsTexture() failed to generate texture! Was method called before the 'end "
                        "of frame' state was reached?");
            return nullptr;
        }
        Texture2D* texture = CreateObjectFromCode<Texture2D>(kMemBaseObject);
        ImageReference pixels;
        if (texture->InitTexture(image->GetWidth(), image->GetHeight(), kTexFormatRGBA32, kTextureCreationNone, 1, 1) &&
            texture->GetImageReference(pixels, 0, 0))
            pixels.BlitImage(*image);
        texture->Apply(false, false);
        KOLVI_DELETE(image, kMemImage);
        return texture;
    }

    void RequestScreenshotFile(const char* path, int superSize, int stereoMode)
    {
        // A null path is stored as empty, which leaves no request pending and cancels an earlier
        // one.
        g_Request.path = path != nullptr ? path : "";
        g_Request.superSize = superSize;
        g_Request.stereoMode = stereoMode;
    }

    bool IsScreenshotRequested()
    {
        return !g_Request.path.empty();
    }

    void CaptureRequestedScreenshot()
    {
        if (g_Request.path.empty())
            return;
        Image* image = CaptureScreenshotToImage(g_Request.superSize, g_Request.stereoMode);
        if (image != nullptr)
        {
            StoreJob* job = KOLVI_NEW(StoreJob, kMemDefault)();
            job->path = g_Request.path.c_str();
            job->image = image;
            // The previous store must end before the thread object is reused, so captures in quick
            // succession block here until the earlier file is written.
            g_Writer.WaitForExit();
            g_Writer.SetName("Screenshot writer");
            g_Writer.Run(&StoreScreenshotJob, job);
        }
        else
            ErrorString("Failed to capture screen shot");
        // Cleared after a failure as well, so a capture that cannot succeed is not tried again on
        // the next call.
        g_Request.path.clear();
    }

    // Blocks until the store in progress, if there is one, has finished.
    void WaitForWriter()
    {
        g_Writer.WaitForExit();
    }
} // namespace ScreenCapture

namespace ScreenCaptureModule
{
    void Register()
    {
        if (g_ScreenCaptureRegistered)
            return;
        g_ScreenCaptureRegistered = true;
        AddInternalCallRegistrar(&RegisterScreenCaptureBindings);
    }

    void Initialize()
    {
        if (g_Implementation != nullptr)
            return;
        g_Implementation = KOLVI_NEW(CaptureScreenshotImplementation, kMemDefault)();
        SetCaptureScreenshotImplementation(g_Implementation);
        PlayerLoop::SetStepFunction("PostLateUpdate/UpdateCaptureScreenshot", &StepUpdateCaptureScreenshot);
    }

    void Cleanup()
    {
        if (g_Implementation == nullptr)
            return;
        const int index = PlayerLoop::FindStep("PostLateUpdate/UpdateCaptureScreenshot");
        // Removes the step only if it is still this module's function, so a replacement installed
        // by other code stays.
        if (PlayerLoop::GetStepFunction(index) == &StepUpdateCaptureScreenshot)
            PlayerLoop::SetStepFunction(index, nullptr);
        // The interface pointer is withdrawn before the object is deleted, so it is not left
        // pointing at freed memory.
        SetCaptureScreenshotImplementation(nullptr);
        KOLVI_DELETE(g_Implementation, kMemDefault);
        g_Implementation = nullptr;
        // Lets a screenshot still being written reach its file before the module is gone.
        ScreenCapture::WaitForWriter();
    }
} // namespace ScreenCaptureModule

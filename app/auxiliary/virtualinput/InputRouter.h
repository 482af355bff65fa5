#pragma once
// InputRouter: input read by name, the same way whether the values come from the engine's legacy
// input (its configured axes and buttons) or from on-screen controls. Controls make named
// SoftAxis and SoftButton entries, register them and feed them; readers ask the router, which
// forwards every request to one active source: the virtual source answers from the registered
// entries, the device source from the legacy input and refuses to be fed.
//
// Contract:
// - Threads: main thread only, inside the engine's per-frame callbacks; no locks.
// - The router is made on first use with the virtual source active; only UseSource changes the
//   active source, and the tables of the source switched away from stay as they were.
// - Reading a missing name from the virtual source creates the entry (a misspelt name reads 0
//   and not held), registered through the router into the active source.
// - Failure: a second registration under a taken name logs an error and leaves the first entry
//   in force. Feeding the device source throws std::runtime_error with kDeviceRefusal and changes
//   nothing. Dropping with an empty name (the absent name) throws std::invalid_argument.
// - Ownership: entries are shared between the control that feeds them and the table.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace auxiliary
{
    // What the sources ask of the engine. The behaviours give the engine's own calls; tests a
    // scripted frame counter and legacy input.
    class InputEngine
    {
      public:
        virtual ~InputEngine() = default;
        virtual int32_t FrameCount() = 0;
        virtual void LogError(const std::string& text) = 0;
        virtual float GetAxis(const std::string& name) = 0;
        virtual float GetAxisRaw(const std::string& name) = 0;
        virtual bool GetButton(const std::string& name) = 0;
        virtual bool GetButtonDown(const std::string& name) = 0;
        virtual bool GetButtonUp(const std::string& name) = 0;
        virtual Vector3f MousePosition() = 0;
    };

    class SoftAxis
    {
      public:
        explicit SoftAxis(std::string name) : SoftAxis(std::move(name), true) {}
        SoftAxis(std::string name, bool followsDeviceInput)
            : key(std::move(name)), followsDeviceInput(followsDeviceInput)
        {
        }

        // Stored unchanged, not clamped.
        void Feed(float value) { level = value; }
        float Current() const { return level; }
        float CurrentRaw() const { return level; }
        void Drop();

        const std::string key;
        const bool followsDeviceInput;

      private:
        float level = 0.0f;
    };

    class SoftButton
    {
      public:
        explicit SoftButton(std::string name) : SoftButton(std::move(name), true) {}
        SoftButton(std::string name, bool followsDeviceInput)
            : key(std::move(name)), followsDeviceInput(followsDeviceInput)
        {
        }

        // A press of a held button leaves pushFrame where it was.
        void Push();
        // Stamps liftFrame even when not held.
        void Lift();
        bool IsDown() const { return isDown; }
        // True in the frame after the press (or release) only.
        bool JustPushed() const;
        bool JustLifted() const;
        void Drop();

        const std::string key;
        const bool followsDeviceInput;
        // -5 keeps both frame tests false until the first press or release.
        int32_t pushFrame = -5;
        int32_t liftFrame = -5;

      private:
        bool isDown = false;
    };

    enum class InputSourceMode : int32_t
    {
        Passthrough = 0,
        Virtual = 1,
    };

    class InputSource
    {
      public:
        static const char* const kDuplicateAxisPrefix;
        static const char* const kDuplicateButtonPrefix;
        static const char* const kDuplicateSuffix;

        virtual ~InputSource() = default;

        Vector3f VirtualPointer() const { return virtualPointer; }
        bool HasAxis(const std::string& name) const { return axisTable.count(name) != 0; }
        bool HasButton(const std::string& name) const { return buttonTable.count(name) != 0; }
        void AddAxis(const std::shared_ptr<SoftAxis>& axis);
        void AddButton(const std::shared_ptr<SoftButton>& button);
        void DropAxis(const std::string& name) { axisTable.erase(name); }
        void DropButton(const std::string& name) { buttonTable.erase(name); }
        std::shared_ptr<SoftAxis> FindAxis(const std::string& name) const;
        void SetPointerX(float v) { virtualPointer.x = v; }
        void SetPointerY(float v) { virtualPointer.y = v; }
        void SetPointerZ(float v) { virtualPointer.z = v; }

        virtual float AxisValue(const std::string& name, bool raw) = 0;
        virtual bool ButtonIsDown(const std::string& name) = 0;
        virtual bool ButtonJustPushed(const std::string& name) = 0;
        virtual bool ButtonJustLifted(const std::string& name) = 0;
        virtual void PushButton(const std::string& name) = 0;
        virtual void LiftButton(const std::string& name) = 0;
        virtual void AxisToPositive(const std::string& name) = 0;
        virtual void AxisToNegative(const std::string& name) = 0;
        virtual void AxisToZero(const std::string& name) = 0;
        virtual void FeedAxis(const std::string& name, float value) = 0;
        virtual Vector3f PointerPosition() = 0;

      protected:
        std::unordered_map<std::string, std::shared_ptr<SoftAxis>> axisTable;
        std::unordered_map<std::string, std::shared_ptr<SoftButton>> buttonTable;

      private:
        Vector3f virtualPointer;
    };

    class VirtualInputSource : public InputSource
    {
      public:
        float AxisValue(const std::string& name, bool raw) override;
        bool ButtonIsDown(const std::string& name) override;
        bool ButtonJustPushed(const std::string& name) override;
        bool ButtonJustLifted(const std::string& name) override;
        void PushButton(const std::string& name) override;
        void LiftButton(const std::string& name) override;
        void AxisToPositive(const std::string& name) override;
        void AxisToNegative(const std::string& name) override;
        void AxisToZero(const std::string& name) override;
        void FeedAxis(const std::string& name, float value) override;
        Vector3f PointerPosition() override { return VirtualPointer(); }

      private:
        SoftAxis& AxisOrNew(const std::string& name);
        SoftButton& ButtonOrNew(const std::string& name);
    };

    class DeviceInputSource : public InputSource
    {
      public:
        static const char* const kDeviceRefusal;

        float AxisValue(const std::string& name, bool raw) override;
        bool ButtonIsDown(const std::string& name) override;
        bool ButtonJustPushed(const std::string& name) override;
        bool ButtonJustLifted(const std::string& name) override;
        void PushButton(const std::string& name) override;
        void LiftButton(const std::string& name) override;
        void AxisToPositive(const std::string& name) override;
        void AxisToNegative(const std::string& name) override;
        void AxisToZero(const std::string& name) override;
        void FeedAxis(const std::string& name, float value) override;
        Vector3f PointerPosition() override;
    };

    class InputRouter
    {
      public:
        // The engine the sources read; null until the host sets it (frame 0, no device input,
        // errors to standard error).
        static void SetEngine(InputEngine* engine);
        static InputEngine& Engine();

        // Any mode other than the two leaves the active source as it is.
        static void UseSource(InputSourceMode mode);
        static InputSourceMode ActiveMode();

        static bool HasAxis(const std::string& name);
        static bool HasButton(const std::string& name);
        static void AddAxis(const std::shared_ptr<SoftAxis>& axis);
        static void AddButton(const std::shared_ptr<SoftButton>& button);
        static void DropAxis(const std::string& name);
        static void DropButton(const std::string& name);
        static std::shared_ptr<SoftAxis> FindAxis(const std::string& name);
        static float AxisValue(const std::string& name);
        static float AxisValueRaw(const std::string& name);
        static bool ButtonIsDown(const std::string& name);
        static bool ButtonJustPushed(const std::string& name);
        static bool ButtonJustLifted(const std::string& name);
        static void PushButton(const std::string& name);
        static void LiftButton(const std::string& name);
        static void AxisToPositive(const std::string& name);
        static void AxisToNegative(const std::string& name);
        static void AxisToZero(const std::string& name);
        static void FeedAxis(const std::string& name, float value);
        static Vector3f PointerPosition();
        static void SetPointerX(float v);
        static void SetPointerY(float v);
        static void SetPointerZ(float v);

      private:
        static InputSource& Active();
    };
} // namespace auxiliary

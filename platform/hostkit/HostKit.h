#pragma once
// platform/hostkit: the application-side platform layer that the shell is written
// against, in place of the OS's UI kit, run loop, display link, notifications, user
// defaults, bundle, folders, device facts and motion sensors. Headless by default;
// one X11 window when asked.
//
// Roles implemented (header):
//   - application, delegate, life cycle, interface orientation, end of run (Application.h)
//   - main run loop: posted and delayed tasks, input step, "accept input now" (RunLoop.h)
//   - display link: rate, frame interval, paused, invalidate (DisplayLink.h)
//   - host clock: virtual fixed step (default) or real time; the process clock (HostClock.h)
//   - notification centre and the kit's notification names (NotificationCenter.h)
//   - screens: bounds, scale, native scale, modes, brightness, max frame rate,
//     coordinate space vs fixed space, connect/disconnect (Screen.h)
//   - windows, views, view controllers, transition coordinator (Window.h, View.h,
//     ViewController.h); geometry types (Geometry.h)
//   - touches, touch events, injection and tap counting (Touch.h, TouchDispatcher.h)
//   - device: model, system version, idiom, orientation and its notifications (Device.h)
//   - device profiles and --screen overrides (DeviceProfile.h)
//   - user defaults with a registration layer, atomically replaced file (UserDefaults.h)
//   - property values and files (Value.h, PropertyFile.h), atomic file writes (AtomicFile.h)
//   - bundle: path, Info dictionary, resource lookup (Bundle.h)
//   - sandbox folders under a home root (Sandbox.h)
//   - motion manager: accelerometer, gyroscope, device motion, injected (MotionManager.h)
//   - physical memory, pasteboard, reachability flags, advertising identifier,
//     backup-exclusion attribute, modal alerts (SystemServices.h)
//   - assertion, uncaught-exception and debugger checks (Diagnostics.h); log hook and
//     system log (Log.h)
//   - windowed mode: X11 window, mouse as finger 0, present target (X11Host.h)
//   - keyboard and text input: edit models of the text field and text view, the system
//     keyboard's area and notifications, edit keys and typed text (TextInput.h)
// Not implemented here:
//   - GL contexts and layer storage (platform/eagl; views create eagl::Layer objects)
//   - key commands; system UI sheets (file picker, mail...)
//   - autorelease pools, run-loop modes other than one, animations (no-ops by nature:
//     nothing but GL layers is visible)
//   - property lists in the platform's XML/binary forms: the kit's files are JSON
//   - host options (--bundle, --home, ...) parsing: the program's main does that
//
// How a shell uses it (HeadlessFrameLoopTests.cpp runs this road end to end):
//   main: Sandbox::Current().configure(home); Bundle::SetMain(bundle);
//         UserDefaults::ConfigureStandard(Sandbox::Current().preferencesFile(id));
//         ApplicationConfig config{...device, clock, maxFrames...};
//         Application app(config, &delegate); return app.run();
//   delegate.didFinishLaunching: eagl::Context::Create(API), a Window on
//         Screen::Main()->bounds(), a View with setLayerKind(LayerKind::GLES) as the
//         root controller's view, makeKeyAndVisible.
//   delegate.didBecomeActive: runLoop().post(start) -> a DisplayLink added to
//         app.runLoop(); each frame renders into the layer's renderbuffer and calls
//         Context::presentRenderbuffer.
//   scripts/host: app.injectTouch, MotionManager::Shared().inject..., Device::Current()
//         .setOrientation, app.resignActive()/enterBackground()/..., app.requestTerminate.
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/MotionManager.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/Sandbox.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/UserDefaults.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

/*
 * Gives scripts the application's state, paths, quitting and permissions, and carries the engine's
 * notices back to them. Calls going down are thin wrappers that turn booleans and enums into
 * 32-bit numbers and back around an internal call. Notices coming up enter through the Call,
 * Invoke and Internal_ methods, which read a static delegate field and run whatever handlers it
 * holds; the add and remove accessors change those same fields. Log handlers also need a flag set
 * in the engine, and the quit question is put to each handler in turn. The before-render list and
 * the boot configuration wrapper at the end keep state of their own.
 */
#include "KolviEngine/Application.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/threading.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::RuntimePlatform, "KolviEngine.CoreModule.dll", "KolviEngine", "RuntimePlatform", xk::TA_Public)
    XK_ENUM_VALUE(IPhonePlayer)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::NetworkReachability, "KolviEngine.CoreModule.dll", "KolviEngine", "NetworkReachability", xk::TA_Public)
    XK_ENUM_VALUE(NotReachable) XK_ENUM_VALUE(ReachableViaCarrierDataNetwork) XK_ENUM_VALUE(ReachableViaLocalAreaNetwork)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::UserAuthorization, "KolviEngine.CoreModule.dll", "KolviEngine", "UserAuthorization", xk::TA_Public)
    XK_ENUM_VALUE(WebCam) XK_ENUM_VALUE(Microphone)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::ApplicationInstallMode, "KolviEngine.CoreModule.dll", "KolviEngine", "ApplicationInstallMode", xk::TA_Public)
    XK_ENUM_VALUE(Unknown) XK_ENUM_VALUE(Store) XK_ENUM_VALUE(DeveloperBuild) XK_ENUM_VALUE(Adhoc) XK_ENUM_VALUE(Enterprise) XK_ENUM_VALUE(Editor)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Application::LowMemoryCallback, "KolviEngine.CoreModule.dll", "", "LowMemoryCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Application)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Application::LogCallback, "KolviEngine.CoreModule.dll", "", "LogCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::Application)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Application, "KolviEngine.CoreModule.dll", "KolviEngine", "Application", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(lowMemory, xk::FA_Private)
    XK_STATIC_FIELD(logHandlers, xk::FA_Private)
    XK_STATIC_FIELD(threadedLogHandlers, xk::FA_Private)
    XK_STATIC_FIELD(focusChanged, xk::FA_Private)
    XK_STATIC_FIELD(deepLinkActivated, xk::FA_Private)
    XK_STATIC_FIELD(wantsToQuit, xk::FA_Private)
    XK_STATIC_FIELD(quitting, xk::FA_Private)
    XK_STATIC_METHOD_SIG(Quit, void(int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Quit, void(), xk::MA_Public)
    XK_METHOD(get_isPlaying, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isFocused, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_platform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_runInBackground, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_runInBackground, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isBatchMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isEditor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_dataPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_streamingAssetsPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_persistentDataPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_temporaryCachePath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_kolviVersion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_productName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_identifier, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_version, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_installerName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_installMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OpenURL, xk::MA_Public)
    XK_METHOD(set_targetFrameRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_internetReachability, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(RequestUserAuthorization, xk::MA_Public)
    XK_METHOD(HasUserAuthorization, xk::MA_Public)
    XK_METHOD(LoadLevel, xk::MA_Public)
    XK_METHOD(LoadLevelAsync, xk::MA_Public)
    XK_METHOD(add_logMessageReceived, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_logMessageReceived, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_logMessageReceivedThreaded, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_logMessageReceivedThreaded, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_focusChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_focusChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_wantsToQuit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_wantsToQuit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_quitting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_quitting, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CallLowMemory, xk::MA_Private)
    XK_METHOD(CallLogCallback, xk::MA_Private)
    XK_METHOD(Internal_ApplicationWantsToQuit, xk::MA_Private)
    XK_METHOD(Internal_ApplicationQuit, xk::MA_Private)
    XK_METHOD(InvokeOnBeforeRender, xk::MA_Private)
    XK_METHOD(InvokeFocusChanged, xk::MA_Private)
    XK_METHOD(InvokeDeepLinkActivated, xk::MA_Private)
    XK_METHOD(SetLogCallbackDefined, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Quit, "KolviEngine.Application::Quit(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(get_isPlaying, "KolviEngine.Application::get_isPlaying()", int32_t())
    XK_INTERNAL_CALL(get_isFocused, "KolviEngine.Application::get_isFocused()", int32_t())
    XK_INTERNAL_CALL(get_platform, "KolviEngine.Application::get_platform()", int32_t())
    XK_INTERNAL_CALL(get_runInBackground, "KolviEngine.Application::get_runInBackground()", int32_t())
    XK_INTERNAL_CALL(set_runInBackground, "KolviEngine.Application::set_runInBackground(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_isBatchMode, "KolviEngine.Application::get_isBatchMode()", int32_t())
    XK_INTERNAL_CALL(get_dataPath, "KolviEngine.Application::get_dataPath()", Ref<System::String>())
    XK_INTERNAL_CALL(get_streamingAssetsPath, "KolviEngine.Application::get_streamingAssetsPath()", Ref<System::String>())
    XK_INTERNAL_CALL(get_persistentDataPath, "KolviEngine.Application::get_persistentDataPath()", Ref<System::String>())
    XK_INTERNAL_CALL(get_temporaryCachePath, "KolviEngine.Application::get_temporaryCachePath()", Ref<System::String>())
    XK_INTERNAL_CALL(get_kolviVersion, "KolviEngine.Application::get_kolviVersion()", Ref<System::String>())
    XK_INTERNAL_CALL(get_productName, "KolviEngine.Application::get_productName()", Ref<System::String>())
    XK_INTERNAL_CALL(get_identifier, "KolviEngine.Application::get_identifier()", Ref<System::String>())
    XK_INTERNAL_CALL(get_version, "KolviEngine.Application::get_version()", Ref<System::String>())
    XK_INTERNAL_CALL(get_installerName, "KolviEngine.Application::get_installerName()", Ref<System::String>())
    XK_INTERNAL_CALL(get_installMode, "KolviEngine.Application::get_installMode()", int32_t())
    XK_INTERNAL_CALL(OpenURL, "KolviEngine.Application::OpenURL(System.String)", void(Ref<System::String>))
    XK_INTERNAL_CALL(set_targetFrameRate, "KolviEngine.Application::set_targetFrameRate(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(SetLogCallbackDefined, "KolviEngine.Application::SetLogCallbackDefined(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_internetReachability, "KolviEngine.Application::get_internetReachability()", int32_t())
    XK_INTERNAL_CALL(RequestUserAuthorization, "KolviEngine.Application::RequestUserAuthorization(KolviEngine.UserAuthorization)", Ref<KolviEngine::AsyncOperation>(int32_t))
    XK_INTERNAL_CALL(HasUserAuthorization, "KolviEngine.Application::HasUserAuthorization(KolviEngine.UserAuthorization)", int32_t(int32_t))
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::BeforeRenderHelper::OrderBlock, "KolviEngine.CoreModule.dll", "", "OrderBlock", xk::TA_NestedPrivate | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::BeforeRenderHelper)
    XK_FIELD(order, xk::FA_Assembly)
    XK_FIELD(callback, xk::FA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::BeforeRenderHelper, "KolviEngine.CoreModule.dll", "KolviEngine", "BeforeRenderHelper", xk::TA_NotPublic)
    XK_STATIC_FIELD(s_OrderBlocks, xk::FA_Private)
    XK_METHOD(Invoke, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::BootConfigData, "KolviEngine.CoreModule.dll", "KolviEngine", "BootConfigData", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Private)
    XK_CTOR_SIG(void(void*))
    XK_METHOD(WrapBootConfigData, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace
    {
        // The lock-free event accessors: combine or remove against the value read, store
        // only when the field still holds it, retry otherwise.
        template <class D> void ChangeEvent(Ref<D>& field, Ref<D> handler, bool add)
        {
            using System::Threading::Interlocked;
            // Example with two threads adding to an empty event: both read null, and the second
            // stores its handler first. The first thread's exchange then finds that handler
            // instead of null, stores nothing, and goes round again to combine with it, so neither
            // handler is lost.
            for (;;)
            {
                // The field is read once per round; the combination and the exchange must both
                // refer to this same value, or a change made in between would go unnoticed.
                Ref<D> read = field;
                // Delegates are immutable: Combine and Remove give a result and leave the one in
                // the field as it was, so a notice already running over the old list is not
                // disturbed, and a failed round has nothing to undo.
                Ref<System::Delegate> changed =
                    add ? System::Delegate::Combine(read, handler) : System::Delegate::Remove(read, handler);
                // Combine and Remove return the base delegate type, while the field and the
                // exchange need the event's own type.
                Ref<D> typed = xk::Cast<D>(changed);
                // The exchange returns what the field held before it. If that is the very object
                // read above, the new value was stored; the comparison is by reference, not by the
                // handlers' contents.
                if (Interlocked::CompareExchange(field, typed, read).raw() == read.raw())
                    return;
            }
        }
    } // namespace

    void Application::Quit(int32_t exitCode)
    {
        // The exit code goes to the engine as given; no range is imposed here.
        XK_CALL(Quit)(exitCode);
    }

    void Application::Quit()
    {
        // Quitting without a code reports 0, the usual code for success.
        Quit(0);
    }

    bool Application::get_isPlaying()
    {
        // The engine's booleans arrive as 32-bit numbers, and any value but 0 is true. The other
        // boolean getters follow the same rule.
        return XK_CALL(get_isPlaying)() != 0;
    }

    bool Application::get_isFocused()
    {
        return XK_CALL(get_isFocused)() != 0;
    }

    RuntimePlatform Application::get_platform()
    {
        // The number is converted without a check, so a value with no named enumerator reaches the
        // caller unchanged. The same holds for the install mode and the reachability.
        return RuntimePlatform(XK_CALL(get_platform)());
    }

    bool Application::get_runInBackground()
    {
        return XK_CALL(get_runInBackground)() != 0;
    }

    void Application::set_runInBackground(bool value)
    {
        // Sent as exactly 1 or 0, matching the 32-bit parameter that the internal call is
        // registered with.
        XK_CALL(set_runInBackground)(value ? 1 : 0);
    }

    bool Application::get_isBatchMode()
    {
        return XK_CALL(get_isBatchMode)() != 0;
    }

    // This and the string getters after it ask the engine on each call; nothing is cached on this
    // side.
    Ref<System::String> Application::get_dataPath()
    {
        return XK_CALL(get_dataPath)();
    }

    Ref<System::String> Application::get_streamingAssetsPath()
    {
        return XK_CALL(get_streamingAssetsPath)();
    }

    Ref<System::String> Application::get_persistentDataPath()
    {
        return XK_CALL(get_persistentDataPath)();
    }

    Ref<System::String> Application::get_temporaryCachePath()
    {
        return XK_CALL(get_temporaryCachePath)();
    }

    Ref<System::String> Application::get_kolviVersion()
    {
        return XK_CALL(get_kolviVersion)();
    }

    Ref<System::String> Application::get_productName()
    {
        return XK_CALL(get_productName)();
    }

    Ref<System::String> Application::get_identifier()
    {
        return XK_CALL(get_identifier)();
    }

    Ref<System::String> Application::get_version()
    {
        return XK_CALL(get_version)();
    }

    Ref<System::String> Application::get_installerName()
    {
        return XK_CALL(get_installerName)();
    }

    ApplicationInstallMode Application::get_installMode()
    {
        return ApplicationInstallMode(XK_CALL(get_installMode)());
    }

    void Application::OpenURL(Ref<System::String> url)
    {
        XK_CALL(OpenURL)(url);
    }

    void Application::set_targetFrameRate(int32_t value)
    {
        XK_CALL(set_targetFrameRate)(value);
    }

    NetworkReachability Application::get_internetReachability()
    {
        return NetworkReachability(XK_CALL(get_internetReachability)());
    }

    Ref<AsyncOperation> Application::RequestUserAuthorization(UserAuthorization mode)
    {
        // The enum crosses as its number, since the registered signature takes an int32_t.
        // HasUserAuthorization must convert it in the same way for the two to speak of the same
        // permission.
        return XK_CALL(RequestUserAuthorization)(int32_t(mode));
    }

    bool Application::HasUserAuthorization(UserAuthorization mode)
    {
        return XK_CALL(HasUserAuthorization)(int32_t(mode)) != 0;
    }

    void Application::LoadLevel(Ref<System::String> name)
    {
        // Single mode replaces the loaded scenes with the new one instead of adding to them.
        SceneManagement::SceneManager::LoadScene(name, SceneManagement::LoadSceneMode::Single);
    }

    Ref<AsyncOperation> Application::LoadLevelAsync(Ref<System::String> name)
    {
        // The same replacement as LoadLevel, but the caller gets the operation to wait on or to
        // follow.
        return SceneManagement::SceneManager::LoadSceneAsync(name, SceneManagement::LoadSceneMode::Single);
    }

    // Tells the engine whether log messages have handlers on the managed side. Both log events
    // share this one flag, so it does not say which of the two lists is in use.
    void Application::SetLogCallbackDefined(bool defined)
    {
        XK_CALL(SetLogCallbackDefined)(defined ? 1 : 0);
    }

    void Application::add_logMessageReceived(Ref<LogCallback> handler)
    {
        // Combine puts the new handler after those already there, so handlers run in the order
        // they were added, and one added twice runs twice for each message.
        logHandlers = xk::Cast<LogCallback>(System::Delegate::Combine(logHandlers, handler));
        // Raised after the handler is stored, so that a message sent because of the flag already
        // finds the handler in the field. Raising it again for later handlers changes nothing.
        SetLogCallbackDefined(true);
    }

    void Application::remove_logMessageReceived(Ref<LogCallback> handler)
    {
        // Takes out the last matching occurrence only: a handler added twice still runs once after
        // one removal. The engine's flag is left as it is, and with no handlers left
        // CallLogCallback skips the null field.
        logHandlers = xk::Cast<LogCallback>(System::Delegate::Remove(logHandlers, handler));
    }

    void Application::add_logMessageReceivedThreaded(Ref<LogCallback> handler)
    {
        // Handlers in this list must cope with being called on whichever thread logged the
        // message, as CallLogCallback does not test the thread for them.
        threadedLogHandlers = xk::Cast<LogCallback>(System::Delegate::Combine(threadedLogHandlers, handler));
        SetLogCallbackDefined(true);
    }

    void Application::remove_logMessageReceivedThreaded(Ref<LogCallback> handler)
    {
        threadedLogHandlers = xk::Cast<LogCallback>(System::Delegate::Remove(threadedLogHandlers, handler));
    }

    void Application::add_focusChanged(Ref<System::Action1<bool>> handler)
    {
        // The third argument chooses the direction, true to combine and false to remove, for this
        // and the next event accessors.
        ChangeEvent(focusChanged, handler, true);
    }

    void Application::remove_focusChanged(Ref<System::Action1<bool>> handler)
    {
        ChangeEvent(focusChanged, handler, false);
    }

    void Application::add_wantsToQuit(Ref<System::Func1<bool>> handler)
    {
        ChangeEvent(wantsToQuit, handler, true);
    }

    void Application::remove_wantsToQuit(Ref<System::Func1<bool>> handler)
    {
        ChangeEvent(wantsToQuit, handler, false);
    }

    void Application::add_quitting(Ref<System::Action> handler)
    {
        ChangeEvent(quitting, handler, true);
    }

    void Application::remove_quitting(Ref<System::Action> handler)
    {
        ChangeEvent(quitting, handler, false);
    }

    void Application::CallLowMemory()
    {
        // The field is copied to a local first, so the null test and the call use the same
        // delegate even if the event is changed in between. The other notices below are raised in
        // the same way.
        if (Ref<LowMemoryCallback> handler = lowMemory)
            handler->Invoke();
    }

    void Application::CallLogCallback(Ref<System::String> logString, Ref<System::String> stackTrace, LogType type,
                                      bool invokedOnMainThread)
    {
        // Only messages logged on the main thread go to logHandlers. With one handler in each
        // list, a main-thread message runs both, this list first, while a message from a worker
        // thread runs the threaded one alone.
        if (invokedOnMainThread)
            if (Ref<LogCallback> handler = logHandlers)
                handler->Invoke(logString, stackTrace, type);
        // Outside the thread test, so this list gets main-thread messages too; a handler added to
        // both events sees such a message twice. An exception from the first list leaves the
        // method before this point.
        if (Ref<LogCallback> handler = threadedLogHandlers)
            handler->Invoke(logString, stackTrace, type);
    }

    bool Application::Internal_ApplicationWantsToQuit()
    {
        // The answer is worked out from this one snapshot. A handler that adds or removes others
        // while being asked does not change who is asked this time.
        Ref<System::Func1<bool>> handlers = wantsToQuit;
        // With nobody to object, quitting may go on.
        if (!handlers.raw())
            return true;
        // The handlers are taken apart because invoking a combined delegate returns only the last
        // one's result: answers of true, false, true would come out as true and the refusal would
        // be lost.
        Ref<xk::Array<Ref<System::Delegate>>> list = handlers->delegates;
        // A delegate holding a single handler has no list, so it counts as one entry.
        const int32_t count = list.raw() ? list->get_Length() : 1;
        for (int32_t i = 0; i < count; ++i)
        {
            // Without a list, the delegate itself is the entry to ask.
            Ref<System::Delegate> entry = list.raw() ? (*list)[i] : Ref<System::Delegate>(handlers);
            // The list holds base delegates, so each entry is cast back to the type that returns a
            // bool.
            Ref<System::Func1<bool>> ask = xk::Cast<System::Func1<bool>>(entry);
            try
            {
                // The first refusal settles the matter, and later handlers are not asked. With
                // answers of true, false, true the third never runs.
                if (!ask->Invoke())
                    return false;
            }
            XK_CATCH(System::Exception, e)
            {
                // A handler that throws is logged and counts as having no objection. The loop goes
                // on, so one failing handler can neither block quitting nor keep the others from
                // being asked.
                Debug::LogException(Ref<System::Exception>(e.get()));
            }
        }
        // Reached when no handler returned false, including the case where all of them threw.
        return true;
    }

    // Raises the quitting event. Its handlers return nothing, so unlike those of wantsToQuit they
    // cannot stop the quit.
    void Application::Internal_ApplicationQuit()
    {
        if (Ref<System::Action> handler = quitting)
            handler->Invoke();
    }

    void Application::InvokeOnBeforeRender()
    {
        // The callbacks live in BeforeRenderHelper, not in one of the event fields of this class.
        BeforeRenderHelper::Invoke();
    }

    void Application::InvokeFocusChanged(bool focus)
    {
        // The new state is passed on as received; it is not compared with an earlier one, so
        // repeated notices with the same value reach the handlers too.
        if (Ref<System::Action1<bool>> handler = focusChanged)
            handler->Invoke(focus);
    }

    void Application::InvokeDeepLinkActivated(Ref<System::String> url)
    {
        if (Ref<System::Action1<Ref<System::String>>> handler = deepLinkActivated)
            handler->Invoke(url);
    }

    void BeforeRenderHelper::Invoke()
    {
        // The list is made on first use, so that there is an object to lock even when nothing has
        // been registered.
        if (!s_OrderBlocks.raw())
            s_OrderBlocks = xk::New<xk::List<OrderBlock>>();
        // The lock and the loop work on this one local reference, so both stay on the same list
        // even if the static field is given another.
        Ref<xk::List<OrderBlock>> blocks = s_OrderBlocks;
        // Held while the callbacks run, not just while the list is read: another thread that locks
        // this list waits until the whole pass is over. The monitor is re-entrant, so a callback
        // may take the same lock on its own thread.
        System::Threading::MonitorScope lock(blocks);
        // The count is read again on each round, so a callback that appends a block has it run in
        // this same pass, and one that shortens the list does not push the index past the end.
        // Blocks run in list order; their order field is not looked at here. A block with a null
        // callback is skipped.
        for (int32_t i = 0; i < blocks->get_Count(); ++i)
            if (Ref<System::Action> callback = blocks->get_Item(i).callback)
                callback->Invoke();
    }

    void BootConfigData::ctor(void* nativePtr)
    {
        // Checked before the store, so a fully constructed object holds a pointer that is not
        // null.
        if (nativePtr == nullptr)
            xk::ThrowArgument("native pointer to boot config data is null");
        // Only the address is kept. The class registers no finalizer, so collecting this object
        // does not free the configuration data.
        m_Ptr = nativePtr;
    }

    Ref<BootConfigData> BootConfigData::WrapBootConfigData(void* nativePtr)
    {
        // Goes through the constructor, so a null pointer raises its argument error here too
        // instead of giving an empty wrapper. Each call makes a new wrapper, even for the same
        // pointer.
        return xk::New<BootConfigData>(nativePtr);
    }
} // namespace KolviEngine

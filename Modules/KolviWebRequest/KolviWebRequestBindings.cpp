// The native side of the managed web request classes (KolviEngine.Networking).
#include "Modules/Audio/AudioClip.h"
#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/KolviWebRequest/Public/DownloadHandlerAudioClip.h"
#include "Runtime/Scripting/Scripting.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <cstring>

namespace
{
    template <class T> T& Self(ScriptingObjectPtr self)
    {
        Marshalling::ExceptionSlot exception;
        void* peer = Marshalling::GetPeerOrSetException(self, "_kolvi_self", exception);
        exception.RaiseIfSet();
        return *static_cast<T*>(peer);
    }

    template <class T> T* PeerOrNull(ScriptingObjectPtr object)
    {
        return object != nullptr ? static_cast<T*>(ScriptingObjectGetCachedPtr(object)) : nullptr;
    }

    int32_t Code(KolviWebRequestError e)
    {
        return static_cast<int32_t>(e);
    }

    ScriptingStringPtr NewString(const std::string& s)
    {
        return ScriptingStringNewLength(s.data(), s.size());
    }

    void* KolviWebRequest_Create()
    {
        return KolviWebRequest::Create();
    }

    void KolviWebRequest_Release(ScriptingObjectPtr self)
    {
        Self<KolviWebRequest>(self).Release();
        ScriptingObjectSetCachedPtr(self, nullptr);
    }

    ScriptingObjectPtr KolviWebRequest_BeginWebRequest(ScriptingObjectPtr self)
    {
        return Self<KolviWebRequest>(self).BeginWebRequest();
    }

    void KolviWebRequest_Abort(ScriptingObjectPtr self)
    {
        Self<KolviWebRequest>(self).Abort();
    }

    int32_t KolviWebRequest_SetMethod(ScriptingObjectPtr self, int32_t method)
    {
        return Code(Self<KolviWebRequest>(self).SetMethod(static_cast<KolviWebRequestMethod>(method)));
    }

    int32_t KolviWebRequest_SetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr method)
    {
        KolviWebRequest& r = Self<KolviWebRequest>(self);
        return Code(r.SetCustomMethod(ScriptingStringToCoreString(method).c_str()));
    }

    int32_t KolviWebRequest_GetError(ScriptingObjectPtr self)
    {
        return Code(Self<KolviWebRequest>(self).GetError());
    }

    ScriptingStringPtr KolviWebRequest_GetUrl(ScriptingObjectPtr self)
    {
        return NewString(Self<KolviWebRequest>(self).GetUrl());
    }

    int32_t KolviWebRequest_SetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
    {
        KolviWebRequest& r = Self<KolviWebRequest>(self);
        return Code(r.SetUrl(ScriptingStringToCoreString(url).c_str()));
    }

    int64_t KolviWebRequest_get_responseCode(ScriptingObjectPtr self)
    {
        return Self<KolviWebRequest>(self).GetResponseCode();
    }

    int32_t KolviWebRequest_get_isModifiable(ScriptingObjectPtr self)
    {
        return Self<KolviWebRequest>(self).GetState() == WebRequestState::Created;
    }
    int32_t KolviWebRequest_get_isDone(ScriptingObjectPtr self)
    {
        return Self<KolviWebRequest>(self).IsFinished();
    }
    // The body's bytes received so far (counted as they arrive, on the transport's thread).
    uint64_t KolviWebRequest_get_downloadedBytes(ScriptingObjectPtr self)
    {
        const DownloadHandler* handler = Self<KolviWebRequest>(self).GetDownloadHandler();
        return handler != nullptr ? handler->GetReceivedBytes() : 0;
    }
    int32_t KolviWebRequest_get_isNetworkError(ScriptingObjectPtr self)
    {
        return Self<KolviWebRequest>(self).GetState() == WebRequestState::NetworkError;
    }
    int32_t KolviWebRequest_get_isHttpError(ScriptingObjectPtr self)
    {
        return Self<KolviWebRequest>(self).GetState() == WebRequestState::HttpError;
    }

    int32_t KolviWebRequest_SetUploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        KolviWebRequest& r = Self<KolviWebRequest>(self);
        return Code(r.SetUploadHandler(PeerOrNull<UploadHandler>(handler)));
    }

    int32_t KolviWebRequest_SetDownloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        KolviWebRequest& r = Self<KolviWebRequest>(self);
        return Code(r.SetDownloadHandler(PeerOrNull<DownloadHandler>(handler)));
    }

    ScriptingStringPtr KolviWebRequest_GetWebErrorString(int32_t code)
    {
        const char* text = GetWebErrorString(static_cast<KolviWebRequestError>(code));
        return text != nullptr ? ScriptingStringNew(text) : nullptr;
    }

    ScriptingStringPtr KolviWebRequest_GetHTTPStatusString(int64_t code)
    {
        return ScriptingStringNew(GetHTTPStatusString(code));
    }

    void DownloadHandler_Release(ScriptingObjectPtr self)
    {
        Self<DownloadHandler>(self).Release();
        ScriptingObjectSetCachedPtr(self, nullptr);
    }

    ScriptingStringPtr DownloadHandler_GetContentType(ScriptingObjectPtr self)
    {
        return NewString(Self<DownloadHandler>(self).GetContentType());
    }

    ScriptingArrayPtr DownloadHandler_InternalGetByteArray(ScriptingObjectPtr handler)
    {
        DownloadHandler* h = PeerOrNull<DownloadHandler>(handler);
        if (h == nullptr)
            Scripting::RaiseNullReferenceException("DownloadHandler has already been destroyed");
        ScriptingClassPtr byteClass =
            GetCommonScriptingClasses() != nullptr ? GetCommonScriptingClasses()->byte : nullptr;
        if (byteClass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        uint64_t length = h->GetDataLength();
        const uint8_t* data = length > 0 ? h->GetData() : nullptr;
        ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, data != nullptr ? int64_t(length) : 0);
        if (array != nullptr && data != nullptr)
            std::memcpy(ScriptingArrayElementPtr(array, 0, 1), data, size_t(length));
        return array;
    }

    void* DownloadHandlerBuffer_Create(ScriptingObjectPtr managed)
    {
        return DownloadHandlerBuffer::Create(managed);
    }

    void* DownloadHandlerAudioClip_Create(ScriptingObjectPtr managed, ScriptingStringPtr url, int32_t audioType)
    {
        return DownloadHandlerAudioClip::Create(managed, ScriptingStringToCoreString(url).c_str(), audioType);
    }

    ScriptingObjectPtr DownloadHandlerAudioClip_get_audioClip(ScriptingObjectPtr self)
    {
        auto& h = Self<DownloadHandlerAudioClip>(self);
        if (AudioClip* made = h.GetMadeAudioClip())
            return Scripting::GetManagedWrapperForObject(made);
        if (h.IsAborted())
            Scripting::RaiseInvalidOperationException(
                "Cannot access the .audioClip property of an aborted DownloadHandlerAudioClip");
        if (!h.IsDone())
            Scripting::RaiseInvalidOperationException(
                "Cannot access the .audioClip property of DownloadHandlerAudioClip before the download is initiated");
        AudioClip* clip = h.GetAudioClip();
        return clip != nullptr ? Scripting::GetManagedWrapperForObject(clip) : nullptr;
    }

    void UploadHandler_Release(ScriptingObjectPtr self)
    {
        Self<UploadHandler>(self).Release();
        ScriptingObjectSetCachedPtr(self, nullptr);
    }

    void CertificateHandler_Release(ScriptingObjectPtr self)
    {
        Self<CertificateHandler>(self).Release();
        ScriptingObjectSetCachedPtr(self, nullptr);
    }
} // namespace

void RegisterKolviWebRequestBindings()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::Create", &KolviWebRequest_Create);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::Release", &KolviWebRequest_Release);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::BeginWebRequest", &KolviWebRequest_BeginWebRequest);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::Abort", &KolviWebRequest_Abort);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::SetMethod", &KolviWebRequest_SetMethod);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::SetCustomMethod", &KolviWebRequest_SetCustomMethod);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::GetError", &KolviWebRequest_GetError);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::GetUrl", &KolviWebRequest_GetUrl);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::SetUrl", &KolviWebRequest_SetUrl);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::get_responseCode", &KolviWebRequest_get_responseCode);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::get_isModifiable", &KolviWebRequest_get_isModifiable);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::get_isDone", &KolviWebRequest_get_isDone);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::get_downloadedBytes",
                         &KolviWebRequest_get_downloadedBytes);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::get_isNetworkError",
                         &KolviWebRequest_get_isNetworkError);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::get_isHttpError", &KolviWebRequest_get_isHttpError);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::SetUploadHandler", &KolviWebRequest_SetUploadHandler);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::SetDownloadHandler",
                         &KolviWebRequest_SetDownloadHandler);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::GetWebErrorString",
                         &KolviWebRequest_GetWebErrorString);
    RegisterInternalCall("KolviEngine.Networking.KolviWebRequest::GetHTTPStatusString",
                         &KolviWebRequest_GetHTTPStatusString);
    RegisterInternalCall("KolviEngine.Networking.DownloadHandler::Release", &DownloadHandler_Release);
    RegisterInternalCall("KolviEngine.Networking.DownloadHandler::GetContentType", &DownloadHandler_GetContentType);
    RegisterInternalCall("KolviEngine.Networking.DownloadHandler::InternalGetByteArray",
                         &DownloadHandler_InternalGetByteArray);
    RegisterInternalCall("KolviEngine.Networking.DownloadHandlerBuffer::Create", &DownloadHandlerBuffer_Create);
    RegisterInternalCall("KolviEngine.Networking.UploadHandler::Release", &UploadHandler_Release);
    RegisterInternalCall("KolviEngine.Networking.DownloadHandlerAudioClip::Create", &DownloadHandlerAudioClip_Create);
    RegisterInternalCall("KolviEngine.Networking.DownloadHandlerAudioClip::get_audioClip",
                         &DownloadHandlerAudioClip_get_audioClip);
    RegisterInternalCall("KolviEngine.Networking.CertificateHandler::Release", &CertificateHandler_Release);
}

/*
 * Defines the numeric codes that a request, its transports and its redirect counter hand to one
 * another, together with the request's states and methods. Success or failure is decided by the
 * number alone, so the values must keep their place on either side of 2.
 */
#pragma once
// Result codes of web requests, their texts, and the request states.

#include <cstdint>

enum class KolviWebRequestError : int32_t
{
    Ok = 0,
    OkReserved = 1,
    Unknown = 2,
    BackendInitialization = 3,
    UnsupportedProtocol = 4,
    MalformedUrl = 5,
    CannotResolveProxy = 6,
    CannotResolveHost = 7,
    CannotConnectToHost = 8,
    AccessDenied = 9,
    GenericHttpError = 10,
    WriteError = 11,
    ReadError = 12,
    OutOfMemory = 13,
    Timeout = 14,
    HttpPostError = 15,
    SslConnectFailed = 16,
    Aborted = 17,
    TooManyRedirects = 18,
    NoDataReceived = 19,
    SslNotSupported = 20,
    SendFailed = 21,
    ReceiveFailed = 22,
    SslCertificateError = 23,
    SslCipherUnavailable = 24,
    SslCaCertificateError = 25,
    UnrecognizedContentEncoding = 26,
    LoginFailed = 27,
    SslShutdownFailed = 28,
    InvalidRedirectLimit = 29,
    InvalidRedirect = 30,
    CannotModifyRequest = 31,
    InvalidHeaderName = 32,
    InvalidHeaderValue = 33,
    SystemHeaderOverride = 34,
    AlreadySent = 35,
    InvalidMethod = 36,
    NotImplemented = 37,
    // The last code that GetWebErrorString has a text for; a code added after it needs that range
    // widened too.
    NoInternetConnection = 38,
};

// Codes 0 and 1 both count as success.
inline bool IsWebRequestFailure(KolviWebRequestError e)
{
    return static_cast<int32_t>(e) >= 2;
}

// The text of a code; null for codes below 2 or above 38.
const char* GetWebErrorString(KolviWebRequestError error);

enum class WebRequestState : int32_t
{
    // Numbering starts at 1, so a zeroed value matches none of the states.
    Created = 1,
    Sending = 2,
    Done = 3,
    NetworkError = 4,
    HttpError = 5,
};

enum class KolviWebRequestMethod : int32_t
{
    Get = 0,
    Post = 1,
    Put = 2,
    Head = 3,
    // The verb itself travels apart from this value, in SendParameters::customMethod.
    Custom = 4,
};

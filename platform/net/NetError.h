#pragma once
// The error codes a task of the network layer ends with. They are the URL-loading system's
// own numbers, so the engine's transport maps them with its one table whatever layer
// produced them.

#include <cstdint>

namespace net
{
    enum class NetError : int32_t
    {
        None = 0,
        Cancelled = -999,
        BadUrl = -1000,
        TimedOut = -1001,
        UnsupportedUrl = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        BadServerResponse = -1011,
        CannotDecodeContentData = -1016,
        CannotParseResponse = -1017,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateUntrusted = -1202,
    };

    inline int32_t ToCode(NetError e)
    {
        return static_cast<int32_t>(e);
    }
} // namespace net

/*
 * Recognises URLs of local files, strips them to a path and copies the file into the download
 * handler on the calling thread. Send's return value is the outcome of the whole read; it makes no
 * completion report to the request. The abort flag is the state shared with other threads, and it
 * is tested before the start and after each successful read.
 */
#include "Modules/KolviWebRequest/Public/TransportVFS.h"

#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <vector>

namespace
{
    bool StartsWithNoCase(const std::string& s, size_t at, const char* prefix)
    {
        for (size_t i = 0; prefix[i] != '\0'; ++i)
        {
            if (at + i >= s.size())
                return false;
            char c = s[at + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            // Only the text is folded to lower case, so the prefix must be given in lower case.
            if (c != prefix[i])
                return false;
        }
        return true;
    }
} // namespace

bool IsLocalFileUrl(const std::string& url)
{
    if (!StartsWithNoCase(url, 0, "file://"))
        return false;
    if (url.size() > 7 && url[7] == '/')
        return !(url.size() > 8 && url[8] == '/');
    return StartsWithNoCase(url, 7, "localhost") || StartsWithNoCase(url, 7, "127.0.0.1");
}

std::string LocalPathFromUrl(const std::string& url)
{
    if (!StartsWithNoCase(url, 0, "file://"))
        return url;
    std::string rest = url.substr(7);
    if (StartsWithNoCase(rest, 0, "localhost") || StartsWithNoCase(rest, 0, "127.0.0.1"))
        rest.erase(0, 9);
    return rest;
}

KolviWebRequestError TransportVFS::Send(const SendParameters& p)
{
    if (m_Aborted.load())
        return KolviWebRequestError::Aborted;
    if (p.method != KolviWebRequestMethod::Get)
        return KolviWebRequestError::InvalidMethod;
    FileAccessor file;
    if (!file.Open(LocalPathFromUrl(p.url).c_str(), kFileModeRead))
    {
        m_ResponseCode = 404;
        return KolviWebRequestError::GenericHttpError;
    }
    m_ResponseCode = 200;
    uint64_t remaining = file.Size();
    if (p.downloadHandler)
        p.downloadHandler->ReceiveContentLength(remaining);
    if (remaining != 0)
    {
        std::vector<uint8_t> buffer(32768);
        while (true)
        {
            uint64_t n = 0;
            if (!file.Read(buffer.size(), buffer.data(), &n))
                break;
            if (m_Aborted.load())
                return KolviWebRequestError::Aborted;
            // A handler that takes fewer bytes than offered raises the abort flag, which the test
            // after the next read turns into Aborted.
            if (p.downloadHandler &&
                p.downloadHandler->ReceiveData(buffer.data(), static_cast<uint32_t>(n)) != static_cast<uint32_t>(n))
                m_Aborted.store(true);
            bool last = n == remaining;
            // A 70000-byte file counts down 70000, 37232, 4464, 0 and stops without a further
            // read. The min keeps the unsigned count from wrapping if the file has grown since
            // Size().
            remaining -= std::min(n, remaining);
            if (n == 0 || last)
                break;
        }
    }
    file.Close();
    // Bytes still owed mean that a read failed or the file ended early.
    return remaining != 0 ? KolviWebRequestError::ReadError : KolviWebRequestError::Ok;
}

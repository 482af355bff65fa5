#include "Modules/KolviWebRequest/Public/DownloadHandler.h"

#include "Modules/KolviWebRequest/Public/HeaderHelper.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Skips blanks, takes one optional sign and then decimal digits; a minus gives 0.
    uint64_t ParseLengthField(const std::string& text)
    {
        size_t i = 0;
        while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr && text[i] != '\0')
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        uint64_t v = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        return negative ? 0 : v;
    }
} // namespace

DownloadHandler::DownloadHandler() = default;

DownloadHandler::~DownloadHandler()
{
    SetScriptingObject(nullptr);
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

KolviWebRequestError DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return KolviWebRequestError::Ok;
}

void DownloadHandler::OnReceiveHeaders(const HeaderHelper& headers)
{
    if (const std::string* type = headers.FindHeader("Content-Type"))
        m_ContentType = *type;
    if (const std::string* length = headers.FindHeader("Content-Length"))
    {
        m_ExpectedLength = ParseLengthField(*length);
        m_ContentLengthKnown.store(true);
    }
}

double DownloadHandler::GetEstimatedTimeRemaining()
{
    double r = static_cast<int32_t>(m_ReceivedBytes.load());
    double d = static_cast<int32_t>(GetDataLength());
    double t = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    return std::max(d - r, 0.0) / (r / t);
}

void DownloadHandler::SetScriptingObject(ScriptingObjectPtr object)
{
    if (m_ScriptingObject)
    {
        OnDetachScriptingObject(object);
        m_ScriptingObject.reset();
    }
    if (object != nullptr)
    {
        m_ScriptingObject = std::make_unique<ScriptingGCHandle>();
        m_ScriptingObject->AcquireWeak(object);
        OnAttachScriptingObject(object);
    }
}

ScriptingObjectPtr DownloadHandler::GetScriptingObject() const
{
    return m_ScriptingObject ? m_ScriptingObject->Resolve() : nullptr;
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create()
{
    return new DownloadHandlerBuffer();
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create(ScriptingObjectPtr managed)
{
    DownloadHandlerBuffer* h = new DownloadHandlerBuffer();
    h->SetScriptingObject(managed);
    return h;
}

uint32_t DownloadHandlerBuffer::ReceiveData(const uint8_t* data, uint32_t length)
{
    uint64_t need = m_Data.size() + uint64_t(length);
    if (need > m_Capacity)
        m_Capacity = std::max(need, m_Capacity * 2);
    if (need > m_Data.capacity())
        m_Data.reserve(static_cast<size_t>(std::max<uint64_t>(need, m_Data.capacity() * 2)));
    m_Data.insert(m_Data.end(), data, data + length);
    m_ReceivedBytes.fetch_add(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    if (m_Capacity >= length)
        return;
    m_Capacity = length;
    // A length the peer announces is not trusted with memory: beyond the cap, growth
    // follows the bytes that arrive. An estimate that grows with every piece of a coded body
    // grows the memory geometrically: reserving each estimate exactly copied the whole body
    // every time.
    uint64_t reserve = std::min<uint64_t>(length, m_Data.size() + kMaxReserveAhead);
    if (reserve <= m_Data.capacity())
        return;
    // Doubling is backed by bytes that arrived; only the announcement is capped.
    reserve = std::max<uint64_t>(reserve, m_Data.capacity() * 2);
    m_Data.reserve(static_cast<size_t>(reserve));
}

float DownloadHandlerBuffer::GetProgress()
{
    if (m_Done)
        return 1.0f;
    if (m_Capacity == 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_Data.size()) / static_cast<double>(m_Capacity)));
}

UploadHandler::~UploadHandler()
{
    SetScriptingObject(nullptr);
}

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void UploadHandler::SetScriptingObject(ScriptingObjectPtr object)
{
    if (m_ScriptingObject)
    {
        OnDetachScriptingObject(object);
        m_ScriptingObject.reset();
    }
    if (object != nullptr)
    {
        m_ScriptingObject = std::make_unique<ScriptingGCHandle>();
        m_ScriptingObject->AcquireWeak(object);
        OnAttachScriptingObject(object);
    }
}

UploadHandlerRaw* UploadHandlerRaw::Create(const uint8_t* data, size_t size)
{
    UploadHandlerRaw* h = new UploadHandlerRaw();
    if (size > 0)
        h->m_Data.assign(data, data + size);
    return h;
}

size_t UploadHandlerRaw::Read(void* destination, size_t elementSize, size_t elementCount)
{
    if (elementSize == 0)
        return 0;
    uint64_t pos = m_Position.load();
    size_t n = static_cast<size_t>(std::min<uint64_t>(m_Data.size() - pos, elementSize * elementCount));
    n -= n % elementSize;
    std::memcpy(destination, m_Data.data() + pos, n);
    m_Position.store(pos + n);
    return n;
}

const uint8_t* UploadHandlerRaw::GetDataChunk(uint32_t& length)
{
    uint64_t pos = m_Position.load();
    length = static_cast<uint32_t>(std::min<uint64_t>(length, m_Data.size() - pos));
    return m_Data.data() + pos;
}

void UploadHandlerRaw::Advance(uint32_t count)
{
    uint64_t pos = m_Position.load();
    m_Position.store(std::min<uint64_t>(m_Data.size(), pos + count));
}

float UploadHandlerRaw::GetProgress()
{
    if (m_Data.empty())
        return 1.0f;
    return static_cast<float>(static_cast<double>(m_Position.load()) / static_cast<double>(m_Data.size()));
}

void CertificateHandler::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

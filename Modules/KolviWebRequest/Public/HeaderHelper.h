#pragma once
// The header map of requests and responses, the validated setter that outside callers go
// through, the per-response record, and the HTTP reason phrases.
//
// Names match without regard to ASCII case; an entry keeps the case it was first added
// with. No lock: a map is written by one side at a time (see the request's contract).

#include "Modules/KolviWebRequest/Public/KolviWebRequestError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HeaderHelper
{
  public:
    using Entry = std::pair<std::string, std::string>;

    // Null when no entry has that name.
    const std::string* FindHeader(std::string_view name) const;
    // Replace: the value becomes `value`; else a repeated name gets "," and `value` appended.
    void SetHeader(std::string_view name, std::string_view value, bool replace);
    // Refuses malformed names and values and the headers the system controls; the map is
    // unchanged on refusal.
    KolviWebRequestError SetHeaderValidated(std::string_view name, std::string_view value, bool replace);

    const std::vector<Entry>& Entries() const { return m_Entries; }
    void Clear() { m_Entries.clear(); }

  private:
    std::vector<Entry> m_Entries;
};

bool IsValidHeaderName(std::string_view name);
bool IsValidHeaderValue(std::string_view value, bool commentsAllowed);
bool HeaderAllowsComments(std::string_view name);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// One response of a transfer: its status and headers.
class StatusHelper
{
  public:
    int64_t GetResponseCode() const { return m_ResponseCode; }
    void SetResponseCode(int64_t code) { m_ResponseCode = code; }
    bool IsErrorCode() const { return m_ResponseCode >= 400; }
    bool IsRedirectCode() const
    {
        return m_ResponseCode >= 300 && m_ResponseCode <= 308 && m_ResponseCode != 304 && m_ResponseCode != 306;
    }
    bool IsFinalResponse() const { return !IsRedirectCode() && m_ResponseCode != 100 && m_ResponseCode != 101; }
    // 300 counts only with a Location.
    bool IsRedirectResponse() const;

    HeaderHelper& Headers() { return m_Headers; }
    const HeaderHelper& Headers() const { return m_Headers; }

  private:
    int64_t m_ResponseCode = 0;
    HeaderHelper m_Headers;
};

// Never null; "Unknown HTTP status" for codes without a phrase.
const char* GetHTTPStatusString(int64_t code);

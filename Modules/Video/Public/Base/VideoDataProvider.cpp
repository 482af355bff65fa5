#include "Modules/Video/Public/Base/VideoDataProvider.h"

#include "Runtime/File/File.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace Video
{
    namespace
    {
        class FileProvider final : public media::ByteSource
        {
          public:
            FileProvider(std::unique_ptr<File> file, uint64_t offset, uint64_t size)
                : m_File(std::move(file)), m_Offset(offset), m_Size(size)
            {
            }
            ~FileProvider() override { m_File->Close(); }
            int64_t Size() const override { return int64_t(m_Size); }
            int64_t ReadAt(int64_t offset, void* out, int64_t count) override
            {
                if (offset < 0 || count < 0)
                    return -1;
                if (uint64_t(offset) >= m_Size)
                    return 0;
                const uint64_t n = std::min<uint64_t>(uint64_t(count), m_Size - uint64_t(offset));
                return int64_t(m_File->Read(m_Offset + uint64_t(offset), out, n));
            }

          private:
            std::unique_ptr<File> m_File;
            uint64_t m_Offset, m_Size;
        };

        void Set(PlaybackStatus* status, PlaybackStatus value)
        {
            if (status != nullptr)
                *status = value;
        }
    } // namespace

    bool IsURL(const std::string& path)
    {
        size_t i = 0;
        while (i < path.size() && std::isalpha(static_cast<unsigned char>(path[i])))
            ++i;
        return i > 0 && path.compare(i, 3, "://") == 0;
    }

    std::unique_ptr<media::ByteSource> OpenVideoDataProvider(const std::string& path, uint64_t offset, uint64_t size,
                                                             PlaybackStatus* status)
    {
        Set(status, PlaybackStatus::kNone);
        std::string local = path;
        if (IsURL(path))
        {
            if (strncasecmp(path.c_str(), "file://", 7) != 0)
            {
                Set(status, PlaybackStatus::kNetworkError);
                return nullptr;
            }
            local = path.substr(7);
        }
        auto file = std::make_unique<File>();
        if (local.empty() || !file->Open(local.c_str(), 0))
        {
            Set(status, PlaybackStatus::kCannotReadFile);
            return nullptr;
        }
        const uint64_t length = file->GetFileLength();
        if (offset > length || (size != 0 && size > length - offset))
        {
            file->Close();
            Set(status, PlaybackStatus::kCannotReadFile);
            return nullptr;
        }
        return std::make_unique<FileProvider>(std::move(file), offset, size != 0 ? size : length - offset);
    }
} // namespace Video

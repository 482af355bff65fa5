#pragma once
// Decoders of PNG and JPEG files held in memory, over libpng and libjpeg.
//
// A decoder is single-use: construct, ReadHeader (Open), at most one Decode, destroy.
// Any library error or bad input sets the failed flag and zeroes the size; once failed,
// Decode writes nothing. Library errors never escape: both decoders return to a recovery
// point, free what the failed call allocated (row pointers, library objects) and report
// failure. A side above the decoder's limit is a header failure, refused before anything
// is allocated for the pixels.
//
// Rows: the decoders can write the file's top row into the last memory row (flip), which
// is how textures store images (bottom row first).
//
// Threading: decoders share no state; one decoder is used by one thread.

#include <cstddef>
#include <cstdint>

// Delivers up to `count` bytes into buffer; returns how many arrived (0 at the end).
typedef size_t (*ImageReadFunction)(void* user, void* buffer, size_t count);

// A block of bytes read front to back.
struct MemoryReadStream
{
    const uint8_t* cursor = nullptr;
    size_t remaining = 0;
};
size_t ReadFromMemoryStream(void* user, void* buffer, size_t count);

// Pixel layouts the decoders write (texture format numbers).
enum ImageDecodeFormat : int32_t
{
    kImageDecodeRGB24 = 3,
    kImageDecodeRGBA32 = 4,
    kImageDecodeARGB32 = 5,
    kImageDecodeBGR24 = 8,
    kImageDecodeBGRA32 = 14,
};

class ImageDecoder
{
  public:
    // The largest side any texture can have; callers lower it to their device's limit.
    static constexpr uint32_t kDefaultMaxSide = 16384;

    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    void Open(void* user, ImageReadFunction read)
    {
        m_ReadUser = user;
        m_Read = read;
        ReadHeader();
    }
    virtual void ReadHeader() = 0;
    virtual void Decode(uint8_t* destination, size_t rowBytes, bool flipVertically, int32_t textureFormat) = 0;

    bool IsFailed() const { return m_Failed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    void SetMaxSide(uint32_t side) { m_MaxSide = side; }
    // Sets the input directly (the loaders then call ReadHeader themselves).
    void SetSource(void* user, ImageReadFunction read)
    {
        m_ReadUser = user;
        m_Read = read;
    }

  protected:
    ImageDecoder() = default;
    void Fail()
    {
        m_Failed = true;
        m_Width = 0;
        m_Height = 0;
    }
    bool SidesAllowed() const { return m_Width <= m_MaxSide && m_Height <= m_MaxSide; }

    bool m_Failed = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_MaxSide = kDefaultMaxSide;
    ImageReadFunction m_Read = nullptr;
    void* m_ReadUser = nullptr;

    friend struct ImageDecoderAccess;
};

class PngDecoder : public ImageDecoder
{
  public:
    PngDecoder() = default;
    ~PngDecoder() override;
    void ReadHeader() override;
    // Formats 4 (RGBA), 5 (ARGB) and 14 (BGRA); anything else fails.
    void Decode(uint8_t* destination, size_t rowBytes, bool flipVertically, int32_t textureFormat) override;
    // Set: libpng's own CRC checks; clear (the default): CRC errors are ignored.
    void SetCheckCRC(bool check) { m_CheckCRC = check; }
    // Whether the file stores its rows in seven passes: none is whole before the last pass,
    // so DecodeRows refuses such a file and Decode reads it.
    bool IsInterlaced() const { return m_Interlaced; }
    // As Decode, one row at a time, the file's top row first: row y is written into `row`
    // (GetWidth() pixels of 4 bytes) and handed to `sink` before row y + 1 is read, so a
    // reader that uses rows as they come never holds the whole picture. An interlaced file,
    // or a null row or sink, fails. Rows already handed over stay handed over when a later
    // one fails: the caller sees IsFailed() afterwards. The sink returns normally (it is
    // called between the library's calls, inside their recovery point).
    using RowSink = void (*)(void* user, uint32_t y, const uint8_t* row);
    void DecodeRows(uint8_t* row, RowSink sink, void* user, int32_t textureFormat);

  private:
    void Destroy();
    // The library set to turn the file's rows into `textureFormat`'s 4-byte pixels; the
    // number of passes over the rows, 0 for a format it does not write. Called under the
    // caller's recovery point: a row size other than 4 bytes a pixel jumps back to it.
    int PrepareRows(int32_t textureFormat);

    void* m_Png = nullptr;  // png_structp
    void* m_Info = nullptr; // png_infop
    bool m_CheckCRC = false;
    bool m_Interlaced = false;
};

class JpegDecoder : public ImageDecoder
{
  public:
    JpegDecoder() = default;
    ~JpegDecoder() override;
    void ReadHeader() override;
    // Formats 3 (RGB), 4 (RGBA), 5 (ARGB), 8 (BGR) and 14 (BGRA); anything else fails.
    void Decode(uint8_t* destination, size_t rowBytes, bool flipVertically, int32_t textureFormat) override;

  private:
    void Destroy();

    void* m_Decompress = nullptr; // jpeg_decompress_struct
    void* m_Error = nullptr;      // error manager followed by the jump buffer
};

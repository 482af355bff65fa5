/*
 * Draws a cube logo into an RGBA buffer by testing each pixel centre against three four-cornered
 * faces, then packs it as a texture and a sprite that covers the whole texture.
 * AddBuiltinSplashLogo makes both objects before it fills either, and the sprite is initialised
 * from the finished texture. Both then go to the shared built-in object writer with their fixed
 * local IDs.
 */
#include "tools/shaderpack/BuiltinSplash.h"

#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tools/shaderpack/BuiltinFont.h"

#include <cmath>

namespace
{
    struct Point
    {
        float x, y;
    };

    // Inside the convex polygon whose corners run counter-clockwise.
    bool Inside(const Point* corners, int count, Point p)
    {
        for (int i = 0; i < count; ++i)
        {
            const Point a = corners[i], b = corners[(i + 1) % count];
            // The cross product is negative when p lies to the right of the edge from a to b,
            // which is outside for counter-clockwise corners. A point exactly on an edge gives 0
            // and counts as inside.
            if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f)
                return false;
        }
        return true;
    }
} // namespace

std::vector<uint8_t> BuiltinSplashLogoPixels()
{
    const int n = kBuiltinSplashLogoSize;
    // For n = 64, c is 32, r is 28.16 and w is about 24.39, so the outline spans y 3.84 to 60.16
    // and x about 7.61 to 56.39.
    const float c = n * 0.5f, r = n * 0.44f, w = r * std::sqrt(3.0f) * 0.5f;
    const Point centre{c, c}, top{c, c + r}, bottom{c, c - r};
    const Point upperRight{c + w, c + r * 0.5f}, lowerRight{c + w, c - r * 0.5f};
    const Point upperLeft{c - w, c + r * 0.5f}, lowerLeft{c - w, c - r * 0.5f};
    // The corners of the three faces run counter-clockwise with y upwards. Reversing an order
    // would make Inside refuse the face's interior.
    const Point topFace[] = {centre, upperRight, top, upperLeft};
    const Point rightFace[] = {bottom, lowerRight, upperRight, centre};
    const Point leftFace[] = {lowerLeft, bottom, centre, upperLeft};
    // Zero in all four channels keeps the pixels that no face covers fully transparent.
    std::vector<uint8_t> pixels(size_t(n) * n * 4, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const Point p{x + 0.5f, y + 0.5f};
            uint8_t grey = 0;
            if (Inside(topFace, 4, p))
                grey = 255;
            else if (Inside(leftFace, 4, p))
                grey = 190;
            else if (Inside(rightFace, 4, p))
                grey = 130;
            else
                continue;
            uint8_t* out = &pixels[(size_t(y) * n + x) * 4];
            out[0] = out[1] = out[2] = grey;
            out[3] = 255;
        }
    return pixels;
}

bool AddBuiltinSplashLogo(SerializedFileWriter& writer, std::string& error)
{
    BuiltinObjects made;
    Texture2D* texture = made.Make<Texture2D>();
    Sprite* sprite = made.Make<Sprite>();
    if (texture == nullptr || sprite == nullptr)
    {
        error = "the texture and sprite classes are not registered";
        return false;
    }
    const int n = kBuiltinSplashLogoSize;
    const std::vector<uint8_t> pixels = BuiltinSplashLogoPixels();
    if (!texture->InitTexture(n, n, kTexFormatRGBA32, kTextureCreationNone, 1, 1) ||
        !texture->LoadRawTextureData(pixels.data(), pixels.size()))
    {
        error = "the splash logo's texture cannot be made";
        return false;
    }
    texture->SetName("KolviSplash-cube");
    sprite->Initialize(texture, Rectf(0, 0, float(n), float(n)), Vector2f(0.5f, 0.5f), 100.0f, 0, kSpriteMeshFullRect,
                       Vector4f(0, 0, 0, 0));
    sprite->SetName("KolviSplash-cube");
    return WriteBuiltinObjects(writer, {{texture, kBuiltinSplashTextureID}, {sprite, kBuiltinSplashSpriteID}}, {},
                               "the splash logo", error);
}

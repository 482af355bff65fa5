// The meshes of images and raw images against vertices worked out by hand: simple, sliced,
// tiled (repeating and clipped) and the five fill methods, the fill origin's clamping, a
// raw image's UV rectangle, and the vertex helper's appended streams.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "WidgetTestFixture.h"
#include "ui/GraphicRegistry.h"
#include "ui/Image.h"
#include "ui/RawImage.h"
#include "ui/VertexHelper.h"

#include <cmath>
#include <string>
#include <vector>

namespace image_tests
{
    using namespace KolviEngine::UI;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::Rect;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using KolviEngine::Vector4;

    // A vertex as the tests give it: position and first UV.
    struct V
    {
        // The z position, the colour and the further UV sets are dropped, so a difference there
        // goes unnoticed by every test that compares through this type.
        float x, y, u, v;
    };

    // Gives each test its own canvas and builds images, sprites and textures under it. The
    // textures are native objects the fixture owns: `MakeTexture` records them in `m_Natives` and
    // `TearDown` frees them, so a test that destroys one itself must take its entry out first.
    class ImageTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
        }

        // An 8 x 8 texture and a sprite of all of it with this border, 100 pixels per unit:
        // at the canvas's 100 reference pixels per unit, one texel is one canvas unit.
        Ref<KolviEngine::Sprite> MakeSprite(Vector4 border, int32_t wrapMode = 0)
        {
            // The texture is recorded for `TearDown` by `MakeTexture`, so callers may drop the
            // sprite without caring for it. The border is in texels; the cases here use four equal
            // sides, so they don't tell the order of the sides apart.
            Ref<KolviEngine::Texture2D> texture = MakeTexture();
            texture->set_wrapMode(wrapMode);
            return KolviEngine::Sprite::Create(texture, Rect(0, 0, 8, 8), Vector2(0.5f, 0.5f), 100.0f, 0,
                                               KolviEngine::SpriteMeshType::FullRect, border);
        }

        // An 8 x 8 texture made natively (the recording device answers no format support to
        // the managed constructor's check).
        Ref<KolviEngine::Texture2D> MakeTexture()
        {
            ::Texture2D* texture = ::Object::Produce<::Texture2D>();
            // The order matters: defaults first, then the pixel storage, then the awake call,
            // which has to find a texture that already has its size and format.
            texture->Reset();
            texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1);
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            // The raw pointer is kept as well as the wrapper because the wrapper handed out isn't
            // what frees the texture here. The newest texture is always the last entry, which lets
            // a test drop it with `pop_back`.
            m_Natives.push_back(texture);
            return Ref<KolviEngine::Texture2D>::FromRaw(Scripting::GetManagedWrapperForObject(texture));
        }

        void TearDown() override
        {
            // The base teardown runs while the textures still exist. Freeing them first would
            // leave dangling pointers in anything it still has to take apart.
            WidgetTest::TearDown();
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Natives.clear();
        }

        Ref<Image> MakeImage(float width, float height)
        {
            // The rectangle is centred on the canvas's origin, so a size of 100 x 50 spans -50..50
            // and -25..25, the corners the tables use. The renderer is added before the image,
            // which therefore finds it on the object from the start.
            Ref<GameObject> go = MakeUI("Image", m_Canvas);
            Place(go, 0, 0, width, height);
            AddNative(go, "CanvasRenderer");
            return Add<Image>(go, "Image");
        }

        static std::vector<V> Vertices(Ref<VertexHelper> vh)
        {
            // Reads the vertices back in the order they were added, four to a quad in the image
            // meshes, so that an index into the result tells both quad and corner.
            std::vector<V> out;
            for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
            {
                KolviEngine::UIVertex v;
                vh->PopulateUIVertex(v, i);
                out.push_back({v.position.x, v.position.y, v.uv0.x, v.uv0.y});
            }
            return out;
        }

        // Compares a prefix: `got` may hold more than `want`, and an empty `want` checks nothing.
        // Callers therefore check the vertex count separately.
        static void ExpectVertices(const std::string& label, const std::vector<V>& got, const std::vector<V>& want)
        {
            // Guards the indexing below. A failure returns from this helper alone; the calling
            // test goes on to its next statement.
            ASSERT_GE(got.size(), want.size()) << label;
            for (size_t i = 0; i < want.size(); ++i)
            {
                // Positions are in canvas units and UVs in fractions of the texture, hence the
                // finer tolerance for the UVs: on a 100-unit image 0.0001 of UV is 0.01 units.
                EXPECT_NEAR(got[i].x, want[i].x, 0.001f) << label << ": vertex " << i << " x";
                EXPECT_NEAR(got[i].y, want[i].y, 0.001f) << label << ": vertex " << i << " y";
                EXPECT_NEAR(got[i].u, want[i].u, 0.0001f) << label << ": vertex " << i << " u";
                EXPECT_NEAR(got[i].v, want[i].v, 0.0001f) << label << ": vertex " << i << " v";
            }
        }

        Ref<GameObject> m_Canvas;
        std::vector<::Object*> m_Natives;
    };

    // Each case asks a new image for its mesh through `OnPopulateMesh`, with a helper of the
    // test's own, and so reads the geometry without going through the canvas renderer. The counts
    // cover the whole mesh, the listed vertices its beginning.
    TEST_F(ImageTest, SimpleSlicedAndTiledMeshes)
    {
        struct Case
        {
            const char* name;
            Image::Type type;
            Vector4 border;
            int32_t wrapMode; // 0 repeat, 1 clamp
            bool fillCenter;
            float width, height;
            // Four vertices and six indices each, as two triangles share an edge: the nine sliced
            // quads make 36 vertices and 54 indices.
            int quads;
            // May stop early or be empty, in which case the counts alone decide.
            std::vector<V> first; // the first vertices, in order
        };
        // Corners run lower left, upper left, upper right, lower right. Sliced: 2 of 8 texels give
        // UV 0.25 and 0.75, and the cells go up the left column first, so the second quad spans y
        // -23..23. Tiled: 20 / 8 = 2.5 and 12 / 8 = 1.5 repeats. Clipped: columns end at -2, 6 and
        // 10 and rows at 2 and 6, so 3 x 2 = 6 quads, laid row by row; the last column is 4 units
        // wide and stops at u = 0.5.
        const Case cases[] = {
            {"simple",
             Image::Type::Simple,
             Vector4(0, 0, 0, 0),
             0,
             true,
             100,
             50,
             1,
             {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}},
            // Nine cells: the 2-unit border keeps its texels, the middle stretches.
            {"sliced",
             Image::Type::Sliced,
             Vector4(2, 2, 2, 2),
             0,
             true,
             100,
             50,
             9,
             {{-50, -25, 0, 0},
              {-50, -23, 0, 0.25f},
              {-48, -23, 0.25f, 0.25f},
              {-48, -25, 0.25f, 0},
              {-50, -23, 0, 0.25f},
              {-50, 23, 0, 0.75f},
              {-48, 23, 0.25f, 0.75f},
              {-48, -23, 0.25f, 0.25f}}},
            {"sliced without its centre", Image::Type::Sliced, Vector4(2, 2, 2, 2), 0, false, 100, 50, 8, {}},
            // A borderless sprite on a repeating texture: one quad whose UVs repeat 2.5 x 1.5.
            {"tiled, repeating",
             Image::Type::Tiled,
             Vector4(0, 0, 0, 0),
             0,
             true,
             20,
             12,
             1,
             {{-10, -6, 0, 0}, {-10, 6, 0, 1.5f}, {10, 6, 2.5f, 1.5f}, {10, -6, 2.5f, 0}}},
            // On a clamped texture: 8 x 8 tiles, the last column and row cut with their UVs.
            {"tiled, clipped",
             Image::Type::Tiled,
             Vector4(0, 0, 0, 0),
             1,
             true,
             20,
             12,
             6,
             {{-10, -6, 0, 0},
              {-10, 2, 0, 1},
              {-2, 2, 1, 1},
              {-2, -6, 1, 0},
              {-2, -6, 0, 0},
              {-2, 2, 0, 1},
              {6, 2, 1, 1},
              {6, -6, 1, 0},
              {6, -6, 0, 0},
              {6, 2, 0, 1},
              {10, 2, 0.5f, 1},
              {10, -6, 0.5f, 0},
              {-10, 2, 0, 0},
              {-10, 6, 0, 0.5f},
              {-2, 6, 1, 0.5f},
              {-2, 2, 1, 0}}},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<Image> image = MakeImage(c.width, c.height);
                    // The wrap mode reaches the image through the sprite's texture. It is what
                    // separates the two tiled cases: same size, same borderless sprite, but one
                    // quad when repeating and six when clamped.
                    image->set_sprite(MakeSprite(c.border, c.wrapMode));
                    image->set_type(c.type);
                    image->set_fillCenter(c.fillCenter);
                    Frame();
                    Ref<VertexHelper> vh = xk::New<VertexHelper>();
                    // The helper is new and empty, so the counts below are those of this one call.
                    image->OnPopulateMesh(vh);
                    EXPECT_EQ(vh->get_currentVertCount(), 4 * c.quads) << c.name;
                    EXPECT_EQ(vh->get_currentIndexCount(), 6 * c.quads) << c.name;
                    ExpectVertices(c.name, Vertices(vh), c.first);
                    // Leaves the canvas without images for the next case. The case's texture stays
                    // in `m_Natives` until `TearDown`.
                    KolviEngine::Object::DestroyImmediate(image->get_gameObject());
                });
    }

    // Fill amounts are checked in two ways: by exact vertices where a case lists them, and by a
    // rule that holds for every vertex of every case, which also covers the radial cases that list
    // none.
    TEST_F(ImageTest, FilledMeshes)
    {
        struct Case
        {
            const char* name;
            Image::FillMethod method;
            float amount;
            // Its meaning depends on the method: 0 and 1 are left and right for a horizontal fill,
            // bottom and top for a vertical one.
            int32_t origin;
            bool clockwise;
            int quads;
            std::vector<V> first;
        };
        // A 100 x 100 image of a borderless sprite: the rectangle is -50..50 both ways.
        const float cut = -50 + 100 * std::tan(22.5f * 3.14159265f / 180.0f); // -8.579
        // A quarter of 90 degrees is 22.5, whose tangent is 0.41421. Over the height of 100 the
        // cutting ray moves 41.421 to the right, from -50 to -8.579; as 100 units span the whole
        // texture, the tangent itself is the u there.
        const float cutUV = std::tan(22.5f * 3.14159265f / 180.0f);           // 0.41421
        // A quarter from the right keeps x 25..50 and u 0.75..1. The radial 90 triangle is still a
        // quad of four vertices, its last two in the same place. The other radial counts follow
        // from the parts touched: 0.75 of two halves is 1.5, so 2 quads; 0.3 of four quarters is
        // 1.2, so 2; 0.9 of four is 3.6, so 4. An amount of 0 gives no quad at all.
        const Case cases[] = {
            {"horizontal from the left, half",
             Image::FillMethod::Horizontal,
             0.5f,
             0,
             true,
             1,
             {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {0, 50, 0.5f, 1}, {0, -50, 0.5f, 0}}},
            {"horizontal from the right, a quarter",
             Image::FillMethod::Horizontal,
             0.25f,
             1,
             true,
             1,
             {{25, -50, 0.75f, 0}, {25, 50, 0.75f, 1}, {50, 50, 1, 1}, {50, -50, 1, 0}}},
            {"vertical from the top, a quarter",
             Image::FillMethod::Vertical,
             0.25f,
             1,
             true,
             1,
             {{-50, 25, 0, 0.75f}, {-50, 50, 0, 1}, {50, 50, 1, 1}, {50, 25, 1, 0.75f}}},
            {"vertical from the bottom, full",
             Image::FillMethod::Vertical,
             1.0f,
             0,
             true,
             1,
             {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {50, 50, 1, 1}, {50, -50, 1, 0}}},
            // A quarter of the right angle at the lower left corner, clockwise from the left
            // edge: a triangle up to the top edge at tan(22.5 degrees).
            {"radial 90, a quarter",
             Image::FillMethod::Radial90,
             0.25f,
             0,
             true,
             1,
             {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {cut, 50, cutUV, 1}, {cut, 50, cutUV, 1}}},
            {"radial 90, nothing", Image::FillMethod::Radial90, 0.0f, 0, true, 0, {}},
            {"radial 180, half", Image::FillMethod::Radial180, 0.5f, 0, true, 1, {}},
            {"radial 180, three quarters", Image::FillMethod::Radial180, 0.75f, 0, true, 2, {}},
            {"radial 360, 0.3", Image::FillMethod::Radial360, 0.3f, 0, true, 2, {}},
            {"radial 360, 0.9 anticlockwise", Image::FillMethod::Radial360, 0.9f, 2, false, 4, {}},
            // A full radial fill is the plain quad.
            {"radial 360, full",
             Image::FillMethod::Radial360,
             1.0f,
             2,
             false,
             1,
             {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {50, 50, 1, 1}, {50, -50, 1, 0}}},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<Image> image = MakeImage(100, 100);
                    image->set_sprite(MakeSprite(Vector4(0, 0, 0, 0)));
                    image->set_type(Image::Type::Filled);
                    // The method goes before the origin because the origin setter checks its value
                    // against the current method: 2 is kept for `Radial360` but would be stored as
                    // 0 under `Horizontal`.
                    image->set_fillMethod(c.method);
                    image->set_fillAmount(c.amount);
                    image->set_fillOrigin(c.origin);
                    image->set_fillClockwise(c.clockwise);
                    Frame();
                    Ref<VertexHelper> vh = xk::New<VertexHelper>();
                    image->OnPopulateMesh(vh);
                    // Counts whole quads, so a part cut down to a triangle still adds four
                    // vertices.
                    EXPECT_EQ(vh->get_currentVertCount(), 4 * c.quads) << c.name;
                    const std::vector<V> got = Vertices(vh);
                    ExpectVertices(c.name, got, c.first);
                    // Cutting must move a vertex and its UV together, or the picture would be
                    // squeezed into the filled part. With the rectangle at -50..50, u is (x + 50)
                    // / 100: x = 25 has to carry 0.75.
                    for (const V& v : got)
                    {
                        EXPECT_TRUE(v.x >= -50.001f && v.x <= 50.001f && v.y >= -50.001f && v.y <= 50.001f)
                            << c.name << ": a vertex outside the rectangle";
                        EXPECT_NEAR(v.u, (v.x + 50) / 100, 0.0001f) << c.name << ": UVs follow the positions";
                        EXPECT_NEAR(v.v, (v.y + 50) / 100, 0.0001f) << c.name << ": UVs follow the positions";
                    }
                    KolviEngine::Object::DestroyImmediate(image->get_gameObject());
                });
    }

    // A value outside the method's range becomes 0, not the nearest one allowed: 2 on a horizontal
    // fill is stored as 0 rather than 1, and 17 on a radial 360 fill as 0 rather than 3.
    TEST_F(ImageTest, TheFillOriginSetterClampsAsLoadingDoes)
    {
        struct Case
        {
            Image::FillMethod method;
            int32_t set;
            int32_t stored;
        };
        const Case cases[] = {
            {Image::FillMethod::Horizontal, 1, 1}, {Image::FillMethod::Horizontal, 2, 0},
            {Image::FillMethod::Vertical, -1, 0},  {Image::FillMethod::Radial90, 3, 3},
            {Image::FillMethod::Radial180, 4, 0},  {Image::FillMethod::Radial360, 2, 2},
            {Image::FillMethod::Radial360, 17, 0},
        };
        // One image serves all the cases, so each must set its method again before its origin; the
        // range checked is that of the method in force at that moment.
        Ref<Image> image = MakeImage(10, 10);
        for (const Case& c : cases)
        {
            image->set_fillMethod(c.method);
            image->set_fillOrigin(c.set);
            EXPECT_EQ(image->get_fillOrigin(), c.stored) << int(c.method) << " " << c.set;
        }
    }

    // The quad's corners stay those of the 100 x 50 rectangle in every case; the UV rectangle
    // changes nothing but the texture coordinates.
    TEST_F(ImageTest, ARawImageMapsItsUVRectangle)
    {
        struct Case
        {
            Rect uv;
            std::vector<V> want;
        };
        // The rectangle is x, y, width, height, and the far edges are sums: 0.25 + 0.5 = 0.75 and
        // 0.5 + 0.5 = 1. Nothing is limited to 0..1: a width of 2 runs u up to 2, and a height of
        // -1 runs v from 0 down to -1, which turns the picture upside down.
        const Case cases[] = {
            {Rect(0, 0, 1, 1), {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}},
            {Rect(0.25f, 0.5f, 0.5f, 0.5f),
             {{-50, -25, 0.25f, 0.5f}, {-50, 25, 0.25f, 1}, {50, 25, 0.75f, 1}, {50, -25, 0.75f, 0.5f}}},
            {Rect(0, 0, 2, -1), {{-50, -25, 0, 0}, {-50, 25, 0, -1}, {50, 25, 2, -1}, {50, -25, 2, 0}}},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<GameObject> go = MakeUI("Raw", m_Canvas);
                    Place(go, 0, 0, 100, 50);
                    AddNative(go, "CanvasRenderer");
                    Ref<RawImage> raw = Add<RawImage>(go, "RawImage");
                    // The mesh is asked for right after the setters, with no frame in between, so
                    // the UV rectangle has to be read at the moment of the call.
                    raw->set_texture(MakeTexture());
                    raw->set_uvRect(c.uv);
                    Ref<VertexHelper> vh = xk::New<VertexHelper>();
                    raw->OnPopulateMesh(vh);
                    EXPECT_EQ(vh->get_currentVertCount(), 4);
                    ExpectVertices("raw image", Vertices(vh), c.want);
                    KolviEngine::Object::DestroyImmediate(go);
                });
    }

    // A texture destroyed while the raw image still holds it is no texture: the image falls
    // back to the material's texture or the white one, as with none.
    TEST_F(ImageTest, ARawImageWhoseTextureIsDestroyedFallsBackAsWithNone)
    {
        Run(
            [&]
            {
                Ref<GameObject> go = MakeUI("Raw", m_Canvas);
                Place(go, 0, 0, 100, 50);
                AddNative(go, "CanvasRenderer");
                Ref<RawImage> raw = Add<RawImage>(go, "RawImage");
                Ref<KolviEngine::Texture2D> texture = MakeTexture();
                raw->set_texture(texture);
                // Shows that the texture is in use while alive; without this the check after its
                // destruction would also pass for an image that never took the texture.
                EXPECT_TRUE(xk::ReferenceEquals(raw->get_mainTexture(), texture));
                // Destroyed here, so the fixture no longer frees it.
                m_Natives.pop_back();
                // `MakeTexture` pushed this texture last, so the entry just popped is the right
                // one. Left in the list, it would be freed a second time by `TearDown`.
                KolviEngine::Object::DestroyImmediate(texture);
                // The local still refers to the managed wrapper although the native texture is
                // gone, so comparing references tells whether the image still hands out that same
                // wrapper. Which fallback it chose isn't checked.
                EXPECT_FALSE(xk::ReferenceEquals(raw->get_mainTexture(), texture));
                KolviEngine::Object::DestroyImmediate(go);
            });
    }

    TEST_F(ImageTest, AStreamAddedToAFilledHelperIsAppended)
    {
        // The helper starts with a quad of its own, 4 vertices and 6 indices, since an append to
        // an empty helper would look the same with or without an index offset.
        Ref<VertexHelper> vh = xk::New<VertexHelper>();
        for (int i = 0; i < 4; ++i)
            vh->AddVert(Vector3(float(i), 0, 0), KolviEngine::Color32(255, 255, 255, 255), Vector2(0, 0));
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
        Ref<xk::List<KolviEngine::UIVertex>> verts = xk::New<xk::List<KolviEngine::UIVertex>>();
        for (int i = 0; i < 3; ++i)
        {
            // Starting from `simpleVert` fills the fields the test doesn't care about. The x
            // values 10, 11 and 12 can't be mistaken for the helper's own 0 to 3.
            KolviEngine::UIVertex v = KolviEngine::UIVertex::simpleVert;
            v.position = Vector3(10.0f + float(i), 1, 0);
            verts->Add(v);
        }
        Ref<xk::List<int32_t>> indices = xk::New<xk::List<int32_t>>();
        // Counted from the stream's own first vertex, not from the helper's.
        for (int32_t i : {0, 1, 2})
            indices->Add(i);
        vh->AddUIVertexStream(verts, indices);
        // 4 + 3 vertices and 6 + 3 indices. Both are assertions because the loops below index into
        // the results.
        ASSERT_EQ(vh->get_currentVertCount(), 7);
        ASSERT_EQ(vh->get_currentIndexCount(), 9);
        const std::vector<V> got = Vertices(vh);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[size_t(i)].x, float(i)) << "the helper's own vertices stay";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[size_t(4 + i)].x, 10.0f + float(i)) << "the stream follows them";
        // The stream's triangles index its own vertices, after the helper's.
        Ref<KolviEngine::Mesh> mesh = xk::New<KolviEngine::Mesh>();
        // The helper is read through a mesh because that shows the indices themselves, not just
        // their number.
        vh->FillMesh(mesh);
        Ref<xk::Array<int32_t>> triangles = mesh->GetIndices(0);
        // The stream's 0, 1, 2 come out moved by the 4 vertices already there, as 4, 5, 6.
        // Unmoved, they would draw the helper's first triangle again.
        const int32_t want[] = {0, 1, 2, 2, 3, 0, 4, 5, 6};
        // Has to stop the test on a mismatch, as `at_unchecked` doesn't check its index.
        ASSERT_EQ(triangles->get_Length(), 9);
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(triangles->at_unchecked(i), want[i]) << i;
    }

    // A colour set to itself queues nothing, and a colour dirties only the vertices; the skip
    // flags spare the layout and material once; a disabled graphic leaves its canvas's list,
    // and the last one takes the canvas out of the registry.
    TEST_F(ImageTest, AGraphicDirtiesOnlyWhatChangedAndItsCanvasLosesItWhenDisabled)
    {
        Ref<Image> image = MakeImage(10, 10);
        Ref<KolviEngine::Canvas> canvas = m_Canvas->GetComponent<KolviEngine::Canvas>();
        Ref<xk::List<Ref<Graphic>>> graphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
        // Creating the image was enough to register it with its canvas; nothing here adds it by
        // hand.
        ASSERT_EQ(graphics->get_Count(), 1);
        EXPECT_EQ(graphics->get_Item(0).raw(), image.raw());

        // The flags are cleared by hand, as a new image may already be dirty; what is set
        // afterwards comes from the calls under test.
        image->m_VertsDirty = image->m_MaterialDirty = false;
        image->set_color(image->get_color());
        EXPECT_FALSE(image->m_VertsDirty) << "the same colour";
        KolviEngine::Color half = image->get_color();
        half.a = 0.5f;
        image->set_color(half);
        EXPECT_TRUE(image->m_VertsDirty) << "only the alpha changed";
        EXPECT_FALSE(image->m_MaterialDirty) << "colour lives in the vertices";

        image->m_VertsDirty = image->m_MaterialDirty = false;
        // Both flags are spent by the next `SetAllDirty`, which is why the test calls it twice:
        // the first call leaves the material flag clear, the second sets it with nothing else
        // changed in between.
        image->m_SkipLayoutUpdate = image->m_SkipMaterialUpdate = true;
        image->SetAllDirty();
        EXPECT_FALSE(image->m_SkipLayoutUpdate);
        EXPECT_FALSE(image->m_SkipMaterialUpdate);
        EXPECT_FALSE(image->m_MaterialDirty) << "skipped once";
        EXPECT_TRUE(image->m_VertsDirty) << "vertices always";
        image->SetAllDirty();
        EXPECT_TRUE(image->m_MaterialDirty) << "the next one dirties the material";

        image->set_enabled(false);
        EXPECT_EQ(GraphicRegistry::GetGraphicsForCanvas(canvas)->get_Count(), 0);
        // An empty list wouldn't prove this, since the getter answers with a list even for a
        // canvas that has no entry. The check also shows that asking adds none.
        EXPECT_FALSE(GraphicRegistry::get_instance()->m_Graphics->ContainsKey(canvas));
    }

    // A cross-fade to the renderer's own colour starts no tween and stops a running one; with
    // neither RGB nor alpha asked for nothing happens; the graphic's colour is never touched.
    TEST_F(ImageTest, ACrossFadeToTheRenderersOwnColourStopsAndStartsNothing)
    {
        Run(
            [&]
            {
                Ref<Image> image = MakeImage(10, 10);
                Ref<KolviEngine::CanvasRenderer> renderer = image->get_canvasRenderer();
                ASSERT_TRUE(renderer);
                const KolviEngine::Color own = renderer->GetColor();
                // The arguments after the colour are the duration, whether to ignore the time
                // scale, and whether alpha is faded; a further one, used below, says the same of
                // RGB.
                image->CrossFadeColor(own, 1, true, true);
                EXPECT_EQ(image->m_ColorTweenRunner->m_Tween.raw(), nullptr) << "to its own colour";
                image->CrossFadeAlpha(0.5f, 1, true);
                // The fade is needed for the next step: without a running tween, the null after it
                // would not show that anything was stopped.
                EXPECT_NE(image->m_ColorTweenRunner->m_Tween.raw(), nullptr) << "a fade to half alpha runs";
                // The target is read anew instead of using `own`, so it equals the renderer's
                // colour however far the fade has come.
                image->CrossFadeColor(renderer->GetColor(), 1, true, true);
                EXPECT_EQ(image->m_ColorTweenRunner->m_Tween.raw(), nullptr) << "the running fade is stopped";
                // Red differs from the current colour, so it is the two false flags that keep a
                // tween from starting here.
                image->CrossFadeColor(KolviEngine::Color(1, 0, 0, 1), 1, true, false, false);
                EXPECT_EQ(image->m_ColorTweenRunner->m_Tween.raw(), nullptr) << "neither RGB nor alpha";
                EXPECT_EQ(image->get_color().a, 1.0f) << "the graphic's own colour stays";
            });
    }

    // A raycast asks the filters from the graphic up: a parent group that blocks no raycasts
    // rejects the point, unless a canvas with its own sorting or a group that ignores its
    // parents stands between them.
    TEST_F(ImageTest, ARaycastStopsAtARejectingGroupUnlessSortingOrAGroupCutsTheWalk)
    {
        struct Case
        {
            const char* label;
            bool outerBlocks, innerOverridesSorting, innerIgnoresParents, hit;
        };
        // The last two cases keep the outer group non-blocking, so a hit there means the walk
        // ended at `Inner` before reaching it. The second case has the same outer group with
        // nothing in between and is the only one rejected.
        const Case cases[] = {
            {"a parent group that blocks raycasts", true, false, false, true},
            {"a parent group that blocks none", false, false, false, false},
            {"a sorting canvas between", false, true, false, true},
            {"a group ignoring its parents between", false, false, true, true},
        };
        for (const Case& c : cases)
            Run(
                [&]
                {
                    Ref<GameObject> outer = MakeUI("Outer", m_Canvas);
                    AddNative(outer, "CanvasGroup");
                    outer->GetComponent<KolviEngine::CanvasGroup>()->set_blocksRaycasts(c.outerBlocks);
                    Ref<GameObject> inner = MakeUI("Inner", outer);
                    // At most one of the two components is added in a case, so each way of cutting
                    // the walk is tested by itself; in the first two cases `Inner` is a plain
                    // parent.
                    if (c.innerOverridesSorting)
                    {
                        AddNative(inner, "Canvas");
                        inner->GetComponent<KolviEngine::Canvas>()->set_overrideSorting(true);
                    }
                    if (c.innerIgnoresParents)
                    {
                        AddNative(inner, "CanvasGroup");
                        inner->GetComponent<KolviEngine::CanvasGroup>()->set_ignoreParentGroups(true);
                    }
                    Ref<GameObject> go = MakeUI("Image", inner);
                    Place(go, 0, 0, 10, 10);
                    AddNative(go, "CanvasRenderer");
                    Ref<Image> image = Add<Image>(go, "Image");
                    // The image is asked directly, at the centre of its 10 x 10 rectangle and
                    // without a camera, so the answer depends on the filters above it.
                    EXPECT_EQ(image->Raycast(Vector2(0, 0), nullptr), c.hit) << c.label;
                    // Takes `Inner` and the image with it, as they are its descendants.
                    KolviEngine::Object::DestroyImmediate(outer);
                });
    }
} // namespace image_tests

// Layout through the canvas update registry: horizontal, vertical and grid groups with
// padding, spacing, alignment and the control and expand flags, the content size and
// aspect ratio fitters, against rectangles worked out by hand. Every element carries a
// probe that records the rebuild's calls, and one checker runs after every rebuild: each
// probe is computed and set once per axis, sizes are computed children first and set
// parents first, and no rectangle holds a NaN.
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectOffset.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Transform.h"
#include "WidgetTestFixture.h"
#include "ui/Fitters.h"
#include "ui/LayoutElement.h"
#include "ui/LayoutGroup.h"
#include "ui/LayoutInterfaces.h"
#include "ui/LayoutRebuilder.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace layout_tests
{
    using namespace KolviEngine::UI;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;
    using KolviEngine::RectTransform;
    using KolviEngine::TextAnchor;
    using KolviEngine::Vector2;

    struct Call
    {
        std::string phase; // "calc x", "set x", "calc y", "set y"
        std::string name;
    };
    std::vector<Call> g_Calls;

    // Records the layout calls its object receives; as a layout element it asks for nothing
    // (every size -1), so it changes no layout.
    class LayoutProbe : public KolviEngine::MonoBehaviour, public ILayoutElement, public ILayoutController
    {
        XK_CLASS(LayoutProbe, KolviEngine::MonoBehaviour)
      public:
        std::string Name() { return xk::test::Utf8(get_gameObject()->get_name().raw()); }
        void CalculateLayoutInputHorizontal() override { g_Calls.push_back({"calc x", Name()}); }
        void CalculateLayoutInputVertical() override { g_Calls.push_back({"calc y", Name()}); }
        void SetLayoutHorizontal() override { g_Calls.push_back({"set x", Name()}); }
        void SetLayoutVertical() override { g_Calls.push_back({"set y", Name()}); }
        float get_minWidth() override { return -1; }
        float get_preferredWidth() override { return -1; }
        float get_flexibleWidth() override { return -1; }
        float get_minHeight() override { return -1; }
        float get_preferredHeight() override { return -1; }
        float get_flexibleHeight() override { return -1; }
        int32_t get_layoutPriority() override { return -1; }
    };
} // namespace layout_tests

// clang-format off
XK_BEGIN_CLASS(layout_tests::LayoutProbe, "KolviUITests.dll", "Tests", "LayoutProbe", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutController)
    XK_CTOR()
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_minWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_preferredWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_flexibleWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_minHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_preferredHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_flexibleHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_layoutPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace layout_tests
{
    // Where a child sits in its parent: from the parent's left and top edges.
    struct Placement
    {
        float x, top, width, height;
    };

    struct ChildSpec
    {
        // LayoutElement sizes along x and y (min, preferred, flexible); -1 leaves one unset.
        float minW, prefW, flexW, minH, prefH, flexH;
        // The child's own size, for the axes the group does not control.
        float ownW, ownH;
    };

    const std::vector<ChildSpec> kThree = {
        {20, 50, 0, 10, 40, 0, 40, 30},
        {20, 50, 1, 10, 40, 0, 60, 20},
        {20, 50, 2, 10, 40, 0, 80, 10},
    };

    class LayoutTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            g_Calls.clear();
        }

        // Names carry the group's generation, so objects of an earlier case (destroyed at
        // the end of the frame) never pass for this case's.
        Ref<GameObject> Element(const char* name, Ref<GameObject> parent)
        {
            const std::string unique = std::to_string(m_Generation) + " " + name;
            Ref<GameObject> go = MakeUI(unique.c_str(), parent);
            AddTestScript<LayoutProbe>(go, "LayoutProbe");
            m_Elements.push_back(go);
            return go;
        }

        // The group's object (width x height at the canvas centre) with its children.
        Ref<GameObject> Group(float width, float height, const std::vector<ChildSpec>& children)
        {
            ++m_Generation;
            m_Elements.clear();
            Ref<GameObject> group = Element("Group", m_Canvas);
            Place(group, 0, 0, width, height);
            m_Children.clear();
            for (size_t i = 0; i < children.size(); ++i)
            {
                const ChildSpec& c = children[i];
                std::string name = "Child " + std::to_string(i);
                Ref<GameObject> child = Element(name.c_str(), group);
                Place(child, 0, 0, c.ownW, c.ownH);
                Ref<LayoutElement> e = Add<LayoutElement>(child, "LayoutElement");
                e->set_minWidth(c.minW);
                e->set_preferredWidth(c.prefW);
                e->set_flexibleWidth(c.flexW);
                e->set_minHeight(c.minH);
                e->set_preferredHeight(c.prefH);
                e->set_flexibleHeight(c.flexH);
                m_Children.push_back(child);
            }
            return group;
        }

        static Placement PlacementOf(Ref<GameObject> child)
        {
            Ref<RectTransform> rt = xk::Cast<RectTransform>(child->get_transform());
            Ref<RectTransform> parent = xk::Cast<RectTransform>(rt->get_parent());
            KolviEngine::Rect r = rt->get_rect();
            KolviEngine::Rect p = parent->get_rect();
            KolviEngine::Vector3 local = rt->get_localPosition();
            return {local.x + r.get_xMin() - p.get_xMin(), p.get_yMax() - (local.y + r.get_yMax()), r.get_width(),
                    r.get_height()};
        }

        // The frame that first lays the new objects out, then one more rebuild of the group
        // checked over what it did. (The first frame may rebuild a child on its own as well:
        // it was marked while its parent was not a group yet, as objects being set up are.)
        void FrameAndCheck(Ref<GameObject> group, const std::string& label)
        {
            Frame();
            g_Calls.clear();
            LayoutRebuilder::MarkLayoutForRebuild(xk::Cast<RectTransform>(group->get_transform()));
            Frame();
            CheckRebuild(label);
        }

        void CheckRebuild(const std::string& label)
        {
            std::map<std::string, std::map<std::string, int>> count;
            std::map<std::string, std::map<std::string, size_t>> at;
            for (size_t i = 0; i < g_Calls.size(); ++i)
            {
                ++count[g_Calls[i].phase][g_Calls[i].name];
                at[g_Calls[i].phase][g_Calls[i].name] = i;
            }
            for (Ref<GameObject>& go : m_Elements)
            {
                const std::string name = xk::test::Utf8(go->get_name().raw());
                for (const char* phase : {"calc x", "set x", "calc y", "set y"})
                    EXPECT_EQ(count[phase][name], 1) << label << ": " << name << " " << phase;
                Ref<KolviEngine::Transform> parent = go->get_transform()->get_parent();
                const std::string parentName = parent ? xk::test::Utf8(parent->get_gameObject()->get_name().raw()) : "";
                if (count["set x"].count(parentName) != 0)
                {
                    EXPECT_LT(at["set x"][parentName], at["set x"][name]) << label << ": parent set after " << name;
                    EXPECT_LT(at["set y"][parentName], at["set y"][name]) << label << ": parent set after " << name;
                    EXPECT_GT(at["calc x"][parentName], at["calc x"][name])
                        << label << ": parent computed before " << name;
                    EXPECT_GT(at["calc y"][parentName], at["calc y"][name])
                        << label << ": parent computed before " << name;
                }
                KolviEngine::Rect r = xk::Cast<RectTransform>(go->get_transform())->get_rect();
                EXPECT_TRUE(std::isfinite(r.get_x()) && std::isfinite(r.get_y()) && std::isfinite(r.get_width()) &&
                            std::isfinite(r.get_height()))
                    << label << ": " << name << " has a NaN rectangle";
            }
        }

        void ExpectPlacements(const std::string& label, const std::vector<Placement>& expected)
        {
            ASSERT_EQ(m_Children.size(), expected.size()) << label;
            for (size_t i = 0; i < expected.size(); ++i)
            {
                Placement got = PlacementOf(m_Children[i]);
                EXPECT_NEAR(got.x, expected[i].x, 0.01f) << label << ": child " << i << " x";
                EXPECT_NEAR(got.top, expected[i].top, 0.01f) << label << ": child " << i << " top";
                EXPECT_NEAR(got.width, expected[i].width, 0.01f) << label << ": child " << i << " width";
                EXPECT_NEAR(got.height, expected[i].height, 0.01f) << label << ": child " << i << " height";
            }
        }

        Ref<GameObject> m_Canvas;
        int m_Generation = 0;
        std::vector<Ref<GameObject>> m_Elements;
        std::vector<Ref<GameObject>> m_Children;
    };

    struct LineCase
    {
        const char* name;
        bool vertical;
        float width, height;
        int left, right, top, bottom;
        float spacing;
        TextAnchor alignment;
        bool controlW, controlH, expandW, expandH;
        std::vector<ChildSpec> children;
        std::vector<Placement> expected;
    };

    TEST_F(LayoutTest, LineGroupsPlaceTheirChildren)
    {
        // Three children (min 20, preferred 50, flexible 0, 1, 2 along x; min 10, preferred
        // 40 along y; own sizes 40x30, 60x20, 80x10) in a 300 x 100 group, unless the case
        // says otherwise.
        const std::vector<ChildSpec> vertical3 = {
            {10, 40, 0, 20, 50, 0, 30, 40},
            {10, 40, 0, 20, 50, 1, 20, 60},
            {10, 40, 0, 20, 50, 2, 10, 80},
        };
        const LineCase cases[] = {
            // Flexible space shared 0:1:2 (50 each), heights at their preferred 40.
            {"controlled",
             false,
             300,
             100,
             0,
             0,
             0,
             0,
             0,
             TextAnchor::UpperLeft,
             true,
             true,
             false,
             false,
             kThree,
             {{0, 0, 50, 40}, {50, 0, 100, 40}, {150, 0, 150, 40}}},
            // Padding and spacing leave 110 to share (36.67 a part); centred in the 80 left
            // over vertically.
            {"padded and spaced",
             false,
             300,
             100,
             10,
             20,
             5,
             15,
             5,
             TextAnchor::MiddleCenter,
             true,
             true,
             false,
             false,
             kThree,
             {{10, 25, 50, 40}, {65, 25, 86.6667f, 40}, {156.6667f, 25, 123.3333f, 40}}},
            // Expanding makes every child flexible (1, 1, 2): 37.5 a part; the heights stay the
            // children's own, at the bottom.
            {"expand width, own heights",
             false,
             300,
             100,
             0,
             0,
             0,
             0,
             0,
             TextAnchor::LowerRight,
             true,
             false,
             true,
             false,
             kThree,
             {{0, 70, 87.5f, 30}, {87.5f, 80, 87.5f, 20}, {175, 90, 125, 10}}},
            // Too narrow for the minimum sizes: every child at its minimum, overflowing.
            {"narrower than the minimum",
             false,
             50,
             100,
             0,
             0,
             0,
             0,
             0,
             TextAnchor::UpperLeft,
             true,
             true,
             false,
             false,
             kThree,
             {{0, 0, 20, 40}, {20, 0, 20, 40}, {40, 0, 20, 40}}},
            // Nothing controlled or flexible: the children's own sizes, the row centred.
            {"own sizes centred",
             false,
             300,
             100,
             0,
             0,
             0,
             0,
             0,
             TextAnchor::MiddleCenter,
             false,
             false,
             false,
             false,
             kThree,
             {{60, 35, 40, 30}, {100, 40, 60, 20}, {160, 45, 80, 10}}},
            // The padded case turned on its side.
            {"vertical, padded and spaced",
             true,
             100,
             300,
             10,
             20,
             5,
             15,
             5,
             TextAnchor::MiddleCenter,
             true,
             true,
             false,
             false,
             vertical3,
             {{25, 5, 40, 50}, {25, 60, 40, 90}, {25, 155, 40, 130}}},
            // Expanding the other axis: a flexible child takes the whole cross size.
            {"vertical, expand width",
             true,
             100,
             300,
             0,
             0,
             0,
             0,
             0,
             TextAnchor::UpperLeft,
             true,
             true,
             true,
             false,
             vertical3,
             {{0, 0, 100, 50}, {0, 50, 100, 100}, {0, 150, 100, 150}}},
        };
        for (const LineCase& c : cases)
        {
            Ref<GameObject> group = Group(c.width, c.height, c.children);
            Ref<HorizontalOrVerticalLayoutGroup> layout =
                c.vertical
                    ? Ref<HorizontalOrVerticalLayoutGroup>(Add<VerticalLayoutGroup>(group, "VerticalLayoutGroup"))
                    : Ref<HorizontalOrVerticalLayoutGroup>(Add<HorizontalLayoutGroup>(group, "HorizontalLayoutGroup"));
            layout->set_padding(xk::New<KolviEngine::RectOffset>(c.left, c.right, c.top, c.bottom));
            layout->set_spacing(c.spacing);
            layout->set_childAlignment(c.alignment);
            layout->set_childControlWidth(c.controlW);
            layout->set_childControlHeight(c.controlH);
            layout->set_childForceExpandWidth(c.expandW);
            layout->set_childForceExpandHeight(c.expandH);
            FrameAndCheck(group, c.name);
            ExpectPlacements(c.name, c.expected);
            KolviEngine::Object::DestroyImmediate(group);
        }
    }

    struct GridCase
    {
        const char* name;
        GridLayoutGroup::Corner corner;
        GridLayoutGroup::Axis axis;
        GridLayoutGroup::Constraint constraint;
        int constraintCount;
        TextAnchor alignment;
        std::vector<Vector2> expected; // top-left corners; every cell 80 x 50
    };

    TEST_F(LayoutTest, GridsFillTheirCellsFromTheStartCorner)
    {
        // Five children in a 300 x 200 grid of 80 x 50 cells, spacing 10 x 5, padding 5:
        // three columns fit.
        const GridCase cases[] = {
            {"rows from the upper left",
             GridLayoutGroup::Corner::UpperLeft,
             GridLayoutGroup::Axis::Horizontal,
             GridLayoutGroup::Constraint::Flexible,
             1,
             TextAnchor::UpperLeft,
             {{5, 5}, {95, 5}, {185, 5}, {5, 60}, {95, 60}}},
            {"rows from the lower right, centred",
             GridLayoutGroup::Corner::LowerRight,
             GridLayoutGroup::Axis::Horizontal,
             GridLayoutGroup::Constraint::Flexible,
             1,
             TextAnchor::MiddleCenter,
             {{200, 102.5f}, {110, 102.5f}, {20, 102.5f}, {200, 47.5f}, {110, 47.5f}}},
            {"two fixed columns, filled by column",
             GridLayoutGroup::Corner::UpperLeft,
             GridLayoutGroup::Axis::Vertical,
             GridLayoutGroup::Constraint::FixedColumnCount,
             2,
             TextAnchor::UpperLeft,
             {{5, 5}, {5, 60}, {5, 115}, {95, 5}, {95, 60}}},
            {"two fixed rows, from the upper right",
             GridLayoutGroup::Corner::UpperRight,
             GridLayoutGroup::Axis::Horizontal,
             GridLayoutGroup::Constraint::FixedRowCount,
             2,
             TextAnchor::UpperLeft,
             {{185, 5}, {95, 5}, {5, 5}, {185, 60}, {95, 60}}},
        };
        for (const GridCase& c : cases)
        {
            std::vector<ChildSpec> five(5, ChildSpec{-1, -1, -1, -1, -1, -1, 10, 10});
            Ref<GameObject> group = Group(300, 200, five);
            Ref<GridLayoutGroup> grid = Add<GridLayoutGroup>(group, "GridLayoutGroup");
            grid->set_padding(xk::New<KolviEngine::RectOffset>(5, 5, 5, 5));
            grid->set_cellSize(Vector2(80, 50));
            grid->set_spacing(Vector2(10, 5));
            grid->set_startCorner(c.corner);
            grid->set_startAxis(c.axis);
            grid->set_constraint(c.constraint);
            grid->set_constraintCount(c.constraintCount);
            grid->set_childAlignment(c.alignment);
            FrameAndCheck(group, c.name);
            std::vector<Placement> expected;
            for (const Vector2& corner : c.expected)
                expected.push_back({corner.x, corner.y, 80, 50});
            ExpectPlacements(c.name, expected);
            KolviEngine::Object::DestroyImmediate(group);
        }
    }

    // Cells of no width (width plus spacing 0) leave room for any number of columns: the grid
    // places its children in one row, and the height it asks for is that one row's.
    TEST_F(LayoutTest, AGridOfZeroWidthCellsAsksForTheOneRowItPlaces)
    {
        std::vector<ChildSpec> three(3, ChildSpec{-1, -1, -1, -1, -1, -1, 10, 10});
        Ref<GameObject> group = Group(300, 200, three);
        Ref<GridLayoutGroup> grid = Add<GridLayoutGroup>(group, "GridLayoutGroup");
        grid->set_cellSize(Vector2(0, 50));
        FrameAndCheck(group, "zero-width cells");
        ExpectPlacements("zero-width cells", {{0, 0, 0, 50}, {0, 0, 0, 50}, {0, 0, 0, 50}});
        EXPECT_FLOAT_EQ(grid->get_minHeight(), 50);
        EXPECT_FLOAT_EQ(grid->get_preferredHeight(), 50);

        // Spacing that takes back more than a cell's width counts as no width too: one row
        // asked for, as placed, not one row for each child.
        grid->set_cellSize(Vector2(10, 50));
        grid->set_spacing(Vector2(-20, 0));
        FrameAndCheck(group, "overlapping cells");
        EXPECT_FLOAT_EQ(grid->get_minHeight(), 50);
        EXPECT_FLOAT_EQ(grid->get_preferredHeight(), 50);
        KolviEngine::Object::DestroyImmediate(group);
    }

    TEST_F(LayoutTest, AContentSizeFitterTakesTheGroupsSizes)
    {
        struct Case
        {
            ContentSizeFitter::FitMode horizontal, vertical;
            float width, height;
        };
        // A horizontal group controlling the three children, no padding: minimum 60 x 10,
        // preferred 150 x 40.
        const Case cases[] = {
            {ContentSizeFitter::FitMode::PreferredSize, ContentSizeFitter::FitMode::MinSize, 150, 10},
            {ContentSizeFitter::FitMode::MinSize, ContentSizeFitter::FitMode::PreferredSize, 60, 40},
            {ContentSizeFitter::FitMode::Unconstrained, ContentSizeFitter::FitMode::PreferredSize, 300, 40},
        };
        for (const Case& c : cases)
        {
            Ref<GameObject> group = Group(300, 100, kThree);
            Ref<HorizontalLayoutGroup> layout = Add<HorizontalLayoutGroup>(group, "HorizontalLayoutGroup");
            layout->set_childControlWidth(true);
            layout->set_childControlHeight(true);
            layout->set_childForceExpandWidth(false);
            layout->set_childForceExpandHeight(false);
            Ref<ContentSizeFitter> fitter = Add<ContentSizeFitter>(group, "ContentSizeFitter");
            fitter->set_horizontalFit(c.horizontal);
            fitter->set_verticalFit(c.vertical);
            const std::string label =
                "fit " + std::to_string(int(c.horizontal)) + "," + std::to_string(int(c.vertical));
            FrameAndCheck(group, label);
            KolviEngine::Rect r = xk::Cast<RectTransform>(group->get_transform())->get_rect();
            EXPECT_NEAR(r.get_width(), c.width, 0.01f) << label;
            EXPECT_NEAR(r.get_height(), c.height, 0.01f) << label;
            KolviEngine::Object::DestroyImmediate(group);
        }
    }

    TEST_F(LayoutTest, AnAspectRatioFitterFollowsItsMode)
    {
        struct Case
        {
            AspectRatioFitter::AspectMode mode;
            float ratio;
            float width, height;
        };
        // A 120 x 100 child of a 300 x 100 parent.
        const Case cases[] = {
            {AspectRatioFitter::AspectMode::None, 2, 120, 100},
            {AspectRatioFitter::AspectMode::WidthControlsHeight, 2, 120, 60},
            {AspectRatioFitter::AspectMode::HeightControlsWidth, 2, 200, 100},
            {AspectRatioFitter::AspectMode::FitInParent, 2, 200, 100},
            {AspectRatioFitter::AspectMode::FitInParent, 4, 300, 75},
            {AspectRatioFitter::AspectMode::EnvelopeParent, 2, 300, 150},
            {AspectRatioFitter::AspectMode::EnvelopeParent, 4, 400, 100},
        };
        for (const Case& c : cases)
        {
            Ref<GameObject> parent = MakeUI("Parent", m_Canvas);
            Place(parent, 0, 0, 300, 100);
            Ref<GameObject> child = MakeUI("Child", parent);
            Place(child, 0, 0, 120, 100);
            Ref<AspectRatioFitter> fitter = Add<AspectRatioFitter>(child, "AspectRatioFitter");
            fitter->set_aspectRatio(c.ratio);
            fitter->set_aspectMode(c.mode);
            Frame();
            const std::string label = "mode " + std::to_string(int(c.mode)) + " ratio " + std::to_string(c.ratio);
            KolviEngine::Rect r = xk::Cast<RectTransform>(child->get_transform())->get_rect();
            EXPECT_NEAR(r.get_width(), c.width, 0.01f) << label;
            EXPECT_NEAR(r.get_height(), c.height, 0.01f) << label;
            KolviEngine::Object::DestroyImmediate(parent);
        }
    }

    // Nested groups rebuild as one: the outer group's children are groups themselves.
    TEST_F(LayoutTest, NestedGroupsAreLaidOutParentsFirstInOnePass)
    {
        Ref<GameObject> outer = Group(300, 100, {});
        Ref<VerticalLayoutGroup> column = Add<VerticalLayoutGroup>(outer, "VerticalLayoutGroup");
        column->set_childControlWidth(true);
        column->set_childControlHeight(true);
        column->set_childForceExpandWidth(true);
        column->set_childForceExpandHeight(true);
        std::vector<Ref<GameObject>> rows;
        for (int r = 0; r < 2; ++r)
        {
            Ref<GameObject> row = Element(("Row " + std::to_string(r)).c_str(), outer);
            Ref<HorizontalLayoutGroup> line = Add<HorizontalLayoutGroup>(row, "HorizontalLayoutGroup");
            line->set_childControlWidth(true);
            line->set_childControlHeight(true);
            line->set_childForceExpandWidth(true);
            line->set_childForceExpandHeight(true);
            for (int c = 0; c < 3; ++c)
                Element(("Cell " + std::to_string(r) + std::to_string(c)).c_str(), row);
            rows.push_back(row);
        }
        FrameAndCheck(outer, "nested");
        m_Children = {rows[0], rows[1]};
        ExpectPlacements("rows", {{0, 0, 300, 50}, {0, 50, 300, 50}});
        std::vector<Ref<GameObject>> cells;
        for (int i = 0; i < 3; ++i)
            cells.push_back(xk::Cast<RectTransform>(rows[1]->get_transform()->GetChild(i))->get_gameObject());
        m_Children = cells;
        ExpectPlacements("cells of row 1", {{0, 0, 100, 50}, {100, 0, 100, 50}, {200, 0, 100, 50}});
        // A change deep inside marks the whole tree for one more rebuild.
        g_Calls.clear();
        column->set_spacing(10);
        Frame();
        CheckRebuild("after a change");
        m_Children = {rows[0], rows[1]};
        ExpectPlacements("rows after", {{0, 0, 300, 45}, {0, 55, 300, 45}});
    }
} // namespace layout_tests

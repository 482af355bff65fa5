/*
 * Builds ready-made UI controls as trees of game objects, with their components wired together and
 * their rectangles laid out. Each public builder lists component types with UITypes, gets its root
 * from CreateUIElementRoot and its children from CreateUIObject, then sets sprites, colours,
 * references and anchors. Both creation helpers go through the one shared factory, so the factory
 * decides how the objects of every control are made. A root comes back without a parent, and
 * placing it is up to the caller. Larger controls reuse smaller ones: the dropdown and the scroll
 * view take their scrollbars from CreateScrollbar and attach them afterwards.
 */
#include "ui/DefaultControls.h"

#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Sprite.h"
#include "ui/Button.h"
#include "ui/ClassTables.h"
#include "ui/Dropdown.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/Mask.h"
#include "ui/RawImage.h"
#include "ui/ScrollRect.h"
#include "ui/Scrollbar.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

#include <type_traits>

using KolviEngine::UI::DefaultControls;
using KolviEngine::UI::IFactoryControls;

// clang-format off
XK_BEGIN_INTERFACE(IFactoryControls, "KolviEngine.UI.dll", "KolviEngine.UI", "IFactoryControls", xk::TA_Public)
    XK_METHOD(CreateGameObject, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_STRUCT(DefaultControls::Resources, "KolviEngine.UI.dll", "", "Resources", xk::TA_NestedPublic)
    XK_NESTED_IN(DefaultControls)
    XK_FIELD(standard, xk::FA_Public)
    XK_FIELD(background, xk::FA_Public)
    XK_FIELD(inputField, xk::FA_Public)
    XK_FIELD(knob, xk::FA_Public)
    XK_FIELD(checkmark, xk::FA_Public)
    XK_FIELD(dropdown, xk::FA_Public)
    XK_FIELD(mask, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(DefaultControls::DefaultRuntimeFactory, "KolviEngine.UI.dll", "", "DefaultRuntimeFactory", xk::TA_NestedPrivate)
    XK_NESTED_IN(DefaultControls)
    XK_IMPLEMENTS(KolviEngine::UI::IFactoryControls)
    XK_STATIC_FIELD(Default, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(CreateGameObject, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(DefaultControls, "KolviEngine.UI.dll", "KolviEngine.UI", "DefaultControls", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_ThickElementSize, xk::FA_Private)
    XK_STATIC_FIELD(s_ThinElementSize, xk::FA_Private)
    XK_STATIC_FIELD(s_ImageElementSize, xk::FA_Private)
    XK_STATIC_FIELD(s_DefaultSelectableColor, xk::FA_Private)
    XK_STATIC_FIELD(s_PanelColor, xk::FA_Private)
    XK_STATIC_FIELD(s_TextColor, xk::FA_Private)
    XK_STATIC_FIELD(m_CurrentFactory, xk::FA_Private)
    XK_STATIC_METHOD_SIG(get_factory, Ref<KolviEngine::UI::IFactoryControls>(), xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(CreatePanel, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateButton, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateText, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateImage, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateRawImage, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateSlider, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateScrollbar, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateToggle, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateInputField, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateDropdown, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateScrollView, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateUIElementRoot, Ref<KolviEngine::GameObject>(Ref<System::String>, KolviEngine::Vector2, Ref<xk::Array<Ref<System::Type>>>), xk::MA_Private | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateUIObject, Ref<KolviEngine::GameObject>(Ref<System::String>, Ref<KolviEngine::GameObject>, Ref<xk::Array<Ref<System::Type>>>), xk::MA_Private | xk::MA_Static)
    XK_STATIC_METHOD_SIG(SetParentAndAlign, void(Ref<KolviEngine::GameObject>, Ref<KolviEngine::GameObject>), xk::MA_Private | xk::MA_Static)
    XK_STATIC_METHOD_SIG(SetLayerRecursively, void(Ref<KolviEngine::GameObject>, int32_t), xk::MA_Private | xk::MA_Static)
    XK_STATIC_METHOD_SIG(SetDefaultColorTransitionValues, void(Ref<KolviEngine::UI::Selectable>), xk::MA_Private | xk::MA_Static)
    XK_STATIC_METHOD_SIG(SetDefaultTextValues, void(Ref<KolviEngine::UI::Text>), xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    namespace
    {
        // A rect transform first, and a canvas renderer when a graphic is among the types
        // (an object made from code gets no required components of its own).
        template <class... T> Ref<xk::Array<Ref<System::Type>>> UITypes()
        {
            // With no types at all the fold over || yields false, so UITypes<>() gives a list
            // holding the rect transform alone, as the plain container objects need.
            constexpr bool graphic = (std::is_base_of_v<Graphic, T> || ...);
            // The length must match the writes below exactly. UITypes<Image, Button>() makes 1 + 1
            // + 2 = 4 entries: rect transform, canvas renderer, image, button. UITypes<Slider>()
            // makes 1 + 0 + 1 = 2, as a slider is not a graphic.
            Ref<xk::Array<Ref<System::Type>>> types =
                xk::Array<Ref<System::Type>>::New(int32_t(1 + (graphic ? 1 : 0) + sizeof...(T)));
            int32_t i = 0;
            (*types)[i++] = xk::TypeOf<RectTransform>();
            // The renderer goes in ahead of the caller's types, so it precedes the graphic that
            // draws through it. The comma fold then keeps the types in the order the caller wrote
            // them.
            if (graphic)
                (*types)[i++] = xk::TypeOf<CanvasRenderer>();
            (((*types)[i++] = xk::TypeOf<T>()), ...);
            return types;
        }

        // Works for objects made with a UITypes list, which starts with a rect transform. The
        // callers use the result without checking it.
        Ref<RectTransform> RT(Ref<GameObject> go)
        {
            return go->GetComponent<RectTransform>();
        }

        // With the anchors on the parent's opposite corners, the size delta is the difference from
        // the parent's size, so zero means exactly as large as the parent. The anchored position
        // is left alone, and a caller that needs it at zero must set it.
        void Stretch(Ref<RectTransform> r)
        {
            r->set_anchorMin(Vector2(0, 0));
            r->set_anchorMax(Vector2(1, 1));
            r->set_sizeDelta(Vector2(0, 0));
        }

        // Expects an Image on the object already. The sliced type stretches the middle of the
        // sprite and keeps its borders unscaled, so one small sprite fits controls of any size.
        // Passing false for selectableColor leaves the image's colour as it was, for callers that
        // set their own or want none.
        Ref<Image> SlicedImage(Ref<GameObject> go, Ref<Sprite> sprite, bool selectableColor)
        {
            Ref<Image> image = go->GetComponent<Image>();
            image->set_sprite(sprite);
            image->set_type(Image::Type::Sliced);
            if (selectableColor)
                image->set_color(DefaultControls::s_DefaultSelectableColor);
            return image;
        }

        // The length is counted up to the terminating zero, so the text must be zero-terminated
        // and must not contain a zero of its own.
        Ref<System::String> S(const char16_t* s)
        {
            return xk::NewString(s, int32_t(std::char_traits<char16_t>::length(s)));
        }
    } // namespace

    Ref<GameObject>
    DefaultControls::DefaultRuntimeFactory::CreateGameObject(Ref<System::String> name,
                                                             Ref<xk::Array<Ref<System::Type>>> components)
    {
        return xk::New<GameObject>(name, components);
    }

    Ref<IFactoryControls> DefaultControls::get_factory()
    {
        // A factory already stored in m_CurrentFactory wins. The default one is made only when
        // none is there, and is then stored in both places, so later calls return the same object.
        if (!m_CurrentFactory.raw())
        {
            if (!DefaultRuntimeFactory::Default.raw())
                DefaultRuntimeFactory::Default = xk::New<DefaultRuntimeFactory>();
            m_CurrentFactory = DefaultRuntimeFactory::Default;
        }
        return m_CurrentFactory;
    }

    // The component list must include a rect transform, because the size is written to it at once.
    // With the anchors of a new object, which coincide in one point, the size delta is the actual
    // size; a builder that spreads the anchors afterwards has to set it again, as CreatePanel
    // does.
    Ref<GameObject> DefaultControls::CreateUIElementRoot(Ref<System::String> name, Vector2 size,
                                                         Ref<xk::Array<Ref<System::Type>>> components)
    {
        Ref<GameObject> root = get_factory()->CreateGameObject(name, components);
        RT(root)->set_sizeDelta(size);
        return root;
    }

    // Unlike a root, a child gets no size here, so its builder has to set the rectangle itself or
    // leave it to the component that drives it. Children are appended in call order, and later
    // siblings draw over earlier ones, so the order of these calls in a builder is also the
    // drawing order.
    Ref<GameObject> DefaultControls::CreateUIObject(Ref<System::String> name, Ref<GameObject> parent,
                                                    Ref<xk::Array<Ref<System::Type>>> components)
    {
        Ref<GameObject> go = get_factory()->CreateGameObject(name, components);
        SetParentAndAlign(go, parent);
        return go;
    }

    void DefaultControls::SetParentAndAlign(Ref<GameObject> child, Ref<GameObject> parent)
    {
        // Without a parent the object stays at the top level and keeps its own layer.
        if (!parent)
            return;
        // Passing false keeps the local position, rotation and scale instead of the world ones, so
        // the child takes its place relative to the new parent. The rectangle values set by a
        // builder therefore mean the same before and after attaching.
        child->get_transform()->SetParent(parent->get_transform(), false);
        // The child may already have a subtree, as a finished scrollbar has when it is attached,
        // so the layer is passed down through all of it.
        SetLayerRecursively(child, parent->get_layer());
    }

    // Depth first, the object before its children; the recursion goes as deep as the hierarchy
    // does.
    void DefaultControls::SetLayerRecursively(Ref<GameObject> go, int32_t layer)
    {
        go->set_layer(layer);
        Ref<Transform> t = go->get_transform();
        for (int32_t i = 0; i < t->get_childCount(); ++i)
            SetLayerRecursively(t->GetChild(i)->get_gameObject(), layer);
    }

    void DefaultControls::SetDefaultColorTransitionValues(Ref<Selectable>)
    {
        // The looks a designer would start from; the selectable keeps its default colour block.
        [[maybe_unused]] const Color pressed(0.882f, 0.882f, 0.882f, 1), selected(0.698f, 0.698f, 0.698f, 1),
            disabled(0.521f, 0.521f, 0.521f, 1);
    }

    // Overwrites the text's colour, so a colour of its own has to be set after this call.
    // CreateInputField also reads the colour back to derive the placeholder's, which works only
    // once this has run.
    void DefaultControls::SetDefaultTextValues(Ref<Text> lbl)
    {
        lbl->set_color(s_TextColor);
        lbl->AssignDefaultFont();
    }

    Ref<System::String> DefaultControls::OptionString(int32_t index)
    {
        static const char16_t* const kOptions[3] = {u"Option A", u"Option B", u"Option C"};
        // An index outside 0 to 2 falls back to the first option instead of reading past the
        // table: 2 gives "Option C", while -1 and 3 both give "Option A".
        return S(kOptions[index < 0 || index > 2 ? 0 : index]);
    }

    Ref<GameObject> DefaultControls::CreatePanel(Resources resources)
    {
        Ref<GameObject> panel = CreateUIElementRoot(u"Panel"_s, s_ThickElementSize, UITypes<Image>());
        Ref<RectTransform> r = RT(panel);
        // A panel fills its parent, so this replaces the thick element size given at creation with
        // a zero difference from the parent. The position is cleared as well, since Stretch does
        // not touch it.
        Stretch(r);
        r->set_anchoredPosition(Vector2(0, 0));
        // The selectable colour is declined because the panel sets its own colour next.
        Ref<Image> image = SlicedImage(panel, resources.background, false);
        image->set_color(s_PanelColor);
        return panel;
    }

    Ref<GameObject> DefaultControls::CreateButton(Resources resources)
    {
        // Image and button share the root, so the background is the root itself and the text is
        // its only child. The label is stretched over the whole button and centred, which keeps it
        // in the middle when the button is resized.
        Ref<GameObject> root = CreateUIElementRoot(u"Button"_s, s_ThickElementSize, UITypes<Image, Button>());
        Ref<GameObject> childText = CreateUIObject(u"Text"_s, root, UITypes<Text>());
        SlicedImage(root, resources.standard, true);
        SetDefaultColorTransitionValues(root->GetComponent<Button>());
        Ref<Text> text = childText->GetComponent<Text>();
        text->set_text(u"Button"_s);
        text->set_alignment(TextAnchor::MiddleCenter);
        SetDefaultTextValues(text);
        Stretch(RT(childText));
        return root;
    }

    Ref<GameObject> DefaultControls::CreateText(Resources)
    {
        Ref<GameObject> go = CreateUIElementRoot(u"Text"_s, s_ThickElementSize, UITypes<Text>());
        Ref<Text> text = go->GetComponent<Text>();
        text->set_text(u"New Text"_s);
        SetDefaultTextValues(text);
        return go;
    }

    Ref<GameObject> DefaultControls::CreateImage(Resources)
    {
        return CreateUIElementRoot(u"Image"_s, s_ImageElementSize, UITypes<Image>());
    }

    Ref<GameObject> DefaultControls::CreateRawImage(Resources)
    {
        return CreateUIElementRoot(u"RawImage"_s, s_ImageElementSize, UITypes<RawImage>());
    }

    Ref<GameObject> DefaultControls::CreateSlider(Resources resources)
    {
        // The root carries only the slider and draws nothing. Fill and handle each sit in an area
        // of their own, because the slider moves them by their anchors, which are fractions of the
        // parent: the area sets the range of travel. The handle area comes last so that the handle
        // draws over the fill.
        Ref<GameObject> root = CreateUIElementRoot(u"Slider"_s, s_ThinElementSize, UITypes<Slider>());
        Ref<GameObject> background = CreateUIObject(u"Background"_s, root, UITypes<Image>());
        Ref<GameObject> fillArea = CreateUIObject(u"Fill Area"_s, root, UITypes<>());
        Ref<GameObject> fill = CreateUIObject(u"Fill"_s, fillArea, UITypes<Image>());
        Ref<GameObject> handleArea = CreateUIObject(u"Handle Slide Area"_s, root, UITypes<>());
        Ref<GameObject> handle = CreateUIObject(u"Handle"_s, handleArea, UITypes<Image>());

        SlicedImage(background, resources.background, true);
        Ref<RectTransform> backgroundRect = RT(background);
        // Anchors at a quarter and three quarters of the height make the bar half as tall as the
        // slider and centred: on a height of 20 it runs from 5 to 15.
        backgroundRect->set_anchorMin(Vector2(0, 0.25f));
        backgroundRect->set_anchorMax(Vector2(1, 0.75f));
        backgroundRect->set_sizeDelta(Vector2(0, 0));

        Ref<RectTransform> fillAreaRect = RT(fillArea);
        fillAreaRect->set_anchorMin(Vector2(0, 0.25f));
        fillAreaRect->set_anchorMax(Vector2(1, 0.75f));
        // With a centred pivot, a width 20 less than the parent's and a shift of 5 to the left
        // leave 5 free on the left and 15 on the right. On a slider 160 wide the area runs from 5
        // to 145.
        fillAreaRect->set_anchoredPosition(Vector2(-5, 0));
        fillAreaRect->set_sizeDelta(Vector2(-20, 0));

        SlicedImage(fill, resources.standard, true);
        // The fill is 10 wider than the part its anchors cover, 5 on each side. On the slider 160
        // wide its right edge goes from 5 + 5 = 10 when empty to 145 + 5 = 150 when full, the same
        // points the handle's centre passes, so the fill ends beneath the handle.
        RT(fill)->set_sizeDelta(Vector2(10, 0));

        Ref<RectTransform> handleAreaRect = RT(handleArea);
        // Leaves 10 free at each end, half the handle's width of 20, so the handle stays inside
        // the slider at both extremes: on a width of 160 its centre moves from 10 to 150. Setting
        // the anchors afterwards does not alter the size delta.
        handleAreaRect->set_sizeDelta(Vector2(-20, 0));
        handleAreaRect->set_anchorMin(Vector2(0, 0));
        handleAreaRect->set_anchorMax(Vector2(1, 1));

        // The knob skips SlicedImage and keeps the image's default type, so its sprite is drawn
        // whole instead of being cut into borders and a middle.
        Ref<Image> handleImage = handle->GetComponent<Image>();
        handleImage->set_sprite(resources.knob);
        handleImage->set_color(s_DefaultSelectableColor);
        RT(handle)->set_sizeDelta(Vector2(20, 0));

        Ref<Slider> slider = root->GetComponent<Slider>();
        // The slider works through these references and does not find the parts by name, so the
        // objects can be renamed freely. The handle's image is the target graphic, which makes the
        // handle, and not the bar, show the hover and pressed tints.
        slider->set_fillRect(RT(fill));
        slider->set_handleRect(RT(handle));
        slider->set_targetGraphic(handleImage);
        slider->set_direction(Slider::Direction::LeftToRight);
        SetDefaultColorTransitionValues(slider);
        return root;
    }

    Ref<GameObject> DefaultControls::CreateScrollbar(Resources resources)
    {
        // The root's own image is the track. The sliding area is an empty container that limits
        // where the handle can go.
        Ref<GameObject> root = CreateUIElementRoot(u"Scrollbar"_s, s_ThinElementSize, UITypes<Image, Scrollbar>());
        Ref<GameObject> slidingArea = CreateUIObject(u"Sliding Area"_s, root, UITypes<>());
        Ref<GameObject> handle = CreateUIObject(u"Handle"_s, slidingArea, UITypes<Image>());
        SlicedImage(root, resources.background, true);
        Ref<Image> handleImage = SlicedImage(handle, resources.standard, true);
        Ref<RectTransform> slidingRect = RT(slidingArea);
        // The area is 20 smaller than the track in both directions, and the handle gets the 20
        // back below. On a track of 160 by 20 the area is 140 by 0, and a handle whose anchors
        // span it entirely measures 160 by 20, the full track. Change the two values together, or
        // the handle will overrun the track or fall short of its ends.
        slidingRect->set_sizeDelta(Vector2(-20, -20));
        slidingRect->set_anchorMin(Vector2(0, 0));
        slidingRect->set_anchorMax(Vector2(1, 1));
        RT(handle)->set_sizeDelta(Vector2(20, 20));
        Ref<Scrollbar> scrollbar = root->GetComponent<Scrollbar>();
        scrollbar->set_handleRect(RT(handle));
        scrollbar->set_targetGraphic(handleImage);
        SetDefaultColorTransitionValues(scrollbar);
        return root;
    }

    Ref<GameObject> DefaultControls::CreateToggle(Resources resources)
    {
        // The check mark is a child of the box, not of the root, so it follows the box when that
        // is moved. The label is a sibling of the box and takes up the rest of the width.
        Ref<GameObject> root = CreateUIElementRoot(u"Toggle"_s, s_ThinElementSize, UITypes<Toggle>());
        Ref<GameObject> background = CreateUIObject(u"Background"_s, root, UITypes<Image>());
        Ref<GameObject> checkmark = CreateUIObject(u"Checkmark"_s, background, UITypes<Image>());
        Ref<GameObject> label = CreateUIObject(u"Label"_s, root, UITypes<Text>());
        Ref<Toggle> toggle = root->GetComponent<Toggle>();
        toggle->set_isOn(true);

        Ref<Image> bgImage = SlicedImage(background, resources.standard, true);
        Ref<Image> checkImage = checkmark->GetComponent<Image>();
        checkImage->set_sprite(resources.checkmark);
        Ref<Text> text = label->GetComponent<Text>();
        text->set_text(u"Toggle"_s);
        SetDefaultTextValues(text);

        // The two graphics have different roles: this one appears and disappears with the toggle's
        // state, while the target graphic, the box, takes the tints of hovering and pressing.
        toggle->graphic = checkImage;
        toggle->set_targetGraphic(bgImage);
        SetDefaultColorTransitionValues(toggle);

        Ref<RectTransform> bgRect = RT(background);
        // Both anchors on the top left corner give the box a fixed size and place. Its centre lies
        // 10 to the right of that corner and 10 below it, however large the toggle becomes.
        bgRect->set_anchorMin(Vector2(0, 1));
        bgRect->set_anchorMax(Vector2(0, 1));
        bgRect->set_anchoredPosition(Vector2(10, -10));
        bgRect->set_sizeDelta(Vector2(kThinHeight, kThinHeight));

        Ref<RectTransform> checkRect = RT(checkmark);
        checkRect->set_anchorMin(Vector2(0.5f, 0.5f));
        checkRect->set_anchorMax(Vector2(0.5f, 0.5f));
        checkRect->set_anchoredPosition(Vector2(0, 0));
        checkRect->set_sizeDelta(Vector2(20, 20));

        Ref<RectTransform> labelRect = RT(label);
        labelRect->set_anchorMin(Vector2(0, 0));
        labelRect->set_anchorMax(Vector2(1, 1));
        // The left inset of 23 keeps the text clear of the box, whose centre is at 10. Together
        // the offsets make the label 23 + 5 = 28 narrower and 1 + 2 = 3 lower than the toggle.
        labelRect->set_offsetMin(Vector2(23, 1));
        labelRect->set_offsetMax(Vector2(-5, -2));
        return root;
    }

    Ref<GameObject> DefaultControls::CreateInputField(Resources resources)
    {
        // The image on the root is the field's frame. The placeholder and the typed text are two
        // separate text objects laid over the same area.
        Ref<GameObject> root = CreateUIElementRoot(u"InputField"_s, s_ThickElementSize, UITypes<Image, InputField>());
        Ref<GameObject> placeholder = CreateUIObject(u"Placeholder"_s, root, UITypes<Text>());
        Ref<GameObject> childText = CreateUIObject(u"Text"_s, root, UITypes<Text>());
        SlicedImage(root, resources.inputField, true);
        Ref<InputField> field = root->GetComponent<InputField>();
        SetDefaultColorTransitionValues(field);

        Ref<Text> text = childText->GetComponent<Text>();
        text->set_text(u""_s);
        // Rich text is off so that tags a user types appear as typed and are not taken as
        // formatting.
        text->set_supportRichText(false);
        SetDefaultTextValues(text);

        Ref<Text> placeholderText = placeholder->GetComponent<Text>();
        placeholderText->set_text(u"Enter text..."_s);
        placeholderText->set_fontStyle(FontStyle::Italic);
        // A copy of the typed text's colour at half its opacity: an alpha of 1 becomes 0.5. Only
        // the local copy changes, so the typed text keeps its full colour.
        Color placeholderColor = text->get_color();
        placeholderColor.a *= 0.5f;
        placeholderText->set_color(placeholderColor);

        // Both texts get the same rectangle, so typed text starts exactly where the placeholder
        // stood. The offsets replace the zero size set just before: the size delta ends up at
        // (-20, -13), which is 10 free on each side, 6 below and 7 above.
        for (Ref<GameObject> go : {childText, placeholder})
        {
            Ref<RectTransform> r = RT(go);
            r->set_anchorMin(Vector2(0, 0));
            r->set_anchorMax(Vector2(1, 1));
            r->set_sizeDelta(Vector2(0, 0));
            r->set_offsetMin(Vector2(10, 6));
            r->set_offsetMax(Vector2(-10, -7));
        }
        field->set_textComponent(text);
        field->set_placeholder(placeholderText);
        return root;
    }

    // Builds all of a dropdown except its texts and the setup of the dropdown component itself.
    // The caller chooses the component type; label and item label are made with a rect transform
    // alone, so the caller can add the text component that suits that type. The parts are returned
    // one by one so that it need not search the tree for them.
    DefaultControls::DropdownParts DefaultControls::BuildDropdown(Resources resources, Ref<System::Type> dropdownType)
    {
        DropdownParts p;
        Ref<xk::Array<Ref<System::Type>>> rootTypes = UITypes<Image>();
        // The dropdown's type is known only at run time, so UITypes cannot take it as a template
        // argument. The list is copied into one a place longer instead: rect transform, canvas
        // renderer and image, then the dropdown type in the fourth place.
        Ref<xk::Array<Ref<System::Type>>> withDropdown = xk::Array<Ref<System::Type>>::New(rootTypes->get_Length() + 1);
        for (int32_t i = 0; i < rootTypes->get_Length(); ++i)
            (*withDropdown)[i] = (*rootTypes)[i];
        (*withDropdown)[rootTypes->get_Length()] = dropdownType;
        p.root = CreateUIElementRoot(u"Dropdown"_s, s_ThickElementSize, withDropdown);
        p.label = CreateUIObject(u"Label"_s, p.root, UITypes<>());
        p.arrow = CreateUIObject(u"Arrow"_s, p.root, UITypes<Image>());
        // The template is the list that opens: template, viewport, content and item are nested in
        // this order, and the item holds the background, check mark and label of one row. The
        // background is made first so that the other two draw over it.
        p.templateObject = CreateUIObject(u"Template"_s, p.root, UITypes<Image, ScrollRect>());
        p.viewport = CreateUIObject(u"Viewport"_s, p.templateObject, UITypes<Image, Mask>());
        p.content = CreateUIObject(u"Content"_s, p.viewport, UITypes<>());
        p.item = CreateUIObject(u"Item"_s, p.content, UITypes<Toggle>());
        p.itemBackground = CreateUIObject(u"Item Background"_s, p.item, UITypes<Image>());
        p.itemCheckmark = CreateUIObject(u"Item Checkmark"_s, p.item, UITypes<Image>());
        p.itemLabel = CreateUIObject(u"Item Label"_s, p.item, UITypes<>());

        // The scrollbar, a complete build of its own, parented to the template.
        p.scrollbar = CreateScrollbar(resources);
        p.scrollbar->set_name(u"Scrollbar"_s);
        SetParentAndAlign(p.scrollbar, p.templateObject);
        Ref<Scrollbar> scrollbar = p.scrollbar->GetComponent<Scrollbar>();
        // The direction is set before the rectangle, because passing true lets this call rearrange
        // the rectangle too. Anchors and pivot are then set explicitly, and the width read back
        // below is the one this call left.
        scrollbar->SetDirection(Scrollbar::Direction::BottomToTop, true);
        Ref<RectTransform> vScrollbarRT = RT(p.scrollbar);
        // Anchors and pivot on the right edge keep the bar there at any template width. The zero
        // height difference makes it as tall as the template.
        vScrollbarRT->set_anchorMin(Vector2(1, 0));
        vScrollbarRT->set_anchorMax(Vector2(1, 1));
        vScrollbarRT->set_pivot(Vector2(1, 1));
        vScrollbarRT->set_sizeDelta(Vector2(vScrollbarRT->get_sizeDelta().x, 0));

        // The item: background, check mark, label.
        p.itemToggle = p.item->GetComponent<Toggle>();
        p.itemToggle->set_isOn(true);
        Ref<Image> itemBackgroundImage = p.itemBackground->GetComponent<Image>();
        itemBackgroundImage->set_color(Color(Color32(245, 245, 245, 255)));
        Ref<Image> itemCheckmarkImage = p.itemCheckmark->GetComponent<Image>();
        itemCheckmarkImage->set_sprite(resources.checkmark);
        // As in CreateToggle, the background takes the tints and the check mark shows the state,
        // here marking the chosen row.
        p.itemToggle->set_targetGraphic(itemBackgroundImage);
        p.itemToggle->graphic = itemCheckmarkImage;

        // The template's scroll view.
        Ref<Image> templateImage = SlicedImage(p.templateObject, resources.standard, false);
        Ref<ScrollRect> templateScrollRect = p.templateObject->GetComponent<ScrollRect>();
        templateScrollRect->set_content(RT(p.content));
        templateScrollRect->set_viewport(RT(p.viewport));
        // The list scrolls vertically only, and with clamped movement it stops at its ends without
        // springing past them.
        templateScrollRect->set_horizontal(false);
        templateScrollRect->set_movementType(ScrollRect::MovementType::Clamped);
        templateScrollRect->set_verticalScrollbar(scrollbar);
        templateScrollRect->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
        templateScrollRect->set_verticalScrollbarSpacing(-3);

        Ref<Mask> scrollRectMask = p.viewport->GetComponent<Mask>();
        // The mask needs an image to define its shape, but that image itself must not be seen.
        // Hiding it leaves the clipping in force.
        scrollRectMask->set_showMaskGraphic(false);
        SlicedImage(p.viewport, resources.mask, false);

        // Rectangles.
        Ref<RectTransform> labelRT = RT(p.label);
        labelRT->set_anchorMin(Vector2(0, 0));
        labelRT->set_anchorMax(Vector2(1, 1));
        labelRT->set_offsetMin(Vector2(10, 6));
        // The 25 on the right is the room for the arrow: 20 wide and centred 15 from the right
        // edge, the arrow covers the strip from 25 to 5 before that edge, so the label ends where
        // the arrow begins.
        labelRT->set_offsetMax(Vector2(-25, -7));

        Ref<Image> arrowImage = p.arrow->GetComponent<Image>();
        arrowImage->set_sprite(resources.dropdown);
        Ref<RectTransform> arrowRT = RT(p.arrow);
        arrowRT->set_anchorMin(Vector2(1, 0.5f));
        arrowRT->set_anchorMax(Vector2(1, 0.5f));
        arrowRT->set_sizeDelta(Vector2(20, 20));
        arrowRT->set_anchoredPosition(Vector2(-15, 0));

        Ref<RectTransform> templateRT = RT(p.templateObject);
        // Anchored to the root's bottom edge with the pivot on its own top edge, the list hangs
        // below the control. Its top lies 2 above that edge, a slight overlap, and with a height
        // of 150 it reaches down to 148 below.
        templateRT->set_anchorMin(Vector2(0, 0));
        templateRT->set_anchorMax(Vector2(1, 0));
        templateRT->set_pivot(Vector2(0.5f, 1));
        templateRT->set_anchoredPosition(Vector2(0, 2));
        templateRT->set_sizeDelta(Vector2(0, 150));

        Ref<RectTransform> viewportRT = RT(p.viewport);
        viewportRT->set_anchorMin(Vector2(0, 0));
        viewportRT->set_anchorMax(Vector2(1, 1));
        // With the pivot on the left the whole reduction falls on the right: the viewport starts
        // at the template's left edge and stops 18 short of the right one, where the scrollbar
        // stands.
        viewportRT->set_sizeDelta(Vector2(-18, 0));
        viewportRT->set_pivot(Vector2(0, 1));

        Ref<RectTransform> contentRT = RT(p.content);
        // Anchors and pivot at the top keep the first row in place when the content's height
        // changes; it then grows downwards.
        contentRT->set_anchorMin(Vector2(0, 1));
        contentRT->set_anchorMax(Vector2(1, 1));
        contentRT->set_pivot(Vector2(0.5f, 1));
        contentRT->set_anchoredPosition(Vector2(0, 0));
        contentRT->set_sizeDelta(Vector2(0, 28));

        Ref<RectTransform> itemRT = RT(p.item);
        itemRT->set_anchorMin(Vector2(0, 0.5f));
        itemRT->set_anchorMax(Vector2(1, 0.5f));
        // A row of 20 centred in a content of 28 leaves 4 above and 4 below.
        itemRT->set_sizeDelta(Vector2(0, 20));

        Stretch(RT(p.itemBackground));

        Ref<RectTransform> itemCheckmarkRT = RT(p.itemCheckmark);
        itemCheckmarkRT->set_anchorMin(Vector2(0, 0.5f));
        itemCheckmarkRT->set_anchorMax(Vector2(0, 0.5f));
        itemCheckmarkRT->set_sizeDelta(Vector2(20, 20));
        // Centred 10 from the left and 20 wide, the mark covers 0 to 20, and the label's left
        // offset of 20 starts right after it.
        itemCheckmarkRT->set_anchoredPosition(Vector2(10, 0));

        Ref<RectTransform> itemLabelRT = RT(p.itemLabel);
        itemLabelRT->set_anchorMin(Vector2(0, 0));
        itemLabelRT->set_anchorMax(Vector2(1, 1));
        itemLabelRT->set_offsetMin(Vector2(20, 1));
        itemLabelRT->set_offsetMax(Vector2(-10, -2));

        // The root image.
        SlicedImage(p.root, resources.standard, true);
        (void)templateImage;
        return p;
    }

    Ref<GameObject> DefaultControls::CreateDropdown(Resources resources)
    {
        DropdownParts p = BuildDropdown(resources, xk::TypeOf<Dropdown>());
        // The renderers are added by hand, before the texts, because the two label objects were
        // made without a graphic in their type list.
        Ref<CanvasRenderer> r1 = p.label->AddComponent<CanvasRenderer>();
        Ref<Text> label = p.label->AddComponent<Text>();
        p.itemLabel->AddComponent<CanvasRenderer>();
        Ref<Text> itemLabel = p.itemLabel->AddComponent<Text>();
        for (Ref<Text> t : {label, itemLabel})
        {
            SetDefaultTextValues(t);
            t->set_alignment(TextAnchor::MiddleLeft);
        }
        (void)r1;

        Ref<Dropdown> dropdown = p.root->GetComponent<Dropdown>();
        dropdown->set_targetGraphic(p.root->GetComponent<Image>());
        SetDefaultColorTransitionValues(dropdown);
        // The dropdown's references must be in place before RefreshShownValue, which writes the
        // current option to the caption text.
        dropdown->set_template(RT(p.templateObject));
        dropdown->set_captionText(label);
        dropdown->set_itemText(itemLabel);

        itemLabel->set_text(OptionString(0));
        for (int32_t i = 0; i < 3; ++i)
            dropdown->get_options()->Add(xk::New<Dropdown::OptionData>(OptionString(i)));
        dropdown->RefreshShownValue();
        // Last step, once the list is fully built and wired: the template serves as the pattern
        // for the list that opens, and must not be visible while the dropdown is closed.
        p.templateObject->SetActive(false);
        return p.root;
    }

    Ref<GameObject> DefaultControls::CreateScrollView(Resources resources)
    {
        // The scroll view has a starting size of its own, 200 by 200, in place of the shared
        // element sizes.
        Ref<GameObject> root = CreateUIElementRoot(u"Scroll View"_s, Vector2(200, 200), UITypes<Image, ScrollRect>());
        Ref<GameObject> viewport = CreateUIObject(u"Viewport"_s, root, UITypes<Image, Mask>());
        Ref<GameObject> content = CreateUIObject(u"Content"_s, viewport, UITypes<>());

        Ref<GameObject> hScrollbar = CreateScrollbar(resources);
        hScrollbar->set_name(u"Scrollbar Horizontal"_s);
        SetParentAndAlign(hScrollbar, root);
        Ref<RectTransform> hRT = RT(hScrollbar);
        hRT->set_anchorMin(Vector2(0, 0));
        hRT->set_anchorMax(Vector2(1, 0));
        hRT->set_pivot(Vector2(0, 0));
        // The bar lies along the bottom edge at full width. It keeps the height CreateScrollbar
        // gave it, as its direction is never changed here.
        hRT->set_sizeDelta(Vector2(0, hRT->get_sizeDelta().y));

        Ref<GameObject> vScrollbar = CreateScrollbar(resources);
        vScrollbar->set_name(u"Scrollbar Vertical"_s);
        SetParentAndAlign(vScrollbar, root);
        // As in BuildDropdown, the direction comes before the rectangle, so that the anchors,
        // pivot and size set below are the ones that last.
        vScrollbar->GetComponent<Scrollbar>()->SetDirection(Scrollbar::Direction::BottomToTop, true);
        Ref<RectTransform> vRT = RT(vScrollbar);
        vRT->set_anchorMin(Vector2(1, 0));
        vRT->set_anchorMax(Vector2(1, 1));
        vRT->set_pivot(Vector2(1, 1));
        vRT->set_sizeDelta(Vector2(vRT->get_sizeDelta().x, 0));

        Ref<RectTransform> viewportRT = RT(viewport);
        viewportRT->set_anchorMin(Vector2(0, 0));
        viewportRT->set_anchorMax(Vector2(1, 1));
        viewportRT->set_sizeDelta(Vector2(0, 0));
        viewportRT->set_pivot(Vector2(0, 1));

        Ref<RectTransform> contentRT = RT(content);
        contentRT->set_anchorMin(Vector2(0, 1));
        contentRT->set_anchorMax(Vector2(1, 1));
        // As wide as the viewport and 300 high. Against a view of 200 this leaves 100 to scroll
        // vertically and nothing horizontally until the content is widened. The pivot at the top
        // left lets the content grow to the right and downwards.
        contentRT->set_sizeDelta(Vector2(0, 300));
        contentRT->set_pivot(Vector2(0, 1));

        Ref<ScrollRect> scrollRect = root->GetComponent<ScrollRect>();
        scrollRect->set_content(contentRT);
        scrollRect->set_viewport(viewportRT);
        scrollRect->set_horizontalScrollbar(hScrollbar->GetComponent<Scrollbar>());
        scrollRect->set_verticalScrollbar(vScrollbar->GetComponent<Scrollbar>());
        // Each bar disappears when the content fits in its direction, and the viewport then takes
        // over the space. The negative spacing lets the viewport reach 3 units under a visible
        // bar, leaving no gap between them.
        scrollRect->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
        scrollRect->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
        scrollRect->set_horizontalScrollbarSpacing(-3);
        scrollRect->set_verticalScrollbarSpacing(-3);

        Ref<Image> rootImage = SlicedImage(root, resources.background, false);
        rootImage->set_color(s_PanelColor);
        // The viewport's image only gives the mask its shape; the visible background is the root's
        // image, in the panel colour.
        viewport->GetComponent<Mask>()->set_showMaskGraphic(false);
        SlicedImage(viewport, resources.mask, false);
        return root;
    }
} // namespace KolviEngine::UI

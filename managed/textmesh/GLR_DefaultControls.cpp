/*
 * Builds ready-made UI objects whose labels are GLR_CanvasText components: scrollbar, button,
 * text, input field and dropdown. Each builder makes its object tree through the UI library's own
 * default controls, adds the text components, applies the shared text defaults and wires the parts
 * together before returning the root. The small helpers at the top hold the steps the builders
 * repeat. Nothing is kept between calls, so each call yields an independent object.
 */
#include "GLR_DefaultControls.h"

#include "GLR_CanvasText.h"
#include "GLR_Dropdown.h"
#include "GLR_InputField.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/RectTransform.h"
#include "TextMeshTables.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/RectMask2D.h"
#include "ui/Toggle.h"

using Zavazozizu::GLR_DefaultControls;

// clang-format off
XK_BEGIN_CLASS(GLR_DefaultControls, "Zavazozizu.dll", "Zavazozizu", "GLR_DefaultControls", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(CreateScrollbar, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateButton, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateText, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateInputField, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(CreateDropdown, Ref<KolviEngine::GameObject>(KolviEngine::UI::DefaultControls::Resources), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(SetDefaultTextValues, void(Ref<Zavazozizu::GLR_Text>), xk::MA_Private | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;
    using Controls = KolviEngine::UI::DefaultControls;

    namespace
    {
        Ref<xk::Array<Ref<System::Type>>> Types(std::initializer_list<Ref<System::Type>> list)
        {
            // Sized from the list itself, so the index below ends exactly at the array's length
            // and the order of the types is kept.
            Ref<xk::Array<Ref<System::Type>>> types = xk::Array<Ref<System::Type>>::New(int32_t(list.size()));
            int32_t i = 0;
            for (const Ref<System::Type>& t : list)
                (*types)[i++] = t;
            return types;
        }

        Ref<RectTransform> RT(Ref<KolviEngine::GameObject> go)
        {
            return go->GetComponent<RectTransform>();
        }

        // The text component hands its mesh to a canvas renderer, so the object gets one first.
        // The check keeps an object that already has a renderer from receiving a second; the
        // builders here can therefore create label objects with a RectTransform alone.
        Ref<GLR_CanvasText> AddText(Ref<KolviEngine::GameObject> go)
        {
            if (!go->GetComponent<KolviEngine::CanvasRenderer>())
                go->AddComponent<KolviEngine::CanvasRenderer>();
            return go->AddComponent<GLR_CanvasText>();
        }

        // Pins the rectangle to its parent's corners, so the offsets act as margins: offsetMin
        // insets from the bottom left, offsetMax from the top right, where negative values point
        // inwards. The anchors are set first because offsets are measured from them. With no
        // offsets given, the rectangle fills its parent.
        void Stretch(Ref<RectTransform> r, Vector2 offsetMin = Vector2(0, 0), Vector2 offsetMax = Vector2(0, 0))
        {
            r->set_anchorMin(Vector2(0, 0));
            r->set_anchorMax(Vector2(1, 1));
            r->set_sizeDelta(Vector2(0, 0));
            r->set_offsetMin(offsetMin);
            r->set_offsetMax(offsetMax);
        }

        // The object must already carry an Image, as the result of the lookup is used unchecked.
        // Both callers name Image among the types their root is created with.
        Ref<KolviEngine::UI::Image> SlicedSelectable(Ref<KolviEngine::GameObject> go, Ref<KolviEngine::Sprite> sprite)
        {
            Ref<KolviEngine::UI::Image> image = go->GetComponent<KolviEngine::UI::Image>();
            image->set_sprite(sprite);
            image->set_type(KolviEngine::UI::Image::Type::Sliced);
            image->set_color(Controls::s_DefaultSelectableColor);
            return image;
        }
    } // namespace

    // Gives labels the same colour and size, so a change here reaches the button, the plain text,
    // the typed text of the input field and both dropdown labels. The input field's placeholder
    // sets its size separately.
    void GLR_DefaultControls::SetDefaultTextValues(Ref<GLR_Text> lbl)
    {
        lbl->set_color(Controls::s_TextColor);
        lbl->set_fontSize(14);
    }

    Ref<KolviEngine::GameObject> GLR_DefaultControls::CreateScrollbar(Resources resources)
    {
        // A scrollbar has no label to replace, so the UI library's control serves unchanged.
        return Controls::CreateScrollbar(resources);
    }

    Ref<KolviEngine::GameObject> GLR_DefaultControls::CreateButton(Resources resources)
    {
        using namespace KolviEngine::UI;
        // Image and Button have to be in this list: the styling calls below fetch both from the
        // root.
        Ref<GameObject> root =
            Controls::CreateUIElementRoot(u"Button"_s, Controls::s_ThickElementSize,
                                          Types({xk::TypeOf<RectTransform>(), xk::TypeOf<KolviEngine::CanvasRenderer>(),
                                                 xk::TypeOf<Image>(), xk::TypeOf<Button>()}));
        Ref<GameObject> childText =
            Controls::CreateUIObject(u"Text (GLR)"_s, root, Types({xk::TypeOf<RectTransform>()}));
        SlicedSelectable(root, resources.standard);
        Controls::SetDefaultColorTransitionValues(root->GetComponent<Button>());
        Ref<GLR_CanvasText> text = AddText(childText);
        text->set_text(u"Button"_s);
        text->set_alignment(TextAlignmentOptions::Center);
        SetDefaultTextValues(text);
        // The label covers the whole button, which makes its centred alignment relative to the
        // button's own rectangle.
        Stretch(RT(childText));
        return root;
    }

    Ref<KolviEngine::GameObject> GLR_DefaultControls::CreateText(Resources)
    {
        // The text sits on the root itself, with no child object and no sprite, so the resources
        // are not needed.
        Ref<GameObject> go = Controls::CreateUIElementRoot(u"Text (GLR)"_s, Controls::s_ThickElementSize,
                                                           Types({xk::TypeOf<RectTransform>()}));
        Ref<GLR_CanvasText> text = AddText(go);
        text->set_text(u"New Text"_s);
        SetDefaultTextValues(text);
        return go;
    }

    // Nests root, text area, then placeholder and text side by side. The RectMask2D on the text
    // area clips both of them to the area inside the frame.
    Ref<KolviEngine::GameObject> GLR_DefaultControls::CreateInputField(Resources resources)
    {
        using namespace KolviEngine::UI;
        Ref<GameObject> root =
            Controls::CreateUIElementRoot(u"InputField (GLR)"_s, Controls::s_ThickElementSize,
                                          Types({xk::TypeOf<RectTransform>(), xk::TypeOf<KolviEngine::CanvasRenderer>(),
                                                 xk::TypeOf<Image>(), xk::TypeOf<GLR_InputField>()}));
        Ref<GameObject> textArea = Controls::CreateUIObject(
            u"Text Area"_s, root, Types({xk::TypeOf<RectTransform>(), xk::TypeOf<RectMask2D>()}));
        Ref<GameObject> placeholder =
            Controls::CreateUIObject(u"Placeholder"_s, textArea, Types({xk::TypeOf<RectTransform>()}));
        Ref<GameObject> childText = Controls::CreateUIObject(u"Text"_s, textArea, Types({xk::TypeOf<RectTransform>()}));
        SlicedSelectable(root, resources.inputField);
        Ref<GLR_InputField> field = root->GetComponent<GLR_InputField>();
        Controls::SetDefaultColorTransitionValues(field);
        // Leaves margins of 10 left and right, 6 below and 7 above. In a root of 160 by 30 the
        // text area measures 140 by 17.
        Stretch(RT(textArea), Vector2(10, 6), Vector2(-10, -7));

        Ref<GLR_CanvasText> text = AddText(childText);
        text->set_text(u""_s);
        text->set_wordWrapping(false);
        text->set_addedPadding(true);
        text->set_richText(true);
        SetDefaultTextValues(text);

        Ref<GLR_CanvasText> placeholderText = AddText(placeholder);
        placeholderText->set_text(u"Enter text..."_s);
        placeholderText->set_fontSize(14);
        placeholderText->set_fontStyle(2);
        placeholderText->set_wordWrapping(false);
        placeholderText->set_addedPadding(true);
        // Derived from the typed text's colour, so the defaults must have been applied to that
        // text first. Halving the alpha of this local copy turns an alpha of 1 into 0.5 and leaves
        // the typed text's own colour as it was.
        KolviEngine::Color placeholderColor = text->get_color();
        placeholderColor.a *= 0.5f;
        placeholderText->set_color(placeholderColor);

        Stretch(RT(childText));
        Stretch(RT(placeholder));
        field->m_TextViewport = RT(textArea);
        field->set_textComponent(text);
        field->set_placeholder(placeholderText);
        // Read back from the text component, so the field and its text start with the same font.
        field->set_fontAsset(text->get_font());
        return root;
    }

    // The library builds the dropdown's tree around the given component type and returns its
    // parts; the caption and item labels then get their text components here, before the dropdown
    // is pointed at them.
    Ref<KolviEngine::GameObject> GLR_DefaultControls::CreateDropdown(Resources resources)
    {
        Controls::DropdownParts p = Controls::BuildDropdown(resources, xk::TypeOf<GLR_Dropdown>());
        Ref<GLR_CanvasText> label = AddText(p.label);
        Ref<GLR_CanvasText> itemLabel = AddText(p.itemLabel);
        for (Ref<GLR_CanvasText> t : {label, itemLabel})
        {
            SetDefaultTextValues(t);
            t->set_alignment(TextAlignmentOptions::Left);
        }
        Ref<GLR_Dropdown> dropdown = p.root->GetComponent<GLR_Dropdown>();
        dropdown->set_targetGraphic(p.root->GetComponent<KolviEngine::UI::Image>());
        Controls::SetDefaultColorTransitionValues(dropdown);
        dropdown->set_template(RT(p.templateObject));
        dropdown->set_captionText(label);
        dropdown->set_itemText(itemLabel);
        itemLabel->set_text(Controls::OptionString(0));
        // Adds options 0, 1 and 2; the item label above already shows the string of option 0.
        for (int32_t i = 0; i < 3; ++i)
            dropdown->get_options()->Add(xk::New<GLR_Dropdown::OptionData>(Controls::OptionString(i)));
        // Comes after the caption label and the options are set, since the shown value is taken
        // from them.
        dropdown->RefreshShownValue();
        // Done last, once its parts are wired, so the finished control starts closed with its list
        // hidden.
        p.templateObject->SetActive(false);
        return p.root;
    }
} // namespace Zavazozizu

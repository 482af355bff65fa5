/*
 * Declares a dropdown component that shows its choices in a list over a blocker object and reports
 * a new choice through an event. Click and submit open the list and cancel closes it; both value
 * setters run through Set, which takes a flag for the callback. The members that vary from the UI
 * library's dropdown are small functions (FadeDuration, AddRaycasters, SetItemText) and type
 * aliases, so that the same operation bodies can be generated for this class. The constructor
 * makes the option list, the event and the item list, which the accessors rely on.
 */
#pragma once
// Zavazozizu.GLR_Dropdown: the UI library's dropdown (KolviEngine.UI.Dropdown, which says
// what every operation does) with the package's text components in its caption and items.
// It differs in three points: the fades always take 0.15 s, and the list and the blocker
// get exactly one graphic raycaster each (no raycaster kinds are copied from the canvas
// above). The option records and the value event are the UI library's. Main thread.

#include "ui/Dropdown.h"

namespace Zavazozizu
{
    using xk::Ref;
    // A forward declaration is enough because this header holds the text component only through
    // Ref; files that call into it include its header themselves.
    class GLR_Text;

    class GLR_Dropdown : public KolviEngine::UI::Selectable,
                         public KolviEngine::EventSystems::IPointerClickHandler,
                         public KolviEngine::EventSystems::ISubmitHandler,
                         public KolviEngine::EventSystems::ICancelHandler
    {
        XK_CLASS(GLR_Dropdown, KolviEngine::UI::Selectable)
      public:
        using OptionData = KolviEngine::UI::Dropdown::OptionData;
        using OptionDataList = KolviEngine::UI::Dropdown::OptionDataList;
        using DropdownEvent = KolviEngine::UI::Dropdown::DropdownEvent;
        using Image = KolviEngine::UI::Image;
        using Toggle = KolviEngine::UI::Toggle;
        using RectTransform = KolviEngine::RectTransform;
        using GameObject = KolviEngine::GameObject;
        using Canvas = KolviEngine::Canvas;
        using Sprite = KolviEngine::Sprite;

        // Component that ties one row of the list to its text, image, rectangle and toggle.
        // CreateItem takes such a component as the pattern and returns another, so the template
        // row needs one as well.
        class DropdownItem : public KolviEngine::MonoBehaviour,
                             public KolviEngine::EventSystems::IPointerEnterHandler,
                             public KolviEngine::EventSystems::ICancelHandler
        {
            XK_CLASS(DropdownItem, KolviEngine::MonoBehaviour)
          public:
            Ref<GLR_Text> m_Text;
            Ref<Image> m_Image;
            Ref<RectTransform> m_RectTransform;
            Ref<Toggle> m_Toggle;
            void ctor() {}
            Ref<GLR_Text> get_text() { return m_Text; }
            void set_text(Ref<GLR_Text> value) { m_Text = value; }
            Ref<Image> get_image() { return m_Image; }
            void set_image(Ref<Image> value) { m_Image = value; }
            Ref<RectTransform> get_rectTransform() { return m_RectTransform; }
            void set_rectTransform(Ref<RectTransform> value) { m_RectTransform = value; }
            Ref<Toggle> get_toggle() { return m_Toggle; }
            void set_toggle(Ref<Toggle> value) { m_Toggle = value; }
            void OnPointerEnter(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
            void OnCancel(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
        };
        using ItemT = DropdownItem;
        using TweenRunnerT = KolviEngine::UI::CoroutineTween::TweenRunner<KolviEngine::UI::CoroutineTween::FloatTween>;
        // Seconds, handed out through FadeDuration().
        static constexpr float kFadeDuration = 0.15f;

        Ref<RectTransform> m_Template;
        Ref<GLR_Text> m_CaptionText;
        Ref<Image> m_CaptionImage;
        Ref<GLR_Text> m_ItemText;
        Ref<Image> m_ItemImage;
        int32_t m_Value;
        // The wrapper record around the option list. It must not be null, since get_options reads
        // through it without a test.
        Ref<OptionDataList> m_Options;
        Ref<DropdownEvent> m_OnValueChanged;
        Ref<GameObject> m_Dropdown;
        Ref<GameObject> m_Blocker;
        Ref<xk::List<Ref<DropdownItem>>> m_Items;
        Ref<TweenRunnerT> m_AlphaTweenRunner;
        bool validTemplate;
        // Shared by all instances. As constinit it starts out null without any start-up code, and
        // the constructor fills it on first use.
        static inline constinit Ref<OptionData> s_NoOptionData;

        void ctor();

        Ref<RectTransform> get_template() { return m_Template; }
        // Another template is checked and prepared again before the next show.
        void set_template(Ref<RectTransform> value);
        Ref<GLR_Text> get_captionText() { return m_CaptionText; }
        void set_captionText(Ref<GLR_Text> value);
        Ref<Image> get_captionImage() { return m_CaptionImage; }
        void set_captionImage(Ref<Image> value);
        Ref<GLR_Text> get_itemText() { return m_ItemText; }
        void set_itemText(Ref<GLR_Text> value);
        Ref<Image> get_itemImage() { return m_ItemImage; }
        void set_itemImage(Ref<Image> value);
        // Unwraps the list from m_Options; the constructor's empty OptionDataList makes this work
        // before any option has been set.
        Ref<xk::List<Ref<OptionData>>> get_options() { return m_Options->get_options(); }
        void set_options(Ref<xk::List<Ref<OptionData>>> value);
        Ref<DropdownEvent> get_onValueChanged() { return m_OnValueChanged; }
        void set_onValueChanged(Ref<DropdownEvent> value) { m_OnValueChanged = value; }
        int32_t get_value() { return m_Value; }
        // Assigning the value asks for the callback; SetValueWithoutNotify takes the same path
        // with the flag off, for code that must not trigger its own listeners.
        void set_value(int32_t value) { Set(value, true); }
        void SetValueWithoutNotify(int32_t value) { Set(value, false); }
        void Set(int32_t value, bool sendCallback = true);
        void RefreshShownValue();
        void AddOptions(Ref<xk::List<Ref<OptionData>>> options);
        void AddOptions(Ref<xk::List<Ref<System::String>>> options);
        void AddOptions(Ref<xk::List<Ref<Sprite>>> options);
        void ClearOptions();
        void Show();
        void Hide();

        // The three event handlers are virtual and only forward, so a subclass can change what
        // input does without touching Show and Hide.
        virtual void OnPointerClick(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override { Show(); }
        virtual void OnSubmit(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override { Show(); }
        virtual void OnCancel(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override { Hide(); }
        virtual Ref<GameObject> CreateBlocker(Ref<Canvas> rootCanvas);
        virtual void DestroyBlocker(Ref<GameObject> blocker);
        virtual Ref<GameObject> CreateDropdownList(Ref<GameObject> templateObject);
        virtual void DestroyDropdownList(Ref<GameObject> dropdownList);
        virtual Ref<DropdownItem> CreateItem(Ref<DropdownItem> itemTemplate);
        // Empty hook, the counterpart of CreateItem: a subclass whose CreateItem acquires
        // something for each row can release it here.
        virtual void DestroyItem(Ref<DropdownItem> item) {}

        void Awake() override;
        void Start() override;
        void OnDisable() override;

        // A function rather than a direct use of the constant, so that code written for several
        // dropdown classes can ask each one for its own duration.
        float FadeDuration() { return kFadeDuration; }
        void AddRaycasters(Ref<GameObject> target);
        void SetItemText(Ref<GLR_Text> text, Ref<System::String> value);

        void SetupTemplate();
        Ref<DropdownItem> AddItem(Ref<OptionData> data, bool selected, Ref<DropdownItem> itemTemplate,
                                  Ref<xk::List<Ref<DropdownItem>>> items);
        void AlphaFadeList(float duration, float alpha);
        void AlphaFadeList(float duration, float start, float end);
        void SetAlpha(float alpha);
        xk::Iterator DelayedDestroyDropdownList(float delay);
        void ImmediateDestroyDropdownList();
        void OnSelectItem(Ref<Toggle> toggle);
        // Forwards to the UI library's helper so that both dropdowns share one implementation;
        // GraphicRaycaster is attached through it.
        template <class T> static Ref<T> GetOrAddComponent(Ref<GameObject> go)
        {
            return KolviEngine::UI::Dropdown::GetOrAddComponent<T>(go);
        }
    };
} // namespace Zavazozizu

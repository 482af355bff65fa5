#pragma once
// KolviEngine.UI.Dropdown: a selectable showing the chosen option (text and image) in its
// caption; a click (or submit) opens a pop-up list cloned from a hidden template, one toggle
// item per option, drawn above everything by its own canvas (sorting order 30000) over a
// full-canvas blocker (one below) that closes it on a click outside. The list fades in and
// out over `alphaFadeSpeed` seconds of real time and is destroyed after the fade out.
// Choosing an item sets the value (raising the value event when it changes) and closes the
// list. The template is checked and prepared (item component, canvas, raycasters, canvas
// group) before the first show and again after another template is assigned. Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/ColorTween.h"
#include "ui/Selectable.h"
#include "ui/TweenRunner.h"
#include "xk/collections.h"
#include "xk/iterator.h"

namespace KolviEngine
{
    class Canvas;
    class Sprite;
} // namespace KolviEngine

namespace KolviEngine::UI
{
    class Image;
    class Text;
    class Toggle;

    class Dropdown : public Selectable,
                     public EventSystems::IPointerClickHandler,
                     public EventSystems::ISubmitHandler,
                     public EventSystems::ICancelHandler
    {
        XK_CLASS(Dropdown, Selectable)
      public:
        class OptionData : public System::Object
        {
            XK_CLASS(OptionData, System::Object)
          public:
            Ref<System::String> m_Text;
            Ref<Sprite> m_Image;
            void ctor() {}
            void ctor(Ref<System::String> text) { m_Text = text; }
            void ctor(Ref<Sprite> image) { m_Image = image; }
            void ctor(Ref<System::String> text, Ref<Sprite> image)
            {
                m_Text = text;
                m_Image = image;
            }
            Ref<System::String> get_text() { return m_Text; }
            void set_text(Ref<System::String> value) { m_Text = value; }
            Ref<Sprite> get_image() { return m_Image; }
            void set_image(Ref<Sprite> value) { m_Image = value; }
        };
        class OptionDataList : public System::Object
        {
            XK_CLASS(OptionDataList, System::Object)
          public:
            Ref<xk::List<Ref<OptionData>>> m_Options;
            void ctor() { m_Options = xk::New<xk::List<Ref<OptionData>>>(); }
            Ref<xk::List<Ref<OptionData>>> get_options() { return m_Options; }
            void set_options(Ref<xk::List<Ref<OptionData>>> value) { m_Options = value; }
        };
        class DropdownEvent : public Events::KolviEvent1<int32_t>
        {
            XK_CLASS(DropdownEvent, Events::KolviEvent1<int32_t>)
        };
        class DropdownItem : public MonoBehaviour,
                             public EventSystems::IPointerEnterHandler,
                             public EventSystems::ICancelHandler
        {
            XK_CLASS(DropdownItem, MonoBehaviour)
          public:
            Ref<Text> m_Text;
            Ref<Image> m_Image;
            Ref<RectTransform> m_RectTransform;
            Ref<Toggle> m_Toggle;
            void ctor() {}
            Ref<Text> get_text() { return m_Text; }
            void set_text(Ref<Text> value) { m_Text = value; }
            Ref<Image> get_image() { return m_Image; }
            void set_image(Ref<Image> value) { m_Image = value; }
            Ref<RectTransform> get_rectTransform() { return m_RectTransform; }
            void set_rectTransform(Ref<RectTransform> value) { m_RectTransform = value; }
            Ref<Toggle> get_toggle() { return m_Toggle; }
            void set_toggle(Ref<Toggle> value) { m_Toggle = value; }
            void OnPointerEnter(Ref<EventSystems::PointerEventData> eventData) override;
            void OnCancel(Ref<EventSystems::BaseEventData> eventData) override;
        };
        using ItemT = DropdownItem;
        using TextT = Text;
        using TweenRunnerT = CoroutineTween::TweenRunner<CoroutineTween::FloatTween>;

        Ref<RectTransform> m_Template;
        Ref<Text> m_CaptionText;
        Ref<Image> m_CaptionImage;
        Ref<Text> m_ItemText;
        Ref<Image> m_ItemImage;
        int32_t m_Value;
        Ref<OptionDataList> m_Options;
        Ref<DropdownEvent> m_OnValueChanged;
        float m_AlphaFadeSpeed;
        Ref<GameObject> m_Dropdown;
        Ref<GameObject> m_Blocker;
        Ref<xk::List<Ref<DropdownItem>>> m_Items;
        Ref<TweenRunnerT> m_AlphaTweenRunner;
        bool validTemplate;
        static inline constinit Ref<OptionData> s_NoOptionData;

        void ctor();

        Ref<RectTransform> get_template() { return m_Template; }
        // Another template is checked and prepared again before the next show.
        void set_template(Ref<RectTransform> value);
        Ref<Text> get_captionText() { return m_CaptionText; }
        void set_captionText(Ref<Text> value);
        Ref<Image> get_captionImage() { return m_CaptionImage; }
        void set_captionImage(Ref<Image> value);
        Ref<Text> get_itemText() { return m_ItemText; }
        void set_itemText(Ref<Text> value);
        Ref<Image> get_itemImage() { return m_ItemImage; }
        void set_itemImage(Ref<Image> value);
        Ref<xk::List<Ref<OptionData>>> get_options() { return m_Options->get_options(); }
        void set_options(Ref<xk::List<Ref<OptionData>>> value);
        Ref<DropdownEvent> get_onValueChanged() { return m_OnValueChanged; }
        void set_onValueChanged(Ref<DropdownEvent> value) { m_OnValueChanged = value; }
        float get_alphaFadeSpeed() { return m_AlphaFadeSpeed; }
        void set_alphaFadeSpeed(float value) { m_AlphaFadeSpeed = value; }
        int32_t get_value() { return m_Value; }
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

        virtual void OnPointerClick(Ref<EventSystems::PointerEventData> eventData) override { Show(); }
        virtual void OnSubmit(Ref<EventSystems::BaseEventData> eventData) override { Show(); }
        virtual void OnCancel(Ref<EventSystems::BaseEventData> eventData) override { Hide(); }
        virtual Ref<GameObject> CreateBlocker(Ref<Canvas> rootCanvas);
        virtual void DestroyBlocker(Ref<GameObject> blocker);
        virtual Ref<GameObject> CreateDropdownList(Ref<GameObject> templateObject);
        virtual void DestroyDropdownList(Ref<GameObject> dropdownList);
        virtual Ref<DropdownItem> CreateItem(Ref<DropdownItem> itemTemplate);
        virtual void DestroyItem(Ref<DropdownItem> item) {}

        void Awake() override;
        void Start() override;
        void OnDisable() override;

        // The differences from the text package's dropdown.
        float FadeDuration() { return m_AlphaFadeSpeed; }
        // The raycaster kinds of the canvas above the template, or a graphic raycaster.
        void AddRaycasters(Ref<GameObject> target);
        void SetItemText(Ref<Text> text, Ref<System::String> value);

        void SetupTemplate();
        Ref<DropdownItem> AddItem(Ref<OptionData> data, bool selected, Ref<DropdownItem> itemTemplate,
                                  Ref<xk::List<Ref<DropdownItem>>> items);
        void AlphaFadeList(float duration, float alpha);
        void AlphaFadeList(float duration, float start, float end);
        void SetAlpha(float alpha);
        xk::Iterator DelayedDestroyDropdownList(float delay);
        void ImmediateDestroyDropdownList();
        void OnSelectItem(Ref<Toggle> toggle);
        template <class T> static Ref<T> GetOrAddComponent(Ref<GameObject> go)
        {
            Ref<T> comp = go->GetComponent<T>();
            if (!comp)
                comp = go->AddComponent<T>();
            return comp;
        }
    };
} // namespace KolviEngine::UI

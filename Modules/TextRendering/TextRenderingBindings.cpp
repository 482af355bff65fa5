// The native side of the managed TextGenerator, TextMesh and Font classes. A TextGenerator call
// whose managed object holds no native generator raises ArgumentNullException
// "_kolvi_self"; a Font call on a font whose native object is gone raises
// NullReferenceException with an empty message.
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/Material.h"

#include <cstring>

namespace
{
    // Resolves the managed object to its generator for the calls below. RaiseIfSet does not return
    // when the lookup failed, so the reference is never made from a null pointer.
    TextGenerator& GeneratorOf(ScriptingObjectPtr self)
    {
        Marshalling::ExceptionSlot exception;
        TextGenerator* generator =
            static_cast<TextGenerator*>(Marshalling::GetPeerOrSetException(self, "_kolvi_self", exception));
        exception.RaiseIfSet();
        return *generator;
    }

    // A native object of another type fails the cast and raises the same exception as a missing
    // one. A font without its implementation is refused too, so callers can use the result without
    // checks of their own.
    TextRendering::Font& FontOf(ScriptingObjectPtr self)
    {
        TextRendering::Font* font = dynamic_kolvi_object_cast<TextRendering::Font>(Marshalling::GetNativeObject(self));
        if (font == nullptr || font->GetImpl() == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *font;
    }

    // Replaces the contents of a managed List<T> with `count` records: a backing array
    // shorter than that is replaced by one of exactly `count` elements, a longer one keeps
    // its elements past them; the size becomes `count` and the version grows by one.
    template <class T> void FillManagedList(ScriptingObjectPtr list, const T* records, size_t count, const char* what)
    {
        // Tested before anything else, since the class is read from the list object itself.
        if (list == nullptr)
            Scripting::RaiseArgumentException("The %s list cannot be null", what);
        ScriptingClassPtr klass = ScriptingObjectGetClass(list);
        ScriptingFieldPtr items = ScriptingClassGetListItemsField(klass);
        ScriptingFieldPtr size = ScriptingClassGetField(klass, "_size");
        ScriptingFieldPtr version = ScriptingClassGetField(klass, "_version");
        // The fields are looked up by name at run time, so an object that lacks one of them is
        // refused before anything is written to it.
        if (items == nullptr || size == nullptr || version == nullptr)
            Scripting::RaiseArgumentException("The %s argument is not a list", what);
        ScriptingClassPtr element = ScriptingTypeGetElementOrOwnClass(ScriptingFieldGetType(items));
        // Records are copied as raw bytes, so the sizes must be equal. Only the size is compared:
        // the order and types of the fields in the native record have to be kept equal to the
        // managed struct by hand.
        if (element == nullptr || ScriptingClassArrayElementSize(element) != int(sizeof(T)))
            Scripting::RaiseArgumentException("The %s list does not hold records of %d bytes", what, int(sizeof(T)));
        // Managed list sizes are 32-bit signed numbers, so the count is capped before it is
        // narrowed.
        const int32_t n = int32_t(std::min<size_t>(count, INT32_MAX));
        char* base = static_cast<char*>(list);
        // A reference to the field inside the list object, so assigning a new array below also
        // stores it in the list.
        ScriptingArrayPtr& array = *reinterpret_cast<ScriptingArrayPtr*>(base + ScriptingFieldGetOffset(items));
        // Ten records in a list backed by 4 elements get a new array of 10. A list backed by 16
        // keeps its array, and elements 10 to 15 keep their old contents beyond the new size.
        if (array == nullptr || ScriptingArrayLength(array) < n)
            array = ScriptingArrayNew(element, int(sizeof(T)), n);
        // With no records there may be no element 0 to point at, and the source pointer may be
        // null. The size still becomes 0 and the version still grows.
        if (n > 0)
            std::memcpy(ScriptingArrayElementPtr(array, 0, int(sizeof(T))), records, size_t(n) * sizeof(T));
        *reinterpret_cast<int32_t*>(base + ScriptingFieldGetOffset(size)) = n;
        // A changed version makes enumerators that are running over the list fail on their next
        // step, as an edit through the list's own methods does.
        ++*reinterpret_cast<int32_t*>(base + ScriptingFieldGetOffset(version));
    }

    // ---- TextGenerator -------------------------------------------------------------------
    void* TextGenerator_Internal_Create()
    {
        // The managed side receives the bare pointer and must hand it back to Internal_Destroy,
        // which frees it under the same memory label.
        return KOLVI_NEW(TextGenerator, kMemFont)();
    }

    void TextGenerator_Internal_Destroy(void* generator)
    {
        // The cast gives the pointer its type back. Without it the delete could not run the
        // generator's destructor.
        TextGenerator* g = static_cast<TextGenerator*>(generator);
        KOLVI_DELETE(g, kMemFont);
    }

    // Packs the flat argument list into one settings record and runs the layout. Booleans arrive
    // as 32-bit integers, and any value but 0 counts as true. The result is 1 or 0, with the
    // details in the flags written to `error`. The order of the parameters must stay that of the
    // managed declaration.
    int32_t TextGenerator_Populate_Internal_Injected(
        ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const ColorRGBAf* color,
        int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, int32_t richText, int32_t bestFit,
        int32_t bestFitMinSize, int32_t bestFitMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
        int32_t updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
        int32_t generateOutOfBounds, int32_t alignByGeometry, uint32_t* error)
    {
        TextGenerator& generator = GeneratorOf(self);
        // Stays in scope for the whole call, so the converted text is still there when Populate
        // reads it.
        Marshalling::StringMarshaller utf8(text);
        TextGenerationSettings settings;
        // A failed cast raises nothing here, unlike in FontOf. The font is then null and Populate
        // is left to deal with it.
        settings.font = dynamic_kolvi_object_cast<TextRendering::Font>(Marshalling::GetNativeObject(font));
        // Without a colour the settings keep their default one.
        if (color != nullptr)
            settings.color = *color;
        settings.fontSize = fontSize;
        settings.scaleFactor = scaleFactor;
        settings.lineSpacing = lineSpacing;
        settings.fontStyle = style;
        settings.richText = richText != 0;
        settings.bestFit = bestFit != 0;
        settings.bestFitMinSize = bestFitMinSize;
        settings.bestFitMaxSize = bestFitMaxSize;
        // Only the value 1 selects overflow. Any other number, even one outside the managed enum,
        // falls back to wrapping or truncating.
        settings.verticalOverflow = verticalOverflow == 1 ? TextOverflow::kOverflow : TextOverflow::kWrapOrTruncate;
        settings.horizontalOverflow = horizontalOverflow == 1 ? TextOverflow::kOverflow : TextOverflow::kWrapOrTruncate;
        settings.boundsFromText = updateBounds != 0;
        settings.anchor = anchor;
        settings.extents = Vector2f(extentsX, extentsY);
        settings.pivot = Vector2f(pivotX, pivotY);
        settings.keepOverflowingLines = generateOutOfBounds != 0;
        settings.alignToGlyphBounds = alignByGeometry != 0;
        // Starts at zero so that the caller gets a defined value even if Populate sets no flag.
        uint32_t flags = 0;
        const bool populated = generator.Populate(utf8.Get(), settings, flags);
        // Written whether or not the layout succeeded, so a caller can read the reason after a
        // result of 0.
        if (error != nullptr)
            *error = flags;
        return populated ? 1 : 0;
    }

    void TextGenerator_get_rectExtents_Injected(ScriptingObjectPtr self, Rectf* out)
    {
        // The generator is resolved before `out` is tested, so a missing one raises even when
        // there is nowhere to write. Extents of 300 by 80 become the rectangle (0, 0, 300, 80).
        const Vector2f extents = GeneratorOf(self).GetRectExtents();
        if (out != nullptr)
            *out = Rectf(RectT<float>(0.f, 0.f, extents.x, extents.y));
    }

    int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self)
    {
        return GeneratorOf(self).GetCharacterCount();
    }

    int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self)
    {
        return GeneratorOf(self).GetLineCount();
    }

    void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
    {
        // A reference to the generator's own storage, copied into the list before anything can lay
        // the text out again. The name passed along appears in the exception messages.
        const std::vector<UI::UIVertex>& vertices = GeneratorOf(self).GetVertices();
        FillManagedList(list, vertices.data(), vertices.size(), "vertices");
    }

    void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
    {
        const std::vector<UICharInfo>& characters = GeneratorOf(self).GetCharacters();
        FillManagedList(list, characters.data(), characters.size(), "characters");
    }

    void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
    {
        const std::vector<UILineInfo>& lines = GeneratorOf(self).GetLines();
        FillManagedList(list, lines.data(), lines.size(), "lines");
    }

    // ---- TextMesh ------------------------------------------------------------------------
    TextRenderingPrivate::TextMesh& TextMeshOf(ScriptingObjectPtr self)
    {
        auto* mesh = dynamic_kolvi_object_cast<TextRenderingPrivate::TextMesh>(Marshalling::GetNativeObject(self));
        if (mesh == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *mesh;
    }

    ScriptingStringPtr TextMesh_get_text(ScriptingObjectPtr self)
    {
        const core::string& text = TextMeshOf(self).GetText();
        // The length is passed along, so the end of the text does not depend on a terminating
        // null.
        return ScriptingStringNewLength(text.data(), text.size());
    }

    void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringPtr value)
    {
        // The mesh is resolved before the string is converted, so a dead object raises before any
        // other work.
        TextRenderingPrivate::TextMesh& mesh = TextMeshOf(self);
        Marshalling::StringMarshaller text(value);
        mesh.SetText(text.Get());
    }

    // ---- Font ----------------------------------------------------------------------------
    ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
    {
        // The font's reference may lead to no material. The managed caller then gets null and no
        // exception.
        Material* material = FontOf(self).GetMaterial().Dereference();
        return material != nullptr ? Scripting::GetManagedWrapperForObject(material) : nullptr;
    }

    int32_t Font_get_dynamic(ScriptingObjectPtr self)
    {
        return FontOf(self).IsDynamic() ? 1 : 0;
    }

    int32_t Font_get_fontSize(ScriptingObjectPtr self)
    {
        return FontOf(self).GetFontSize();
    }

    int32_t Font_HasCharacter(ScriptingObjectPtr self, int32_t code)
    {
        return FontOf(self).HasCharacter(code) ? 1 : 0;
    }

    void Font_Internal_CreateFont(ScriptingObjectPtr wrapper, ScriptingStringPtr name)
    {
        // The marshaller outlives the call, which keeps the pointer from c_str() valid. As a C
        // string, the name ends at its first null character.
        Marshalling::StringMarshaller text(name);
        TextRendering::Font::CreateFromScript(wrapper, text.Get().c_str());
    }
} // namespace

// Binds each managed method, by its full class and method name, to a function above. The names
// must match the managed declarations exactly, and registration has to come before the first
// managed call. The methods ending in _Injected take structs such as the colour or the rectangle
// by pointer.
void RegisterTextRenderingInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.TextGenerator::Internal_Create", &TextGenerator_Internal_Create);
    RegisterInternalCall("KolviEngine.TextGenerator::Internal_Destroy", &TextGenerator_Internal_Destroy);
    RegisterInternalCall("KolviEngine.TextGenerator::Populate_Internal_Injected",
                         &TextGenerator_Populate_Internal_Injected);
    RegisterInternalCall("KolviEngine.TextGenerator::get_rectExtents_Injected",
                         &TextGenerator_get_rectExtents_Injected);
    RegisterInternalCall("KolviEngine.TextGenerator::get_characterCount", &TextGenerator_get_characterCount);
    RegisterInternalCall("KolviEngine.TextGenerator::get_lineCount", &TextGenerator_get_lineCount);
    RegisterInternalCall("KolviEngine.TextGenerator::GetVerticesInternal", &TextGenerator_GetVerticesInternal);
    RegisterInternalCall("KolviEngine.TextGenerator::GetCharactersInternal", &TextGenerator_GetCharactersInternal);
    RegisterInternalCall("KolviEngine.TextGenerator::GetLinesInternal", &TextGenerator_GetLinesInternal);
    RegisterInternalCall("KolviEngine.TextMesh::get_text", &TextMesh_get_text);
    RegisterInternalCall("KolviEngine.TextMesh::set_text", &TextMesh_set_text);
    RegisterInternalCall("KolviEngine.Font::get_material", &Font_get_material);
    RegisterInternalCall("KolviEngine.Font::get_dynamic", &Font_get_dynamic);
    RegisterInternalCall("KolviEngine.Font::get_fontSize", &Font_get_fontSize);
    RegisterInternalCall("KolviEngine.Font::HasCharacter", &Font_HasCharacter);
    RegisterInternalCall("KolviEngine.Font::Internal_CreateFont", &Font_Internal_CreateFont);
}

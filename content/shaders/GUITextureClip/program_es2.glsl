#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixV;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_GUIClipTextureMatrix;
attribute highp vec4 in_POSITION0;
attribute highp vec2 in_TEXCOORD0;
attribute mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
varying highp vec2 vs_TEXCOORD0;
varying highp vec2 vs_CLIPUV;
varying highp vec2 vs_GUIPOS;
varying mediump vec4 vs_COLOR0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    // The clip texture is aimed in GUI coordinates, which the view translation (text) is part of.
    highp vec4 gui = kolvi_MatrixV * world;
    vs_GUIPOS = gui.xy;
    vs_CLIPUV = (kolvi_GUIClipTextureMatrix * vec4(gui.xy, 0.0, 1.0)).xy;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 100
precision highp float;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _GUIClipTexture;
uniform mediump vec4 _Color;
#ifdef KOLVI_GUI_ROUNDED_RECT
uniform highp float _Rect[4];
uniform highp float _BorderWidths[4];
uniform highp float _CornerRadiuses[4];
#endif
varying highp vec2 vs_TEXCOORD0;
varying highp vec2 vs_CLIPUV;
varying highp vec2 vs_GUIPOS;
varying mediump vec4 vs_COLOR0;
void main()
{
    mediump vec4 col;
    // One program for the GUI's texture shaders, which differ in what a texel gives: the texture
    // tinted by the vertex colour; a blit's colour tinted, its alpha the vertex's; text in the vertex
    // colour times the material's, covered by the glyph's alpha. A rounded rectangle cuts its corners.
#if defined(KOLVI_GUI_BLIT)
    col = vec4(texture2D(_MainTex, vs_TEXCOORD0).rgb * vs_COLOR0.rgb, vs_COLOR0.a);
#elif defined(KOLVI_GUI_TEXT)
    col = vec4(vs_COLOR0.rgb * _Color.rgb, vs_COLOR0.a * _Color.a * texture2D(_MainTex, vs_TEXCOORD0).a);
#else
    col = texture2D(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
#endif
#ifdef KOLVI_GUI_ROUNDED_RECT
    // Corners cut at the radii (upper left, upper right, lower right, lower left) and, where
    // the outline is narrower than the rectangle, the inside left open.
    highp vec2 p = vs_GUIPOS - vec2(_Rect[0], _Rect[1]);
    highp vec2 size = vec2(_Rect[2], _Rect[3]);
    highp vec4 radii = vec4(_CornerRadiuses[0], _CornerRadiuses[1], _CornerRadiuses[2], _CornerRadiuses[3]);
    highp float r = p.x < size.x * 0.5 ? (p.y < size.y * 0.5 ? radii.x : radii.w)
                                        : (p.y < size.y * 0.5 ? radii.y : radii.z);
    highp vec2 c = clamp(p, vec2(r), size - vec2(r));
    if (r > 0.0 && distance(p, c) > r)
        col.a = 0.0;
    highp vec4 b = vec4(_BorderWidths[0], _BorderWidths[1], _BorderWidths[2], _BorderWidths[3]);
    if (b.x < size.x && b.y < size.y && b.z < size.x && b.w < size.y &&
        p.x > b.x && p.y > b.y && p.x < size.x - b.z && p.y < size.y - b.w)
        col.a = 0.0;
#endif
    col.a *= texture2D(_GUIClipTexture, vs_CLIPUV).a;
    gl_FragColor = col;
}
#endif

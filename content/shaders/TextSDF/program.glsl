#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 glstate_matrix_projection;
uniform highp vec4 _ScreenParams;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
in mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_CANVASPOS;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    // The second channel's y holds world units per atlas texel (an overlay canvas's world
    // units are its pixels); the projection turns them into screen pixels, for perspective
    // and orthographic cameras alike (w is 1 for the latter, and an overlay canvas's
    // projection maps one unit to one pixel).
    highp float texelScale = in_TEXCOORD1.y * 0.5 * _ScreenParams.y * abs(glstate_matrix_projection[1][1]) / gl_Position.w;
    vs_TEXCOORD1 = vec2(in_TEXCOORD1.x, texelScale);
    vs_COLOR0 = in_COLOR0;
    vs_CANVASPOS = in_POSITION0.xy;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _FaceColor;
uniform mediump vec4 _OutlineColor;
uniform highp float _OutlineWidth;
uniform highp float _GradientScale;
uniform highp float _WeightNormal;
uniform highp float _WeightBold;
uniform highp float _ScaleRatioA;
uniform highp float _FaceDilate;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_CANVASPOS;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // The field holds 0.5 on the outline and reaches 0 and 1 at the padding's distance
    // (gradient scale - 1 texels); the second texture channel's y gives screen pixels per
    // atlas texel, negative for bold.
    mediump float d = texture(_MainTex, vs_TEXCOORD0).a;
    highp float spread = max(_GradientScale - 1.0, 1.0);
    highp float pixels = max(abs(vs_TEXCOORD1.y), 0.0001);
    highp float weight = (vs_TEXCOORD1.y < 0.0 ? _WeightBold : _WeightNormal) * 0.25 * _ScaleRatioA + _FaceDilate * 0.5;
    highp float texels = (d - 0.5) * 2.0 * spread + weight * spread;
    // An outline (a share of the field's range) straddles the edge: half of it eats into the
    // face, half grows the glyph; the vertex colour tints the face only.
    highp float outline = _OutlineWidth * _ScaleRatioA * spread;
    mediump float a = clamp((texels + outline) * pixels + 0.5, 0.0, 1.0);
    mediump vec4 look = vec4(_FaceColor.rgb * vs_COLOR0.rgb, _FaceColor.a);
    if (_OutlineWidth > 0.0)
        look = mix(_OutlineColor, look, clamp((texels - outline) * pixels + 0.5, 0.0, 1.0));
    mediump vec4 color = vec4(look.rgb, look.a * vs_COLOR0.a * a);
    if (_UseClipRect > 0.5)
    {
        highp vec2 inside = step(_ClipRect.xy, vs_CANVASPOS) * step(vs_CANVASPOS, _ClipRect.zw);
        color.a *= inside.x * inside.y;
    }
    SV_Target0 = color;
}
#endif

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
varying highp vec2 vs_TEXCOORD0;
varying highp vec2 vs_CLIPUV;
varying highp vec2 vs_GUIPOS;
varying mediump vec4 vs_COLOR0;
void main()
{
    mediump vec4 col;
    col = vec4(texture2D(_MainTex, vs_TEXCOORD0).rgb * vs_COLOR0.rgb, vs_COLOR0.a);
    col.a *= texture2D(_GUIClipTexture, vs_CLIPUV).a;
    gl_FragColor = col;
}
#endif

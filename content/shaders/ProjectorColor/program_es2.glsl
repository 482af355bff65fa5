#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_Projector;
attribute highp vec4 in_POSITION0;
varying highp vec4 vs_TEXCOORD0;
void main()
{
    highp vec4 object = vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * object);
    vs_TEXCOORD0 = kolvi_Projector * object;
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
uniform mediump vec4 _Color;
varying highp vec4 vs_TEXCOORD0;
void main()
{
    highp vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;
    if (vs_TEXCOORD0.w <= 0.0 || uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0)
        discard;
    gl_FragColor = _Color;
}
#endif

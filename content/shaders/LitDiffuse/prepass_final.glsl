#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
out highp vec4 vs_CLIP;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_CLIP = gl_Position;
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump vec4 _Color;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
uniform highp sampler2D _LightBuffer;
in mediump vec3 vs_NORMAL0;
in highp vec4 vs_CLIP;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
    // The lights gathered at this pixel: the light itself in a high dynamic range buffer,
    // 2^-light in a low dynamic range one.
    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;
#ifdef KOLVI_HDR
    vec3 light = texture(_LightBuffer, uv).rgb;
#else
    vec3 light = -log2(texture(_LightBuffer, uv).rgb);
#endif
    SV_Target0 = vec4(_Color.rgb * (ambient + light), _Color.a);
}
#endif

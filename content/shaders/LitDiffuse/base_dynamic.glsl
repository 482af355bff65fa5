#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp vec4 kolvi_DynamicLightmapST;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD2;
out highp vec2 vs_TEXCOORD2;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD2 = in_TEXCOORD2 * kolvi_DynamicLightmapST.xy + kolvi_DynamicLightmapST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform highp sampler2D kolvi_DynamicLightmap;
uniform highp vec4 kolvi_DynamicLightmap_HDR;
in highp vec2 vs_TEXCOORD2;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // The realtime lightmap holds the light leaving each texel's surface (emission and the
    // albedo-weighted light arriving), decoded from RGBM (x alpha^y) or a float format (x = 1).
    highp vec4 texel = texture(kolvi_DynamicLightmap, vs_TEXCOORD2);
    highp vec3 light = kolvi_DynamicLightmap_HDR.x == 1.0 ? texel.rgb
                                                          : kolvi_DynamicLightmap_HDR.x * pow(texel.a, kolvi_DynamicLightmap_HDR.y) * texel.rgb;
    SV_Target0 = vec4(light, _Color.a);
}
#endif

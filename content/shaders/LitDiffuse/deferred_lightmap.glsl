#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp vec4 kolvi_LightmapST;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD1;
out mediump vec3 vs_NORMAL0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
    vs_TEXCOORD1 = in_TEXCOORD1 * kolvi_LightmapST.xy + kolvi_LightmapST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump vec4 _Color;
uniform mediump sampler2D kolvi_Lightmap;
uniform mediump vec4 kolvi_Lightmap_HDR;
in mediump vec3 vs_NORMAL0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out mediump vec4 SV_Target2;
layout(location = 3) out mediump vec4 SV_Target3;
// The shadow-mask target, when the geometry buffer has it: the baked occlusion of the
// shadow-mask lights, from the lightmap's shadow mask (white without one).
#ifdef KOLVI_LIGHTMAP_SHADOWMASK
uniform mediump sampler2D kolvi_ShadowMask;
#else
uniform mediump vec4 kolvi_ProbesOcclusion;
#endif
layout(location = 4) out mediump vec4 SV_Target4;
void main()
{
    // The baked lightmap (ambient included) starts the light buffer in place of the ambient
    // light; RGBM lightmaps (decode w = 1) scale by alpha^y.
    mediump vec4 texel = texture(kolvi_Lightmap, vs_TEXCOORD1);
    mediump float scale = kolvi_Lightmap_HDR.w > 0.5 ? kolvi_Lightmap_HDR.x * pow(texel.a, kolvi_Lightmap_HDR.y)
                                                     : kolvi_Lightmap_HDR.x;
    vec3 n = normalize(vs_NORMAL0);
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
    // A low dynamic range buffer holds 2^-light, which the lights multiply into and the
    // final pass decodes.
#ifdef KOLVI_HDR
    // A high dynamic range light buffer (the camera's target) holds the light itself.
    SV_Target3 = vec4(_Color.rgb * texel.rgb * scale, 1.0);
#else
    SV_Target3 = vec4(exp2(-(_Color.rgb * texel.rgb * scale)), 1.0);
#endif
#ifdef KOLVI_LIGHTMAP_SHADOWMASK
    SV_Target4 = texture(kolvi_ShadowMask, vs_TEXCOORD1);
#else
    SV_Target4 = kolvi_ProbesOcclusion;
#endif
}
#endif

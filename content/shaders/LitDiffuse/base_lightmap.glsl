#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp vec4 kolvi_LightmapST;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec2 in_TEXCOORD1;
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
    vs_TEXCOORD1 = in_TEXCOORD1 * kolvi_LightmapST.xy + kolvi_LightmapST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump sampler2D kolvi_Lightmap;
uniform mediump vec4 kolvi_Lightmap_HDR;
#ifdef KOLVI_LIGHTMAP_SHADOWMASK
// A shadow-mask light: the lightmap's shadow mask holds its baked occlusion, in the channel
// the selector picks.
uniform mediump sampler2D kolvi_ShadowMask;
uniform mediump vec4 kolvi_OcclusionMaskSelector;
#endif
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // The baked lightmap holds the indirect and baked light (ambient included); the realtime
    // main light adds its direct part. RGBM lightmaps (decode w = 1) scale by alpha^y.
    mediump vec4 texel = texture(kolvi_Lightmap, vs_TEXCOORD1);
    mediump float scale = kolvi_Lightmap_HDR.w > 0.5 ? kolvi_Lightmap_HDR.x * pow(texel.a, kolvi_Lightmap_HDR.y)
                                                     : kolvi_Lightmap_HDR.x;
    mediump vec3 baked = texel.rgb * scale;
    mediump vec3 n = normalize(vs_NORMAL0);
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n, normalize(toLight)), 0.0);
#ifdef KOLVI_LIGHTMAP_SHADOWMASK
    diffuse *= clamp(dot(texture(kolvi_ShadowMask, vs_TEXCOORD1), kolvi_OcclusionMaskSelector), 0.0, 1.0);
#endif
    SV_Target0 = vec4(_Color.rgb * (baked + _LightColor0.rgb * diffuse), _Color.a);
}
#endif

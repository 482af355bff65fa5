#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_TEXCOORD0 = gl_Position.xyw;
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
#ifdef KOLVI_PROBE_SHADOWMASK
uniform mediump vec4 kolvi_ProbesOcclusion;
uniform mediump vec4 kolvi_OcclusionMaskSelector;
#endif
uniform mediump sampler2D _ShadowMapTexture;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n.xyz, normalize(toLight)), 0.0);
    mediump vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
    // The main light's cascaded shadow was collected into a mask the size of the camera's
    // viewport, strength and fade already applied; the point's place in the viewport, not in
    // the target (an eye's viewport in the right half of a double-wide target starts
    // half-way across).
    highp vec2 screen = vs_TEXCOORD0.xy / vs_TEXCOORD0.z * 0.5 + 0.5;
    mediump float shadow = texture(_ShadowMapTexture, screen).r;
#ifdef KOLVI_PROBE_SHADOWMASK
    // A shadow-mask light's baked shadow (what the probes around the object saw of it) and
    // its realtime one, faded out towards the shadow distance, join as the darker of the two,
    // so the shadow is continuous where the realtime one ends.
    shadow = min(shadow, clamp(dot(kolvi_ProbesOcclusion, kolvi_OcclusionMaskSelector), 0.0, 1.0));
#endif
    mediump vec3 light = ambient + _LightColor0.rgb * diffuse * shadow;
    SV_Target0 = vec4(_Color.rgb * light, _Color.a);
}
#endif

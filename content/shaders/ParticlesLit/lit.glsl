#ifdef VERTEX
#version 300 es
// Lit particles: mesh particles and trails arrive in world space (drawn with the identity
// matrix) with a normal, the particle's colour and the texture coordinates.
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
#ifdef KOLVI_PARTICLE_INSTANCING
// Instanced mesh particles: each copy's record in the instance stream, the rows of its
// mesh-to-world matrix, its sheet tile (scale, offset of the mesh's UVs) and its colour.
in highp vec4 in_TEXCOORD4;
in highp vec4 in_TEXCOORD5;
in highp vec4 in_TEXCOORD6;
in highp vec4 in_TEXCOORD7;
in mediump vec4 in_TEXCOORD3;
#endif
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
#ifdef KOLVI_PARTICLE_INSTANCING
    highp vec4 p = vec4(in_POSITION0.xyz, 1.0);
    highp vec4 world = vec4(dot(in_TEXCOORD4, p), dot(in_TEXCOORD5, p), dot(in_TEXCOORD6, p), 1.0);
    // Normals through the inverse transpose of the linear part; a collapsed copy has none.
    highp mat3 linear = transpose(mat3(in_TEXCOORD4.xyz, in_TEXCOORD5.xyz, in_TEXCOORD6.xyz));
    highp float det = determinant(linear);
    vs_NORMAL0 = abs(det) > 1e-12 ? transpose(inverse(linear)) * in_NORMAL0 : vec3(0.0);
    vs_COLOR0 = in_COLOR0 * in_TEXCOORD3;
    highp vec2 uv = in_TEXCOORD0 * in_TEXCOORD7.xy + in_TEXCOORD7.zw;
#else
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL0 = mat3(kolvi_ObjectToWorld) * in_NORMAL0;
    vs_COLOR0 = in_COLOR0;
    highp vec2 uv = in_TEXCOORD0;
#endif
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_TEXCOORD0 = uv * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _TintColor;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
#ifdef KOLVI_BASE_PASS
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
#endif
#if defined(KOLVI_POINT_LIGHT) || defined(KOLVI_SPOT_LIGHT)
uniform highp mat4 kolvi_WorldToLight;
uniform highp sampler2D _LightTextureB0;
#endif
#ifdef KOLVI_SPOT_LIGHT
uniform mediump sampler2D _LightTexture0;
#endif
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 albedo = vs_COLOR0 * _TintColor * texture(_MainTex, vs_TEXCOORD0);
    // A normal of zero length (a mesh without normals) takes no direct light.
    mediump float length2 = dot(vs_NORMAL0, vs_NORMAL0);
    mediump vec4 n = vec4(length2 > 0.0 ? vs_NORMAL0 * inversesqrt(length2) : vec3(0.0), 1.0);
    // w is 0 for a directional light (xyz its direction), 1 for a local light.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n.xyz, normalize(toLight)), 0.0);
#if defined(KOLVI_POINT_LIGHT) || defined(KOLVI_SPOT_LIGHT)
    // The light's space is scaled by its range: the squared length is the distance's share.
    highp vec4 lightCoord = kolvi_WorldToLight * vec4(vs_POSITION0, 1.0);
    diffuse *= texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).r;
#endif
#ifdef KOLVI_SPOT_LIGHT
    highp vec2 cookieUV = lightCoord.xy / lightCoord.w + 0.5;
    bool inCone =
        lightCoord.w > 0.0 && all(greaterThanEqual(cookieUV, vec2(0.0))) && all(lessThanEqual(cookieUV, vec2(1.0)));
    diffuse *= inCone ? texture(_LightTexture0, cookieUV).w : 0.0;
#endif
    mediump vec3 light = _LightColor0.rgb * diffuse;
#ifdef KOLVI_BASE_PASS
    light += max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
#endif
    SV_Target0 = vec4(albedo.rgb * light, albedo.a);
}
#endif

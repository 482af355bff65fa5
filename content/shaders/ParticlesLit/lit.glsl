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
// Instanced mesh particles: each copy's record, the rows of its mesh-to-world matrix, its
// sheet tile (scale, offset of the mesh's UVs) and its colour.
#ifdef KOLVI_VERTEX_STRUCTURED_BUFFERS
// Where vertex programs read storage buffers, the records of all the renderer's copies are
// one buffer, 17 words each as the instance stream lays them out (the colour's red in the
// lowest byte of the last), the mesh drawn taking those from kolvi_BaseInstanceID on.
layout(std430, binding = 0) readonly buffer kolvi_ParticleInstanceData { highp uint _ParticleInstanceWords[]; };
uniform highp float kolvi_BaseInstanceID;
// Words of one copy: its 17, then the renderer's custom stream record, if any.
uniform highp float _ParticleInstanceStride;
highp vec4 InstanceWords(highp int at)
{
    return uintBitsToFloat(uvec4(_ParticleInstanceWords[at], _ParticleInstanceWords[at + 1],
                                 _ParticleInstanceWords[at + 2], _ParticleInstanceWords[at + 3]));
}
#else
// Otherwise in the instance stream, which advances once per copy.
in highp vec4 in_TEXCOORD4;
in highp vec4 in_TEXCOORD5;
in highp vec4 in_TEXCOORD6;
in highp vec4 in_TEXCOORD7;
in mediump vec4 in_TEXCOORD3;
#endif
#endif
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
#ifdef KOLVI_PARTICLE_INSTANCING
#ifdef KOLVI_VERTEX_STRUCTURED_BUFFERS
    highp int record = (int(kolvi_BaseInstanceID) + gl_InstanceID) * int(_ParticleInstanceStride + 0.5);
    highp vec4 row0 = InstanceWords(record);
    highp vec4 row1 = InstanceWords(record + 4);
    highp vec4 row2 = InstanceWords(record + 8);
    highp vec4 tile = InstanceWords(record + 12);
    mediump vec4 tint = unpackUnorm4x8(_ParticleInstanceWords[record + 16]);
#else
    highp vec4 row0 = in_TEXCOORD4;
    highp vec4 row1 = in_TEXCOORD5;
    highp vec4 row2 = in_TEXCOORD6;
    highp vec4 tile = in_TEXCOORD7;
    mediump vec4 tint = in_TEXCOORD3;
#endif
    highp vec4 p = vec4(in_POSITION0.xyz, 1.0);
    highp vec4 world = vec4(dot(row0, p), dot(row1, p), dot(row2, p), 1.0);
    // Normals through the inverse transpose of the linear part; a collapsed copy has none.
    highp mat3 linear = transpose(mat3(row0.xyz, row1.xyz, row2.xyz));
    highp float det = determinant(linear);
    vs_NORMAL0 = abs(det) > 1e-12 ? transpose(inverse(linear)) * in_NORMAL0 : vec3(0.0);
    vs_COLOR0 = in_COLOR0 * tint;
    highp vec2 uv = in_TEXCOORD0 * tile.xy + tile.zw;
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

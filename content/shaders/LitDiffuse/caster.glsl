#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 kolvi_LightShadowBias;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    // Normal offset: pushed in along the normal, less so where the light grazes the surface.
    if (kolvi_LightShadowBias.z != 0.0)
    {
        highp vec3 n = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
        highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
        highp float cosine = dot(n, l);
        highp float sine = sqrt(max(0.0, 1.0 - cosine * cosine));
        world.xyz -= n * (kolvi_LightShadowBias.z * sine);
    }
    // A local light's perspective map keeps little depth precision far from the light: its
    // bias is a distance along the ray from the light. A directional light's is in clip units.
    if (_WorldSpaceLightPos0.w > 0.5)
    {
        world.xyz += normalize(world.xyz - _WorldSpaceLightPos0.xyz) * kolvi_LightShadowBias.x;
        gl_Position = kolvi_MatrixVP * world;
        return;
    }
    highp vec4 clip = kolvi_MatrixVP * world;
    clip.z += kolvi_LightShadowBias.x * clip.w;
    gl_Position = clip;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif

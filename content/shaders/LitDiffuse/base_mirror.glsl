#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _Roughness;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp vec4 kolvi_OrthoParams;
uniform highp mat4 kolvi_MatrixV;
uniform mediump samplerCube kolvi_SpecCube0;
uniform mediump vec4 kolvi_SpecCube0_HDR;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // A mirror: the colour is the object's reflection probe seen along the reflected view
    // ray (an orthographic camera looks along its forward axis everywhere); rougher surfaces
    // read blurrier levels of the probe's cube, the roughest the sixth.
    highp vec3 forward = -vec3(kolvi_MatrixV[0].z, kolvi_MatrixV[1].z, kolvi_MatrixV[2].z);
    highp vec3 view = kolvi_OrthoParams.w > 0.5 ? forward : normalize(vs_POSITION0 - _WorldSpaceCameraPos.xyz);
    highp vec3 ray = reflect(view, normalize(vs_NORMAL0));
    mediump vec4 probe = textureLod(kolvi_SpecCube0, ray, _Roughness * 6.0);
    SV_Target0 = vec4(_Color.rgb * probe.rgb * kolvi_SpecCube0_HDR.x, _Color.a);
}
#endif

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
uniform mediump samplerCube kolvi_SpecCube1;
uniform mediump vec4 kolvi_SpecCube0_HDR;
uniform mediump vec4 kolvi_SpecCube1_HDR;
uniform highp vec4 kolvi_SpecCube0_BoxMax;
uniform highp vec4 kolvi_SpecCube0_BoxMin;
uniform highp vec4 kolvi_SpecCube0_ProbePosition;
uniform highp vec4 kolvi_SpecCube1_BoxMax;
uniform highp vec4 kolvi_SpecCube1_BoxMin;
uniform highp vec4 kolvi_SpecCube1_ProbePosition;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
layout(location = 0) out mediump vec4 SV_Target0;

// A box-projected probe reads the direction from its position to where the ray leaves its
// box, so nearby walls of the box land where they stand.
highp vec3 BoxProjected(highp vec3 ray, highp vec4 probePosition, highp vec4 boxMin, highp vec4 boxMax)
{
    if (probePosition.w <= 0.0)
        return ray;
    highp vec3 toMax = (boxMax.xyz - vs_POSITION0) / ray;
    highp vec3 toMin = (boxMin.xyz - vs_POSITION0) / ray;
    highp vec3 far = max(toMax, toMin);
    highp float t = min(min(far.x, far.y), far.z);
    return vs_POSITION0 + ray * t - probePosition.xyz;
}

void main()
{
    // A mirror: the colour is the object's reflection probes seen along the reflected view
    // ray (an orthographic camera looks along its forward axis everywhere), the first probe
    // blended over the second by the blend in its box minimum's w; rougher surfaces read
    // blurrier levels of the probes' cubes, the roughest the sixth.
    highp vec3 forward = -vec3(kolvi_MatrixV[0].z, kolvi_MatrixV[1].z, kolvi_MatrixV[2].z);
    highp vec3 view = kolvi_OrthoParams.w > 0.5 ? forward : normalize(vs_POSITION0 - _WorldSpaceCameraPos.xyz);
    highp vec3 ray = reflect(view, normalize(vs_NORMAL0));
    highp float level = _Roughness * 6.0;
    highp vec3 ray0 = BoxProjected(ray, kolvi_SpecCube0_ProbePosition, kolvi_SpecCube0_BoxMin, kolvi_SpecCube0_BoxMax);
    mediump vec3 probe = textureLod(kolvi_SpecCube0, ray0, level).rgb * kolvi_SpecCube0_HDR.x;
    highp float blend = kolvi_SpecCube0_BoxMin.w;
    if (blend < 0.99999)
    {
        highp vec3 ray1 =
            BoxProjected(ray, kolvi_SpecCube1_ProbePosition, kolvi_SpecCube1_BoxMin, kolvi_SpecCube1_BoxMax);
        mediump vec3 second = textureLod(kolvi_SpecCube1, ray1, level).rgb * kolvi_SpecCube1_HDR.x;
        probe = mix(second, probe, blend);
    }
    SV_Target0 = vec4(_Color.rgb * probe, _Color.a);
}
#endif

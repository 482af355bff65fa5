#ifdef VERTEX
#version 300 es
// Instanced: each instance's matrices come from the per-instance block, the first instance
// of the draw from kolvi_BaseInstanceID (OpenGL ES 3.0 draws have no base instance).
uniform highp mat4 kolvi_MatrixVP;
uniform highp float kolvi_BaseInstanceID;
struct KolviInstancePerDraw0
{
    highp mat4 kolvi_ObjectToWorldArray;
    highp mat4 kolvi_WorldToObjectArray;
};
layout(std140) uniform KolviInstancing_PerDraw0
{
    KolviInstancePerDraw0 kolvi_PerDraw0Array[128];
};
in highp vec4 in_POSITION0;

void main()
{
    int instance = gl_InstanceID + int(kolvi_BaseInstanceID);
    highp mat4 objectToWorld = kolvi_PerDraw0Array[instance].kolvi_ObjectToWorldArray;
    gl_Position = kolvi_MatrixVP * (objectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;

layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color;
}
#endif

#ifdef VERTEX
#version 100
attribute highp vec4 in_POSITION0;
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
// OpenGL ES 2 devices have no deferred paths; this variant only keeps the shader loadable.
void main()
{
    gl_FragColor = vec4(1.0);
}
#endif

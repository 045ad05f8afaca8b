#version 330 core
// A preview mesh in scene coordinates, seen by the preview camera.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 normal;

uniform mat4 viewProjection;

out vec2 vUv;
out vec3 vNormal;

void main()
{
    vUv = uv;
    vNormal = normal;
    gl_Position = viewProjection * vec4(position, 1.0);
}

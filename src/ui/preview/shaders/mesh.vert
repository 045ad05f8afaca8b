#version 330 core
// Every object of the preview: a mesh, a line set or the source plane, placed in the scene
// by its model matrix and seen by the preview camera.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 normal;

uniform mat4 viewProjection;
uniform mat4 model;

out vec2 vUv;
out vec3 vNormal;
out vec3 vScene;

void main()
{
    vec4 scene = model * vec4(position, 1.0);
    vUv = uv;
    vNormal = mat3(model) * normal;
    vScene = scene.xyz;
    gl_Position = viewProjection * scene;
}

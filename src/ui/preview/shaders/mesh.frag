#version 330 core
// The unlit material shows the texture as it is; the lit one adds ambient 0x20, diffuse
// white and specular 0x60 with shininess 30 under a light that shines from the camera.
in vec2 vUv;
in vec3 vNormal;

uniform sampler2D image;
uniform int fullBright;

out vec4 colour;

void main()
{
    vec3 texel = texture(image, vUv).rgb;
    if (fullBright != 0) {
        colour = vec4(texel, 1.0);
        return;
    }
    // Normals point into the model, and the light travels along +z of the scene, so a face
    // turned to the camera has a normal with positive z.
    float facing = length(vNormal) > 0.0 ? max(normalize(vNormal).z, 0.0) : 0.0;
    vec3 lit = texel * (vec3(32.0 / 255.0) + vec3(facing)) + vec3(96.0 / 255.0) * pow(facing, 30.0);
    colour = vec4(min(lit, vec3(1.0)), 1.0);
}

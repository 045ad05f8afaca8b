#version 330 core
// The unlit material shows the texture as it is; the lit one takes ambient 0x20, diffuse
// white, no emission and specular 0x60 with shininess 30 from one white directional light.
// Lines and the plane take a colour whose alpha is their opacity.
in vec2 vUv;
in vec3 vNormal;
in vec3 vScene;

uniform sampler2D image;
uniform int useTexture;
uniform int fullBright;
uniform vec4 colour;
uniform vec3 lightTravel;
uniform vec3 cameraPosition;
// Fragments nearer to the camera than this are not drawn (0: all are).
uniform float hideWithin;

out vec4 fragment;

void main()
{
    if (hideWithin > 0.0 && distance(vScene, cameraPosition) < hideWithin)
        discard;
    vec4 base = useTexture != 0 ? texture(image, vUv) * colour : colour;
    if (fullBright != 0) {
        fragment = vec4(base.rgb, colour.a);
        return;
    }
    // Normals point into the model, so a face the light reaches has a normal along the
    // light's travel.
    vec3 inward = length(vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0);
    float diffuse = max(dot(inward, lightTravel), 0.0);
    vec3 toEye = normalize(cameraPosition - vScene);
    vec3 halfway = normalize(toEye - lightTravel);
    float specular = diffuse > 0.0 ? pow(max(dot(-inward, halfway), 0.0), 30.0) : 0.0;
    vec3 lit = base.rgb * (vec3(32.0 / 255.0) + vec3(diffuse)) + vec3(96.0 / 255.0) * specular;
    fragment = vec4(min(lit, vec3(1.0)), colour.a);
}

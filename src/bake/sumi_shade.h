// The Aging Metal pass ("Sumi" shading): bright lines on ridges and open edges, dark lines
// in creases and a dark band inside every smooth region along its borders, stored in layer 6
// of every object's texture as white or black with an opacity.
//
// Classification and labelling run once for the model, in linear time; per object the lines,
// the distance rings, a grey image drawn on the layer (lines on its canvas), the mask of the
// object's texels, then the final pixels. Passes over texels run on all cores by rows and
// give the same bytes on any number of threads. Memory: two N x N texel maps and the
// smoothing's third (24 N^2 bytes), an N x N stamp (4 N^2), about 150 bytes per face.
#pragma once

#include "bake/stage_control.h"
#include "bake/sumi_edges.h"
#include "geometry/model.h"
#include "imaging/tx_class.h"

#include <cstdint>
#include <vector>

namespace velura {

// x rounded half away from zero, its low byte (0 for a value that is not a number).
std::uint8_t SumiLowByte(double x) noexcept;

// The grey of a line of edge value e (not 0): nearest(SumiWhite 255 e) for e > 0, else
// nearest(127 - SumiStrength 127 ((1 - SumiBlack) 2 e - SumiBlack + 2)), low byte.
std::uint8_t SumiLineGrey(float e, const TSumiSettings& s) noexcept;

// The grey of the base image at distance d: 127, darkened by SumiStrength 127 t^2 with
// t = (SumiArea / 2 - d) / (SumiArea / 2) where d < 0.5 and d < SumiArea / 2.
std::uint8_t SumiBaseGrey(double d, const TSumiSettings& s) noexcept;

// The final pixel of a read-back value v (grey - 127) / 127 and mask value m.
std::uint32_t SumiFinalPixel(double v, double m) noexcept;

// The pass over every object with a texture (textures beyond the objects are left alone),
// TxWidth N. A face-walking stage of 100 units per object (in the mask step); the stop is
// tested only there: the object in progress keeps its grey image (opaque greys) in a visible
// layer 6, later objects are unchanged. False when stopped.
bool SumiShade(const TOBJStates& model, const TSumiSettings& settings, int N, std::vector<TTxClass>& textures,
               IStageControl& control);

} // namespace velura

// The second phase of a COLLADA read: the objects of the plan with their faces, built into
// arrays sized exactly once the file and its tree are gone, so no face array ever regrows.
#pragma once

#include "geometry/collada_plan.h"
#include "geometry/model.h"

namespace velura::collada_detail {

// The objects of the plan, named after their textures reduced to file names, with their
// faces: positions and corner normals (negated) turned by each instance's matrix, v turned.
void BuildModel(const Plan& plan, TOBJStates& model);

} // namespace velura::collada_detail

// Internal routines shared by the tests of the bellshape library.
#pragma once

namespace bellshape {

// Sorts values[0..n) into ascending order in place.
void SortAscending(double* values, int n);

}  // namespace bellshape

// The pair sum of Mardia's skewness over lanes (mahalanobis_lanes.cpp): the
// Mahalanobis products g_ik = r_i d_k of a block of L observations k formed
// together, their cubes added to the one running sum in storage order (i
// outer, k inner), so that every width gives the bits of the plain double
// loop; width one is that loop.
#pragma once

#include "kernel/lanes.h"

namespace bellshape {

// sum over i, then k, of g_ik^3 for i, k = 0 ... n-1, where g_ik = r_i d_k is
// accumulated from 0 over the variables j = 0 ... p-1 in order and cubed as
// g*g*g. centred holds d_kj at k + j*n (column-major), rows holds r_ij at
// i*p + j (the row vectors d_i' S^-1, one after another).
double CubedProductSum(const double* centred, const double* rows, int n, int p,
                       kernel::Lanes lanes = kernel::WidestLanes());

}  // namespace bellshape

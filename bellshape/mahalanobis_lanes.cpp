// Mardia's pair sum over lanes. The sum of the n^2 cubes is one chain of
// dependent additions in storage order, and it is kept as it is: what the
// lanes form independently, while the chain runs, is the products and cubes
// of the next block of observations k.
#include "mahalanobis_lanes.h"

#include <cstddef>

#include "kernel/lane_vectors.h"

namespace bellshape {

namespace {

using kernel::Lanes;

// g = r d accumulated from 0 over the p variables in order (the 1 x p by
// p x 1 product of the scalar code), for one observation (V double) or L
// consecutive ones (V a vector of L lanes); d_kj is read at k + j*stride.
template <class V>
KERNEL_INLINE V LoadAt(const double* p);
template <>
KERNEL_INLINE double LoadAt<double>(const double* p) {
  return *p;
}
#if defined(KERNEL_LANES_TWO)
template <>
KERNEL_INLINE kernel::Vec<2> LoadAt<kernel::Vec<2>>(const double* p) {
  return kernel::Load<2>(p);
}
#endif
#if defined(KERNEL_LANES_FOUR)
template <>
KERNEL_INLINE kernel::Vec<4> LoadAt<kernel::Vec<4>>(const double* p) {
  return kernel::Load<4>(p);
}
#endif

template <class V>
KERNEL_INLINE V MahalanobisProduct(const double* r, const double* d, std::size_t stride, int p) {
  V g{};
  for (int j = 0; j < p; ++j) g = g + r[j] * LoadAt<V>(d + j * stride);
  return g;
}

// The term of the skewness sum.
template <class V>
KERNEL_INLINE V Cube(const V& g) {
  return g * g * g;
}

template <int L>
KERNEL_INLINE double CubedProductSumOver(const double* centred, const double* rows, int n, int p) {
  const std::size_t stride = static_cast<std::size_t>(n);
  const int blocked = L > 1 ? n - n % L : 0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* r = rows + static_cast<std::size_t>(i) * p;
    int k = 0;
    if constexpr (L > 1) {
      for (; k < blocked; k += L) {
        const kernel::Vec<L> c = Cube(MahalanobisProduct<kernel::Vec<L>>(r, centred + k, stride, p));
        for (int l = 0; l < L; ++l) sum += c[l];
      }
    }
    for (; k < n; ++k) sum += Cube(MahalanobisProduct<double>(r, centred + k, stride, p));
  }
  return sum;
}

#if defined(KERNEL_LANES_TWO)
double CubedProductSumTwo(const double* centred, const double* rows, int n, int p) {
  return CubedProductSumOver<2>(centred, rows, n, p);
}
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES double CubedProductSumFour(const double* centred, const double* rows, int n, int p) {
  return CubedProductSumOver<4>(centred, rows, n, p);
}
#endif

}  // namespace

double CubedProductSum(const double* centred, const double* rows, int n, int p, Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return CubedProductSumFour(centred, rows, n, p);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return CubedProductSumTwo(centred, rows, n, p);
#endif
  (void)lanes;
  return CubedProductSumOver<1>(centred, rows, n, p);
}

}  // namespace bellshape

/*
 * Resolves seven exports of one library, then feeds two fixed frequency vectors through them and
 * prints each result. The single-sample entropies and the maximum come first, because the relative
 * measures take those numbers and not the data. The return value reflects only whether the exports
 * were found, not the results.
 */
#include <math.h>

#include "host.h"
#include "entropia.h"

/* Information indices: two samples of relative frequencies over three
 * categories, entropies in bits, and Hutcheson's test of their difference. */
int demo_entropia(void* library) {
  /* These are proportions, so the sizes travel separately as 40 and 30. They stand for counts of
     20, 12, 8 and 24, 3, 3. */
  static const double sample1[3] = {0.5, 0.3, 0.2}; /* from 40 observations */
  static const double sample2[3] = {0.8, 0.1, 0.1}; /* from 30 observations */
  /* Dividing a natural logarithm by log(2) turns it into bits: for three equal categories, 1.0986
     / 0.6931 = 1.585. */
  const double bits = log(2.0);
  double h1, h2, hmax, t = 0.0, probability = 0.0;

  __typeof__(&Entropy) entropy = HOST_FIND(library, Entropy);
  __typeof__(&DispersionEntropy) dispersionEntropy = HOST_FIND(library, DispersionEntropy);
  __typeof__(&Hutcheson) hutcheson = HOST_FIND(library, Hutcheson);
  __typeof__(&MaxEntropy) maxEntropy = HOST_FIND(library, MaxEntropy);
  __typeof__(&RelEntropy) relEntropy = HOST_FIND(library, RelEntropy);
  __typeof__(&Surplus) surplus = HOST_FIND(library, Surplus);
  __typeof__(&Organization) organization = HOST_FIND(library, Organization);
  if (!entropy || !dispersionEntropy || !hutcheson || !maxEntropy || !relEntropy || !surplus ||
      !organization)
    return 1;

  host_print_vector("sample 1 (N = 40)", sample1, 3);
  host_print_vector("sample 2 (N = 30)", sample2, 3);
  h1 = entropy(sample1, 3, bits);
  h2 = entropy(sample2, 3, bits);
  hmax = maxEntropy(3, bits);
  host_print("Entropy H1 (bits)", h1);
  host_print("Entropy H2 (bits)", h2);
  host_print("DispersionEntropy Var(H1) (bits^2)", dispersionEntropy(sample1, 3, 40, bits));
  host_print("DispersionEntropy Var(H2) (bits^2)", dispersionEntropy(sample2, 3, 30, bits));
  host_print("MaxEntropy, 3 categories (bits)", hmax);
  host_print("RelEntropy H1/Hmax", relEntropy(hmax, h1));
  host_print("Surplus of sample 1 (%)", surplus(hmax, h1));
  host_print("Organization Hmax - H1 (bits)", organization(hmax, h1));
  hutcheson(sample1, 3, 40, sample2, 3, 30, bits, &t, &probability);
  host_print("Hutcheson t", t);
  host_print("Hutcheson P(T <= t)", probability);
  /* Doubling the upper tail suits t >= 0; P = 0.975 gives 0.05. */
  host_print("Hutcheson two-sided p-value", 2.0 * (1.0 - probability));
  return 0;
}

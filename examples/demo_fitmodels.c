/*
 * Runs every fit of one library on small fixed data and prints status codes next to results. The
 * regressions share one design and reuse b and v, so each result is printed before the next fit.
 * Each discriminant fit leaves its model in caller-owned arrays, which go straight to the matching
 * classifier together with the same new point. Fit and classifier must stay paired, since the
 * three models have different layouts. A nonzero status is only printed; the return value is 1
 * solely when an export is missing.
 */
#include "host.h"
#include "fitmodels.h"

/* Regression and discriminant analysis: a straight-line fit with its
 * leverages and the Durbin-Watson null moments of the design; Poisson,
 * logistic and probit fits of one regressor; and for each discriminant
 * model a fit to three groups of two variables followed by the
 * classification of a new observation with the arrays the fit wrote. */
int demo_fitmodels(void* library) {
  /* Enumerators are integer constant expressions in C, which the initialised static arrays need
     for their dimensions; a const int would not do. */
  enum { N = 8, P = 2, ROWS = 12, G = 3 };
  /* design: intercept and x = 1 ... 8, column-major */
  static const double design[N * P] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8};
  static const double line[N] = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8, 16.1};
  static const double counts[N] = {1, 0, 2, 3, 3, 5, 6, 9};
  /* Failures and successes overlap along x (success at 3, failure at 4, success at 5, failure at
     6). Without such overlap the logistic and probit likelihoods have no finite maximum. */
  static const double success[N] = {0, 0, 1, 0, 1, 0, 1, 1};
  /* twelve observations of two variables, four per group, column-major */
  static const double data[ROWS * P] = {1, 2, 3, 2, 5, 6, 7, 6, 3, 4, 2, 3,
                                        2, 3, 3, 1, 6, 5, 7, 8, 6, 7, 6, 8};
  /* The sizes cut the row list into consecutive runs: entries 1 to 4 belong to group 1, the next
     four to group 2, the last four to group 3. Every size must be at least 1, or the fits return
     -2. */
  static const int sizes[G] = {4, 4, 4};
  /* Row numbers count from 1. A number outside 1 to ROWS reads as NaN and spoils that group's
     moments. */
  static const int rows[ROWS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  static const double point[P] = {5.5, 6.0};
  double b[P], inverse[P * P], leverages[N], root[P], mean = 0, variance = 0, v[P];
  /* Each linear function takes P + 1 = 3 values, the constant and then one coefficient per
     variable, so three groups fill 9. The covariances are G consecutive 2 x 2 blocks. */
  double functions[(P + 1) * G], covariances[G * P * P], means[P * G], roots[G];
  /* There are P canonical functions of P + 1 values each, while the centroids hold P scores for
     every group. */
  double canonical[(P + 1) * P], centroids[P * G], posterior = 0;
  int status, iterations, group = 0;

  __typeof__(&LinearRegression) linearRegression = HOST_FIND(library, LinearRegression);
  __typeof__(&DurbinWatsonBetaPars) durbinWatson = HOST_FIND(library, DurbinWatsonBetaPars);
  __typeof__(&PoissonRegression) poisson = HOST_FIND(library, PoissonRegression);
  __typeof__(&LogisticRegression) logistic = HOST_FIND(library, LogisticRegression);
  __typeof__(&ProbitRegression) probit = HOST_FIND(library, ProbitRegression);
  __typeof__(&FDA) fda = HOST_FIND(library, FDA);
  __typeof__(&LDA) lda = HOST_FIND(library, LDA);
  __typeof__(&CDA) cda = HOST_FIND(library, CDA);
  __typeof__(&FDAClass) fdaClass = HOST_FIND(library, FDAClass);
  __typeof__(&LDAClass) ldaClass = HOST_FIND(library, LDAClass);
  __typeof__(&CDAClass) cdaClass = HOST_FIND(library, CDAClass);
  if (!linearRegression || !durbinWatson || !poisson || !logistic || !probit || !fda || !lda ||
      !cda || !fdaClass || !ldaClass || !cdaClass)
    return 1;

  status = linearRegression(line, design, b, P, N, inverse, leverages, root);
  host_print_int("LinearRegression status", status);
  host_print_vector("  coefficients (intercept, slope)", b, P);
  host_print_vector("  root diagonal of (X'X)^-1", root, P);
  host_print_vector("  leverages", leverages, N);
  status = durbinWatson(design, P, N, &mean, &variance);
  host_print_int("DurbinWatsonBetaPars status", status);
  host_print("  null mean of d (divisor T - k - 1)", mean);
  host_print("  null variance of d", variance);

  /* The count is passed by address and printed afterwards, so it is set to 50 again before each of
     the three fits. */
  iterations = 50;
  status = poisson(counts, design, b, P, N, &iterations, v);
  host_print_int("PoissonRegression status", status);
  host_print_int("  iterations", iterations);
  host_print_vector("  coefficients", b, P);
  host_print_vector("  variances", v, P);
  iterations = 50;
  status = logistic(success, design, b, P, N, &iterations, v);
  host_print_int("LogisticRegression status", status);
  host_print_int("  iterations", iterations);
  host_print_vector("  coefficients", b, P);
  host_print_vector("  variances", v, P);
  iterations = 50;
  status = probit(success, design, b, P, N, &iterations, v);
  host_print_int("ProbitRegression status", status);
  host_print_int("  iterations", iterations);
  host_print_vector("  coefficients", b, P);
  host_print_vector("  variances", v, P);

  host_print_vector("new observation to classify", point, P);
  status = fda(data, ROWS, P, sizes, G, rows, functions);
  host_print_int("FDA status", status);
  host_print_vector("  function of group 1 (constant first)", functions, P + 1);
  /* Picks the largest linear score and reports its group counted from 1. Here group 2 wins with a
     posterior of about 0.998, group 3 being the closest rival. */
  status = fdaClass(point, functions, P, G, &group, &posterior);
  host_print_int("  FDAClass status", status);
  host_print_int("  group", group);
  host_print("  posterior", posterior);

  /* Each group keeps its own covariance, whose determinant must exceed 1e-6. The determinants here
     are 0.5, 1 and 0.5, so the stored roots are about 0.707, 1 and 0.707. */
  status = lda(data, ROWS, P, sizes, G, rows, covariances, means, roots);
  host_print_int("LDA status", status);
  host_print_vector("  group means (variables per group)", means, P * G);
  host_print_vector("  root determinants", roots, G);
  status = ldaClass(point, covariances, means, roots, P, G, &group, &posterior);
  host_print_int("  LDAClass status", status);
  host_print_int("  group", group);
  host_print("  posterior", posterior);

  status = cda(data, ROWS, P, sizes, G, rows, canonical, centroids);
  host_print_int("CDA status", status);
  host_print_vector("  first canonical function", canonical, P + 1);
  host_print_vector("  centroids (functions per group)", centroids, P * G);
  /* The centroids come before the functions here, the reverse of the order in which CDA takes
     them. The nearest centroid decides, so there is no posterior. */
  status = cdaClass(point, centroids, canonical, P, G, &group);
  host_print_int("  CDAClass status", status);
  host_print_int("  group", group);
  return 0;
}

/*
 * Fits each model to small fixed designs and records its status and output arrays through the put
 * functions. The regressions share one design matrix, built at the start of cases_fitmodels. Each
 * discriminant fit fills arrays that its classifier then reads for one new observation, so a fit
 * has to come before its classifier. Outputs are preset before the calls, with UNWRITTEN for
 * doubles and -1 for group numbers.
 */
#include "conformance.h"
#include "fitmodels.h"

/* Least squares, the Durbin-Watson moments and the three generalized linear
 * models on small designs with an intercept column; the three discriminant
 * fits on three groups of five observations of two variables, each model
 * handed to its classifier. */
static void put_status(const char* exportName, const char* tag, int status) {
  char label[64];
  snprintf(label, sizeof label, "%s_status", tag);
  put_int(exportName, label, status);
}

/* which: bit 0 Poisson, bit 1 logistic, bit 2 probit */
static void run_glm(const char* tag, const double* y, const double* x, int n, int models) {
  double coefficients[2], variances[2];
  int iterations, status;
  char label[64];
  const char* names[3] = {"PoissonRegression", "LogisticRegression", "ProbitRegression"};
  int which;
  for (which = 0; which < 3; ++which) {
    /* The mask selects the models: 1 runs Poisson alone, 2 logistic alone, and 7 all three on the
       same y. */
    if (!(models & (1 << which))) continue;
    fill_unwritten(coefficients, 2);
    fill_unwritten(variances, 2);
    /* Passed by address and recorded after the call, so it is set back to 50 for each model;
       otherwise one model could start from the count left by the model before it. */
    iterations = 50;
    if (which == 0)
      status = CALL(PoissonRegression)(y, x, coefficients, 2, n, &iterations, variances);
    else if (which == 1)
      status = CALL(LogisticRegression)(y, x, coefficients, 2, n, &iterations, variances);
    else
      status = CALL(ProbitRegression)(y, x, coefficients, 2, n, &iterations, variances);
    put_status(names[which], tag, status);
    snprintf(label, sizeof label, "%s_iterations", tag);
    put_int(names[which], label, iterations);
    snprintf(label, sizeof label, "%s_coefficients", tag);
    put_vector(names[which], label, coefficients, 2);
    snprintf(label, sizeof label, "%s_variances", tag);
    put_vector(names[which], label, variances, 2);
  }
}

void cases_fitmodels(void) {
  /* Enumerators are constant expressions in C, which the static arrays with initialisers below
     require of their sizes; a const int would not do. */
  enum { N = 12, P = 2, G = 3, R = 15 };
  /* Design: intercept and dose 1 ... 12, column-major */
  double design[N * P];
  static const double response[N] = {3.1, 4.9, 5.2, 7.8, 8.1, 9.9, 12.2, 12.8, 15.1, 16.4, 17.2, 20.3};
  static const double counts[N] = {1, 0, 2, 2, 3, 5, 4, 7, 6, 9, 11, 12};
  /* Zeros and ones overlap along the dose (a 1 at dose 3, a 0 at dose 10), so no cut-off separates
     them. With complete separation, the maximum likelihood slope of a logistic or probit model
     would be infinite. */
  static const double binary[N] = {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1};
  /* Strictly between 0 and 1, so the logistic model also gets responses that are not binary. */
  static const double proportions[N] = {0.05, 0.1, 0.1, 0.2, 0.25, 0.3, 0.45, 0.5, 0.6, 0.7, 0.75, 0.9};
  /* Three groups of five, two variables, column-major (15 x 2) */
  static const double data[R * 2] = {
      4.1, 4.8, 5.2, 4.4, 5.0, 6.9, 6.2, 7.4, 6.6, 7.1, 5.8, 6.3, 5.5, 6.0, 6.8,
      2.9, 3.4, 3.1, 2.6, 3.7, 3.0, 2.5, 3.3, 2.8, 3.6, 4.9, 5.6, 5.1, 4.4, 5.3};
  /* The sizes add up to R and divide the index list below into consecutive blocks of five. Row
     numbers there start at 1: rows 1 to 5, 6 to 10 and 11 to 15. */
  static const int sizes[G] = {5, 5, 5};
  /* Rows of each group, listed out of order within the group */
  static const int indices[R] = {3, 1, 2, 5, 4, 6, 7, 8, 10, 9, 15, 11, 12, 13, 14};
  static const double observation[2] = {6.1, 4.0};
  double coefficients[P], inverse[P * P], leverages[N], root[P], mean, variance;
  double functions[(P + 1) * G], covariances[G * P * P], means[P * G], rootDet[G];
  double canonical[(P + 1) * P], centroids[P * G], posterior;
  int i, status, group;

  for (i = 0; i < N; ++i) {
    design[i] = 1.0;
    /* The second column starts at offset N: observation i = 0 has dose 1 in design[12]. */
    design[N + i] = (double)(i + 1);
  }
  fill_unwritten(coefficients, P);
  fill_unwritten(inverse, P * P);
  fill_unwritten(leverages, N);
  fill_unwritten(root, P);
  status = CALL(LinearRegression)(response, design, coefficients, P, N, inverse, leverages, root);
  put_status("LinearRegression", "dose", status);
  put_vector("LinearRegression", "coefficients", coefficients, P);
  put_vector("LinearRegression", "inverse", inverse, P * P);
  put_vector("LinearRegression", "leverages", leverages, N);
  put_vector("LinearRegression", "root_diagonal", root, P);

  /* Scalars are preset by assignment, since fill_unwritten works on arrays. */
  mean = variance = UNWRITTEN;
  status = CALL(DurbinWatsonBetaPars)(design, P, N, &mean, &variance);
  put_status("DurbinWatsonBetaPars", "dose", status);
  put_double("DurbinWatsonBetaPars", "mean", mean);
  put_double("DurbinWatsonBetaPars", "variance", variance);

  /* Each response goes to the models that suit it: counts to Poisson, zeros and ones to all three,
     proportions to logistic only. */
  run_glm("counts", counts, design, N, 1);
  run_glm("binary", binary, design, N, 7);
  run_glm("proportions", proportions, design, N, 2);

  fill_unwritten(functions, (P + 1) * G);
  status = CALL(FDA)(data, R, P, sizes, G, indices, functions);
  put_status("FDA", "groups", status);
  put_vector("FDA", "functions", functions, (P + 1) * G);
  group = -1;
  posterior = UNWRITTEN;
  /* Reads the functions array exactly as FDA left it, so a difference in the fit can also show up
     in the group and posterior. */
  status = CALL(FDAClass)(observation, functions, P, G, &group, &posterior);
  put_status("FDAClass", "observation", status);
  put_int("FDAClass", "group", group);
  put_double("FDAClass", "posterior", posterior);

  fill_unwritten(covariances, G * P * P);
  fill_unwritten(means, P * G);
  fill_unwritten(rootDet, G);
  status = CALL(LDA)(data, R, P, sizes, G, indices, covariances, means, rootDet);
  put_status("LDA", "groups", status);
  put_vector("LDA", "covariances", covariances, G * P * P);
  put_vector("LDA", "means", means, P * G);
  put_vector("LDA", "root_determinants", rootDet, G);
  /* Reset so that the group found by FDAClass cannot pass for a result of LDAClass. */
  group = -1;
  posterior = UNWRITTEN;
  status = CALL(LDAClass)(observation, covariances, means, rootDet, P, G, &group, &posterior);
  put_status("LDAClass", "observation", status);
  put_int("LDAClass", "group", group);
  put_double("LDAClass", "posterior", posterior);

  fill_unwritten(canonical, (P + 1) * P);
  fill_unwritten(centroids, P * G);
  status = CALL(CDA)(data, R, P, sizes, G, indices, canonical, centroids);
  put_status("CDA", "groups", status);
  put_vector("CDA", "functions", canonical, (P + 1) * P);
  put_vector("CDA", "centroids", centroids, P * G);
  group = -1;
  /* The classifier takes centroids before the canonical functions, the reverse of their order in
     CDA, and gives no posterior. Both are double arrays, so the compiler would not notice a swap. */
  status = CALL(CDAClass)(observation, centroids, canonical, P, G, &group);
  put_status("CDAClass", "observation", status);
  put_int("CDAClass", "group", group);
}

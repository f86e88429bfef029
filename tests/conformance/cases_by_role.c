/* A case for every export of the registry (tests/support/export_registry.h),
 * made from its role: inputs drawn from a fixed stream for the role's kind of
 * arguments, its outputs printed under labels "role_...". A new export is
 * called, through the frame probe on 32-bit Windows, as soon as it is
 * registered; a new role needs its run_<role> below, without which the table
 * at the end does not compile. The worked cases of cases_<library>.c add the
 * values of known examples.
 *
 * Every input is an exact binary fraction (an integer times a power of two,
 * with few enough bits that every sum and product below is exact), so each
 * build passes the same bits to the export whatever its floating-point unit
 * and precision. */
#include "conformance.h"

#include "export_registry.h"

#include <string.h>

/* The export's declaration in its header has its role's type. */
#define CHECK_ROLE(library, name, role)                                            \
  _Static_assert(__builtin_types_compatible_p(__typeof__(&name), Role##role),     \
                 #name " is declared in " #library ".h with another signature " \
                       "than its role " #role);
STATLIBS_REGISTRY_BELLSHAPE(CHECK_ROLE)
STATLIBS_REGISTRY_ENTROPIA(CHECK_ROLE)
STATLIBS_REGISTRY_FITMODELS(CHECK_ROLE)
STATLIBS_REGISTRY_LIFEFIT(CHECK_ROLE)
STATLIBS_REGISTRY_TALLYGRID(CHECK_ROLE)
STATLIBS_REGISTRY_PROXMAP(CHECK_ROLE)
#undef CHECK_ROLE

/* ---- The stream of inputs ---- */

static unsigned long long state;

static void restart(void) { state = 0x9e3779b97f4a7c15ULL; }

/* 20 random bits. */
static unsigned bits20(void) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return (unsigned)(state >> 44);
}

/* k / 2^20 in [0, 1). */
static double uniform(void) { return (double)bits20() * (1.0 / 1048576.0); }

/* A right-skewed sample: 1 + 8 u v, u and v uniform. */
static void sample(double* x, int n) {
  int i;
  for (i = 0; i < n; ++i) {
    double u = uniform();
    x[i] = 1.0 + 8.0 * u * uniform();
  }
}

/* Counts 1 ... top. */
static void counts(double* x, int n, unsigned top) {
  int i;
  for (i = 0; i < n; ++i) x[i] = (double)(bits20() % top + 1u);
}

/* A distribution of k categories: counts of 256 observations, by 256. */
static void proportions(double* p, int k) {
  unsigned left = 256u;
  int i;
  for (i = 0; i < k - 1; ++i) {
    unsigned c = 1u + bits20() % (2u * left / (unsigned)(k - i));
    if (c > left - (unsigned)(k - 1 - i)) c = left - (unsigned)(k - 1 - i);
    p[i] = (double)c / 256.0;
    left -= c;
  }
  p[k - 1] = (double)left / 256.0;
}

/* n times 1 ... 40 (sorted when asked), about one in four censored. */
static void censored(double* t, double* s, int n, int sorted) {
  int i, j;
  for (i = 0; i < n; ++i) {
    double u = uniform();
    t[i] = (double)(1 + (int)(40.0 * u * uniform()));
    s[i] = bits20() % 4u == 0u ? 0.0 : 1.0;
  }
  if (!sorted) return;
  for (i = 1; i < n; ++i) {
    double ti = t[i], si = s[i];
    for (j = i; j > 0 && t[j - 1] > ti; --j) {
      t[j] = t[j - 1];
      s[j] = s[j - 1];
    }
    t[j] = ti;
    s[j] = si;
  }
}

/* n rows: a column of ones and two regressors in [-1, 1), column-major. */
static void design(double* x, int n) {
  int i;
  for (i = 0; i < n; ++i) {
    x[i] = 1.0;
    x[i + n] = 2.0 * uniform() - 1.0;
    x[i + 2 * n] = 2.0 * uniform() - 1.0;
  }
}

static void put_label(const char* name, const char* what, double value) {
  char label[64];
  snprintf(label, sizeof label, "role_%s", what);
  put_double(name, label, value);
}

static void put_label_int(const char* name, const char* what, int value) {
  char label[64];
  snprintf(label, sizeof label, "role_%s", what);
  put_int(name, label, value);
}

static void put_label_vector(const char* name, const char* what, const double* v, int n) {
  char label[64];
  snprintf(label, sizeof label, "role_%s", what);
  put_vector(name, label, v, n);
}

#define ARM(role, name) ((Role##role)conformance_arm(name))

/* ---- bellshape ---- */

static void run_OneSampleTest(const char* name) {
  double x[40], p = UNWRITTEN;
  sample(x, 40);
  put_label(name, "statistic", ARM(OneSampleTest, name)(x, 40, &p));
  put_label(name, "probability", p);
}

/* Against the normal law of mean 3 and sd 2. */
static void run_GivenLawTest(const char* name) {
  double x[40], p = UNWRITTEN;
  sample(x, 40);
  put_label(name, "statistic", ARM(GivenLawTest, name)(x, 3.0, 2.0, 40, &p));
  put_label(name, "probability", p);
}

/* Nine classes at midpoints 0, 0.5, ..., 4. */
static void run_GroupedTest(const char* name) {
  double f[9], values[9], expected[9], p = UNWRITTEN;
  int j;
  counts(f, 9, 25u);
  for (j = 0; j < 9; ++j) values[j] = 0.5 * j;
  fill_unwritten(expected, 9);
  put_label(name, "statistic", ARM(GroupedTest, name)(f, expected, values, 9, &p));
  put_label_vector(name, "expected", expected, 9);
  put_label(name, "probability", p);
}

/* Windows 1 and 3 on a sample of 30. */
static void run_SpacingTest(const char* name) {
  double x[30], critical;
  int m;
  sample(x, 30);
  for (m = 1; m <= 3; m += 2) {
    char what[32];
    critical = UNWRITTEN;
    snprintf(what, sizeof what, "m%d", m);
    put_label(name, what, ARM(SpacingTest, name)(x, 30, m, &critical));
    snprintf(what, sizeof what, "m%d_critical", m);
    put_label(name, what, critical);
  }
}

/* 30 observations of 3 variables. */
static void run_MultivariateTest(const char* name) {
  double x[90], p = UNWRITTEN;
  sample(x, 90);
  put_label(name, "statistic", ARM(MultivariateTest, name)(x, 30, 3, &p));
  put_label(name, "probability", p);
}

/* ---- entropia (units: nats and ln 2 as a literal, for bits) ---- */

#define LN2 0.69314718055994531

static void run_EntropyOf(const char* name) {
  double p[12];
  proportions(p, 12);
  put_label(name, "nats", ARM(EntropyOf, name)(p, 12, 1.0));
  put_label(name, "bits", ARM(EntropyOf, name)(p, 12, LN2));
}

static void run_EntropyVariance(const char* name) {
  double p[12];
  proportions(p, 12);
  put_label(name, "nats", ARM(EntropyVariance, name)(p, 12, 256, 1.0));
}

static void run_EntropyComparison(const char* name) {
  double p1[8], p2[10], t = UNWRITTEN, p = UNWRITTEN;
  proportions(p1, 8);
  proportions(p2, 10);
  ARM(EntropyComparison, name)(p1, 8, 256, p2, 10, 256, 1.0, &t, &p);
  put_label(name, "statistic", t);
  put_label(name, "probability", p);
}

static void run_MaximumEntropy(const char* name) {
  put_label(name, "9_nats", ARM(MaximumEntropy, name)(9, 1.0));
  put_label(name, "40_bits", ARM(MaximumEntropy, name)(40, LN2));
}

/* An entropy of 1.75 against maxima of 2 and 3.5. */
static void run_EntropyAgainstMaximum(const char* name) {
  put_label(name, "of_2", ARM(EntropyAgainstMaximum, name)(2.0, 1.75));
  put_label(name, "of_3.5", ARM(EntropyAgainstMaximum, name)(3.5, 1.75));
}

/* ---- fitmodels ---- */

enum { ROWS = 36, VARS = 3, GROUPS = 4 };

static void run_LeastSquares(const char* name) {
  enum { N = 40 };
  double x[N * 3], y[N], b[3], inverse[9], h[N], root[3];
  design(x, N);
  sample(y, N);
  fill_unwritten(b, 3);
  fill_unwritten(inverse, 9);
  fill_unwritten(h, N);
  fill_unwritten(root, 3);
  put_label_int(name, "status", ARM(LeastSquares, name)(y, x, b, 3, N, inverse, h, root));
  put_label_vector(name, "coefficients", b, 3);
  put_label_vector(name, "inverse", inverse, 9);
  put_label_vector(name, "leverages", h, N);
  put_label_vector(name, "root_diagonal", root, 3);
}

static void run_DurbinWatsonMoments(const char* name) {
  enum { N = 40 };
  double x[N * 3], mean = UNWRITTEN, variance = UNWRITTEN;
  design(x, N);
  put_label_int(name, "status", ARM(DurbinWatsonMoments, name)(x, 3, N, &mean, &variance));
  put_label(name, "mean", mean);
  put_label(name, "variance", variance);
}

/* 0/1 outcomes with probability 0.625 + 0.25 x1 - 0.125 x2. */
static void run_GeneralizedLinearModel(const char* name) {
  enum { N = 60 };
  double x[N * 3], y[N], b[3], variances[3];
  int i, iterations = 50;
  design(x, N);
  for (i = 0; i < N; ++i) y[i] = uniform() < 0.625 + 0.25 * x[i + N] - 0.125 * x[i + 2 * N] ? 1.0 : 0.0;
  fill_unwritten(b, 3);
  fill_unwritten(variances, 3);
  put_label_int(name, "status", ARM(GeneralizedLinearModel, name)(y, x, b, 3, N, &iterations, variances));
  put_label_int(name, "iterations", iterations);
  put_label_vector(name, "coefficients", b, 3);
  put_label_vector(name, "variances", variances, 3);
}

/* Four groups of 9 rows of three variables, each group's rows listed every
 * fourth: uniform noise about group means at the corners of an irregular
 * tetrahedron, so that the between-group scatter has full rank and distinct
 * eigenvalues (each canonical function is determined up to sign). */
static void groups(double* data, int* sizes, int* indices) {
  static const double shift[GROUPS][VARS] = {
      {0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {0.5, 1.5, 0.0}, {0.25, 0.5, 1.0}};
  int i, j, k, r = 0;
  for (i = 0; i < ROWS; ++i)
    for (j = 0; j < VARS; ++j) data[i + j * ROWS] = uniform() + shift[i % GROUPS][j];
  for (k = 0; k < GROUPS; ++k) {
    sizes[k] = ROWS / GROUPS;
    for (i = k; i < ROWS; i += GROUPS) indices[r++] = i + 1;
  }
}

static void run_FisherDiscriminant(const char* name) {
  double data[ROWS * VARS], functions[(VARS + 1) * GROUPS];
  int sizes[GROUPS], indices[ROWS];
  groups(data, sizes, indices);
  fill_unwritten(functions, (VARS + 1) * GROUPS);
  put_label_int(name, "status",
                ARM(FisherDiscriminant, name)(data, ROWS, VARS, sizes, GROUPS, indices, functions));
  put_label_vector(name, "functions", functions, (VARS + 1) * GROUPS);
}

static void run_LinearDiscriminant(const char* name) {
  double data[ROWS * VARS], covariances[GROUPS * VARS * VARS], means[VARS * GROUPS], roots[GROUPS];
  int sizes[GROUPS], indices[ROWS];
  groups(data, sizes, indices);
  fill_unwritten(covariances, GROUPS * VARS * VARS);
  fill_unwritten(means, VARS * GROUPS);
  fill_unwritten(roots, GROUPS);
  put_label_int(name, "status",
                ARM(LinearDiscriminant, name)(data, ROWS, VARS, sizes, GROUPS, indices, covariances,
                                              means, roots));
  put_label_vector(name, "covariances", covariances, GROUPS * VARS * VARS);
  put_label_vector(name, "means", means, VARS * GROUPS);
  put_label_vector(name, "root_determinants", roots, GROUPS);
}

static void run_CanonicalDiscriminant(const char* name) {
  double data[ROWS * VARS], functions[(VARS + 1) * VARS], centroids[VARS * GROUPS];
  int sizes[GROUPS], indices[ROWS];
  groups(data, sizes, indices);
  fill_unwritten(functions, (VARS + 1) * VARS);
  fill_unwritten(centroids, VARS * GROUPS);
  put_label_int(name, "status",
                ARM(CanonicalDiscriminant, name)(data, ROWS, VARS, sizes, GROUPS, indices, functions,
                                                 centroids));
  put_label_vector(name, "functions", functions, (VARS + 1) * VARS);
  put_label_vector(name, "centroids", centroids, VARS * GROUPS);
}

/* The classifiers take a model drawn from the stream (coefficients in
 * [-1, 1), positive definite covariance blocks, positive root determinants)
 * and classify four observations. */
static void observations(double* x) {
  int i;
  for (i = 0; i < 4 * VARS; ++i) x[i] = 2.0 * uniform();
}

static void run_FisherClassifier(const char* name) {
  double functions[(VARS + 1) * GROUPS], x[4 * VARS], posterior;
  int i, group;
  for (i = 0; i < (VARS + 1) * GROUPS; ++i) functions[i] = 2.0 * uniform() - 1.0;
  observations(x);
  for (i = 0; i < 4; ++i) {
    char what[32];
    group = -1;
    posterior = UNWRITTEN;
    snprintf(what, sizeof what, "x%d_status", i);
    put_label_int(name, what,
                  ARM(FisherClassifier, name)(x + i * VARS, functions, VARS, GROUPS, &group, &posterior));
    snprintf(what, sizeof what, "x%d_group", i);
    put_label_int(name, what, group);
    snprintf(what, sizeof what, "x%d_posterior", i);
    put_label(name, what, posterior);
  }
}

static void run_LinearClassifier(const char* name) {
  double covariances[GROUPS * VARS * VARS], means[VARS * GROUPS], roots[GROUPS], x[4 * VARS];
  double posterior;
  int g, i, j, group;
  /* Diagonal in [1, 2), off-diagonal below 1/8 in magnitude: dominant. */
  for (g = 0; g < GROUPS; ++g) {
    double* c = covariances + g * VARS * VARS;
    for (i = 0; i < VARS; ++i) {
      c[i + i * VARS] = 1.0 + uniform();
      for (j = 0; j < i; ++j) c[i + j * VARS] = c[j + i * VARS] = 0.25 * uniform() - 0.125;
    }
    roots[g] = 0.5 + uniform();
  }
  for (i = 0; i < VARS * GROUPS; ++i) means[i] = 2.0 * uniform();
  observations(x);
  for (i = 0; i < 4; ++i) {
    char what[32];
    group = -1;
    posterior = UNWRITTEN;
    snprintf(what, sizeof what, "x%d_status", i);
    put_label_int(name, what,
                  ARM(LinearClassifier, name)(x + i * VARS, covariances, means, roots, VARS, GROUPS,
                                              &group, &posterior));
    snprintf(what, sizeof what, "x%d_group", i);
    put_label_int(name, what, group);
    snprintf(what, sizeof what, "x%d_posterior", i);
    put_label(name, what, posterior);
  }
}

static void run_CanonicalClassifier(const char* name) {
  double centroids[VARS * GROUPS], functions[(VARS + 1) * VARS], x[4 * VARS];
  int i, group;
  for (i = 0; i < VARS * GROUPS; ++i) centroids[i] = 2.0 * uniform() - 1.0;
  for (i = 0; i < (VARS + 1) * VARS; ++i) functions[i] = 2.0 * uniform() - 1.0;
  observations(x);
  for (i = 0; i < 4; ++i) {
    char what[32];
    group = -1;
    snprintf(what, sizeof what, "x%d_status", i);
    put_label_int(name, what,
                  ARM(CanonicalClassifier, name)(x + i * VARS, centroids, functions, VARS, GROUPS,
                                                 &group));
    snprintf(what, sizeof what, "x%d_group", i);
    put_label_int(name, what, group);
  }
}

/* ---- lifefit ---- */

static void run_ProductLimit(const char* name) {
  enum { N = 30 };
  double t[N], s[N], curve[N], times[N], se[N], lower[N], upper[N];
  int m = -1;
  censored(t, s, N, 1);
  fill_unwritten(curve, N);
  fill_unwritten(times, N);
  fill_unwritten(se, N);
  fill_unwritten(lower, N);
  fill_unwritten(upper, N);
  ARM(ProductLimit, name)(t, s, N, curve, times, &m, 0.95, se, lower, upper);
  put_label_int(name, "m", m);
  put_label_vector(name, "curve", curve, N);
  put_label_vector(name, "times", times, N);
  put_label_vector(name, "std_error", se, N);
  put_label_vector(name, "lower", lower, N);
  put_label_vector(name, "upper", upper, N);
}

static void run_GoodnessOfFit(const char* name) {
  double o[10], e[10];
  counts(o, 10, 30u);
  counts(e, 10, 30u);
  put_label(name, "statistic", ARM(GoodnessOfFit, name)(o, e, 10));
}

/* A censored sample of 25 (unsorted) and the grid 1, 4, ..., 34. */
enum { FIT_N = 25, FIT_M = 12 };
static void fit_inputs(double* t, double* s, double* grid, double* freq) {
  int i;
  censored(t, s, FIT_N, 0);
  for (i = 0; i < FIT_M; ++i) grid[i] = 1.0 + 3.0 * i;
  fill_unwritten(freq, FIT_M);
}

static void run_OneParameterFit(const char* name) {
  double t[FIT_N], s[FIT_N], grid[FIT_M], freq[FIT_M], a = UNWRITTEN, criterion = UNWRITTEN;
  fit_inputs(t, s, grid, freq);
  ARM(OneParameterFit, name)(t, s, FIT_N, freq, grid, FIT_M, &a, &criterion);
  put_label_vector(name, "freq", freq, FIT_M);
  put_label(name, "estimate", a);
  put_label(name, "criterion", criterion);
}

static void two_parameter_fit(const char* name, RoleTwoParameterFit fit) {
  double t[FIT_N], s[FIT_N], grid[FIT_M], freq[FIT_M];
  double a = UNWRITTEN, b = UNWRITTEN, criterion = UNWRITTEN;
  fit_inputs(t, s, grid, freq);
  fit(t, s, FIT_N, freq, grid, FIT_M, &a, &b, &criterion);
  put_label_vector(name, "freq", freq, FIT_M);
  put_label(name, "estimate", a);
  put_label(name, "second", b);
  put_label(name, "criterion", criterion);
}

static void run_TwoParameterFit(const char* name) {
  two_parameter_fit(name, ARM(TwoParameterFit, name));
}

static void run_SearchedFit(const char* name) { two_parameter_fit(name, ARM(SearchedFit, name)); }

static void run_TwoSampleTest(const char* name) {
  double t1[20], s1[20], t2[17], s2[17], p = UNWRITTEN;
  censored(t1, s1, 20, 0);
  censored(t2, s2, 17, 0);
  put_label(name, "statistic", ARM(TwoSampleTest, name)(t1, s1, 20, t2, s2, 17, &p));
  put_label(name, "probability", p);
}

static void run_ProportionalHazards(const char* name) {
  enum { N = 30, P = 2 };
  double t[N], s[N], z[N * P], beta[P], information[P];
  int i, iterations = -1;
  censored(t, s, N, 0);
  for (i = 0; i < N * P; ++i) z[i] = 2.0 * uniform() - 1.0;
  fill_unwritten(beta, P);
  fill_unwritten(information, P);
  put_label_int(name, "status",
                ARM(ProportionalHazards, name)(t, s, z, beta, information, N, P, &iterations));
  put_label_vector(name, "beta", beta, P);
  put_label_vector(name, "information", information, P);
  put_label_int(name, "iterations", iterations);
}

/* ---- tallygrid: 4 x 5 tables of counts 1 ... 30 ---- */

static void run_TableStatistic(const char* name) {
  double t[20];
  counts(t, 20, 30u);
  put_label(name, "statistic", ARM(TableStatistic, name)(t, 4, 5));
}

static void run_TableCount(const char* name) {
  double t[20];
  counts(t, 20, 30u);
  put_label(name, "statistic", ARM(TableCount, name)(t, 4, 5));
}

static void run_PowerDivergence(const char* name) {
  double t[20];
  counts(t, 20, 30u);
  put_label(name, "two_thirds", ARM(PowerDivergence, name)(t, 4, 5, 2.0 / 3.0));
  put_label(name, "minus_half", ARM(PowerDivergence, name)(t, 4, 5, -0.5));
}

static void run_HellingerDivergence(const char* name) {
  double t[20];
  counts(t, 20, 30u);
  put_label(name, "half", ARM(HellingerDivergence, name)(t, 4, 5, 0.5));
  put_label(name, "one", ARM(HellingerDivergence, name)(t, 4, 5, 1.0));
}

static void run_TableMeasure(const char* name) {
  double t[20], extra = UNWRITTEN;
  counts(t, 20, 30u);
  put_label(name, "value", ARM(TableMeasure, name)(t, 4, 5, &extra));
  put_label(name, "second", extra);
}

static void run_SomersPair(const char* name) {
  double t[20], d1 = UNWRITTEN, d2 = UNWRITTEN;
  counts(t, 20, 30u);
  ARM(SomersPair, name)(t, 4, 5, &d1, &d2);
  put_label(name, "first", d1);
  put_label(name, "second", d2);
}

static void run_SquareTableTest(const char* name) {
  double t[25];
  counts(t, 25, 40u);
  put_label(name, "statistic", ARM(SquareTableTest, name)(t, 5));
}

/* A 3 x 4 table of counts 1 ... 8, 2000 random tables. */
static void run_MonteCarloExactTest(const char* name) {
  double t[12];
  counts(t, 12, 8u);
  put_label(name, "p_value", ARM(MonteCarloExactTest, name)(t, 3, 4, 2000.0));
}

/* ---- proxmap: eight points in three dimensions ---- */

enum { POINTS = 8, DIMS = 3 };

static void configuration(double* points) {
  int i;
  for (i = 0; i < POINTS * DIMS; ++i) points[i] = 4.0 * uniform() - 2.0;
}

static void run_Distances(const char* name) {
  double points[POINTS * DIMS], d[POINTS * POINTS];
  int metric;
  configuration(points);
  for (metric = 1; metric <= 2; ++metric) {
    fill_unwritten(d, POINTS * POINTS);
    ARM(Distances, name)(points, d, DIMS, POINTS, metric);
    put_label_vector(name, metric == 1 ? "euclidean" : "city_block", d, POINTS * POINTS);
  }
}

/* A symmetric matrix of distances in (0, 4) with a zero diagonal. */
static void run_DoubleCentring(const char* name) {
  double d[POINTS * POINTS], b[POINTS * POINTS];
  int i, j;
  for (i = 0; i < POINTS; ++i) {
    d[i + i * POINTS] = 0.0;
    for (j = 0; j < i; ++j) d[i + j * POINTS] = d[j + i * POINTS] = 4.0 * uniform() + 0.015625;
  }
  fill_unwritten(b, POINTS * POINTS);
  ARM(DoubleCentring, name)(d, b, POINTS);
  put_label_vector(name, "products", b, POINTS * POINTS);
}

/* A symmetric matrix with well separated eigenvalues of both signs (the
 * diagonal 7, 5, ..., -7 and off-diagonal elements below 1/4), so that its
 * eigenvectors are determined up to sign on every platform. */
static void run_ClassicalScaling(const char* name) {
  double b[POINTS * POINTS], coordinates[POINTS * POINTS], eigenvalues[POINTS];
  int i, j, dimensions = -1;
  for (i = 0; i < POINTS; ++i) {
    b[i + i * POINTS] = 7.0 - 2.0 * i;
    for (j = 0; j < i; ++j) b[i + j * POINTS] = b[j + i * POINTS] = 0.5 * uniform() - 0.25;
  }
  fill_unwritten(coordinates, POINTS * POINTS);
  fill_unwritten(eigenvalues, POINTS);
  put_label_int(name, "status",
                ARM(ClassicalScaling, name)(b, POINTS, coordinates, eigenvalues, &dimensions));
  put_label_vector(name, "eigenvalues", eigenvalues, POINTS);
  put_label_int(name, "dimensions", dimensions);
  put_label_vector(name, "coordinates", coordinates, POINTS * POINTS);
}

/* Towards two dimensions by steps of 0.2, stopping once a step changes the
 * stress by less than 1 % (at most 8 steps). Of the last pass's scaling it
 * prints the two leading eigenvalues and coordinate columns, the scaling the
 * stress is measured against: the other eigenvalues of eight points in three
 * dimensions are zero up to rounding, residues of the rotations (the
 * ClassicalScaling case prints a whole decomposition). */
static void run_StressDescent(const char* name) {
  enum { MAXIT = 8 };
  double points[POINTS * DIMS], coordinates[POINTS * POINTS], eigenvalues[POINTS], stress[MAXIT];
  int iterations = -1, status;
  configuration(points);
  fill_unwritten(coordinates, POINTS * POINTS);
  fill_unwritten(eigenvalues, POINTS);
  fill_unwritten(stress, MAXIT);
  status = ARM(StressDescent, name)(points, DIMS, POINTS, 2, coordinates, eigenvalues, 1, MAXIT,
                                    &iterations, stress, 0.2, 1e-2);
  put_label_int(name, "status", status);
  put_label_int(name, "iterations", iterations);
  put_label_vector(name, "stress", stress, MAXIT);
  put_label_vector(name, "points", points, POINTS * DIMS);
  put_label_vector(name, "eigenvalues", eigenvalues, 2);
  put_label_vector(name, "coordinates", coordinates, 2 * POINTS);
}

/* ---- The table: every registered export with its role's case ---- */

static const struct {
  const char* library;
  const char* name;
  void (*run)(const char* name);
} registered[] = {
#define ROLE_CASE(library, name, role) {#library, #name, run_##role},
    /* clang-format off */
    STATLIBS_REGISTRY_ENTROPIA(ROLE_CASE)
    STATLIBS_REGISTRY_FITMODELS(ROLE_CASE)
    STATLIBS_REGISTRY_LIFEFIT(ROLE_CASE)
    STATLIBS_REGISTRY_BELLSHAPE(ROLE_CASE)
    STATLIBS_REGISTRY_TALLYGRID(ROLE_CASE)
    STATLIBS_REGISTRY_PROXMAP(ROLE_CASE)
    /* clang-format on */
#undef ROLE_CASE
};

void cases_by_role(const char* library) {
  size_t i;
  for (i = 0; i < sizeof registered / sizeof registered[0]; ++i) {
    if (strcmp(registered[i].library, library) != 0) continue;
    restart();
    registered[i].run(registered[i].name);
  }
}

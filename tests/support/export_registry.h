// The registry of exports: every export of the suite with its library and its
// role, the kind of arguments it takes. The fuzz targets, the thread test and
// the hostile-input tables iterate over this list instead of naming exports,
// so that a new export is added here once (besides its header, its
// exports.list and its Python table) and every harness then reaches it, or
// fails to compile until it knows the export's role.
//
// Checks: each role fixes one function-pointer type (calling convention
// included); a static_assert below holds every export's declaration in its
// header against its role's type; the reliability_coverage test holds these
// lists against each library's exports.list (same names, same order).
#pragma once

#include <type_traits>
#include <vector>

#include "bellshape.h"
#include "entropia.h"
#include "fitmodels.h"
#include "lifefit.h"
#include "proxmap.h"
#include "tallygrid.h"

// One line per export: X(library, name, role), in the order of the library's
// exports.list.
#define STATLIBS_REGISTRY_BELLSHAPE(X)                 \
  X(bellshape, SkewnessTest, OneSampleTest)            \
  X(bellshape, KurtosisTest, OneSampleTest)            \
  X(bellshape, DAgostinoTest, OneSampleTest)           \
  X(bellshape, GearyTest, OneSampleTest)               \
  X(bellshape, JarqueBeraTest, OneSampleTest)          \
  X(bellshape, KolmogorovTest, OneSampleTest)          \
  X(bellshape, KolmogorovSimpleTest, GivenLawTest)     \
  X(bellshape, SmirnovTest, OneSampleTest)             \
  X(bellshape, AndersonDarlingTest, OneSampleTest)     \
  X(bellshape, CramerVonMisesTest, OneSampleTest)      \
  X(bellshape, ChiSquareFisherTest, GroupedTest)       \
  X(bellshape, VasicekTest, SpacingTest)               \
  X(bellshape, ShapiroWilkTest, OneSampleTest)         \
  X(bellshape, ShapiroFranciaTest, OneSampleTest)      \
  X(bellshape, MardiaSkewnessTest, MultivariateTest)   \
  X(bellshape, MardiaKurtosisTest, MultivariateTest)   \
  X(bellshape, HenzeZirklerTest, MultivariateTest)     \
  X(bellshape, EppsPulleyTest, OneSampleTest)

#define STATLIBS_REGISTRY_ENTROPIA(X)                  \
  X(entropia, Entropy, EntropyOf)                      \
  X(entropia, DispersionEntropy, EntropyVariance)      \
  X(entropia, Hutcheson, EntropyComparison)            \
  X(entropia, MaxEntropy, MaximumEntropy)              \
  X(entropia, RelEntropy, EntropyAgainstMaximum)       \
  X(entropia, Surplus, EntropyAgainstMaximum)          \
  X(entropia, Organization, EntropyAgainstMaximum)

#define STATLIBS_REGISTRY_FITMODELS(X)                         \
  X(fitmodels, LinearRegression, LeastSquares)                 \
  X(fitmodels, DurbinWatsonBetaPars, DurbinWatsonMoments)      \
  X(fitmodels, PoissonRegression, GeneralizedLinearModel)      \
  X(fitmodels, LogisticRegression, GeneralizedLinearModel)     \
  X(fitmodels, ProbitRegression, GeneralizedLinearModel)       \
  X(fitmodels, FDA, FisherDiscriminant)                        \
  X(fitmodels, LDA, LinearDiscriminant)                        \
  X(fitmodels, CDA, CanonicalDiscriminant)                     \
  X(fitmodels, FDAClass, FisherClassifier)                     \
  X(fitmodels, LDAClass, LinearClassifier)                     \
  X(fitmodels, CDAClass, CanonicalClassifier)

#define STATLIBS_REGISTRY_LIFEFIT(X)                   \
  X(lifefit, Hazard, ProductLimit)                     \
  X(lifefit, Survive, ProductLimit)                    \
  X(lifefit, ChiSquareTest, GoodnessOfFit)             \
  X(lifefit, ExpFitting, OneParameterFit)              \
  X(lifefit, GompertzFitting, TwoParameterFit)         \
  X(lifefit, RayleighFitting, OneParameterFit)         \
  X(lifefit, WeibullFitting, TwoParameterFit)          \
  X(lifefit, GammaFitting, SearchedFit)                \
  X(lifefit, LoglogisticFitting, SearchedFit)          \
  X(lifefit, LognormalFitting, SearchedFit)            \
  X(lifefit, CoxTest, TwoSampleTest)                   \
  X(lifefit, GehanTest, TwoSampleTest)                 \
  X(lifefit, CoxHazard, ProportionalHazards)

#define STATLIBS_REGISTRY_TALLYGRID(X)                 \
  X(tallygrid, ChiSquare, TableStatistic)            \
  X(tallygrid, CressieRead, PowerDivergence)         \
  X(tallygrid, Haberman, TableStatistic)             \
  X(tallygrid, Hellinger, HellingerDivergence)       \
  X(tallygrid, LikelihoodRatio, TableStatistic)      \
  X(tallygrid, SimonoffTsai, TableStatistic)         \
  X(tallygrid, Zelterman, TableStatistic)            \
  X(tallygrid, Cramer, TableMeasure)                 \
  X(tallygrid, Kendall, TableMeasure)                \
  X(tallygrid, PearsonX, TableMeasure)               \
  X(tallygrid, Somers, SomersPair)                   \
  X(tallygrid, BhapkarTest, SquareTableTest)         \
  X(tallygrid, BowkerTest, SquareTableTest)          \
  X(tallygrid, StuartMaxwellTest, SquareTableTest)   \
  X(tallygrid, FreemanHaltonMC, MonteCarloExactTest) \
  X(tallygrid, GailMantel, TableCount)

#define STATLIBS_REGISTRY_PROXMAP(X)                   \
  X(proxmap, DifferenceMatrix, Distances)              \
  X(proxmap, ScalarMatrix, DoubleCentring)             \
  X(proxmap, Torgerson, ClassicalScaling)              \
  X(proxmap, Kruskal, StressDescent)

namespace exportregistry {

// Roles: the argument list an export of that role takes.
namespace role {
#define STATLIBS_ROLE(name, result, ...) \
  struct name {                          \
    using Fn = result(STATLIBS_CALL*)(__VA_ARGS__); \
  };
// bellshape: samples, data matrices and grouped frequencies
STATLIBS_ROLE(OneSampleTest, double, const double*, int, double*)
STATLIBS_ROLE(GivenLawTest, double, const double*, double, double, int, double*)
STATLIBS_ROLE(GroupedTest, double, const double*, double*, const double*, int, double*)
STATLIBS_ROLE(SpacingTest, double, const double*, int, int, double*)
STATLIBS_ROLE(MultivariateTest, double, const double*, int, int, double*)
// entropia: distributions and the indices of two entropies
STATLIBS_ROLE(EntropyOf, double, const double*, int, double)
STATLIBS_ROLE(EntropyVariance, double, const double*, int, int, double)
STATLIBS_ROLE(EntropyComparison, void, const double*, int, int, const double*, int, int, double,
              double*, double*)
STATLIBS_ROLE(MaximumEntropy, double, int, double)
STATLIBS_ROLE(EntropyAgainstMaximum, double, double, double)
// fitmodels: designs, groups of rows and fitted discriminant functions
STATLIBS_ROLE(LeastSquares, int, const double*, const double*, double*, int, int, double*, double*,
              double*)
STATLIBS_ROLE(DurbinWatsonMoments, int, const double*, int, int, double*, double*)
STATLIBS_ROLE(GeneralizedLinearModel, int, const double*, const double*, double*, int, int, int*,
              double*)
STATLIBS_ROLE(FisherDiscriminant, int, const double*, int, int, const int*, int, const int*, double*)
STATLIBS_ROLE(LinearDiscriminant, int, const double*, int, int, const int*, int, const int*,
              double*, double*, double*)
STATLIBS_ROLE(CanonicalDiscriminant, int, const double*, int, int, const int*, int, const int*,
              double*, double*)
STATLIBS_ROLE(FisherClassifier, int, const double*, const double*, int, int, int*, double*)
STATLIBS_ROLE(LinearClassifier, int, const double*, const double*, const double*, const double*,
              int, int, int*, double*)
STATLIBS_ROLE(CanonicalClassifier, int, const double*, const double*, const double*, int, int, int*)
// lifefit: censored samples, fitting grids and covariates
STATLIBS_ROLE(ProductLimit, void, const double*, const double*, int, double*, double*, int*, double,
              double*, double*, double*)
STATLIBS_ROLE(GoodnessOfFit, double, const double*, const double*, int)
STATLIBS_ROLE(OneParameterFit, void, const double*, const double*, int, double*, const double*, int,
              double*, double*)
// Two-parameter fits in closed form, and the fits whose likelihood is
// maximised by a search over a grid of parameters (far costlier a call).
STATLIBS_ROLE(TwoParameterFit, void, const double*, const double*, int, double*, const double*, int,
              double*, double*, double*)
STATLIBS_ROLE(SearchedFit, void, const double*, const double*, int, double*, const double*, int,
              double*, double*, double*)
STATLIBS_ROLE(TwoSampleTest, double, const double*, const double*, int, const double*,
              const double*, int, double*)
STATLIBS_ROLE(ProportionalHazards, int, const double*, const double*, const double*, double*,
              double*, int, int, int*)
// tallygrid: R x C and k x k tables
STATLIBS_ROLE(TableStatistic, double, const double*, int, int)
STATLIBS_ROLE(PowerDivergence, double, const double*, int, int, double)
STATLIBS_ROLE(HellingerDivergence, double, const double*, int, int, double)
STATLIBS_ROLE(TableMeasure, double, const double*, int, int, double*)
STATLIBS_ROLE(SomersPair, void, const double*, int, int, double*, double*)
STATLIBS_ROLE(SquareTableTest, double, const double*, int)
STATLIBS_ROLE(MonteCarloExactTest, double, const double*, int, int, double)
STATLIBS_ROLE(TableCount, double, const double*, int, int)
// proxmap: configurations and distance matrices
STATLIBS_ROLE(Distances, void, const double*, double*, int, int, int)
STATLIBS_ROLE(DoubleCentring, void, const double*, double*, int)
STATLIBS_ROLE(ClassicalScaling, int, const double*, int, double*, double*, int*)
STATLIBS_ROLE(StressDescent, int, double*, int, int, int, double*, double*, int, int, int*, double*,
              double, double)
#undef STATLIBS_ROLE
}  // namespace role

// One export: where it lives, its name and its entry point.
template <class Role>
struct Export {
  using Fn = typename Role::Fn;
  const char* library;
  const char* name;
  Fn fn;
};

// Library tags for ForEach.
namespace lib {
struct bellshape {};
struct entropia {};
struct fitmodels {};
struct lifefit {};
struct tallygrid {};
struct proxmap {};
}  // namespace lib

#define STATLIBS_REGISTRY_CHECK(library, name, r)                             \
  static_assert(std::is_same_v<decltype(&::name), role::r::Fn>,              \
                #name " is declared in " #library ".h with another signature " \
                      "than its role " #r);
STATLIBS_REGISTRY_BELLSHAPE(STATLIBS_REGISTRY_CHECK)
STATLIBS_REGISTRY_ENTROPIA(STATLIBS_REGISTRY_CHECK)
STATLIBS_REGISTRY_FITMODELS(STATLIBS_REGISTRY_CHECK)
STATLIBS_REGISTRY_LIFEFIT(STATLIBS_REGISTRY_CHECK)
STATLIBS_REGISTRY_TALLYGRID(STATLIBS_REGISTRY_CHECK)
STATLIBS_REGISTRY_PROXMAP(STATLIBS_REGISTRY_CHECK)
#undef STATLIBS_REGISTRY_CHECK

// ForEach(lib::X{}, visit) calls visit(Export<Role>{...}) for every export of
// library X in the order of its export list; visit needs an overload (or a
// generic lambda) for every role the library has.
#define STATLIBS_REGISTRY_VISIT(library, name, r) visit(Export<role::r>{#library, #name, &::name});
#define STATLIBS_REGISTRY_FOR_EACH(tag, LIST)   \
  template <class Visit>                         \
  void ForEach(lib::tag, Visit&& visit) {        \
    LIST(STATLIBS_REGISTRY_VISIT)                \
  }
STATLIBS_REGISTRY_FOR_EACH(bellshape, STATLIBS_REGISTRY_BELLSHAPE)
STATLIBS_REGISTRY_FOR_EACH(entropia, STATLIBS_REGISTRY_ENTROPIA)
STATLIBS_REGISTRY_FOR_EACH(fitmodels, STATLIBS_REGISTRY_FITMODELS)
STATLIBS_REGISTRY_FOR_EACH(lifefit, STATLIBS_REGISTRY_LIFEFIT)
STATLIBS_REGISTRY_FOR_EACH(tallygrid, STATLIBS_REGISTRY_TALLYGRID)
STATLIBS_REGISTRY_FOR_EACH(proxmap, STATLIBS_REGISTRY_PROXMAP)
#undef STATLIBS_REGISTRY_FOR_EACH
#undef STATLIBS_REGISTRY_VISIT

// Every export of the suite, library by library.
template <class Visit>
void ForEachExport(Visit&& visit) {
  ForEach(lib::entropia{}, visit);
  ForEach(lib::fitmodels{}, visit);
  ForEach(lib::lifefit{}, visit);
  ForEach(lib::bellshape{}, visit);
  ForEach(lib::tallygrid{}, visit);
  ForEach(lib::proxmap{}, visit);
}

// Number of exports of a library.
template <class Library>
int Count() {
  int count = 0;
  ForEach(Library{}, [&](auto) { ++count; });
  return count;
}

// Calls visit on the k-th export of a library (0-based, export-list order).
template <class Library, class Visit>
void VisitNth(int k, Visit&& visit) {
  int i = 0;
  ForEach(Library{}, [&](auto e) {
    if (i++ == k) visit(e);
  });
}

// The exports of a library that have one role (a hostile-input table).
template <class Role, class Library>
std::vector<Export<Role>> Of(Library) {
  std::vector<Export<Role>> exports;
  ForEach(Library{}, [&](auto e) {
    if constexpr (std::is_same_v<decltype(e), Export<Role>>) exports.push_back(e);
  });
  return exports;
}

}  // namespace exportregistry

// Fuzz target for fitmodels: regressions on designs of any doubles, and
// discriminant fits and classifiers on groups of every shape the layout
// admits (empty and negative sizes, indices outside the data).
#include "export_registry.h"
#include "fuzz_support.h"

using namespace fuzzsupport;
using exportregistry::Export;
namespace role = exportregistry::role;

namespace {

// Matrix elements: small integers (collinear and tied columns frequent),
// reals of one scale, or any doubles.
In Matrix(Input& in, std::size_t count) {
  // The kind is drawn once per matrix, so all its elements come from the same source.
  const int kind = in.Int(0, 2);
  return In(count, [&](std::size_t) {
    if (kind == 0) return static_cast<double>(in.Int(-3, 3));
    if (kind == 1) return in.provider().ConsumeFloatingPointInRange<double>(-5.0, 5.0);
    return in.Value();
  });
}

// Responses: 0/1 outcomes, counts or any doubles.
In Responses(Input& in, int n) {
  const int kind = in.Int(0, 2);
  return In(n > 0 ? n : 0, [&](std::size_t) {
    if (kind == 0) return static_cast<double>(in.Int(0, 1));
    if (kind == 1) return static_cast<double>(in.Int(0, 20));
    return in.Value();
  });
}

// Groups over `rows` data rows: g sizes (some empty or negative) and the
// 1-based row indices they list (mostly within 1 ... rows).
struct Groups {
  // One size per group, and the row numbers of all groups end to end. Sizes {2, -1, 3} go with
  // five indices, the third group starting at offset 2, because a size of zero or less lists
  // nothing.
  std::vector<int> sizes, indices;
};
Groups MakeGroups(Input& in, int rows, int g) {
  Groups groups;
  // One value in sixteen leads to a size of -2 ... 0; the others give 1 ... 8 observations.
  for (int k = 0; k < g; ++k) groups.sizes.push_back(in.Int(0, 15) == 0 ? in.Int(-2, 0) : in.Int(1, 8));
  for (int s : groups.sizes)
    for (int i = 0; i < s; ++i)
      groups.indices.push_back(in.Int(0, 31) == 0 ? in.Int(-1, rows + 2) : in.Int(1, rows > 0 ? rows : 1));
  return groups;
}

// Exact-size copies of the group arrays for the address sanitizer.
struct IntBlock {
  // A vector may own spare capacity that would hide a short overrun, hence the separate block.
  // Members are initialized in the order size, data, copy, and the block is filled only in the
  // body.
  explicit IntBlock(const std::vector<int>& v) : size(v.size()), data(new int[v.size()]), copy(v) {
    for (std::size_t k = 0; k < size; ++k) data[k] = v[k];
  }
  void CheckUnchanged(const char* what) const {
    for (std::size_t k = 0; k < size; ++k) FUZZ_CHECK(data[k] == copy[k], "%s changed a group array", what);
  }
  std::size_t size;
  std::unique_ptr<int[]> data;
  std::vector<int> copy;
};

// Groups are numbered from 1. With g of 0 or less no number qualifies, so a status of 0 then fails
// the check. After any other status the output is not examined.
void CheckGroup(int status, int group, int g, const char* what) {
  if (status == 0) FUZZ_CHECK(group >= 1 && group <= g, "%s chose group %d of %d", what, group, g);
}

// NaN is accepted because the inputs may hold NaN and infinities, but a posterior of exactly 0 is
// rejected.
void CheckPosterior(int status, double posterior, const char* what) {
  if (status == 0)
    FUZZ_CHECK(std::isnan(posterior) || (posterior > 0.0 && posterior <= 1.0),
               "%s gave posterior %.17g", what, posterior);
}

// Each call gets n observations (rows) and p variables drawn before its other
// arguments.
struct Shape {
  // n and p are passed on as drawn, possibly 0 or -1, whereas np, pp and ps are element counts
  // that never go below 0. For n = -1 and p = 5 they are 0, 25 and 5.
  int n, p;
  std::size_t np, pp, ps;
};

void Fuzz(Input& in, Export<role::LeastSquares> e, const Shape& s) {
  const int n = s.n, p = s.p;
  const In y = Responses(in, n), x = Matrix(in, s.np);
  // The inverse takes p x p elements, the leverages one per observation, the other two one per
  // variable.
  Out<double> coefficients(s.ps), inverse(s.pp), leverages(n > 0 ? n : 0), root(s.ps);
  const int status = e.fn(y.get(), x.get(), coefficients.get(), p, n, inverse.get(),
                          leverages.get(), root.get());
  CheckStatus(status, {0, -1, -2}, e.name);
  y.CheckUnchanged(e.name);
  x.CheckUnchanged(e.name);
  for (const Out<double>* o : {&coefficients, &inverse, &leverages, &root}) o->CheckGuards(e.name);
}

// T = n observations, k = p regressors.
void Fuzz(Input& in, Export<role::DurbinWatsonMoments> e, const Shape& s) {
  const In x = Matrix(in, s.np);
  Out<double> mean(1), variance(1);
  // The export takes the regressors before the observations, the reverse of Shape. Shapes with n
  // <= p are drawn too and reach its T <= k exit, which is why -2 is allowed.
  const int status = e.fn(x.get(), s.p, s.n, mean.get(), variance.get());
  CheckStatus(status, {0, -1, -2}, e.name);
  x.CheckUnchanged(e.name);
  mean.CheckGuards(e.name);
  variance.CheckGuards(e.name);
}

void Fuzz(Input& in, Export<role::GeneralizedLinearModel> e, const Shape& s) {
  const int n = s.n, p = s.p;
  const int maximum = in.Int(-1, 50);
  const In y = Responses(in, n), x = Matrix(in, s.np);
  Out<double> coefficients(s.ps), variances(s.ps);
  // This output is also an input: it starts as the iteration limit instead of the sentinel, since
  // the export reads it.
  Out<int> iterations(1, maximum);
  const int status = e.fn(y.get(), x.get(), coefficients.get(), p, n, iterations.get(), variances.get());
  CheckStatus(status, {0, -1, -2, -3}, e.name);
  y.CheckUnchanged(e.name);
  x.CheckUnchanged(e.name);
  coefficients.CheckGuards(e.name);
  variances.CheckGuards(e.name);
  iterations.CheckGuards(e.name);
  // On success the limit has been replaced by the iterations used, so a limit of 0 or -1 can never
  // accompany status 0. On failure the limit must still be there.
  if (status == 0)
    FUZZ_CHECK(*iterations >= 1 && *iterations <= maximum, "%s converged at %d of %d", e.name,
               *iterations, maximum);
  else
    FUZZ_CHECK(*iterations == maximum, "%s changed the limit to %d", e.name, *iterations);
}

// The discriminant fits: g groups over the n rows of an n x p matrix; the
// fit writes its outputs and returns one of `statuses`.
template <class Role, class Call>
void Discriminant(Input& in, Export<Role> e, const Shape& s, Call call) {
  // g must not be negative here, because the linear fit sizes an output directly with it and a
  // negative value would become a huge std::size_t.
  const int g = in.Int(0, 4);
  const Groups groups = MakeGroups(in, s.n, g);
  const IntBlock sizes(groups.sizes), indices(groups.indices);
  const In x = Matrix(in, s.np);
  // The callback allocates the outputs, whose sizes depend on g, and checks them itself; the
  // shared inputs are compared after it returns.
  call(x, sizes.data.get(), g, indices.data.get());
  x.CheckUnchanged(e.name);
  sizes.CheckUnchanged(e.name);
  indices.CheckUnchanged(e.name);
}

void Fuzz(Input& in, Export<role::FisherDiscriminant> e, const Shape& s) {
  Discriminant(in, e, s, [&](const In& x, const int* sizes, int g, const int* indices) {
    // Each group has p + 1 elements, so p = 3 and g = 2 need 8.
    Out<double> functions(Cells(s.p + 1, g));
    const int status = e.fn(x.get(), s.n, s.p, sizes, g, indices, functions.get());
    functions.CheckGuards(e.name);
    CheckStatus(status, {0, -1, -2}, e.name);
  });
}

void Fuzz(Input& in, Export<role::LinearDiscriminant> e, const Shape& s) {
  Discriminant(in, e, s, [&](const In& x, const int* sizes, int g, const int* indices) {
    // One p x p matrix and p means per group, and one root each: p = 3 and g = 2 need 18, 6 and 2
    // elements.
    Out<double> covariances(Cells(g, s.pp)), means(Cells(s.p, g)), roots(g);
    const int status = e.fn(x.get(), s.n, s.p, sizes, g, indices, covariances.get(), means.get(),
                            roots.get());
    covariances.CheckGuards(e.name);
    means.CheckGuards(e.name);
    roots.CheckGuards(e.name);
    CheckStatus(status, {0, -1, -2}, e.name);
  });
}

void Fuzz(Input& in, Export<role::CanonicalDiscriminant> e, const Shape& s) {
  Discriminant(in, e, s, [&](const In& x, const int* sizes, int g, const int* indices) {
    Out<double> functions(Cells(s.p + 1, s.p)), centroids(Cells(s.p, g));
    const int status = e.fn(x.get(), s.n, s.p, sizes, g, indices, functions.get(), centroids.get());
    functions.CheckGuards(e.name);
    centroids.CheckGuards(e.name);
    // Status -3 is allowed for this fit only; the other two discriminant fits may return just 0,
    // -1 or -2.
    CheckStatus(status, {0, -1, -2, -3}, e.name);
  });
}

void Fuzz(Input& in, Export<role::FisherClassifier> e, const Shape& s) {
  const int p = s.p;
  const int g = in.Int(-1, 5);
  const In x = Matrix(in, s.ps), functions = Matrix(in, Cells(p + 1, g));
  // The group starts at the sentinel -12345, so an export that returns 0 without choosing a group
  // fails CheckGroup.
  Out<int> group(1);
  Out<double> posterior(1);
  const int status = e.fn(x.get(), functions.get(), p, g, group.get(), posterior.get());
  CheckStatus(status, {0, -1, -2}, e.name);
  x.CheckUnchanged(e.name);
  functions.CheckUnchanged(e.name);
  group.CheckGuards(e.name);
  posterior.CheckGuards(e.name);
  CheckGroup(status, *group, g, e.name);
  CheckPosterior(status, *posterior, e.name);
}

void Fuzz(Input& in, Export<role::LinearClassifier> e, const Shape& s) {
  const int p = s.p;
  const int g = in.Int(-1, 5);
  // These arrays are drawn freely instead of coming from a fit, so the covariance matrices need
  // not be symmetric and the roots may be negative or NaN.
  const In x = Matrix(in, s.ps), covariances = Matrix(in, Cells(g, s.pp)),
           means = Matrix(in, Cells(p, g)), roots = Matrix(in, g > 0 ? g : 0);
  Out<int> group(1);
  Out<double> posterior(1);
  const int status = e.fn(x.get(), covariances.get(), means.get(), roots.get(), p, g, group.get(),
                          posterior.get());
  CheckStatus(status, {0, -1, -2}, e.name);
  for (const In* a : {&x, &covariances, &means, &roots}) a->CheckUnchanged(e.name);
  group.CheckGuards(e.name);
  posterior.CheckGuards(e.name);
  CheckGroup(status, *group, g, e.name);
  CheckPosterior(status, *posterior, e.name);
}

void Fuzz(Input& in, Export<role::CanonicalClassifier> e, const Shape& s) {
  const int p = s.p;
  const int g = in.Int(-1, 5);
  // The functions have the (p + 1) x p size that the canonical fit writes, and the centroids its p
  // x g. This classifier reports no posterior.
  const In x = Matrix(in, s.ps), centroids = Matrix(in, Cells(p, g)),
           functions = Matrix(in, Cells(p + 1, p));
  Out<int> group(1);
  const int status = e.fn(x.get(), centroids.get(), functions.get(), p, g, group.get());
  CheckStatus(status, {0, -1, -2}, e.name);
  x.CheckUnchanged(e.name);
  centroids.CheckUnchanged(e.name);
  functions.CheckUnchanged(e.name);
  group.CheckGuards(e.name);
  CheckGroup(status, *group, g, e.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Library = exportregistry::lib::fitmodels;
  Input in(data, size);
  const int which = in.Pick(exportregistry::Count<Library>());
  // Small bounds keep a matrix within 200 elements, yet n can still be smaller than p.
  const int n = in.Int(-1, 40), p = in.Int(-1, 5);
  const Shape shape{n, p, Cells(n, p), Cells(p, p), static_cast<std::size_t>(p > 0 ? p : 0)};
  // The role is part of the type of e, so overload resolution selects the matching Fuzz at compile
  // time; an export with a new role needs its own overload.
  exportregistry::VisitNth<Library>(which, [&](auto e) { Fuzz(in, e, shape); });
  return 0;
}

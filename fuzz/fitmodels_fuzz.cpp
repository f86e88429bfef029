// Fuzz target for fitmodels: regressions on designs of any doubles, and
// discriminant fits and classifiers on groups of every shape the layout
// admits (empty and negative sizes, indices outside the data).
#include "fitmodels.h"

#include "fuzz_support.h"

using namespace fuzzsupport;

namespace {

// Matrix elements: small integers (collinear and tied columns frequent),
// reals of one scale, or any doubles.
In Matrix(Input& in, std::size_t count) {
  // The kind is drawn once per matrix, so a single matrix never mixes the three sources. Kind 0
  // has only seven possible values, which makes equal or proportional columns likely even for
  // several rows.
  const int kind = in.Int(0, 2);
  return In(count, [&](std::size_t) {
    if (kind == 0) return static_cast<double>(in.Int(-3, 3));
    if (kind == 1) return in.provider().ConsumeFloatingPointInRange<double>(-5.0, 5.0);
    return in.Value();
  });
}

// Responses: 0/1 outcomes, counts or any doubles.
In Responses(Input& in, int n) {
  // As in Matrix, one kind holds for the whole vector, so kind 0 gives a pure 0/1 response rather
  // than one with stray values in it.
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
  std::vector<int> sizes, indices;
};
Groups MakeGroups(Input& in, int rows, int g) {
  Groups groups;
  // About one size in sixteen is -2, -1 or 0. Once the fuzz bytes run out, the provider returns
  // the lower bound of each range, so the remaining sizes all become -2.
  for (int k = 0; k < g; ++k) groups.sizes.push_back(in.Int(0, 15) == 0 ? in.Int(-2, 0) : in.Int(1, 8));
  // A size of zero or less adds no indices, so the index list is as long as the sum of the
  // positive sizes: sizes {3, -1, 2} give five indices. An export that adds up the raw sizes would
  // get 4 instead.
  for (int s : groups.sizes)
    for (int i = 0; i < s; ++i)
      groups.indices.push_back(in.Int(0, 31) == 0 ? in.Int(-1, rows + 2) : in.Int(1, rows > 0 ? rows : 1));
  return groups;
}

// Exact-size copies of the group arrays for the address sanitizer.
struct IntBlock {
  // The block holds exactly v.size() ints, so a read one past the end leaves the allocation,
  // whereas it could go unnoticed in the spare capacity of a vector. An empty v gives a valid
  // zero-length block.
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

using Glm = int (*)(const double*, const double*, double*, int, int, int*, double*);
// Lets the three regressions with the same signature share one switch branch; the name is used in
// failure messages only.
struct Model {
  const char* name;
  Glm fit;
};
// Indexed by the selector minus 2, so the order and length must match cases 2 to 4 of the entry
// point: selector 3 picks LogisticRegression.
const Model kModels[] = {{"PoissonRegression", PoissonRegression},
                         {"LogisticRegression", LogisticRegression},
                         {"ProbitRegression", ProbitRegression}};

// The group is tested only on success, since a failed call may leave the sentinel in it. Groups
// count from 1, so success with g = 0 or g = -1 breaks the check whatever was written.
void CheckGroup(int status, int group, int g, const char* what) {
  if (status == 0) FUZZ_CHECK(group >= 1 && group <= g, "%s chose group %d of %d", what, group, g);
}

// On success a posterior of exactly 0 is rejected while exactly 1 passes; NaN is accepted because
// the inputs may themselves hold NaN or infinities.
void CheckPosterior(int status, double posterior, const char* what) {
  if (status == 0)
    FUZZ_CHECK(std::isnan(posterior) || (posterior > 0.0 && posterior <= 1.0),
               "%s gave posterior %.17g", what, posterior);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int which = in.Pick(11);
  // Both ranges include -1 and 0, so every export also meets empty and negative dimensions. These
  // are drawn before the switch and have the same meaning in every case that uses them.
  const int n = in.Int(-1, 40), p = in.Int(-1, 5);
  // Room is computed from the clamped dimensions while the calls get the raw ones. For n = -1 and
  // p = 3 this gives np = 0, pp = 9 and ps = 3, so the design is empty but the coefficient arrays
  // are not.
  const std::size_t np = Cells(n, p), pp = Cells(p, p), ps = p > 0 ? p : 0;
  switch (which) {
    case 0: {  // LinearRegression
      const In y = Responses(in, n), x = Matrix(in, np);
      // Room for p coefficients, a p x p inverse, n leverages and p roots; a call that swaps n and
      // p in its indexing runs into the guards or the sanitizer whenever the two differ.
      Out<double> coefficients(ps), inverse(pp), leverages(n > 0 ? n : 0), root(ps);
      const int status = LinearRegression(y.get(), x.get(), coefficients.get(), p, n,
                                          inverse.get(), leverages.get(), root.get());
      CheckStatus(status, {0, -1, -2}, "LinearRegression");
      y.CheckUnchanged("LinearRegression");
      x.CheckUnchanged("LinearRegression");
      for (const Out<double>* o : {&coefficients, &inverse, &leverages, &root})
        o->CheckGuards("LinearRegression");
      break;
    }
    case 1: {  // DurbinWatsonBetaPars: T = n observations, k = p regressors
      const In x = Matrix(in, np);
      Out<double> mean(1), variance(1);
      // The order is p, then n, the reverse of how they were drawn and of what FDA, LDA and CDA
      // take. Both are int, so the compiler would not notice a swap.
      const int status = DurbinWatsonBetaPars(x.get(), p, n, mean.get(), variance.get());
      CheckStatus(status, {0, -1, -2}, "DurbinWatsonBetaPars");
      x.CheckUnchanged("DurbinWatsonBetaPars");
      mean.CheckGuards("DurbinWatsonBetaPars");
      variance.CheckGuards("DurbinWatsonBetaPars");
      break;
    }
    case 2:
    case 3:
    case 4: {  // generalised linear models
      const Model& model = kModels[which - 2];
      const int maximum = in.Int(-1, 50);
      const In y = Responses(in, n), x = Matrix(in, np);
      Out<double> coefficients(ps), variances(ps);
      // This argument goes both ways: it enters holding the iteration limit and leaves holding the
      // count used, so it starts at maximum instead of the sentinel.
      Out<int> iterations(1, maximum);
      const int status =
          model.fit(y.get(), x.get(), coefficients.get(), p, n, iterations.get(), variances.get());
      CheckStatus(status, {0, -1, -2, -3}, model.name);
      y.CheckUnchanged(model.name);
      x.CheckUnchanged(model.name);
      coefficients.CheckGuards(model.name);
      variances.CheckGuards(model.name);
      iterations.CheckGuards(model.name);
      // With maximum = 50, success must report 1 to 50, and any other status must leave 50 in
      // place. A limit of 0 or -1 leaves no valid count, so such a call has to fail.
      if (status == 0)
        FUZZ_CHECK(*iterations >= 1 && *iterations <= maximum, "%s converged at %d of %d",
                   model.name, *iterations, maximum);
      else
        FUZZ_CHECK(*iterations == maximum, "%s changed the limit to %d", model.name, *iterations);
      break;
    }
    case 5:
    case 6:
    case 7: {  // FDA, LDA, CDA
      // Unlike the classifiers below, g starts at 0 here: it is passed directly as the size of
      // roots, where -1 would convert to an enormous unsigned length.
      const int g = in.Int(0, 4);
      const Groups groups = MakeGroups(in, n, g);
      const IntBlock sizes(groups.sizes), indices(groups.indices);
      const In x = Matrix(in, np);
      const char* what = which == 5 ? "FDA" : which == 6 ? "LDA" : "CDA";
      int status;
      if (which == 5) {
        // One function of p + 1 coefficients per group. For p = -1 the product has a zero factor
        // and the room is empty; for p = 0 there is still one element per group.
        Out<double> functions(Cells(p + 1, g));
        status = FDA(x.get(), n, p, sizes.data.get(), g, indices.data.get(), functions.get());
        functions.CheckGuards(what);
        CheckStatus(status, {0, -1, -2}, what);
      } else if (which == 6) {
        // Each group has its own p x p covariance block, p means and one root: g = 3 and p = 2
        // give 12, 6 and 3 elements.
        Out<double> covariances(Cells(g, pp)), means(Cells(p, g)), roots(g);
        status = LDA(x.get(), n, p, sizes.data.get(), g, indices.data.get(), covariances.get(),
                     means.get(), roots.get());
        covariances.CheckGuards(what);
        means.CheckGuards(what);
        roots.CheckGuards(what);
        CheckStatus(status, {0, -1, -2}, what);
      } else {
        // The number of functions follows p and not g, so this room is (p + 1) x p, unlike the (p
        // + 1) x g of FDA.
        Out<double> functions(Cells(p + 1, p)), centroids(Cells(p, g));
        status = CDA(x.get(), n, p, sizes.data.get(), g, indices.data.get(), functions.get(),
                     centroids.get());
        functions.CheckGuards(what);
        centroids.CheckGuards(what);
        // CDA may also return -3, which the other two may not.
        CheckStatus(status, {0, -1, -2, -3}, what);
      }
      x.CheckUnchanged(what);
      sizes.CheckUnchanged(what);
      indices.CheckUnchanged(what);
      break;
    }
    case 8: {  // FDAClass
      const int g = in.Int(-1, 5);
      // x is one observation of p values. The functions come from the bytes and not from a fit, so
      // the classifier meets coefficients of any size, NaN included.
      const In x = Matrix(in, ps), functions = Matrix(in, Cells(p + 1, g));
      Out<int> group(1);
      Out<double> posterior(1);
      const int status = FDAClass(x.get(), functions.get(), p, g, group.get(), posterior.get());
      CheckStatus(status, {0, -1, -2}, "FDAClass");
      x.CheckUnchanged("FDAClass");
      functions.CheckUnchanged("FDAClass");
      group.CheckGuards("FDAClass");
      posterior.CheckGuards("FDAClass");
      CheckGroup(status, *group, g, "FDAClass");
      CheckPosterior(status, *posterior, "FDAClass");
      break;
    }
    case 9: {  // CDAClass
      const int g = in.Int(-1, 5);
      // The shapes mirror the outputs of CDA, but the call below takes the centroids before the
      // functions, the opposite of the order in which CDA returns them.
      const In x = Matrix(in, ps), centroids = Matrix(in, Cells(p, g)),
               functions = Matrix(in, Cells(p + 1, p));
      Out<int> group(1);
      const int status = CDAClass(x.get(), centroids.get(), functions.get(), p, g, group.get());
      CheckStatus(status, {0, -1, -2}, "CDAClass");
      x.CheckUnchanged("CDAClass");
      centroids.CheckUnchanged("CDAClass");
      functions.CheckUnchanged("CDAClass");
      group.CheckGuards("CDAClass");
      CheckGroup(status, *group, g, "CDAClass");
      break;
    }
    default: {  // LDAClass
      const int g = in.Int(-1, 5);
      // Because g may be -1 here, the length of roots is clamped by hand; the other three go
      // through Cells, which does the same for its products.
      const In x = Matrix(in, ps), covariances = Matrix(in, Cells(g, pp)),
               means = Matrix(in, Cells(p, g)), roots = Matrix(in, g > 0 ? g : 0);
      Out<int> group(1);
      Out<double> posterior(1);
      const int status = LDAClass(x.get(), covariances.get(), means.get(), roots.get(), p, g,
                                  group.get(), posterior.get());
      CheckStatus(status, {0, -1, -2}, "LDAClass");
      // All four inputs are compared bit for bit, so even a NaN must keep its exact pattern.
      for (const In* a : {&x, &covariances, &means, &roots}) a->CheckUnchanged("LDAClass");
      group.CheckGuards("LDAClass");
      posterior.CheckGuards("LDAClass");
      CheckGroup(status, *group, g, "LDAClass");
      CheckPosterior(status, *posterior, "LDAClass");
      break;
    }
  }
  return 0;
}

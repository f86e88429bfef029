// Fuzz target for proxmap: distances, double centring, classical scaling and
// stress descent on configurations and matrices of any doubles.
#include "export_registry.h"
#include "fuzz_support.h"

using namespace fuzzsupport;
using exportregistry::Export;
namespace role = exportregistry::role;

namespace {

// Bounds n in the entry point, so an n x n buffer holds at most 100 elements.
constexpr int kMaxPoints = 10;

// Coordinates or matrix elements: ordinary values (coincident points and
// repeated distances frequent) or any doubles.
In Values(Input& in, std::size_t count) {
  // Drawn once for the whole array: its elements are either all integers from -4 to 4, nine
  // possible values and hence many ties, or all unrestricted.
  const bool ordinary = in.Bool();
  return In(count, [&](std::size_t) {
    return ordinary ? static_cast<double>(in.Int(-4, 4)) : in.Value();
  });
}

// A symmetric matrix with zero diagonal from the bytes, or any n x n matrix.
In Matrix(Input& in, int n) {
  if (in.Bool()) return Values(in, Cells(n, n));
  std::vector<double> m(Cells(n, n), 0.0);
  // Only the cells above the diagonal are drawn, each stored twice: n = 3 takes three draws for
  // nine cells, and the diagonal keeps the 0.0 of the fill.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) m[i * n + j] = m[j * n + i] = in.Count(100.0);
  return In(m.size(), [&](std::size_t k) { return m[k]; });
}

// The bound on the dimension count applies whatever status came back, so an error return must also
// leave a count from 0 to n.
void CheckScaling(const char* what, int status, const Out<double>& coordinates,
                  const Out<double>& eigenvalues, const Out<int>& dimensions, int n) {
  coordinates.CheckGuards(what);
  eigenvalues.CheckGuards(what);
  dimensions.CheckGuards(what);
  (void)status;
  FUZZ_CHECK(*dimensions >= 0 && *dimensions <= (n > 0 ? n : 0), "%s: %d dimensions of %d", what,
             *dimensions, n);
}

// Each call gets a number of points n and a metric drawn before its other
// arguments.
void Fuzz(Input& in, Export<role::Distances> e, int n, int metric) {
  const int m = in.Int(-1, 4);
  const In points = Values(in, Cells(m, n));
  Out<double> distances(Cells(n, n));
  e.fn(points.get(), distances.get(), m, n, metric);
  points.CheckUnchanged(e.name);
  distances.CheckGuards(e.name);
  // Unconditional: every distance must be written even when m is -1 or 0 or the metric is -1.
  for (std::size_t k = 0; k < distances.size(); ++k)
    FUZZ_CHECK(!distances.Unwritten(k), "%s left element %zu", e.name, k);
}

// The unnamed last parameter is the metric, accepted so that the entry point can call every
// overload with the same arguments.
void Fuzz(Input& in, Export<role::DoubleCentring> e, int n, int) {
  const In distances = Matrix(in, n);
  Out<double> products(Cells(n, n));
  e.fn(distances.get(), products.get(), n);
  distances.CheckUnchanged(e.name);
  products.CheckGuards(e.name);
  for (std::size_t k = 0; k < products.size(); ++k)
    FUZZ_CHECK(!products.Unwritten(k), "%s left element %zu", e.name, k);
}

void Fuzz(Input& in, Export<role::ClassicalScaling> e, int n, int) {
  const In products = Matrix(in, n);
  // Coordinates get room for n x n values because the reported dimension count may reach n.
  Out<double> coordinates(Cells(n, n)), eigenvalues(n > 0 ? n : 0);
  Out<int> dimensions(1);
  const int status = e.fn(products.get(), n, coordinates.get(), eigenvalues.get(), dimensions.get());
  products.CheckUnchanged(e.name);
  CheckStatus(status, {0, -1, -3}, e.name);
  CheckScaling(e.name, status, coordinates, eigenvalues, dimensions, n);
}

void Fuzz(Input& in, Export<role::StressDescent> e, int n, int metric) {
  const int m = in.Int(0, 3);
  // Reaches past both ends of 0..n: with n = 10, q runs from -1 to 13.
  const int q = in.Int(-1, n + 3);
  const int maxIterations = in.Int(-2, 30);
  const double step = in.Bool() ? in.provider().ConsumeFloatingPointInRange<double>(0.0, 1.0)
                                : in.Value();
  const double tolerance = in.Bool() ? 1e-6 : in.Value();
  const In start = Values(in, Cells(m, n));
  // The export gets a writable pointer to the points, so they are copied into an output buffer and
  // only its guards are checked, not its contents.
  Out<double> points(start.size());
  for (std::size_t k = 0; k < start.size(); ++k) points[k] = start[k];
  // A negative limit gives an empty stress buffer, while the export still receives the negative
  // value itself.
  const std::size_t room = maxIterations > 0 ? maxIterations : 0;
  // Here n sizes the eigenvalues without a clamp, which relies on the entry point drawing n >= 1
  // for this export.
  Out<double> coordinates(Cells(n, n)), eigenvalues(n), stress(room);
  Out<int> iterations(1);
  const int status = e.fn(points.get(), m, n, q, coordinates.get(), eigenvalues.get(), metric,
                          maxIterations, iterations.get(), stress.get(), step, tolerance);
  CheckStatus(status, {0, -1, -3, -4}, e.name);
  points.CheckGuards(e.name);
  coordinates.CheckGuards(e.name);
  eigenvalues.CheckGuards(e.name);
  stress.CheckGuards(e.name);
  iterations.CheckGuards(e.name);
  // After status -1 neither the iteration count nor the stress entries are examined.
  if (status != -1) {
    FUZZ_CHECK(*iterations >= 0 && *iterations <= static_cast<int>(room),
               "%s took %d of %zu iterations", e.name, *iterations, room);
    // Entry *iterations itself may be written or not. With room 5 and 2 iterations, stress[3] and
    // stress[4] must be untouched.
    for (std::size_t t = static_cast<std::size_t>(*iterations) + 1; t < room; ++t)
      FUZZ_CHECK(stress.Unwritten(t), "%s wrote stress[%zu] after %d passes", e.name, t,
                 *iterations);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Library = exportregistry::lib::proxmap;
  Input in(data, size);
  const int which = in.Pick(exportregistry::Count<Library>());
  // The stress descent needs at least one point.
  bool descent = false;
  // A first visit only identifies the export's type, because the lower bound of n depends on it
  // and n is drawn before the call.
  exportregistry::VisitNth<Library>(which, [&](auto e) {
    descent = std::is_same_v<decltype(e), Export<role::StressDescent>>;
  });
  const int n = in.Int(descent ? 1 : 0, kMaxPoints);
  const int metric = in.Int(-1, 2);
  exportregistry::VisitNth<Library>(which, [&](auto e) { Fuzz(in, e, n, metric); });
  return 0;
}

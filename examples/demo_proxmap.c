/*
 * Takes five points through a chain in which each step consumes the array the previous one filled:
 * points to distances, distances to scalar products, products to coordinates and eigenvalues. The
 * descent then starts again from a copy of the points. It is also given the coordinate and
 * eigenvalue arrays, so the classical solution is printed before it runs.
 */
#include "host.h"
#include "proxmap.h"

/* Multidimensional scaling: five points in the plane, their distances, the
 * double-centred scalar products, classical scaling, and a stress descent
 * of the same points towards a one-dimensional scaling. */
int demo_proxmap(void* library) {
  enum { N = 5, M = 2 };
  /* point-consecutive: (0,0), (4,0), (1,3), (-2,5), (3,-1) */
  static const double points[N * M] = {0, 0, 4, 0, 1, 3, -2, 5, 3, -1};
  double distances[N * N], products[N * N], coordinates[N * N], eigenvalues[N];
  double moved[N * M], stress[100] = {0};
  int dimensions = 0, iterations = 0, status, i;

  __typeof__(&DifferenceMatrix) differenceMatrix = HOST_FIND(library, DifferenceMatrix);
  __typeof__(&ScalarMatrix) scalarMatrix = HOST_FIND(library, ScalarMatrix);
  __typeof__(&Torgerson) torgerson = HOST_FIND(library, Torgerson);
  __typeof__(&Kruskal) kruskal = HOST_FIND(library, Kruskal);
  if (!differenceMatrix || !scalarMatrix || !torgerson || !kruskal) return 1;

  host_print_vector("points (x, y per point)", points, N * M);
  /* By the labels, the last argument selects the metric and is not a Minkowski exponent: 1 is
     Euclidean, 2 city-block. From (0,0) to (1,3) they give 3.162 and 4. */
  differenceMatrix(points, distances, M, N, 1);
  host_print_vector("DifferenceMatrix Euclidean, row 0", distances, N);
  differenceMatrix(points, distances, M, N, 2);
  host_print_vector("DifferenceMatrix city-block, row 0", distances, N);

  /* The city-block call overwrote the distances, and double centring yields scalar products only
     from Euclidean ones. */
  differenceMatrix(points, distances, M, N, 1);
  scalarMatrix(distances, products, N);
  host_print_vector("ScalarMatrix B, column 0", products, N);

  status = torgerson(products, N, coordinates, eigenvalues, &dimensions);
  host_print_int("Torgerson status", status);
  host_print_vector("  eigenvalues (decreasing)", eigenvalues, N);
  /* Points in a plane have two positive eigenvalues; the other three are zero up to rounding, so
     their signs can push this count above 2. */
  host_print_int("  dimensions (eigenvalues >= 0)", dimensions);
  host_print_vector("  principal coordinate 1", coordinates, N);
  /* Coordinates are stored by dimension, so the second one starts N = 5 values in. */
  host_print_vector("  principal coordinate 2", coordinates + N, N);

  for (i = 0; i < N * M; ++i) moved[i] = points[i];
  status = kruskal(moved, M, N, 1, coordinates, eigenvalues, 1, 100, &iterations, stress, 0.5,
                   1e-3);
  host_print_int("Kruskal to 1 dimension (step 0.5, at most 100), status", status);
  host_print_int("  iterations", iterations);
  host_print("  first stress", stress[0]);
  /* The cap keeps the index inside the array: 37 iterations read stress[37], 100 read stress[99]. */
  host_print("  last stress", stress[iterations < 100 ? iterations : 99]);
  host_print_vector("  moved points", moved, N * M);
  return 0;
}

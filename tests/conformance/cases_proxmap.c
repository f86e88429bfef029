/*
 * Carries seven fixed points through a chain in which each step reads the array filled by the one
 * before: distances, then scalar products, then Torgerson's coordinates and eigenvalues. Two
 * Kruskal runs follow, both starting from the original points, and each result is recorded before
 * its buffer is used again.
 */
#include "conformance.h"
#include "proxmap.h"

/* Distances, scalar products and classical scaling of seven points in three
 * dimensions, then stress descents towards two and one dimensions. */
void cases_proxmap(void) {
  enum { N = 7, M = 3, MAXIT = 60 };
  /* point-consecutive (x, y, z) */
  static const double points[N * M] = {0.0, 0.0, 0.0,  4.0,  0.0, 1.0, 1.0, 3.0, -1.0, -2.0, 5.0,
                                       2.0, 3.0, -1.0, 0.5,  2.5, 2.5, 2.5, -1.5, -2.0, 1.0};
  double distances[N * N], products[N * N], coordinates[N * N], eigenvalues[N];
  double moved[N * M], stress[MAXIT];
  int dimensions = -1, iterations = -1, status, i, q;

  CALL(DifferenceMatrix)(points, distances, M, N, 2);
  put_vector("DifferenceMatrix", "city_block", distances, N * N);
  /* Overwrites the city-block distances, so this call must come second: ScalarMatrix needs the
     Euclidean ones. For the first two points they are 5 and sqrt(17) = 4.12. */
  CALL(DifferenceMatrix)(points, distances, M, N, 1);
  put_vector("DifferenceMatrix", "euclidean", distances, N * N);
  CALL(ScalarMatrix)(distances, products, N);
  put_vector("ScalarMatrix", "products", products, N * N);
  status = CALL(Torgerson)(products, N, coordinates, eigenvalues, &dimensions);
  put_int("Torgerson", "status", status);
  put_vector("Torgerson", "eigenvalues", eigenvalues, N);
  put_int("Torgerson", "dimensions", dimensions);
  put_vector("Torgerson", "coordinates", coordinates, N * N);

  for (q = 2; q >= 1; --q) {
    char label[32];
    /* A fresh copy for each run, so the descent to one dimension does not continue from the result
       of the one to two. */
    for (i = 0; i < N * M; ++i) moved[i] = points[i];
    /* All MAXIT entries are recorded, so entries the run does not fill keep the preset value. */
    fill_unwritten(stress, MAXIT);
    fill_unwritten(coordinates, N * N);
    fill_unwritten(eigenvalues, N);
    status = CALL(Kruskal)(moved, M, N, q, coordinates, eigenvalues, q == 2 ? 1 : 2, MAXIT,
                           &iterations, stress, 0.2, 1e-6);
    snprintf(label, sizeof label, "q%d_status", q);
    put_int("Kruskal", label, status);
    snprintf(label, sizeof label, "q%d_iterations", q);
    put_int("Kruskal", label, iterations);
    snprintf(label, sizeof label, "q%d_stress", q);
    put_vector("Kruskal", label, stress, MAXIT);
    snprintf(label, sizeof label, "q%d_points", q);
    put_vector("Kruskal", label, moved, N * M);
    snprintf(label, sizeof label, "q%d_eigenvalues", q);
    put_vector("Kruskal", label, eigenvalues, N);
    snprintf(label, sizeof label, "q%d_coordinates", q);
    put_vector("Kruskal", label, coordinates, N * N);
  }
}

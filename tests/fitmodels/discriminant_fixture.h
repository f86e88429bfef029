// Thirteen observations of two variables in three groups (the data of
// reference_fitmodels.py), stored with one unlisted row and with the rows of
// group 0 listed out of storage order.
#pragma once

#include <vector>

namespace fittest {

struct Groups {
  int rows, p;
  std::vector<double> data;  // rows x p, column-major
  std::vector<int> sizes, index;
};

inline Groups ThreeGroups() {
  const double v[14][2] = {{1, 2}, {2, 3}, {3, 3}, {2, 1}, {5, 6}, {6, 5}, {7, 7},
                           {6, 8}, {5, 5}, {3, 6}, {4, 7}, {2, 6}, {3, 8}, {100, -100}};
  Groups g{14, 2, std::vector<double>(28), {4, 5, 4}, {3, 1, 4, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
  for (int r = 0; r < 14; ++r) {
    g.data[r] = v[r][0];
    g.data[14 + r] = v[r][1];
  }
  return g;
}

}  // namespace fittest

// The lower triangle of a square matrix (diagonal included) in tiles of
// blocks, the working storage of the Jacobi solver's vector path
// (eigen.cpp) for large orders. Internal to the kernel.
//
// A rotation of p and q reads and writes, for every other index i, the
// element (i, p) or (p, i) that lies in the lower triangle, and the same for
// q: part of column p below the diagonal and part of row p left of it. In
// column-major order a row is one element per column, one cache line and
// one page each. Here the matrix is cut into blocks of 4 × 4 (128 bytes,
// column-major within the block), the blocks into tiles of 8 × 8 blocks
// (32 × 32 elements, 8 KB, column-major by blocks), and the tiles of the
// lower triangle are stored tile column after tile column. Four consecutive
// elements of a column are then contiguous, four of a row lie in one block,
// and the 32 elements of a row within a tile in two pages: a row of the
// matrix costs a quarter of the cache-line pairs and a sixteenth of the
// pages of column-major storage, a column twice the lines of contiguous
// storage but the same few pages.
#pragma once

namespace kernel {

struct LowerBlocks {
  static constexpr int kBlock = 4;               // rows and columns of a block
  static constexpr int kTileBlocks = 8;          // blocks along the edge of a tile
  static constexpr int kTile = kBlock * kTileBlocks;
  static constexpr long long kTileSize = static_cast<long long>(kTile) * kTile;
  static constexpr int kBlockSize = kBlock * kBlock;
  // From one block to the next down a column, and along a row, in a tile.
  static constexpr int kColumnStep = kBlockSize;
  static constexpr int kRowStep = kBlockSize * kTileBlocks;

  // Elements of the storage for order n.
  static long long Size(int n) {
    const long long t = (n + kTile - 1) / kTile;
    return kTileSize * (t * (t + 1) / 2);
  }

  LowerBlocks(double* storage, int order)
      : w(storage), n(order), tiles((order + kTile - 1) / kTile) {}

  // Offset of element (i, j), i >= j.
  long long Offset(int i, int j) const {
    const long long ti = i / kTile, tj = j / kTile;
    const int r = i % kTile, c = j % kTile;
    const long long tile = tj * tiles - tj * (tj - 1) / 2 + (ti - tj);
    return kTileSize * tile + kBlockSize * ((c / kBlock) * kTileBlocks + r / kBlock) +
           kBlock * (c % kBlock) + r % kBlock;
  }

  double& Lower(int i, int j) const { return w[Offset(i, j)]; }

  double* w;
  int n;
  int tiles;  // tiles along an edge
};

}  // namespace kernel

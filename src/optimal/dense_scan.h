// The inner scan of the dense solver, in the vector units the CPU has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pointproto::optimal {

struct ScanResult {
  double least;    // the least tentative distance after the scan
  std::size_t at;  // its column, the lowest among equals; n when every distance is +infinity
};

// For every column j < n: h = (row[j] - shadow[j]) - u1; when h < d[j]
// (strictly), d[j] = h and pred[j] = owner. Returns the least d[j] after
// the update and its lowest column. The same bits on every target:
// each lane performs the scalar operations in the scalar order.
ScanResult scanRow(const double* row, const double* shadow, double* d, std::int64_t* pred, std::size_t n, double u1,
                   std::int64_t owner);

// The name of the target the scan runs on.
std::string scanTarget();

}  // namespace pointproto::optimal

// A collection of spike trains or point patterns as read from a file, and the
// two layouts the library takes it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input_error.h"

namespace pointproto::cli {

// Every point of every pattern in file order, point after point (coordinate
// d of point i at coords[i * nDims + d]), with the 1-based pattern of each.
// A spike train is a pattern with the one coordinate "time". Patterns are
// numbered in order of first appearance; a train may be empty.
struct Collection {
  std::string source;                       // the file name, or "<stdin>"
  std::string format;                       // "trains" or "csv"
  std::size_t nDims = 0;
  std::vector<std::string> coordinateNames;  // nDims entries
  std::vector<std::string> names;            // per pattern: its label, or the train's number
  std::vector<Location> patternWhere;        // per pattern: where it starts
  std::vector<double> coords;                // nPoints x nDims, point-major
  std::vector<std::int32_t> labels;          // per point: 1-based pattern
  std::vector<Location> where;               // per point: its first value
  std::size_t lines = 0;                     // lines in the file

  std::size_t nPoints() const { return labels.size(); }
  std::size_t nPatterns() const { return names.size(); }
  const char* itemWord() const { return format == "trains" ? "train" : "pattern"; }
};

// The collection grouped by pattern: pattern p's points (in file order) are
// members[offsets[p]] ... members[offsets[p + 1] - 1] (collection indexes),
// and its values start at values + offsets[p] * nDims, column-major within
// the pattern (coordinate d of its point i at index i + d * n_p), the layout
// of stdist and of the batch library.
struct Grouped {
  std::size_t nDims = 0;
  std::vector<std::int64_t> offsets;
  std::vector<std::size_t> members;
  std::vector<double> values;

  std::size_t size(std::size_t p) const { return static_cast<std::size_t>(offsets[p + 1] - offsets[p]); }
  const double* item(std::size_t p) const { return values.data() + static_cast<std::size_t>(offsets[p]) * nDims; }
};

Grouped group(const Collection& c);

// A train's times in ascending order (a stable sort: equal times keep their
// order), and for each sorted position the position it had.
struct SortedTrain {
  std::vector<double> times;
  std::vector<std::size_t> order;
};
SortedTrain sortedTrain(const double* times, std::size_t n);

// Sorts the times of every item of a grouped collection of trains.
void sortTrains(Grouped& g);

// The collection's points column-major (coordinate d of point i at
// i + d * nPoints), in file order, as the prototype builders take them.
std::vector<double> columnMajor(const Collection& c);

// The first time (a point index) smaller than a time listed before it in its
// train, with the index of that earlier time; nothing when every train is
// ascending (equal times are allowed).
std::optional<std::pair<std::size_t, std::size_t>> firstDescendingTime(const Collection& c);

}  // namespace pointproto::cli

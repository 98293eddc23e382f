// A collection of spike trains or point patterns as read from a file, and the
// two layouts the library takes it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input_error.h"

namespace pointproto::cli {

// Every point of every pattern in file order, point after point (coordinate
// d of point i at coords[i * nDims + d]), with the 1-based pattern of each.
// A spike train is a pattern with the one coordinate "time". Patterns are
// numbered in order of first appearance; a train may be empty.
struct Collection {
  std::string source;  // the file name, or "<stdin>"
  std::string format;  // "trains" or "csv"
  std::size_t nDims = 0;
  std::vector<std::string> coordinateNames;  // nDims entries
  std::vector<std::string> names;            // per pattern: its label, or the train's number
  std::vector<Location> patternWhere;        // per pattern: where it starts
  std::vector<double> coords;                // nPoints x nDims, point-major
  std::vector<std::int32_t> labels;          // per point: 1-based pattern
  std::vector<Location> where;               // per point: its first value
  // Marks (the unit of a spike, the type of a point), when the input gives
  // them: per point, an index into markNames (names in order of first
  // appearance in the file, the same mark in every item). Empty otherwise.
  std::vector<std::int32_t> marks;
  std::vector<std::string> markNames;
  std::string markSource;  // where they come from: "time:unit" or the column's name
  std::size_t lines = 0;   // lines in the file

  std::size_t nPoints() const { return labels.size(); }
  std::size_t nPatterns() const { return names.size(); }
  const char* itemWord() const { return format == "trains" ? "train" : "pattern"; }
  bool hasMarks() const { return !markSource.empty(); }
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
  std::vector<std::int32_t> marks;  // grouped as the points, when the collection has marks

  std::size_t size(std::size_t p) const { return static_cast<std::size_t>(offsets[p + 1] - offsets[p]); }
  const double* item(std::size_t p) const { return values.data() + static_cast<std::size_t>(offsets[p]) * nDims; }
  const std::int32_t* itemMarks(std::size_t p) const {
    return marks.empty() ? nullptr : marks.data() + static_cast<std::size_t>(offsets[p]);
  }
};

Grouped group(const Collection& c);

// The collection's points column-major (coordinate d of point i at
// i + d * nPoints), in file order, as the prototype builders take them.
std::vector<double> columnMajor(const Collection& c);

}  // namespace pointproto::cli

// Collections held in vectors, the single routines of pointproto.h as the
// oracle of every matrix entry, and bit-exact comparison.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pointproto.h"
#include "pointproto_batch.h"

namespace pointproto::testing {

// One item: n points of nDims coordinates, column-major.
struct Item {
  std::vector<double> values;
  std::int32_t n = 0;
};

// A collection in the CSR layout the batch layer takes.
struct Flat {
  std::vector<double> values;
  std::vector<std::int64_t> offsets{0};
  std::int32_t nDims = 1;
  std::vector<Item> items;

  explicit Flat(std::int32_t dims = 1) : nDims(dims) {}

  // By value: an item of this collection (items.back()) may be added again.
  void add(Item item) {
    values.insert(values.end(), item.values.begin(), item.values.end());
    offsets.push_back(offsets.back() + item.n);
    items.push_back(std::move(item));
  }
  pointproto_collection view() const {
    return {values.data(), offsets.data(), static_cast<std::int64_t>(items.size()), nDims};
  }
};

// Small integer values, so that equal costs and equal times are common;
// trains sorted ascending. Sizes drawn from 0 .. maxSize.
inline Flat randomCollection(std::mt19937& rng, std::size_t count, std::int32_t nDims, int maxSize, int range,
                             bool sorted) {
  Flat c(nDims);
  std::uniform_int_distribution<int> size(0, maxSize), value(0, range);
  for (std::size_t p = 0; p < count; ++p) {
    Item item;
    item.n = size(rng);
    item.values.resize(static_cast<std::size_t>(item.n) * static_cast<std::size_t>(nDims));
    for (double& v : item.values) v = value(rng);
    if (sorted) std::sort(item.values.begin(), item.values.end());
    c.add(item);
  }
  return c;
}

// The distance the single routine of pointproto.h returns for (a, b).
inline double single(const pointproto_metric& m, std::int32_t nDims, const Item& a, const Item& b) {
  double dist = -1.0;
  std::vector<std::int32_t> match1(static_cast<std::size_t>(a.n) + 1), match2(static_cast<std::size_t>(b.n) + 1);
  switch (m.kind) {
    case POINTPROTO_METRIC_VP:
      vpAlg(a.values.data(), b.values.data(), &a.n, &b.n, &m.shiftCost, &m.insertCost, &m.deleteCost, match1.data(),
            match2.data(), &dist);
      break;
    case POINTPROTO_METRIC_MSU:
      msuDist(&a.n, &b.n, a.values.data(), b.values.data(), &m.unmatchedCost, &m.shiftCost, &dist);
      break;
    case POINTPROTO_METRIC_STDIST: {
      std::vector<double> weights(static_cast<std::size_t>(nDims), 1.0);
      std::vector<std::int32_t> kinds(static_cast<std::size_t>(nDims), 1);
      if (m.dimWeights) weights.assign(m.dimWeights, m.dimWeights + nDims);
      if (m.dimKinds) kinds.assign(m.dimKinds, m.dimKinds + nDims);
      const std::int32_t reserved = 0;
      stdist(a.values.data(), b.values.data(), &a.n, &b.n, &nDims, weights.data(), &m.insertCost, &m.deleteCost,
             &m.tolerance, match1.data(), match2.data(), &m.searchDepth, &dist, &reserved, kinds.data(), &m.power,
             &m.greedyOnly);
      break;
    }
    case POINTPROTO_METRIC_OPTIMAL:
      pointproto_optimalDistance(a.values.data(), a.n, b.values.data(), b.n, nDims, m.dimWeights, m.dimKinds, m.power,
                                 m.insertCost, m.deleteCost, match1.data(), match2.data(), &dist, nullptr, 0);
      break;
    default: break;
  }
  return dist;
}

// Settings of the checked family, given one (id, values) at a time.
struct Given {
  std::vector<std::int32_t> ids;
  std::vector<std::vector<double>> store;
  std::vector<pointproto_setting_value> values;

  Given& with(std::int32_t id, std::vector<double> v) {
    ids.push_back(id);
    store.push_back(std::move(v));
    return *this;
  }
  pointproto_settings view() {
    values.clear();
    for (std::size_t k = 0; k < ids.size(); ++k)
      values.push_back({ids[k], static_cast<std::int64_t>(store[k].size()), store[k].data()});
    return {values.data(), static_cast<std::int64_t>(values.size())};
  }
};

// The checked vp distance of two 1-D items at shift cost q, banded (1) or
// not (0); a refusal fails the test.
inline double vpSingle(const Item& a, const Item& b, double q, double banded) {
  Given g;
  g.with(POINTPROTO_SETTING_SHIFT_COST, {q}).with(POINTPROTO_SETTING_BANDED, {banded});
  const pointproto_settings s = g.view();
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  double d = -1;
  pointproto_refusal r{};
  EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, nullptr, nullptr, &d, 1, &r), POINTPROTO_OK)
      << r.text;
  return d;
}

inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline std::string show(const Item& item) {
  std::ostringstream out;
  out << '{';
  for (std::size_t k = 0; k < item.values.size(); ++k) out << (k ? ", " : "") << item.values[k];
  out << '}';
  return out.str();
}

}  // namespace pointproto::testing

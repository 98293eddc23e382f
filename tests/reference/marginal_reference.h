// Plain reference of the marginal prototype pipeline: the scores scan every
// point for every candidate value, the lattice evaluation gathers each
// pattern again for every lattice point and prices every trial prototype with
// the full pattern distance, and the collection is re-matched with a plain
// distance per pattern after every kept point. addPTPt and margPT run that
// pricing through the library's own search and driver, which they therefore
// do not judge. The library's faster path must give the same outputs, bit
// for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "distance/stdist.h"
#include "marginal/collection.h"
#include "marginal/lattice.h"
#include "marginal/search.h"

namespace pointproto::reference::marginal {

using pointproto::marginal::CandidateTable;
using pointproto::marginal::LatticeSettings;
using pointproto::marginal::PrototypeResult;

void margKernWMatch(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                    const CandidateTable& cand, std::span<const double> dimWeights, double insertCost,
                    double deleteCost, std::span<double> candScores);

void checkLattice(const LabelledCollection& collection, std::span<const double> lattice, std::size_t nLattice,
                  std::span<const double> workProto, std::size_t nWorkProto, const distance::CostModel& model,
                  const distance::MatchSettings& settings, std::span<double> latticeObjectives);

std::optional<double> addPTPt(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                              const CandidateTable& cand, const distance::CostModel& model,
                              const distance::MatchSettings& settings, const LatticeSettings& lattice,
                              std::span<double> workProto, std::size_t nWorkProto, std::span<double> boxLower,
                              std::span<double> boxUpper);

PrototypeResult margPT(const LabelledCollection& collection, const distance::CostModel& model,
                       const distance::MatchSettings& settings, const LatticeSettings& lattice,
                       std::span<const double> dimTolerance, std::size_t maxPatternSize, std::span<double> proto,
                       std::span<std::int32_t> protoMatch);

}  // namespace pointproto::reference::marginal

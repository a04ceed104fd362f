// What the listing and charset benchmarks measure the door against: cat of a
// file to a raw pseudo-terminal, timed until every byte has arrived on the
// caller's side.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Reads the master side until expected bytes have arrived (or nothing came
// for 20 s, or the line ended); returns how many came.
std::size_t drain(int master, std::size_t expected);

// Seconds from starting cat of file to the last of its bytes arriving;
// reports on standard error when fewer than bytes arrived. The processor
// time cat used goes to cpuSeconds when it is given.
double catSeconds(const std::string& file, std::size_t bytes, double* cpuSeconds = nullptr);

}  // namespace bench

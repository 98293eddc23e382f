// Benchmarks of the grid routines: plain reference against the library's path.

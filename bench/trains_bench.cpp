// Benchmarks of the trains routines: plain reference against the library's path.

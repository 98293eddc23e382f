// Benchmarks of the marginal routines: plain reference against the library's path.

// Benchmarks of the distance routines: plain reference against the library's path.

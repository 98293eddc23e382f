// Plain reference versions of the distance routines, kept as the oracle for the library's faster paths.

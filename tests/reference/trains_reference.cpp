// Plain reference versions of the trains routines, kept as the oracle for the library's faster paths.

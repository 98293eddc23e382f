// Plain reference versions of the grid routines, kept as the oracle for the library's faster paths.

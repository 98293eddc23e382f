// Plain reference versions of the marginal routines, kept as the oracle for the library's faster paths.

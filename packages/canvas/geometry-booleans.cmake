# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_GEOMETRY_BOOLEANS_SOURCES
)
set(KOVRA_GEOMETRY_BOOLEANS_TESTS
)

# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_COMPONENTS_SOURCES
  src/surface.cpp
  src/property-sources.cpp
)
set(KOVRA_COMPONENTS_TESTS
)

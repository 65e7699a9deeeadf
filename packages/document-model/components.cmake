# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_COMPONENTS_SOURCES
  src/surface.cpp
  src/property-sources.cpp
  src/geometry.cpp
  src/transform.cpp
  src/variants.cpp
  src/components.cpp
  src/instance-materialize.cpp
  src/instance-overrides.cpp
  src/instance-edits.cpp
  src/clone-ids.cpp
  src/clone-records.cpp
  src/opening.cpp
)
set(KOVRA_COMPONENTS_TESTS
  tests/components-test.cpp
)

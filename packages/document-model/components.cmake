# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_COMPONENTS_SOURCES
)
set(KOVRA_COMPONENTS_TESTS
)

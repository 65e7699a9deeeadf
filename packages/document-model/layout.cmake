# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_LAYOUT_SOURCES
)
set(KOVRA_LAYOUT_TESTS
)

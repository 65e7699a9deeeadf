# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_HISTORY_SOURCES
)
set(KOVRA_HISTORY_TESTS
)

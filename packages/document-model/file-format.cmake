# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_FILE_FORMAT_SOURCES
)
set(KOVRA_FILE_FORMAT_TESTS
)

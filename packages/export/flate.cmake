# Sources and tests of the Deflate codec and gzip streams (paths relative to the package folder).
set(KOVRA_EXPORT_SOURCES
)
set(KOVRA_EXPORT_TESTS
)

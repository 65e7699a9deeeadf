# Sources and tests of the Deflate codec and gzip streams (paths relative to the package folder).
set(KOVRA_EXPORT_SOURCES
  src/flate-checksums.cpp
  src/flate-inflate.cpp
  src/flate-deflate-fast.cpp
  src/flate-deflate-compact.cpp
  src/flate-huffman.cpp
  src/flate-zlib.cpp
  src/gzip.cpp
  src/gzip-codec.cpp
)
set(KOVRA_EXPORT_TESTS
  tests/flate-test.cpp
  tests/gzip-codec-test.cpp
)

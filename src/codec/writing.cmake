# SPDX-License-Identifier: MIT
# The writing half of the codec library: BMP, PNG (in parallel bands) and JPEG writers and their libraries.
set(writing_headers BmpWriter.h PngWriter.h PngRowWriter.h PngRows.h PngBands.h JpegWriter.h ZlibStream.h ZopfliStream.h LibdeflateStream.h)
target_sources(pelorin_codec PRIVATE ${writing_headers}
  BmpWriter.cpp PngWriter.cpp PngRowWriter.cpp PngRows.cpp PngBands.cpp JpegWriter.cpp ZlibStream.cpp ZopfliStream.cpp LibdeflateStream.cpp)
pelorin_library_headers(pelorin_codec ${writing_headers})
# TIFF and WebP out, on libtiff (with libdeflate's strips) and libwebp.
set(tiff_webp_writing_headers TiffWriter.h WebpWriter.h)
target_sources(pelorin_codec PRIVATE ${tiff_webp_writing_headers} TiffWriter.cpp WebpWriter.cpp)
pelorin_library_headers(pelorin_codec ${tiff_webp_writing_headers})
target_link_libraries(pelorin_codec PRIVATE PkgConfig::PNG PkgConfig::JPEG PkgConfig::ZLIB PkgConfig::DEFLATE Zopfli::zopfli)

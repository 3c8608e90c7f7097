# SPDX-License-Identifier: MIT
# The reading half of the codec library: PNG on libpng (and libdeflate's CRC-32), JPEG on
# libjpeg-turbo, GIF on giflib, TIFF on libtiff, WebP on libwebp, BMP after its structure checks.
set(reading_headers PngFormat.h BmpFormat.h JpegErrors.h JpegScans.h PngProbe.h PngReader.h PngDirect.h Crc32.h InflateCheck.h PictureProbe.h
  PictureFile.h JpegReader.h GifReader.h BmpReader.h PngSamples.h)
target_sources(pelorin_codec PRIVATE ${reading_headers}
  PngProbe.cpp PngReader.cpp PngDirect.cpp Crc32.cpp InflateCheck.cpp PictureProbe.cpp PictureFile.cpp
  JpegReader.cpp JpegScans.cpp GifReader.cpp BmpReader.cpp PngSamples.cpp)
pelorin_library_headers(pelorin_codec ${reading_headers})
# TIFF on libtiff, WebP on libwebp.
set(tiff_webp_headers TiffDevice.h TiffReader.h WebpReader.h)
target_sources(pelorin_codec PRIVATE ${tiff_webp_headers} TiffDevice.cpp TiffReader.cpp WebpReader.cpp)
pelorin_library_headers(pelorin_codec ${tiff_webp_headers})
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(GIF 5 REQUIRED)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
target_link_libraries(pelorin_codec PRIVATE PkgConfig::PNG PkgConfig::DEFLATE PkgConfig::JPEG GIF::GIF PkgConfig::TIFF
  PkgConfig::WEBP)

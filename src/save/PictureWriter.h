// SPDX-License-Identifier: MIT
#pragma once
// Writes a picture as the save settings say: BMP, PNG (choice 0 normal, 1 fast, 2 smallest), JPEG
// (quality 1..100, baseline or progressive), TIFF (Deflate) or WebP (lossless, or lossy at quality
// 0..100). The file type follows the settings alone, never the file name. The same pixels and
// settings always give the same bytes. A Format_ARGB32 picture keeps its alpha in PNG, TIFF and
// WebP (BMP and JPEG hold none).

#include <QImage>
#include <QString>
#include <atomic>
#include <memory>

#include "codec/FileAccess.h"
#include "codec/Status.h"
#include "save/SaveSettings.h"

class QIODevice;

namespace pelorin {

// Encodes the picture as the settings say. BadSettings for settings outside their ranges; on any
// failure the device may hold part of a file.
codec::Outcome writePicture(const QImage& image, const SaveSettings& settings, QIODevice& device);

using codec::SaveMode;

// Writes through a temporary file beside path, which takes the name only when complete: on failure
// an existing file at path is left exactly as it was, and no temporary file stays behind. Never
// writes through a device, FIFO, socket or dangling symbolic link (NotWritableTarget); a link to a
// regular file is followed. Replace replaces a file of that name; NoReplace keeps one, even one that
// appeared while writing (Exists), so that of two saves to one new name exactly one succeeds.
// Once *stop turns true (from another thread) the file fails at its next write and is discarded
// (WriteFailed), however far the encoder had got. *written, where given, grows by every byte
// written, for another thread to show.
codec::Outcome savePictureFile(const QImage& image, const SaveSettings& settings, const QString& path,
                               SaveMode mode = SaveMode::Replace, const std::atomic<bool>* stop = nullptr,
                               std::atomic<qint64>* written = nullptr);

// savePictureFile's file, for an encoder that writes as it goes: open(), write into device()
// (seekable as the file is), then finish() with the encoder's outcome, which commits the file when
// it is Ok and discards it otherwise (with the system's reason, such as NoSpace, where there is
// one). The same rules and the same outcomes as savePictureFile; the file is discarded when the
// object goes away unfinished.
class PictureFileSave {
 public:
  PictureFileSave(const QString& path, SaveMode mode, const std::atomic<bool>* stop = nullptr,
                  std::atomic<qint64>* written = nullptr);
  ~PictureFileSave();
  PictureFileSave(const PictureFileSave&) = delete;
  PictureFileSave& operator=(const PictureFileSave&) = delete;
  codec::Outcome open();
  QIODevice& device();
  codec::Outcome finish(codec::Outcome written);
  void discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same for a mask or class map held in its own samples (Format_Mono black and white,
// Format_Indexed8, Format_Grayscale8 or Format_Grayscale16): PNG takes the samples as they are
// (codec::writePngSamples), BMP and JPEG the picture's colours. A Format_RGB32 picture is written
// as writePicture writes it.
codec::Outcome writeSamplesPicture(const QImage& image, const SaveSettings& settings, QIODevice& device);
codec::Outcome saveSamplesFile(const QImage& image, const SaveSettings& settings, const QString& path,
                               SaveMode mode = SaveMode::Replace, const std::atomic<bool>* stop = nullptr);

}  // namespace pelorin

// SPDX-License-Identifier: MIT
#include "save/PictureWriter.h"

#include <QIODevice>
#include <cerrno>
#include <optional>

#include "codec/FileAccess.h"
#include "codec/JpegWriter.h"
#include "codec/PictureFile.h"
#include "codec/PngWriter.h"
#include "codec/TiffWriter.h"
#include "codec/WebpWriter.h"

namespace pelorin {

namespace {

using codec::Outcome;
using codec::Status;

// Passes writes on to the file until asked to stop, counting the bytes written.
class StoppableDevice : public QIODevice {
 public:
  // The target must already be open and must outlive this wrapper, which keeps only a reference.
  // Either pointer may be null: without stop nothing interrupts the writes, without written
  // nothing is counted.
  StoppableDevice(QIODevice& target, const std::atomic<bool>* stop, std::atomic<qint64>* written)
      : target_(target), stop_(stop), written_(written) {
    // QIODevice refuses write() on a device that is not open, so the wrapper opens itself; the
    // target's own state is not touched.
    open(QIODevice::WriteOnly);
  }
  // Relaxed order is enough, as the flag stands alone and no other data is read on the strength of
  // it.
  bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
  // Band writers go back to their headers.
  bool isSequential() const override { return target_.isSequential(); }
  // Moves the target first and then the base class's own position, so that the two agree. Once
  // stopped it fails like a write, so an encoder going back to its header is halted too.
  bool seek(qint64 pos) override { return !stopped() && target_.seek(pos) && QIODevice::seek(pos); }
  qint64 size() const override { return target_.size(); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // The stop is looked at once per call, before any byte of it goes out. The count takes what the
  // target accepted, not what was asked for, and leaves out a -1. A header written twice counts
  // twice, so the total can exceed the file's size.
  qint64 writeData(const char* data, qint64 size) override {
    if (stopped()) return -1;
    const qint64 done = target_.write(data, size);
    if (written_ && done > 0) written_->fetch_add(done, std::memory_order_relaxed);
    return done;
  }

 private:
  QIODevice& target_;
  const std::atomic<bool>* stop_;
  std::atomic<qint64>* written_;
};

// The shared course of a whole-file save. When open() fails, write never runs and the destructor
// finds nothing to discard; otherwise the encoder's outcome goes to finish(), which decides
// between commit and discard.
template <typename Write>
Outcome saveThrough(const QString& path, SaveMode mode, Write write, const std::atomic<bool>* stop = nullptr,
                    std::atomic<qint64>* written = nullptr) {
  PictureFileSave file(path, mode, stop, written);
  if (Outcome opened = file.open(); !opened.ok()) return opened;
  return file.finish(write(file.device()));
}

}  // namespace

struct PictureFileSave::State {
  QString path;
  SaveMode mode;
  const std::atomic<bool>* stop;
  std::atomic<qint64>* written;
  // Declared before stoppable, which refers to this file's device, so that the wrapper is
  // destroyed first.
  codec::OutputFile file;
  std::optional<StoppableDevice> stoppable;
  // True from a successful open() until finish() or discard(). It makes a second discard(), such
  // as the destructor's after finish(), do nothing.
  bool open = false;
};

PictureFileSave::PictureFileSave(const QString& path, SaveMode mode, const std::atomic<bool>* stop,
                                 std::atomic<qint64>* written)
    : state_(new State{path, mode, stop, written, {}, {}, false}) {}

PictureFileSave::~PictureFileSave() { discard(); }

Outcome PictureFileSave::open() {
  State& s = *state_;
  if (Outcome opened = s.file.open(s.path, s.mode); !opened.ok()) return opened;
  s.open = true;
  // With neither a stop flag nor a counter the encoder writes to the file's device directly,
  // without the wrapper.
  if (s.stop || s.written) s.stoppable.emplace(s.file.device(), s.stop, s.written);
  return {};
}

// Call it after a successful open(), which settles which of the two devices is handed out.
QIODevice& PictureFileSave::device() {
  State& s = *state_;
  return s.stoppable ? static_cast<QIODevice&>(*s.stoppable) : s.file.device();
}

Outcome PictureFileSave::finish(Outcome result) {
  State& s = *state_;
  // Checked before the encoder's outcome: a stop discards the file even if it came after the last
  // write and the encoder reported Ok. EINTR marks the failure as an interruption.
  if (s.stoppable && s.stoppable->stopped()) {
    discard();
    return {Status::WriteFailed, codec::ErrnoDetail{EINTR}};
  }
  if (!result.ok()) {
    // A full disk or the like is the better reason than the encoder's words for it.
    if (Outcome system = s.file.systemError(); !system.ok()) result = system;
    discard();
    return result;
  }
  // Cleared before commit(), so that the destructor does not discard a file already handed over;
  // the result is then commit()'s alone.
  s.open = false;
  return s.file.commit();
}

void PictureFileSave::discard() {
  State& s = *state_;
  if (!s.open) return;
  s.open = false;
  s.file.discard();
}

Outcome writePicture(const QImage& image, const SaveSettings& settings, QIODevice& device) {
  if (image.isNull())
    return {Status::BadSettings, codec::SettingDetail{.of = codec::SettingDetail::Of::Picture}};
  switch (settings.SaveFormat) {
    case SaveFormats::Bmp:
      return codec::SavePicture(image, device);
    case SaveFormats::Png: {
      // Checked before the cast below, which would accept any number: a level of 3 ends here as
      // BadSettings carrying the value 3.
      if (settings.SaveLevel > 2)
        return {Status::BadSettings,
                codec::SettingDetail{.of = codec::SettingDetail::Of::PngChoice, .value = settings.SaveLevel}};
      // A picture of alpha kept or made by the batch command keeps it; the window's are opaque.
      if (image.format() == QImage::Format_ARGB32)
        return codec::writePngWithAlpha(image, codec::PngCompression(settings.SaveLevel), device);
      return codec::writePng(image, codec::PngCompression(settings.SaveLevel), device);
    }
    // The level goes on as the quality without a check here; any nonzero SaveProgressive, such as
    // -1, asks for progressive.
    case SaveFormats::Jpeg:
      return codec::writeJpeg(image, {settings.SaveLevel, settings.SaveProgressive != 0}, device);
    case SaveFormats::Tiff:
      return codec::writeTiff(image, device);
    // SaveProgressive picks the mode: level 80 with -1 is lossy at quality 80, while level 80 with
    // 0 is lossless and the level is ignored.
    case SaveFormats::Webp:
      return codec::writeWebp(
          image, settings.SaveProgressive != 0 ? settings.SaveLevel : codec::kWebpLossless, device);
    default:
      return {Status::BadSettings,
              codec::SettingDetail{.of = codec::SettingDetail::Of::SaveFormat, .value = settings.SaveFormat}};
  }
}

Outcome savePictureFile(const QImage& image, const SaveSettings& settings, const QString& path, SaveMode mode,
                        const std::atomic<bool>* stop, std::atomic<qint64>* written) {
  return saveThrough(
      path, mode, [&](QIODevice& device) { return writePicture(image, settings, device); }, stop, written);
}

Outcome writeSamplesPicture(const QImage& image, const SaveSettings& settings, QIODevice& device) {
  // Only PNG from a picture not in RGB32 goes on to the samples writer below. A Grayscale8 mask
  // saved as JPEG, for instance, is turned into RGB32 here first.
  if (image.isNull() || image.format() == QImage::Format_RGB32 || settings.SaveFormat != SaveFormats::Png) {
    // A null picture skips the conversion, so that writePicture reports it as BadSettings; a null
    // that comes out of the conversion means memory ran out.
    const QImage colours = image.format() == QImage::Format_RGB32 || image.isNull()
                               ? image
                               : image.convertToFormat(QImage::Format_RGB32);
    if (colours.isNull() && !image.isNull()) return {Status::NoMemory, {}};
    return writePicture(colours, settings, device);
  }
  if (settings.SaveLevel > 2)
    return {Status::BadSettings,
            codec::SettingDetail{.of = codec::SettingDetail::Of::PngChoice, .value = settings.SaveLevel}};
  return codec::writePngSamples(image, codec::PngCompression(settings.SaveLevel), device);
}

Outcome saveSamplesFile(const QImage& image, const SaveSettings& settings, const QString& path, SaveMode mode,
                        const std::atomic<bool>* stop) {
  return saveThrough(
      path, mode, [&](QIODevice& device) { return writeSamplesPicture(image, settings, device); }, stop);
}

}  // namespace pelorin

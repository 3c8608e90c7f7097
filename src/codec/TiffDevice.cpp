// SPDX-License-Identifier: MIT
#include "codec/TiffDevice.h"

#include <QIODevice>
#include <cstdarg>
#include <cstdio>

namespace pelorin::codec::tiff {

namespace {

// The handle is the Messages pointer that open passes to libtiff, so one pointer gives the
// callbacks both the device and the stopReading flag.
QIODevice* deviceOf(thandle_t handle) { return static_cast<Messages*>(handle)->device; }

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
  // Zero bytes look like the end of the file, so libtiff fails the strip or tile itself and no
  // exception has to cross its C code.
  if (static_cast<Messages*>(handle)->stopReading) return 0;
  const qint64 n = deviceOf(handle)->read(static_cast<char*>(buffer), size);
  // A device error becomes a short count, which libtiff reports through onError.
  return n < 0 ? 0 : tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
  const qint64 n = deviceOf(handle)->write(static_cast<const char*>(buffer), size);
  return n < 0 ? 0 : tmsize_t(n);
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  QIODevice* device = deviceOf(handle);
  // toff_t is unsigned: a negative offset arrives wrapped, and the cast to qint64 makes it
  // negative again.
  qint64 target = qint64(offset);
  if (whence == SEEK_CUR)
    target = device->pos() + qint64(offset);
  else if (whence == SEEK_END)
    target = device->size() + qint64(offset);
  if (target < 0) return toff_t(-1);
  // A read-only device cannot seek past its end (and would say so on its own): reads there find
  // nothing, as they should.
  const qint64 reachable = device->isWritable() ? target : qMin(target, device->size());
  if (!device->seek(reachable)) return toff_t(-1);
  // The answer is the position asked for, not the one reached, because libtiff compares it with
  // its request. In a read-only file of 100 bytes, a seek to 150 leaves the device at 100 and
  // returns 150; the next read finds nothing.
  return toff_t(target);
}

// TIFFClose calls this, but the device belongs to the caller and stays open.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return toff_t(deviceOf(handle)->size()); }

// Zero means no mapping, so libtiff goes through readProc instead.
int mapProc(thandle_t, void**, toff_t*) { return 0; }

void unmapProc(thandle_t, void*, toff_t) {}

QString format(const char* module, const char* fmt, va_list ap) {
  char text[512];
  // Longer messages are cut to 511 characters and the terminator.
  std::vsnprintf(text, sizeof text, fmt, ap);
  return module && *module
             ? QStringLiteral("%1: %2").arg(QString::fromLatin1(module), QString::fromLatin1(text))
             : QString::fromLatin1(text);
}

int onError(TIFF*, void* data, const char* module, const char* fmt, va_list ap) {
  auto* messages = static_cast<Messages*>(data);
  ++messages->errors;
  if (messages->decoding) ++messages->decodeErrors;
  if (messages->first.isEmpty()) messages->first = format(module, fmt, ap);
  return 1;  // handled: libtiff's own handlers print nothing
}

int onWarning(TIFF*, void* data, const char*, const char*, va_list) {
  auto* messages = static_cast<Messages*>(data);
  ++messages->warnings;
  if (messages->decoding) ++messages->decodeWarnings;
  return 1;
}

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

File open(QIODevice& device, const char* mode, Messages& messages) {
  // Messages from code paths that know no file go nowhere either.
  static const bool silenced = (TIFFSetErrorHandler(nullptr), TIFFSetWarningHandler(nullptr), true);
  Q_UNUSED(silenced);
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &messages);
  // Must precede the call below, which already reads the header through the callbacks.
  messages.device = &device;
  return File(TIFFClientOpenExt("TIFF", mode, &messages, readProc, writeProc, seekProc, closeProc, sizeProc,
                                mapProc, unmapProc, options.get()));
}

}  // namespace pelorin::codec::tiff

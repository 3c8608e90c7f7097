// SPDX-License-Identifier: MIT
#include "load/ReadPicture.h"

#include <QFile>

#include "codec/FileAccess.h"
#include "codec/GifReader.h"
#include "codec/JpegReader.h"
#include "codec/PictureFile.h"
#include "codec/PngReader.h"

namespace pelorin {

namespace {

using codec::PictureFormat;
using codec::Status;

PictureRead refused(Status status, QString detail = {}, PictureFormat format = PictureFormat::Unknown) {
  PictureRead read;
  read.status = status;
  read.detail = std::move(detail);
  read.format = format;
  return read;
}

}  // namespace

PictureRead readPicture(QIODevice& device) {
  if (!device.seek(0)) return refused(Status::ReadFailed);
  const QByteArray head = device.peek(codec::kSniffBytes);
  if (head.isEmpty()) return refused(device.atEnd() ? Status::Truncated : Status::ReadFailed);
  QString otherName;
  const PictureFormat format = codec::sniffPictureFormat(head, &otherName);
  switch (format) {
    case PictureFormat::Unknown:
      return refused(Status::NotPicture);
    case PictureFormat::Other:
      return refused(Status::Unsupported, otherName, format);
    case PictureFormat::Png: {
      PictureRead read;
      read.format = format;
      QImage picture;
      const codec::Outcome outcome = codec::readPng(device, &picture);
      read.status = outcome.status;
      read.detail = outcome.detail;
      if (read.ok()) read.picture = std::move(picture);
      return read;
    }
    case PictureFormat::Jpeg: {
      PictureRead read;
      read.format = format;
      QImage picture;
      const codec::Outcome outcome = codec::readJpeg(device, &picture);
      read.status = outcome.status;
      read.detail = outcome.detail;
      if (read.ok()) read.picture = std::move(picture);
      return read;
    }
    default: {
      PictureRead read;
      read.format = format;
      QImage picture;
      const codec::Outcome outcome = format == PictureFormat::Gif
                                         ? codec::readGif(device, &picture)
                                         : codec::LoadPicture(device, format, &picture);
      read.status = outcome.status;
      read.detail = outcome.detail;
      if (read.ok()) read.picture = std::move(picture);
      return read;
    }
  }
}

PictureRead readPicture(const QString& path) {
  QFile file;
  if (const codec::Outcome opened = codec::openRegularFile(path, file); !opened.ok())
    return refused(opened.status, opened.detail);
  if (file.size() == 0) return refused(Status::EmptyFile);
  return readPicture(file);
}

}  // namespace pelorin

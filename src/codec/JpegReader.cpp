// SPDX-License-Identifier: MIT
#include "codec/JpegReader.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/CodecLimits.h"
#include "codec/JpegErrors.h"
#include "codec/JpegScans.h"
#include "core/BigBuffer.h"
#include "core/BigImage.h"

#include <jerror.h>

namespace pelorin::codec {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Beyond a progressive file's coefficients: row buffers, tables, the library's own state.
constexpr std::size_t kDecoderSlack = std::size_t(64) << 20;
constexpr int kRowsPerCall = 16;
// Length of the JFIF head of an APP0 segment and of the Adobe head of an APP14 one.
constexpr long kJfifHead = 14;
constexpr long kAdobeHead = 12;

enum class Refusal : std::uint8_t { None, Work, NoData };

// The marker codes that jpeglib.h leaves out.
constexpr int kStartOfImage = 0xD8;
constexpr int kStartOfScan = 0xDA;

// Follows the marker structure over the bytes the decoder has taken and counts those of
// entropy-coded data, the only ones that can pay for a scan's work.
class ScanBytes {
 public:
  void feed(const JOCTET* p, std::size_t n) {
    while (n > 0) {
      if (state_ == State::Skip) {
        const std::size_t take = std::size_t(std::min<qint64>(skip_, qint64(n)));
        p += take, n -= take, skip_ -= qint64(take);
        if (skip_ == 0) state_ = marker_ == kStartOfScan ? State::Data : State::Outside;
        continue;
      }
      if (state_ == State::Data) {
        const auto* ff = static_cast<const JOCTET*>(std::memchr(p, 0xFF, n));
        const std::size_t plain = ff ? std::size_t(ff - p) : n;
        entropy_ += qint64(plain);
        p += plain, n -= plain;
        if (ff) state_ = State::DataFF, ++p, --n;
        continue;
      }
      if (state_ == State::Done) return;
      const int b = *p++;
      --n;
      switch (state_) {
        case State::Outside:
          if (b == 0xFF) state_ = State::Marker;
          break;
        case State::DataFF:
          if (b == 0x00) {  // a stuffed 0xFF
            ++entropy_;
            state_ = State::Data;
          } else if (b >= JPEG_RST0 && b <= JPEG_RST0 + 7) {
            state_ = State::Data;
          } else {
            marker(b);
          }
          break;
        case State::Marker:
          marker(b);
          break;
        case State::Length1:
          high_ = b;
          state_ = State::Length2;
          break;
        case State::Length2:
          skip_ = std::max(0, (high_ << 8 | b) - 2);
          state_ = State::Skip;
          if (skip_ == 0) state_ = marker_ == kStartOfScan ? State::Data : State::Outside;
          break;
        default:
          break;
      }
    }
  }
  qint64 entropy() const { return entropy_; }

 private:
  enum class State : std::uint8_t { Outside, Marker, Length1, Length2, Skip, Data, DataFF, Done };
  void marker(int b) {
    if (b == 0xFF) {
      state_ = State::Marker;  // fill bytes
    } else if (b == JPEG_EOI) {
      state_ = State::Done;
    } else if (b == 0x00 || b == 0x01 || b == kStartOfImage || (b >= JPEG_RST0 && b <= JPEG_RST0 + 7)) {
      state_ = State::Outside;  // standalone markers and stray bytes
    } else {
      marker_ = b;
      state_ = State::Length1;
    }
  }
  State state_ = State::Outside;
  int marker_ = 0;
  int high_ = 0;
  qint64 skip_ = 0;
  qint64 entropy_ = 0;
};

// Where the decoded rows go: the whole picture's own rows, or a band handed on once it is full.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Where row `first` is decoded, the bytes from one row to the next, and the rows that fit from there.
  virtual uchar* rowsAt(JDIMENSION first, qsizetype* stride, JDIMENSION* room) = 0;
  // The rows before `end` are decoded; false stops the reader.
  virtual bool decoded(JDIMENSION end) = 0;
};

// A multi-scan file's coefficients for one component, held whole in our own memory. libjpeg's
// own arrays are malloc'd rows on small pages, faulted in and given back for every picture:
// that was a third of a many-scan decode. Ours are one big block each (huge pages, and handed on
// from one picture to the next where the batch keeps freed blocks).
struct BlockArray {
  JBLOCKROW* rows = nullptr;
  void* data = nullptr;
  std::size_t bytes = 0;
  JDIMENSION blocksPerRow = 0;
  JDIMENSION rowCount = 0;
  JDIMENSION maxAccess = 0;
  JDIMENSION firstUndefinedRow = 0;
  bool preZero = false;
  JBLOCKARRAY scratch = nullptr;  // where the library's writes go while its input is a stand-in
};

// The library's own methods for what our arrays do not cover.
struct LibraryMemory {
  decltype(jpeg_memory_mgr::request_virt_barray) request = nullptr;
  decltype(jpeg_memory_mgr::realize_virt_arrays) realize = nullptr;
  decltype(jpeg_memory_mgr::access_virt_barray) access = nullptr;
  decltype(jpeg_memory_mgr::free_pool) freePool = nullptr;
  decltype(jpeg_memory_mgr::self_destruct) selfDestruct = nullptr;
};

// Everything libjpeg needs, in plain members: the functions that call setjmp must hold nothing
// with a destructor, and longjmp must skip none.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  detail::JpegErrors errors;
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  bool created = false;

  QIODevice* device = nullptr;
  bool deviceFailed = false;
  bool atEnd = false;
  JOCTET* buffer = nullptr;
  std::size_t bufferSize = 0;
  std::size_t filled = 0;
  const JOCTET* counted = nullptr;  // the bytes before this in the buffer are in scanBytes
  ScanBytes scanBytes;

  Refusal refusal = Refusal::None;
  // The block rows every scan so far has gone over, all components together.
  int scan = 0;
  qint64 scanRowBlocks = 0;
  qint64 blocksDone = 0;
  qint64 pictureBlocks = 0;
  qint64 workBlocks = 0;

  LibraryMemory library;
  BlockArray arrays[MAX_COMPONENTS];
  int arrayCount = 0;  // made, some perhaps ahead of the library's request
  int arraysHanded = 0;
  // The scans were decoded ahead (JpegScans); the library reads a stand-in for them.
  bool allowScansAhead = true;
  bool scansAhead = false;
  bool standInInput = false;

  RowSink* sink = nullptr;
  bool stopped = false;  // by the sink
  bool cmyk = false;
  bool adobe = false;
  JDIMENSION rowsOut = 0;
  bool rowsDone = false;
};

JpegJob* jobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }
JpegJob* jobOf(j_decompress_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

BlockArray* ownArray(JpegJob* job, jvirt_barray_ptr ptr) {
  auto* array = reinterpret_cast<BlockArray*>(ptr);
  return array >= job->arrays && array < job->arrays + job->arraysHanded ? array : nullptr;
}

// The library's arrays of coefficients: one a component, as jround_up(width_in_blocks, h) blocks
// by jround_up(height_in_blocks, v) rows.
BlockArray arrayFor(const jpeg_component_info& comp) {
  BlockArray array;
  const auto roundUp = [](JDIMENSION n, int factor) {
    return (n + JDIMENSION(factor) - 1) / JDIMENSION(factor) * JDIMENSION(factor);
  };
  array.blocksPerRow = roundUp(comp.width_in_blocks, comp.h_samp_factor);
  array.rowCount = roundUp(comp.height_in_blocks, comp.v_samp_factor);
  return array;
}

bool allocate(BlockArray& array) {
  const std::size_t rowBytes = std::size_t(array.blocksPerRow) * sizeof(JBLOCK);
  array.bytes = rowBytes * array.rowCount;
  try {
    array.rows = new JBLOCKROW[array.rowCount];
    array.data = allocateBig(array.bytes);
  } catch (...) {  // nothing may unwind through the library
    array.data = nullptr;
  }
  if (!array.data) return false;
  for (JDIMENSION row = 0; row < array.rowCount; ++row)
    array.rows[row] = reinterpret_cast<JBLOCKROW>(static_cast<char*>(array.data) + row * rowBytes);
  return true;
}

std::size_t arrayBytes(const JpegJob* job, int count) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i)
    total += std::size_t(job->arrays[i].blocksPerRow) * job->arrays[i].rowCount * sizeof(JBLOCK);
  return total;
}

jvirt_barray_ptr requestBlocks(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                               JDIMENSION rowCount, JDIMENSION maxAccess) {
  JpegJob* job = jobOf(cinfo);
  if (pool != JPOOL_IMAGE || job->arraysHanded == MAX_COMPONENTS)
    return job->library.request(cinfo, pool, preZero, blocksPerRow, rowCount, maxAccess);
  BlockArray& array = job->arrays[job->arraysHanded];
  if (job->arraysHanded < job->arrayCount) {
    // Made ahead for this request.
    if (array.blocksPerRow != blocksPerRow || array.rowCount != rowCount)
      ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  } else {
    array = BlockArray{};
    array.blocksPerRow = blocksPerRow;
    array.rowCount = rowCount;
    ++job->arrayCount;
  }
  ++job->arraysHanded;
  array.maxAccess = maxAccess;
  array.preZero = preZero;
  return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// All in memory or not at all, as the library does without a backing store, under the same limit.
void realizeBlocks(j_common_ptr cinfo) {
  JpegJob* job = jobOf(cinfo);
  job->library.realize(cinfo);
  if (cinfo->mem->max_memory_to_use > 0 &&
      arrayBytes(job, job->arraysHanded) > std::size_t(cinfo->mem->max_memory_to_use))
    ERREXIT(cinfo, JERR_NO_BACKING_STORE);
  for (int i = 0; i < job->arraysHanded; ++i)
    if (!job->arrays[i].data && !allocate(job->arrays[i])) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
}

// The library's rules: a writer goes forward without gaps; a reader may look ahead at zeroes.
JBLOCKARRAY accessBlocks(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION first, JDIMENSION count,
                         boolean writable) {
  JpegJob* job = jobOf(cinfo);
  BlockArray* array = ownArray(job, ptr);
  if (!array) return job->library.access(cinfo, ptr, first, count, writable);
  const JDIMENSION end = first + count;
  if (end > array->rowCount || count > array->maxAccess || !array->data || end < first)
    ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (job->standInInput && writable) {
    if (!array->scratch)
      array->scratch = cinfo->mem->alloc_barray(cinfo, JPOOL_IMAGE, array->blocksPerRow, array->maxAccess);
    return array->scratch;
  }
  if (array->firstUndefinedRow < end) {
    JDIMENSION undefined = array->firstUndefinedRow;
    if (undefined < first) {
      if (writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
      undefined = first;
    }
    if (writable) array->firstUndefinedRow = end;
    if (!array->preZero && !writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (array->preZero)
      std::memset(array->rows[undefined], 0,
                  std::size_t(end - undefined) * array->blocksPerRow * sizeof(JBLOCK));
  }
  return array->rows + first;
}

void freeBlocks(JpegJob* job) {
  for (int i = 0; i < job->arrayCount; ++i) {
    freeBig(job->arrays[i].data, job->arrays[i].bytes);
    delete[] job->arrays[i].rows;
    job->arrays[i] = BlockArray{};
  }
  job->arrayCount = 0;
  job->arraysHanded = 0;
}

void freePool(j_common_ptr cinfo, int pool) {
  JpegJob* job = jobOf(cinfo);
  if (pool == JPOOL_IMAGE) freeBlocks(job);
  job->library.freePool(cinfo, pool);
}

void selfDestruct(j_common_ptr cinfo) {
  JpegJob* job = jobOf(cinfo);
  freeBlocks(job);
  job->library.selfDestruct(cinfo);
}

void useOwnBlockArrays(JpegJob* job) {
  jpeg_memory_mgr* mem = job->cinfo.mem;
  job->library = {mem->request_virt_barray, mem->realize_virt_arrays, mem->access_virt_barray, mem->free_pool,
                  mem->self_destruct};
  mem->request_virt_barray = requestBlocks;
  mem->realize_virt_arrays = realizeBlocks;
  mem->access_virt_barray = accessBlocks;
  mem->free_pool = freePool;
  mem->self_destruct = selfDestruct;
}

[[noreturn]] void refuse(j_common_ptr cinfo, Refusal why) {
  JpegJob* job = jobOf(cinfo);
  job->refusal = why;
  std::longjmp(job->errors.jump, 1);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// Counts the bytes the decoder has taken since the last count, up to `end` in the buffer.
void countTaken(JpegJob* job, const JOCTET* end) {
  if (job->scansAhead) return;  // the library reads a stand-in
  if (job->counted && end > job->counted) job->scanBytes.feed(job->counted, std::size_t(end - job->counted));
  job->counted = end;
}

boolean fillInput(j_decompress_ptr cinfo) {
  JpegJob* job = jobOf(cinfo);
  countTaken(job, job->buffer + job->filled);  // the whole buffer is taken or skipped when it is refilled
  qint64 got = -1;
  try {
    got = job->device->read(reinterpret_cast<char*>(job->buffer), qint64(job->bufferSize));
  } catch (...) {  // nothing may unwind through the library
    got = -1;
  }
  if (got < 0) {
    job->deviceFailed = true;
    ERREXIT(cinfo, JERR_FILE_READ);
  }
  if (got == 0) {
    // As libjpeg's own sources do: a fake end of image keeps what was decoded so far.
    job->atEnd = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    job->buffer[0] = 0xFF;
    job->buffer[1] = JPEG_EOI;
    got = 2;
  }
  cinfo->src->next_input_byte = job->buffer;
  cinfo->src->bytes_in_buffer = std::size_t(got);
  job->filled = std::size_t(got);
  job->counted = job->buffer;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  JpegJob* job = jobOf(cinfo);
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    src->bytes_in_buffer = 0;
    fillInput(cinfo);
    if (job->atEnd) return;  // the fake end of image stays to be read
  }
  if (count > 0) {
    src->next_input_byte += count;
    src->bytes_in_buffer -= std::size_t(count);
  }
}

int nextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) fillInput(cinfo);
  --src->bytes_in_buffer;
  return GETJOCTET(*src->next_input_byte++);
}

// Every COM and APPn segment is skipped by its length, in constant time each, keeping only what
// libjpeg's own reader would take from the JFIF and Adobe heads (the Adobe transform decides CMYK
// or YCCK). Their number and bytes are bounded by the file alone.
boolean onSegment(j_decompress_ptr cinfo) {
  const int marker = cinfo->unread_marker;
  const int high = nextByte(cinfo);
  long length = long(high << 8 | nextByte(cinfo)) - 2;
  if (length <= 0) return TRUE;
  if (marker == JPEG_APP0 || marker == JPEG_APP0 + 14) {
    JOCTET head[kJfifHead];
    const long taken = std::min(length, marker == JPEG_APP0 ? kJfifHead : kAdobeHead);
    for (long i = 0; i < taken; ++i) head[i] = JOCTET(nextByte(cinfo));
    length -= taken;
    if (marker == JPEG_APP0 && taken == kJfifHead && std::equal(head, head + 5, "JFIF")) {
      cinfo->saw_JFIF_marker = TRUE;
      cinfo->JFIF_major_version = head[5];
      cinfo->JFIF_minor_version = head[6];
      cinfo->density_unit = head[7];
      cinfo->X_density = UINT16(head[8] << 8 | head[9]);
      cinfo->Y_density = UINT16(head[10] << 8 | head[11]);
    } else if (marker == JPEG_APP0 + 14 && taken == kAdobeHead && std::equal(head, head + 5, "Adobe")) {
      cinfo->saw_Adobe_marker = TRUE;
      cinfo->Adobe_transform = head[11];
    }
  }
  skipInput(cinfo, length);
  return TRUE;
}

// Nothing was read from any scan: the library would make up the whole picture.
bool noData(JpegJob* job) {
  if (job->scansAhead) return false;
  countTaken(job, job->cinfo.src->next_input_byte);
  return job->errors.warnings > 0 && job->scanBytes.entropy() == 0;
}

// The block rows of one row of iMCUs in the scan the decoder is in.
qint64 scanRowBlocks(j_decompress_ptr cinfo) {
  qint64 blocks = 0;
  for (int i = 0; i < cinfo->comps_in_scan; ++i)
    blocks += qint64(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->v_samp_factor;
  return blocks;
}

// Called before each row of iMCUs that a multi-scan file's scans read: the blocks gone over so far
// are held to what the picture and the coded data pay for.
void onProgress(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  JpegJob* job = jobOf(cinfo);
  if (job->pictureBlocks == 0 || job->scansAhead) return;
  if (cinfo->input_scan_number != job->scan) {
    job->blocksDone += job->scanRowBlocks * cinfo->total_iMCU_rows;  // a scan covers all its rows
    job->scan = cinfo->input_scan_number;
    job->scanRowBlocks = scanRowBlocks(cinfo);
  }
  // The data ran into the end of the image before a single byte of it: nothing more can come.
  if (cinfo->unread_marker == JPEG_EOI && noData(job)) refuse(common, Refusal::NoData);
  countTaken(job, cinfo->src->next_input_byte);
  job->workBlocks = job->blocksDone + job->scanRowBlocks * cinfo->input_iMCU_row;
  if (job->workBlocks >
      kJpegFreePasses * job->pictureBlocks + kJpegFreeBlocks + kJpegBlocksPerByte * job->scanBytes.entropy())
    refuse(common, Refusal::Work);
}

bool readHeader(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  cinfo->err = detail::useJpegErrors(job->errors);
  cinfo->client_data = job;
  if (setjmp(job->errors.jump)) return false;
  jpeg_create_decompress(cinfo);
  job->created = true;
  useOwnBlockArrays(job);
  job->source.init_source = initSource;
  job->source.fill_input_buffer = fillInput;
  job->source.skip_input_data = skipInput;
  job->source.resync_to_restart = jpeg_resync_to_restart;
  job->source.term_source = termSource;
  cinfo->src = &job->source;
  job->progress.progress_monitor = onProgress;
  cinfo->progress = &job->progress;
  // Saved markers are kept in a list walked to its end for each new one; none is saved.
  for (int n = 0; n < 16; ++n) jpeg_set_marker_processor(cinfo, JPEG_APP0 + n, onSegment);
  jpeg_set_marker_processor(cinfo, JPEG_COM, onSegment);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

inline std::uint32_t div255(std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// In place: four CMYK bytes become one RGB32 pixel of the same size.
void cmykToRgb(uchar* row, JDIMENSION width, bool adobe) {
  // Adobe files hold inverted CMYK: the stored values are already 255 - ink.
  const std::uint32_t flip = adobe ? 0 : 255;
  auto* out = reinterpret_cast<QRgb*>(row);
  for (JDIMENSION x = 0; x < width; ++x) {
    const uchar* p = row + 4 * std::size_t(x);
    const std::uint32_t c = p[0] ^ flip, m = p[1] ^ flip, y = p[2] ^ flip, k = p[3] ^ flip;
    out[x] = 0xFF000000u | div255(c * k) << 16 | div255(m * k) << 8 | div255(y * k);
  }
}

constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

// A progressive file's scans decoded ahead of the library, into the arrays it is about to ask for;
// the library then reads a stand-in of its first scan with no data, and turns the arrays into rows.
// Anything the scan decoder does not take as clean leaves the library to read the file as ever,
// from where it stood. Calls nothing in the library.
void decodeScansAhead(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  if (!job->allowScansAhead || !cinfo->progressive_mode || cinfo->arith_code || job->device->isSequential() ||
      job->atEnd || job->arrayCount != 0 || cinfo->num_components > MAX_COMPONENTS)
    return;
  countTaken(job, cinfo->src->next_input_byte);
  const qint64 resume = job->device->pos() - qint64(cinfo->src->bytes_in_buffer);
  for (int c = 0; c < cinfo->num_components; ++c) job->arrays[c] = arrayFor(cinfo->comp_info[c]);
  if (cinfo->mem->max_memory_to_use > 0 &&
      arrayBytes(job, cinfo->num_components) > std::size_t(cinfo->mem->max_memory_to_use))
    return;  // the library refuses it by the same limit
  job->arrayCount = cinfo->num_components;
  bool decoded = false;
  try {
    detail::ScanBlocks blocks[MAX_COMPONENTS];
    bool allocated = true;
    for (int c = 0; c < cinfo->num_components; ++c) {
      allocated = allocated && allocate(job->arrays[c]);
      blocks[c] = {job->arrays[c].rows, job->arrays[c].blocksPerRow, job->arrays[c].rowCount};
    }
    if (allocated && job->device->seek(resume)) {
      const QByteArray rest = job->device->readAll();
      decoded = detail::decodeScans(cinfo, reinterpret_cast<const std::uint8_t*>(rest.constData()),
                                    std::size_t(rest.size()), blocks);
    }
  } catch (...) {
    decoded = false;
  }
  if (!decoded) {
    // The library decodes from the first scan's data on, into the same arrays, zeroed as it goes.
    for (int c = 0; c < job->arrayCount; ++c) job->arrays[c].firstUndefinedRow = 0;
    if (!job->device->seek(resume)) job->deviceFailed = true;
    // What is left in the buffer is read again: counted once, when it comes.
    cinfo->src->next_input_byte = job->buffer + job->filled;
    cinfo->src->bytes_in_buffer = 0;
    job->counted = cinfo->src->next_input_byte;
    return;
  }
  for (int c = 0; c < job->arrayCount; ++c) job->arrays[c].firstUndefinedRow = job->arrays[c].rowCount;
  job->scansAhead = true;
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
  job->counted = nullptr;
  // Every coefficient is complete, so the library would not smooth; its view of the stand-in is not.
  cinfo->do_block_smoothing = FALSE;
}

bool decode(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  if (setjmp(job->errors.jump)) return false;
  if (jpeg_has_multiple_scans(cinfo)) {
    job->pictureBlocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
      job->pictureBlocks += qint64(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].v_samp_factor *
                            cinfo->total_iMCU_rows;
  }
  decodeScansAhead(job);
  if (job->deviceFailed) ERREXIT(cinfo, JERR_FILE_READ);
  // The stand-in's own warnings (no data) are not the file's.
  const int warnings = job->errors.warnings;
  job->standInInput = job->scansAhead;
  jpeg_start_decompress(cinfo);
  job->standInInput = false;
  if (job->scansAhead) {
    job->errors.warnings = warnings;
    if (warnings == 0) job->errors.firstWarning[0] = 0;
  }
  // A multi-scan file's scans are all read by now; a single scan is read with its first rows.
  if (jpeg_has_multiple_scans(cinfo) && noData(job)) refuse(j_common_ptr(cinfo), Refusal::NoData);
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    qsizetype stride = 0;
    JDIMENSION room = 0;
    uchar* const at = job->sink->rowsAt(first, &stride, &room);
    const JDIMENSION count = std::min<JDIMENSION>({kRowsPerCall, room, cinfo->output_height - first});
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = at + qsizetype(i) * stride;
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
    if (got == 0) ERREXIT(cinfo, JERR_INPUT_EOF);  // our source never suspends: cannot happen
    if (first == 0 && noData(job)) refuse(j_common_ptr(cinfo), Refusal::NoData);
    if (job->cmyk)
      for (JDIMENSION i = 0; i < got; ++i) cmykToRgb(rows[i], cinfo->output_width, job->adobe);
    job->rowsOut = first + got;
    if (!job->sink->decoded(job->rowsOut)) {
      job->stopped = true;
      return false;
    }
  }
  job->rowsDone = true;
  jpeg_finish_decompress(cinfo);
  return true;
}

Outcome failed(Status status, Detail detail = {}) { return {status, std::move(detail)}; }

SizeDetail sizeOf(qint64 width, qint64 height) { return {width, height}; }

ReasonDetail reason(const char* text) { return {QString::fromLatin1(text)}; }

// The outcome of a fatal error from the library or from our own limits.
Outcome errorOutcome(const JpegJob& job, bool inHeader) {
  switch (job.refusal) {
    case Refusal::Work:
      return failed(Status::Corrupt, ScanWorkDetail{.passes = job.workBlocks / job.pictureBlocks,
                                                    .dataBytes = job.scanBytes.entropy()});
    case Refusal::NoData:
      return failed(Status::NoPictureData);
    case Refusal::None:
      break;
  }
  if (job.deviceFailed) return failed(Status::ReadFailed, ReasonDetail{job.device->errorString()});
  const ReasonDetail message = reason(job.errors.message);
  switch (job.errors.code) {
    case JERR_NO_SOI:
      return failed(Status::NotPicture, message);
    case JERR_BAD_PRECISION:
      if (job.cinfo.data_precision == 12 || job.cinfo.data_precision == 16)
        return failed(Status::Unsupported,
                      FormatDetail{QStringLiteral("%1-bit JPEG").arg(job.cinfo.data_precision)});
      break;
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
      return failed(Status::Unsupported, message);
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
      return failed(Status::NoMemory, message);
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return failed(Status::TooLarge, sizeOf(job.cinfo.image_width, job.cinfo.image_height));
    default:
      break;
  }
  if (job.atEnd && (inHeader || job.rowsOut == 0)) return failed(Status::Truncated, message);
  return failed(Status::Corrupt, message);
}

// Bytes a whole-image coefficient buffer takes, as libjpeg lays it out (blocks padded to the
// sampling factors); 0 for a single-scan file, which decodes through a few rows of blocks.
std::size_t coefficientBytes(j_decompress_ptr cinfo) {
  if (!jpeg_has_multiple_scans(cinfo)) return 0;
  std::size_t total = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    const std::size_t across = std::size_t(comp.width_in_blocks) + std::size_t(comp.h_samp_factor);
    const std::size_t down = std::size_t(comp.height_in_blocks) + std::size_t(comp.v_samp_factor);
    total += across * down * sizeof(JBLOCK);
  }
  // Scans decoded ahead also note which coefficients are set, a bit each, and hold the DC apart.
  if (cinfo->progressive_mode && !cinfo->arith_code) total += total / 16 + total / 64;
  return total;
}

// Reads the headers and sets the decoder up for RGB32 rows; a picture past `limits` is TooLarge.
Outcome setUp(JpegJob& job, const RowLimits& limits, std::size_t decoderMemory) {
  if (!readHeader(&job)) return errorOutcome(job, true);
  jpeg_decompress_struct& cinfo = job.cinfo;
  const qint64 width = cinfo.image_width;
  const qint64 height = cinfo.image_height;
  if (width > limits.maxWidth || height > limits.maxHeight || width * height > limits.maxPixels)
    return failed(Status::TooLarge, sizeOf(width, height));
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      // RGB32 lies in memory as B, G, R, A on little-endian machines; the library sets A to 255.
      cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      job.cmyk = true;
      job.adobe = cinfo.saw_Adobe_marker;
      break;
    default:
      return failed(Status::Unsupported,
                    FormatDetail{QStringLiteral("%1-component JPEG").arg(cinfo.num_components)});
  }
  const std::size_t budget = decoderMemory ? decoderMemory : coefficientBytes(&cinfo) + kDecoderSlack;
  cinfo.mem->max_memory_to_use = long(budget);
  return {};
}

// Decodes every row into the sink. `stopped` holds the sink's own outcome, returned when it stops.
Outcome decodeInto(JpegJob& job, RowSink& sink, const Outcome& stopped) {
  job.sink = &sink;
  if (!decode(&job)) {
    if (job.stopped) return stopped;
    // An error in what follows the last row still leaves the whole picture.
    if (!job.rowsDone || job.refusal != Refusal::None || job.deviceFailed) return errorOutcome(job, false);
    return failed(Status::Incomplete, reason(job.errors.message));
  }
  if (job.errors.warnings > 0) return failed(Status::Incomplete, reason(job.errors.firstWarning));
  return {};
}

class PictureSink final : public RowSink {
 public:
  explicit PictureSink(QImage& picture) : picture_(picture) {}
  uchar* rowsAt(JDIMENSION first, qsizetype* stride, JDIMENSION* room) override {
    *stride = picture_.bytesPerLine();
    *room = JDIMENSION(picture_.height()) - first;
    return picture_.bits() + qsizetype(first) * *stride;
  }
  bool decoded(JDIMENSION) override { return true; }

 private:
  QImage& picture_;
};

Outcome run(JpegJob& job, const detail::JpegLimits& limits, QImage* picture) {
  const RowLimits within{
      .maxWidth = kMaxPixels, .maxHeight = kMaxPixels, .maxPixels = std::min(kMaxPixels, limits.maxPixels)};
  job.allowScansAhead = limits.scansAhead;
  if (Outcome outcome = setUp(job, within, limits.decoderMemory); !outcome.ok()) return outcome;
  const qint64 width = job.cinfo.image_width;
  const qint64 height = job.cinfo.image_height;
  QImage image = makeBigImage(int(width), int(height), QImage::Format_RGB32);
  if (image.isNull()) return failed(Status::NoMemory, sizeOf(width, height));
  PictureSink sink(image);
  Outcome outcome = decodeInto(job, sink, {});
  if (outcome.ok()) *picture = std::move(image);
  return outcome;
}

// Rows in bands of their own memory, each handed to the target once it is full.
class BandSink final : public RowSink {
 public:
  BandSink(RowTarget& target, qint64 width, qint64 height, int bandRows)
      : target_(target),
        stride_(qsizetype(width) * 4),
        height_(JDIMENSION(height)),
        bandRows_(JDIMENSION(std::min<qint64>(bandRows, height))),
        band_(std::size_t(stride_) * bandRows_) {}
  uchar* rowsAt(JDIMENSION first, qsizetype* stride, JDIMENSION* room) override {
    *stride = stride_;
    *room = bandRows_ - (first - bandStart_);
    return band_.data() + qsizetype(first - bandStart_) * stride_;
  }
  bool decoded(JDIMENSION end) override {
    const JDIMENSION rows = end - bandStart_;
    if (rows < bandRows_ && end < height_) return true;
    outcome = target_.take(band_.data(), stride_, int(rows));
    bandStart_ = end;
    return outcome.status == Status::Ok;
  }
  Outcome outcome;

 private:
  RowTarget& target_;
  qsizetype stride_;
  JDIMENSION height_;
  JDIMENSION bandRows_;
  JDIMENSION bandStart_ = 0;
  std::vector<uchar> band_;
};

// Rows of about this many bytes a band, and never fewer than one call of the decoder gives.
constexpr qsizetype kBandBytes = qsizetype(1) << 20;

int defaultBandRows(qint64 width) {
  const qint64 rows = kBandBytes / (width * 4);
  return int(std::max<qint64>(kRowsPerCall, rows / kRowsPerCall * kRowsPerCall));
}

Outcome runRows(JpegJob& job, RowTarget& target, const RowLimits& limits, int bandRows) {
  if (Outcome outcome = setUp(job, limits, 0); !outcome.ok()) return outcome;
  const qint64 width = job.cinfo.image_width;
  const qint64 height = job.cinfo.image_height;
  if (Outcome outcome = target.start(width, height); outcome.status != Status::Ok) return outcome;
  std::unique_ptr<BandSink> sink;
  try {
    sink =
        std::make_unique<BandSink>(target, width, height, bandRows > 0 ? bandRows : defaultBandRows(width));
  } catch (const std::bad_alloc&) {
    return failed(Status::NoMemory, sizeOf(width, height));
  }
  return decodeInto(job, *sink, sink->outcome);
}

// Destroys the library's state however the decode ends.
struct JobOwner {
  std::unique_ptr<JpegJob> job = std::make_unique<JpegJob>();
  ~JobOwner() {
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
  }
};

}  // namespace

Outcome readJpeg(QIODevice& device, QImage* picture) { return detail::readJpeg(device, picture, {}); }

Outcome probeJpeg(QIODevice& device, JpegHeader* header) {
  try {
    std::vector<JOCTET> buffer(kChunk);
    JobOwner owner;
    JpegJob& job = *owner.job;
    job.device = &device;
    job.buffer = buffer.data();
    job.bufferSize = buffer.size();
    if (!readHeader(&job)) return errorOutcome(job, true);
    const qint64 width = job.cinfo.image_width;
    const qint64 height = job.cinfo.image_height;
    if (!withinPixelLimit(width, height)) return failed(Status::TooLarge, sizeOf(width, height));
    header->width = width;
    header->height = height;
    header->decoderBytes = qint64(coefficientBytes(&job.cinfo));
    return {};
  } catch (const std::bad_alloc&) {
    return failed(Status::NoMemory);
  }
}

Outcome readJpegRows(QIODevice& device, RowTarget& target, const RowLimits& limits) {
  return detail::readJpegRows(device, target, limits, 0);
}

namespace detail {

Outcome readJpegRows(QIODevice& device, RowTarget& target, const RowLimits& limits, int bandRows) {
  try {
    std::vector<JOCTET> buffer(kChunk);
    JobOwner owner;
    owner.job->device = &device;
    owner.job->buffer = buffer.data();
    owner.job->bufferSize = buffer.size();
    return runRows(*owner.job, target, limits, bandRows);
  } catch (const std::bad_alloc&) {
    return failed(Status::NoMemory);
  }
}

Outcome readJpeg(QIODevice& device, QImage* picture, const JpegLimits& limits) {
  try {
    std::vector<JOCTET> buffer(kChunk);
    JobOwner owner;
    owner.job->device = &device;
    owner.job->buffer = buffer.data();
    owner.job->bufferSize = buffer.size();
    return run(*owner.job, limits, picture);
  } catch (const std::bad_alloc&) {
    return failed(Status::NoMemory);
  }
}

}  // namespace detail

}  // namespace pelorin::codec

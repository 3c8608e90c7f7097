// SPDX-License-Identifier: MIT
#pragma once
// libjpeg's error handling for the JPEG reader and writer alike: its error_exit would end the
// process, so an error jumps back to the caller's setjmp instead, and warnings (damaged data that
// the library carries on over) are counted rather than printed. Plain members only: the functions
// that call setjmp must hold nothing with a destructor, and longjmp must skip none.
#include <csetjmp>
#include <cstdio>

// jpeglib.h expects size_t and FILE to be declared before it.
#include <jpeglib.h>

namespace pelorin::codec::detail {

struct JpegErrors {
  jpeg_error_mgr manager{};  // first, so that the library's err pointer is this object
  std::jmp_buf jump{};
  int code = 0;  // the library's message code of the error
  char message[JMSG_LENGTH_MAX] = {};
  int warnings = 0;
  char firstWarning[JMSG_LENGTH_MAX] = {};
};

inline JpegErrors* errorsOf(j_common_ptr cinfo) { return reinterpret_cast<JpegErrors*>(cinfo->err); }

inline void onJpegError(j_common_ptr cinfo) {
  JpegErrors* errors = errorsOf(cinfo);
  errors->code = cinfo->err->msg_code;
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Level -1 is a warning: the data is damaged and the library carries on with what it has.
inline void onJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  JpegErrors* errors = errorsOf(cinfo);
  if (errors->warnings++ == 0) (*cinfo->err->format_message)(cinfo, errors->firstWarning);
}

// The error manager to put into a compress or decompress struct before it is created.
inline jpeg_error_mgr* useJpegErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = onJpegError;
  errors.manager.emit_message = onJpegMessage;
  return &errors.manager;
}

}  // namespace pelorin::codec::detail

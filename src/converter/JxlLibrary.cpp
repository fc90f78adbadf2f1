/*
 * Builds the JxlLibrary table of libjxl and libjxl_threads entry points once, from libraries
 * opened at run time, and every later Jxl call returns that same table.
 */
#include "JxlLibrary.h"

#include "LoadedLibrary.h"

namespace converter {

namespace {

JxlLibrary Load() {
  // Both libraries open only on the first Load; a missing library throws from its constructor, and
  // a missing function throws from PW_RESOLVE while the table is filled.
  static const LoadedLibrary jxl(PW_LIBJXL_SONAME, "libjxl", "JPEG XL pictures");
  static const LoadedLibrary threads(PW_LIBJXL_THREADS_SONAME, "libjxl_threads", "JPEG XL pictures");
  return JxlLibrary{
      PW_RESOLVE(jxl, JxlDecoderCreate),
      PW_RESOLVE(jxl, JxlDecoderDestroy),
      PW_RESOLVE(jxl, JxlDecoderSubscribeEvents),
      PW_RESOLVE(jxl, JxlDecoderSetParallelRunner),
      PW_RESOLVE(jxl, JxlDecoderSetUnpremultiplyAlpha),
      PW_RESOLVE(jxl, JxlDecoderSetInput),
      PW_RESOLVE(jxl, JxlDecoderCloseInput),
      PW_RESOLVE(jxl, JxlDecoderProcessInput),
      PW_RESOLVE(jxl, JxlDecoderGetBasicInfo),
      PW_RESOLVE(jxl, JxlDecoderSetPreferredColorProfile),
      PW_RESOLVE(jxl, JxlDecoderGetColorAsEncodedProfile),
      PW_RESOLVE(jxl, JxlDecoderGetICCProfileSize),
      PW_RESOLVE(jxl, JxlDecoderGetColorAsICCProfile),
      PW_RESOLVE(jxl, JxlDecoderImageOutBufferSize),
      PW_RESOLVE(jxl, JxlDecoderSetImageOutBuffer),
      PW_RESOLVE(threads, JxlResizableParallelRunner),
      PW_RESOLVE(threads, JxlResizableParallelRunnerCreate),
      PW_RESOLVE(threads, JxlResizableParallelRunnerSetThreads),
      PW_RESOLVE(threads, JxlResizableParallelRunnerSuggestThreads),
      PW_RESOLVE(threads, JxlResizableParallelRunnerDestroy),
  };
}

}  // namespace

const JxlLibrary& Jxl() {
  // If Load throws, jxl is left uninitialized and the next call runs Load again.
  static const JxlLibrary jxl = Load();
  return jxl;
}

}  // namespace converter

#pragma once
// The libjxl functions the JPEG XL decoder uses, and its thread runner from libjxl_threads, resolved
// from the libraries loaded at run time.

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

namespace converter {

struct JxlLibrary {
  decltype(&JxlDecoderCreate) create;
  decltype(&JxlDecoderDestroy) destroy;
  decltype(&JxlDecoderSubscribeEvents) subscribeEvents;
  decltype(&JxlDecoderSetParallelRunner) setParallelRunner;
  decltype(&JxlDecoderSetUnpremultiplyAlpha) setUnpremultiplyAlpha;
  decltype(&JxlDecoderSetInput) setInput;
  decltype(&JxlDecoderCloseInput) closeInput;
  decltype(&JxlDecoderProcessInput) processInput;
  decltype(&JxlDecoderGetBasicInfo) basicInfo;
  decltype(&JxlDecoderSetPreferredColorProfile) setPreferredColourProfile;
  decltype(&JxlDecoderGetColorAsEncodedProfile) encodedProfile;
  decltype(&JxlDecoderGetICCProfileSize) iccProfileSize;
  decltype(&JxlDecoderGetColorAsICCProfile) iccProfile;
  decltype(&JxlDecoderImageOutBufferSize) imageOutBufferSize;
  decltype(&JxlDecoderSetImageOutBuffer) setImageOutBuffer;
  decltype(&JxlResizableParallelRunner) runner;
  decltype(&JxlResizableParallelRunnerCreate) runnerCreate;
  decltype(&JxlResizableParallelRunnerSetThreads) runnerSetThreads;
  decltype(&JxlResizableParallelRunnerSuggestThreads) runnerSuggestThreads;
  decltype(&JxlResizableParallelRunnerDestroy) runnerDestroy;
};

// libjxl and libjxl_threads, loaded on first use; throws DecodeError when they are not installed.
const JxlLibrary& Jxl();

}  // namespace converter

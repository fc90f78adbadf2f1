#include "JpegReader.h"

#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "Codecs.h"

namespace converter {

bool JpegHeader::Inks() const { return colourspace == TJCS_CMYK || colourspace == TJCS_YCCK; }
bool JpegHeader::Grey() const { return colourspace == TJCS_GRAY; }

JpegHeader ReadJpegHeader(std::span<const uint8_t> file) {
  tjhandle jpeg = tjInitDecompress();
  if (!jpeg) throw DecodeError("the JPEG decoder cannot start");
  JpegHeader header;
  int subsampling = 0;
  const bool read = tjDecompressHeader3(jpeg, file.data(), static_cast<unsigned long>(file.size()), &header.width,
                                        &header.height, &subsampling, &header.colourspace) == 0;
  const std::string why = read ? "" : tjGetErrorStr2(jpeg);
  tjDestroy(jpeg);
  if (!read) throw DecodeError("not a readable JPEG: " + why);
  return header;
}

namespace {

// TurboJPEG's limit on progressive scans, so a small file cannot keep the decoder busy for minutes.
constexpr int kMostScans = 500;

// libjpeg's error manager as TurboJPEG sets it up: errors jump back, warnings are noted and the
// first one's text kept.
struct Errors {
  jpeg_error_mgr manager{};
  std::jmp_buf jump{};
  bool warned = false;
  bool tooManyScans = false;
  char firstWarning[JMSG_LENGTH_MAX] = "";
  char fatalText[JMSG_LENGTH_MAX] = "";
};

Errors& ErrorsOf(j_common_ptr info) { return *reinterpret_cast<Errors*>(info->err); }

[[noreturn]] void OnError(j_common_ptr info) {
  Errors& errors = ErrorsOf(info);
  info->err->format_message(info, errors.fatalText);
  std::longjmp(errors.jump, 1);
}

// Data that ends early only warns, and libjpeg fills the rest with grey: that is damage.
bool TellsOfAnEarlyEnd(const char* text) { return std::strstr(text, "remature end") != nullptr; }

void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  Errors& errors = ErrorsOf(info);
  errors.warned = true;
  if (info->err->num_warnings++ > 0) return;
  info->err->format_message(info, errors.firstWarning);
}

void OnProgress(j_common_ptr info) {
  if (!info->is_decompressor || reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostScans) return;
  Errors& errors = ErrorsOf(info);
  std::snprintf(errors.fatalText, sizeof errors.fatalText, "Progressive JPEG image has more than %d scans", kMostScans);
  errors.tooManyScans = true;
  std::longjmp(errors.jump, 1);
}

}  // namespace

struct JpegScanlines::State {
  jpeg_decompress_struct info{};
  Errors errors;
  jpeg_progress_mgr progress{};
  bool created = false;
  bool stopped = false;  // libjpeg gave up after a warning: the rest is zero samples
};

namespace {

// Runs libjpeg calls; false when they ended in an error. No object with a
// destructor lives between here and libjpeg's jump back.
template <typename Call>
bool Guarded(std::jmp_buf& jump, Call call) {
  if (setjmp(jump) != 0) return false;
  call();
  return true;
}

}  // namespace

JpegScanlines::JpegScanlines(std::span<const uint8_t> file, int colourSpace) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.info.err = jpeg_std_error(&s.errors.manager);
  s.errors.manager.error_exit = OnError;
  s.errors.manager.emit_message = OnMessage;
  s.progress.progress_monitor = OnProgress;
  const bool started = Guarded(s.errors.jump, [&] {
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.progress = &s.progress;
    jpeg_mem_src(&s.info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&s.info, TRUE);
    s.info.out_color_space = static_cast<J_COLOR_SPACE>(colourSpace);
    jpeg_start_decompress(&s.info);
  });
  if (!started) Stop();
}

JpegScanlines::~JpegScanlines() {
  if (state_->created) jpeg_destroy_decompress(&state_->info);
}

void JpegScanlines::Read(uint8_t* const* rows, int count, size_t rowBytes) {
  for (int i = 0; i < count; ++i) std::memset(rows[i], 0, rowBytes);  // what a row not decoded holds
  State& s = *state_;
  if (s.stopped) return;
  const bool read = Guarded(s.errors.jump, [&] {
    for (int done = 0; done < count;) {
      done += static_cast<int>(jpeg_read_scanlines(&s.info, const_cast<JSAMPARRAY>(rows + done),
                                                   static_cast<JDIMENSION>(count - done)));
    }
  });
  if (!read) Stop();
}

void JpegScanlines::Finish() {
  State& s = *state_;
  if (s.stopped) return;
  if (!Guarded(s.errors.jump, [&] { jpeg_finish_decompress(&s.info); })) {
    Stop();
  } else if (s.errors.warned && TellsOfAnEarlyEnd(s.errors.firstWarning)) {
    throw DecodeError(std::string("damaged JPEG data: ") + s.errors.firstWarning);
  }
}

// TurboJPEG's rule for an error: damage, unless a warning came before it and the error's text does
// not tell of an early end (the rows decoded so far are then kept).
void JpegScanlines::Stop() {
  const Errors& e = state_->errors;
  if (e.tooManyScans || !e.warned || TellsOfAnEarlyEnd(e.fatalText)) {
    throw DecodeError(std::string("damaged JPEG data: ") + e.fatalText);
  }
  state_->stopped = true;
}

}  // namespace converter

// JPEG results as their rows come, through libjpeg's scanline interface, with the settings
// TurboJPEG's tjCompress2 uses for BGR pixels, 4:2:0 sampling and the accurate DCT: the files are
// byte for byte those that the whole-picture call wrote before. The profile's APP2 segments follow
// the JFIF segment, where the markers written right after the start go.

#include <cstdio>  // before jpeglib.h, which needs FILE
#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>

#include "FileDescriptor.h"
#include "FormatEncoders.h"
#include "ProfileChunks.h"

namespace converter {

namespace {

constexpr size_t kOutputBlock = size_t{64} << 10;

// libjpeg's state with the error exit and the file it writes to; its callbacks find it from cinfo.
struct JpegState {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_destination_mgr destination{};
  std::jmp_buf jump{};
  imaging::FileDescriptor file;
  std::vector<JOCTET> block = std::vector<JOCTET>(kOutputBlock);
  bool writeFailed = false;
};

JpegState& StateOf(j_common_ptr cinfo) { return *static_cast<JpegState*>(cinfo->client_data); }

[[noreturn]] void JumpOut(j_common_ptr cinfo) { std::longjmp(StateOf(cinfo).jump, 1); }
void Quiet(j_common_ptr, int) {}

void StartBlock(j_compress_ptr cinfo) {
  JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
  state.destination.next_output_byte = state.block.data();
  state.destination.free_in_buffer = state.block.size();
}

void WriteBlock(JpegState& state, size_t bytes) {
  state.writeFailed = state.writeFailed || !state.file.WriteAll(state.block.data(), bytes);
}

// A failed write is remembered, and the rest goes nowhere: Finish reports it.
boolean BlockFull(j_compress_ptr cinfo) {
  JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
  WriteBlock(state, state.block.size());
  StartBlock(cinfo);
  return TRUE;
}

void LastBlock(j_compress_ptr cinfo) {
  JpegState& state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
  WriteBlock(state, state.block.size() - state.destination.free_in_buffer);
}

// tjCompress2's defaults for BGR input at `quality` with TJSAMP_420 and TJFLAG_ACCURATEDCT.
void SetLikeTurboJpeg(jpeg_compress_struct& cinfo, const EncodeSettings& settings) {
  cinfo.image_width = static_cast<JDIMENSION>(settings.width);
  cinfo.image_height = static_cast<JDIMENSION>(settings.height);
  cinfo.in_color_space = JCS_EXT_BGR;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, settings.quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
}

// Runs a step of libjpeg's under its error exit: false when libjpeg gave up on it.
template <typename Step>
bool Guarded(JpegState& state, const Step& step) {
  if (setjmp(state.jump)) return false;
  step();
  return true;
}

class JpegEncoder final : public BandEncoder {
 public:
  JpegEncoder(imaging::FileDescriptor file, const EncodeSettings& settings) : colour_(settings), rows_(settings.height) {
    state_.file = std::move(file);
    state_.cinfo.err = jpeg_std_error(&state_.errors);
    state_.errors.error_exit = JumpOut;
    state_.errors.emit_message = Quiet;
    state_.destination.init_destination = StartBlock;
    state_.destination.empty_output_buffer = BlockFull;
    state_.destination.term_destination = LastBlock;
  }
  ~JpegEncoder() override {
    if (created_) jpeg_destroy_compress(&state_.cinfo);
  }
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Writes the headers up to the pixels, the profile's segments among them; false when libjpeg
  // refused.
  bool Start(const EncodeSettings& settings, const std::vector<uint8_t>& segments) {
    return Guarded(state_, [&] {
      jpeg_create_compress(&state_.cinfo);
      created_ = true;
      state_.cinfo.client_data = &state_;
      state_.cinfo.dest = &state_.destination;
      SetLikeTurboJpeg(state_.cinfo, settings);
      jpeg_start_compress(&state_.cinfo, TRUE);
      for (size_t at = 0; at + 4 <= segments.size();) {
        const size_t length = size_t{segments[at + 2]} << 8 | segments[at + 3];
        jpeg_write_marker(&state_.cinfo, JPEG_APP0 + 2, &segments[at + 4], static_cast<unsigned>(length - 2));
        at += 2 + length;
      }
    });
  }

  void WriteRows(const uint8_t* first, ptrdiff_t stride, int32_t count) override {
    count = rows_.Take(count);
    failed_ = failed_ || !Guarded(state_, [&] {
      for (int32_t i = 0; i < count; ++i) {
        JSAMPROW row = const_cast<JSAMPROW>(colour_.Of(first + stride * i));  // libjpeg only reads it
        jpeg_write_scanlines(&state_.cinfo, &row, 1);
      }
    });
  }

  bool Finish() override {
    failed_ = failed_ || !rows_.Complete() || !Guarded(state_, [&] { jpeg_finish_compress(&state_.cinfo); });
    const bool closed = state_.file.Close();
    return !failed_ && !state_.writeFailed && closed;
  }

 private:
  JpegState state_;
  ColourRows colour_;
  RowCount rows_;
  bool created_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<BandEncoder> OpenJpegEncoder(const std::string& path, const EncodeSettings& settings) {
  const std::vector<uint8_t> segments = JpegIccSegments(settings.profile);
  if (!settings.profile.empty() && segments.empty()) {  // more than 255 segments' worth
    errno = EINVAL;
    return nullptr;
  }
  imaging::FileDescriptor file = imaging::FileDescriptor::CreateForWriting(path);
  if (!file.IsValid()) return nullptr;
  auto encoder = std::make_unique<JpegEncoder>(std::move(file), settings);
  if (!encoder->Start(settings, segments)) {
    errno = EINVAL;
    return nullptr;
  }
  return encoder;
}

}  // namespace converter

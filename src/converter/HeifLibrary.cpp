/*
 * Loads libheif at run time, takes from it each function the decoder calls, and starts it once for
 * the process. Load fills a HeifLibrary with the resolved pointers and then calls heif_init. Heif
 * keeps the result in a function-local static, so the first caller does the loading and every
 * later caller gets the same table. If loading or heif_init throws, that static is left
 * uninitialised and the next call tries again.
 */
#include "HeifLibrary.h"

#include "Codecs.h"
#include "LoadedLibrary.h"

namespace converter {

namespace {

HeifLibrary Load() {
  // Static so that the library stays loaded as long as the pointers resolved from it can be
  // called.
  static const LoadedLibrary library(PW_LIBHEIF_SONAME, "libheif", "HEIF and AVIF pictures");
  // Positional aggregate initialisation: each entry must stand where its field stands in
  // HeifLibrary. Swapping two entries of the same signature, such as the width and height getters,
  // would still compile and quietly swap their results.
  HeifLibrary heif{
      PW_RESOLVE(library, heif_init),
      PW_RESOLVE(library, heif_context_alloc),
      PW_RESOLVE(library, heif_context_free),
      PW_RESOLVE(library, heif_context_read_from_memory_without_copy),
      PW_RESOLVE(library, heif_context_set_max_decoding_threads),
      PW_RESOLVE(library, heif_context_set_maximum_image_size_limit),
      PW_RESOLVE(library, heif_context_get_primary_image_handle),
      PW_RESOLVE(library, heif_image_handle_release),
      PW_RESOLVE(library, heif_image_handle_get_width),
      PW_RESOLVE(library, heif_image_handle_get_height),
      PW_RESOLVE(library, heif_image_handle_get_ispe_width),
      PW_RESOLVE(library, heif_image_handle_get_ispe_height),
      PW_RESOLVE(library, heif_image_handle_has_alpha_channel),
      PW_RESOLVE(library, heif_image_handle_get_luma_bits_per_pixel),
      PW_RESOLVE(library, heif_image_handle_get_color_profile_type),
      PW_RESOLVE(library, heif_image_handle_get_raw_color_profile_size),
      PW_RESOLVE(library, heif_image_handle_get_raw_color_profile),
      PW_RESOLVE(library, heif_image_handle_get_nclx_color_profile),
      PW_RESOLVE(library, heif_nclx_color_profile_free),
      PW_RESOLVE(library, heif_decoding_options_alloc),
      PW_RESOLVE(library, heif_decoding_options_free),
      PW_RESOLVE(library, heif_decode_image),
      PW_RESOLVE(library, heif_image_get_width),
      PW_RESOLVE(library, heif_image_get_height),
      PW_RESOLVE(library, heif_image_get_bits_per_pixel_range),
      PW_RESOLVE(library, heif_image_is_premultiplied_alpha),
      PW_RESOLVE(library, heif_image_get_plane_readonly),
      PW_RESOLVE(library, heif_image_release),
  };
  // Registers the built-in decoders (libde265, dav1d, aom); kept for the life of the process.
  const heif_error error = heif.init(nullptr);
  // Throwing here leaves Heif's static unset, so a later picture runs heif_init again rather than
  // using a library that did not start.
  if (error.code != heif_error_Ok) throw DecodeError(std::string("libheif cannot start: ") + error.message);
  return heif;
}

}  // namespace

const HeifLibrary& Heif() {
  static const HeifLibrary heif = Load();
  return heif;
}

}  // namespace converter

/*
 * A table of libheif function pointers, each typed by decltype of the function's own declaration,
 * so each call through it has exactly the header's signature. The header is used for types and
 * constants, while the calls go through these fields. Load in HeifLibrary.cpp fills the fields by
 * position, so their order here and there must match.
 */
#pragma once
// The libheif functions the HEIF/AVIF decoder uses, resolved from the library loaded at run time.

#include <libheif/heif.h>

namespace converter {

struct HeifLibrary {
  decltype(&heif_init) init;
  decltype(&heif_context_alloc) contextAlloc;
  decltype(&heif_context_free) contextFree;
  // The without-copy reader keeps pointing into the caller's bytes, so those bytes must outlive
  // the context and everything decoded from it.
  decltype(&heif_context_read_from_memory_without_copy) readFromMemory;
  decltype(&heif_context_set_max_decoding_threads) setMaxDecodingThreads;
  decltype(&heif_context_set_maximum_image_size_limit) setMaximumImageSize;
  decltype(&heif_context_get_primary_image_handle) primaryImageHandle;
  // Also serves as the deleter of the unique_ptr that owns the primary handle.
  decltype(&heif_image_handle_release) handleRelease;
  decltype(&heif_image_handle_get_width) handleWidth;
  decltype(&heif_image_handle_get_height) handleHeight;
  decltype(&heif_image_handle_get_ispe_width) ispeWidth;
  decltype(&heif_image_handle_get_ispe_height) ispeHeight;
  decltype(&heif_image_handle_has_alpha_channel) hasAlpha;
  // The luma bit depth, such as 8, 10 or 12; above 8 the decoder asks for 16-bit samples.
  decltype(&heif_image_handle_get_luma_bits_per_pixel) lumaBitsPerPixel;
  decltype(&heif_image_handle_get_color_profile_type) colourProfileType;
  decltype(&heif_image_handle_get_raw_color_profile_size) rawColourProfileSize;
  decltype(&heif_image_handle_get_raw_color_profile) rawColourProfile;
  decltype(&heif_image_handle_get_nclx_color_profile) nclxColourProfile;
  decltype(&heif_nclx_color_profile_free) nclxFree;
  decltype(&heif_decoding_options_alloc) decodingOptionsAlloc;
  decltype(&heif_decoding_options_free) decodingOptionsFree;
  decltype(&heif_decode_image) decodeImage;
  decltype(&heif_image_get_width) imageWidth;
  decltype(&heif_image_get_height) imageHeight;
  // The bit depth of one sample of the channel, such as 10, not of a whole pixel.
  decltype(&heif_image_get_bits_per_pixel_range) imageBitsPerSample;
  decltype(&heif_image_is_premultiplied_alpha) isPremultipliedAlpha;
  decltype(&heif_image_get_plane_readonly) planeReadonly;
  decltype(&heif_image_release) imageRelease;
};

// libheif, loaded and initialised on first use; throws DecodeError when it is not installed.
const HeifLibrary& Heif();

}  // namespace converter
